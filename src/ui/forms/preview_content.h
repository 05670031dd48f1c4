#pragma once
// What the preview of a plan shows, as rows of text: first the findings,
// grouped (one row for the 28 entries that two mods share in one archive,
// with the entries below it), then per step what it changes: files, folders,
// text lines (the diff), archive entries with their sizes, what it would open,
// and for a mod that would stop the script line and the reason.
//
// Paths are native: relative to the game folder when inside it, else whole;
// a row's path part is elided in the middle by the view when it is too long,
// and its tooltip is the whole native path.

#include <QString>
#include <string>
#include <string_view>
#include <vector>

#include "core/plan/plan_report.h"
#include "core/platform/winpath.h"

namespace skav::ui {

struct PreviewRow {
    enum class Tone { kNormal, kHeading, kStep, kWarning, kAdded, kRemoved, kHunk };
    Tone tone = Tone::kNormal;
    int indent = 0;     // levels
    QString text;       // before the path
    QString path;       // the native path, elided in the middle when too long
    QString tail;       // after the path
    QString tooltip;    // the whole path; empty: none
    bool mono = false;  // a diff line: a fixed-width font
    bool operator==(const PreviewRow&) const = default;
};

// "A", "A und B", "A, B und C".
QString JoinNames(const std::vector<std::string>& utf8Names);

// The finding rows: the stopping mods, the conflicts grouped by kind, file,
// mods and winner, the earlier runs grouped by run (named by date and pack).
std::vector<PreviewRow> FindingRows(const PlanReport& report, const PathMapper& paths);
// The rows of every step's changes.
std::vector<PreviewRow> ChangeRows(const PlanReport& report, const PathMapper& paths);
// Both, with their headings.
std::vector<PreviewRow> PreviewRows(const PlanReport& report, const PathMapper& paths);

// A relative place of the report (UTF-8, '/' separated) as the user reads it:
// normalised, relative to the game folder when inside it, else the absolute
// native path. `whole` is set to the absolute native path.
QString ShownPath(const PlanReport& report, std::string_view relative, QString* whole);

}  // namespace skav::ui
