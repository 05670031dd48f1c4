#pragma once
// Reading a game folder's journals: what ListRuns, the interrupted-run check
// and undo share (the functions themselves are declared in undo_run.h).

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/undo/journal_files.h"
#include "core/undo/journal_format.h"
#include "core/undo/undo_run.h"

namespace skav::undo {

// The game folder as the journals know it: absolute, links resolved.
std::filesystem::path GameRoot(const std::filesystem::path& gameFolder);

// The file's bytes, or nothing when it does not exist.
std::string ReadOrEmpty(const std::filesystem::path& file);

// Opens a run's manifest for appending, refusing while its run still writes.
std::unique_ptr<DurableLog> OpenExclusive(const std::filesystem::path& file);

// Paths inside the game folder a run touched, for end states and clean-up.
std::vector<std::string> TouchedPaths(const Manifest& m);

}  // namespace skav::undo
