#pragma once
// What a plan shows: per step, then in total, the files created, overwritten,
// deleted, moved and renamed, the folders created and removed, each text
// file's lines added, removed and replaced (a unified diff, cp1252 shown as
// UTF-8), each archive's entries added, replaced and removed and whether it is
// rebuilt, what would be opened, and the errors; then the conflicts between
// the steps and with earlier runs. As text for a terminal, or as one JSON
// document (its schema: packaging/plan.schema.json).

#include <cstdint>
#include <string>
#include <vector>

#include "core/plan/plan_run.h"
#include "core/plan/text_diff.h"

namespace skav {

struct TextSummary {
    std::string File;  // relative to the game folder, '/' separated (UTF-8)
    std::size_t Added = 0;
    std::size_t Removed = 0;
    std::size_t Replaced = 0;
    std::string Diff;  // unified diff, UTF-8
};

struct EntrySummary {
    std::string Name;  // UTF-8
    std::uint64_t Size = 0;
};

struct ArchiveSummary {
    std::string File;
    std::vector<EntrySummary> Added, Replaced, Removed;
    bool Rebuilt = false;
    std::uint64_t Entries = 0, SizeBefore = 0, SizeAfter = 0;
};

struct MoveSummary {
    std::string From, To;
};

struct ChangeSummary {
    std::vector<std::string> Created, Overwritten, Deleted;
    std::vector<MoveSummary> Moved, Renamed;
    std::vector<std::string> FoldersCreated, FoldersRemoved;
    std::vector<TextSummary> Texts;
    std::vector<ArchiveSummary> Archives;
    std::vector<PlanOpen> Opens;
    std::vector<ScriptError> Errors;
};

// More than one step changes the same place: `Kind` is "file", "folder",
// "entry" (an archive entry, `Place` "archive:entry") or "line" (a text line,
// `Place` "file:line text").
struct PlanConflict {
    std::string Kind;
    std::string Place;
    std::vector<std::string> Steps;  // UTF-8 names, in run order
    std::string Final;               // the step whose change stands
    // The place in parts: the file (relative, '/' separated) and, for an
    // entry or a line, the entry's name or the line's text (UTF-8).
    std::string File, Item;
    std::vector<int> StepIndexes;  // Steps as indexes of Plan::Steps
};

// A place this plan changes that an earlier run, not undone, changed too.
struct EarlierRunConflict {
    std::string Place;
    std::string Run, Pack, Time;
    std::vector<int> StepIndexes;  // the steps of this plan that change it
};

struct PlanReport {
    std::string Pack;  // UTF-8
    std::string GameFolder;
    std::vector<std::pair<PlanStep, ChangeSummary>> Steps;
    ChangeSummary Total;
    std::vector<PlanConflict> Conflicts;
    std::vector<EarlierRunConflict> EarlierRuns;
    bool Stopped = false;
};

// Summarizes the plan and finds its conflicts, the earlier runs read from the
// game folder's journal.
PlanReport Summarize(const Plan& plan);

std::string ReportText(const PlanReport& report, bool fullDiffs);

std::string ReportJson(const PlanReport& report, bool fullDiffs);

}  // namespace skav
