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

// Names in the journal folder that are no run: a run folder being made (its
// header not yet complete) and one being removed.
inline constexpr std::string_view kNewRunPrefix = ".new-";
inline constexpr std::string_view kPrunedRunPrefix = ".pruned-";

// Removes a run folder whole or not at all (renamed aside first).
void RemoveRunFolder(const std::filesystem::path& folder);

}  // namespace skav::undo
