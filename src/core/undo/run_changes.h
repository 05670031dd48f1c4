#pragma once
// What one run changed, for people: its journal's records folded into one
// line per thing changed. A file written more than once, or an archive edited
// by many records (appends, overwrites, directory moves, a rebuild), is one
// line; the lines keep the order in which each thing was first changed.

#include <string>
#include <vector>

#include "core/undo/journal_format.h"
#include "core/undo/undo_run.h"

namespace skav::undo {

enum class ChangeKind {
    kCreated,        // a file that did not exist
    kReplaced,       // a file written over
    kDeleted,        // a file deleted
    kRenamed,        // Path -> Target (either may lie outside the game folder)
    kFolderMade,     // a folder created
    kFolderRemoved,  // an empty folder removed
    kArchiveEdited   // an archive changed in place or rebuilt
};

struct RunChange {
    ChangeKind Kind = ChangeKind::kCreated;
    std::string Path;    // relative to the game folder, '/' separated
    std::string Target;  // kRenamed only
    bool operator==(const RunChange&) const = default;
};

// The records of a manifest, folded.
std::vector<RunChange> ChangesOf(const Manifest& manifest);

// The same for a run of ListRuns, read from its journal. Throws Error when
// the journal cannot be read.
std::vector<RunChange> RunChanges(const RunInfo& run);

}  // namespace skav::undo
