#pragma once
// Which later runs stand on an earlier one. A run can be taken back on its own
// while the runs after it stay only when none of them (not undone yet) touched
// a path it touched: the same file, folder or archive, or a path inside a
// folder it touched. Otherwise undoing it would restore bytes or names that a
// later run built on.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/undo/undo_run.h"

namespace skav::undo {

// True when the two paths (relative to the game folder, '/' separated) are the
// same or one lies inside the other.
bool PathsOverlap(std::string_view a, std::string_view b);

// Indexes of the runs after runs[index] (oldest first, as ListRuns gives them)
// that are not undone and touched a path runs[index] touched, directly.
// A later run whose journal cannot be read counts too: what it touched is
// unknown.
std::vector<std::size_t> LaterDependents(const std::vector<RunInfo>& runs, std::size_t index);

// runs[index]'s direct dependents, theirs, and so on, oldest first.
std::vector<std::size_t> AllLaterDependents(const std::vector<RunInfo>& runs, std::size_t index);

// The index of the run with this id ("000003", or "3"); runs.size() when none.
std::size_t FindRun(const std::vector<RunInfo>& runs, std::string_view id);

}  // namespace skav::undo
