/*
 * Turns a Plan into a PlanReport and prints that report as terminal text or as one line of JSON.
 * Summarize indexes the plan's changes by step and folds each step's range into a ChangeSummary,
 * then does the same for the total. Conflicts come from replaying the changes in order: one table
 * notes which steps touched each place, and a list of line owners per file shows when a step edits
 * or relies on a line of another. Earlier runs from the journal are matched by path. Both printers
 * work from the report alone.
 */
#include "core/plan/plan_report.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/platform/codepage.h"
#include "core/script/interpreter.h"
#include "core/undo/run_dependencies.h"
#include "core/undo/undo_run.h"

namespace skav {
namespace fs = std::filesystem;

namespace {

using Json = nlohmann::ordered_json;

// Every string of `j` made well-formed UTF-8: native path bytes that are not
// UTF-8 are escaped (EscapedUtf8).
void EscapeStrings(Json& j) {
    if (j.is_string()) {
        const std::string& s = j.get_ref<const std::string&>();
        if (!IsValidUtf8(s)) {
            // `s` refers into `j`, so it dangles once this assignment is done and must not be read
            // after it.
            j = EscapedUtf8(s);
        }
    } else if (j.is_structured()) {
        // Iterating an object yields its values, so keys are not checked; the keys ReportJson sets
        // are string literals.
        for (Json& item : j) {
            EscapeStrings(item);
        }
    }
}

// ---- summaries ----

template <typename T>
void AddOnce(std::vector<T>& list, const T& item) {
    // A linear search in the list itself keeps the order of first appearance, and a file
    // overwritten three times is listed once.
    if (std::find(list.begin(), list.end(), item) == list.end()) {
        list.push_back(item);
    }
}

// The archives a summary names, in the order they first came.
class ArchiveList {
public:
    // Finds the summary of an archive, or starts an empty one with its File set. The reference
    // stays good while more archives are added, since a std::map does not move its nodes.
    ArchiveSummary& At(const std::string& rel) {
        auto it = archives_.find(rel);
        if (it == archives_.end()) {
            order_.push_back(rel);
            it = archives_.emplace(rel, ArchiveSummary{}).first;
            it->second.File = rel;
        }
        return it->second;
    }

    // Walks order_ because the map would sort by path. The summaries are moved out and left
    // hollow, so call this once, after the last At.
    void MoveInto(std::vector<ArchiveSummary>& out) {
        for (const std::string& rel : order_) {
            out.push_back(std::move(archives_[rel]));
        }
    }

private:
    std::map<std::string, ArchiveSummary> archives_;
    std::vector<std::string> order_;
};

// Refers to the plan, which must outlive it, and keeps half-open index ranges, one slot per step
// and one more at the end. Because the constructor builds them once, Of goes straight to the
// changes of its step instead of searching the whole list each time.
struct Summarizer {
    const Plan& plan;
    std::string Rel(const fs::path& p) const {
        // Works on the path text without touching the disk, so a file that exists only in the plan
        // is fine too. Paths must be spelled under plan.GameFolder, or the result climbs out with
        // "..".
        return p.lexically_relative(plan.GameFolder).generic_string();
    }

    // Where each step's changes stand in plan.Changes (they come in step
    // order), and its text changes in plan.Texts; the last range is the
    // whole plan's text changes.
    std::vector<std::pair<std::size_t, std::size_t>> changes, texts;
    explicit Summarizer(const Plan& p) : plan(p) {
        // Each slot begins as the empty range {size, size}; a step without changes keeps it, and
        // its loop in Of runs zero times. The extra slot takes the items whose Step is negative.
        changes.assign(plan.Steps.size() + 1, {plan.Changes.size(), plan.Changes.size()});
        texts.assign(plan.Steps.size() + 1, {plan.Texts.size(), plan.Texts.size()});
        const auto index = [&](auto& ranges, const auto& list) {
            for (std::size_t i = 0; i < list.size(); ++i) {
                const int step = list[i].Step;
                auto& r = ranges[step < 0 ? plan.Steps.size() : static_cast<std::size_t>(step)];
                // A first equal to the list's size marks a slot not yet used, as a real index is
                // below it. Changes of steps 0, 0, 2 give [0,2) for step 0, the untouched [3,3)
                // for step 1 and [2,3) for step 2. A range spans a step's first item to its last,
                // so the items of one step must stand together.
                if (r.first == list.size()) {
                    r.first = i;
                }
                r.second = i + 1;
            }
        };
        index(changes, plan.Changes);
        index(texts, plan.Texts);
    }

    // The changes of the step `step`, or of all steps (-1).
    ChangeSummary Of(int step) const {
        const std::size_t slot = step < 0 ? plan.Steps.size() : static_cast<std::size_t>(step);
        // The total reads the full list of changes, but its texts come from the extra slot alone:
        // adding up the steps' texts would count a line twice that two steps edited.
        const auto [begin, end] =
            step < 0 ? std::make_pair(std::size_t{0}, plan.Changes.size()) : changes[slot];
        ChangeSummary s;
        ArchiveList archives;
        for (std::size_t i = begin; i < end; ++i) {
            AddChange(plan.Changes[i], s, archives);
        }
        for (std::size_t i = texts[slot].first; i < texts[slot].second; ++i) {
            const TextChange& t = plan.Texts[i];
            const TextDiff& d = t.Diff;
            s.Texts.push_back({Rel(t.Path), d.Added, d.Removed, d.Replaced, d.Unified});
        }
        archives.MoveInto(s.Archives);
        const auto add = [&](const PlanStep& st) {
            s.Opens.insert(s.Opens.end(), st.Opens.begin(), st.Opens.end());
            s.Errors.insert(s.Errors.end(), st.Errors.begin(), st.Errors.end());
        };
        if (step >= 0) {
            add(plan.Steps[slot]);
        } else {
            for (const PlanStep& st : plan.Steps) {
                add(st);
            }
        }
        return s;
    }

    // Files one change under its heading in `s` or under its archive. Files and folders created,
    // overwritten, deleted or removed are listed once; moves and archive entries are listed each
    // time they occur. Text edits add nothing here, because Of takes their counts and diffs from
    // plan.Texts.
    void AddChange(const PlanChange& c, ChangeSummary& s, ArchiveList& archives) const {
        const std::string rel = Rel(c.Path);
        using K = PlanChange::Kind;
        switch (c.What) {
            case K::FileCreated:
                AddOnce(s.Created, rel);
                break;
            case K::FileOverwritten:
                AddOnce(s.Overwritten, rel);
                break;
            case K::FileDeleted:
                AddOnce(s.Deleted, rel);
                break;
            case K::FileMoved:
                s.Moved.push_back({rel, Rel(c.To)});
                break;
            case K::Renamed:
                s.Renamed.push_back({rel, Rel(c.To)});
                break;
            case K::FolderCreated:
                AddOnce(s.FoldersCreated, rel);
                break;
            case K::FolderRemoved:
                AddOnce(s.FoldersRemoved, rel);
                break;
            case K::TextEdited:
                break;
            case K::EntryAdded:
                archives.At(rel).Added.push_back({Cp1252ToUtf8(c.Entry), c.Size});
                break;
            case K::EntryReplaced:
                archives.At(rel).Replaced.push_back({Cp1252ToUtf8(c.Entry), c.Size});
                break;
            case K::EntryRemoved:
                archives.At(rel).Removed.push_back({Cp1252ToUtf8(c.Entry), c.Size});
                break;
            case K::LineMatched:
                break;
            case K::ArchiveRebuilt: {
                ArchiveSummary& a = archives.At(rel);
                // The first rebuild gives the size before, the last one the entry count and the
                // size after: rebuilds from 100 to 80 and from 80 to 120 bytes show as 100 -> 120.
                if (!a.Rebuilt) {
                    a.SizeBefore = c.SizeBefore;
                }
                a.Rebuilt = true;
                a.Entries = c.Count;
                a.SizeAfter = c.Size;
                break;
            }
        }
    }
};

std::string StepName(const PlanStep& s) {
    return Cp1252ToUtf8(s.Name);
}

// The places the steps change, in the order they first came, and which
// steps change each.
class PlaceTouches {
public:
    // Notes that `step` changed one place. The kind is part of the key, so a file and a folder of
    // the same path stay apart. `step` must be an index of plan.Steps, because Conflicts looks up
    // the name with it.
    void Touch(const std::string& kind, const std::string& file, const std::string& item,
               int step) {
        const auto key = std::make_pair(kind, item.empty() ? file : file + ":" + item);
        auto it = places_.find(key);
        if (it == places_.end()) {
            order_.push_back(key);
            it = places_.emplace(key, Touched{{}, 0, file, item}).first;
        }
        std::vector<int>& steps = it->second.steps;
        if (std::find(steps.begin(), steps.end(), step) == steps.end()) {
            steps.push_back(step);
        }
        // Set on each call, also for a step already listed. Touches by steps 0, 1, 0 leave steps
        // {0, 1} and last 0, so step 0 is named as final.
        it->second.last = step;
    }

    // The places changed by more than one step.
    std::vector<PlanConflict> Conflicts(const Plan& plan) const {
        std::vector<PlanConflict> out;
        for (const auto& key : order_) {
            const Touched& t = places_.at(key);
            if (t.steps.size() < 2) {
                continue;
            }
            PlanConflict c{key.first, key.second, {}, {}, t.file, t.item, t.steps};
            for (int s : t.steps) {
                c.Steps.push_back(StepName(plan.Steps[static_cast<std::size_t>(s)]));
            }
            c.Final = StepName(plan.Steps[static_cast<std::size_t>(t.last)]);
            out.push_back(std::move(c));
        }
        return out;
    }

private:
    struct Touched {
        std::vector<int> steps;  // each once, in the order they first came
        int last = 0;            // the step whose change came last
        std::string file, item;
    };
    std::vector<std::pair<std::string, std::string>> order_;  // kind, place
    std::map<std::pair<std::string, std::string>, Touched> places_;
};

// Each line of a text file's last writer: the step that added or replaced it
// (-1: it was there before the run).
using LineOwners = std::vector<int>;

// The match stands on the text as written last (Count names the first line
// of that text); a line another step put there makes this edit depend on it.
void TouchMatchedLine(PlaceTouches& touches, const LineOwners& own, const std::string& rel,
                      const PlanChange& c) {
    // `own` is empty until an edit of the file has been replayed, so a match before that finds no
    // owner and touches nothing. Count is 1-based and `own` 0-based: with own {-1, 2} and Count 2,
    // a match by step 3 depends on step 2.
    if (c.Count > 0 && c.Count <= own.size()) {
        const int owner = own[c.Count - 1];
        if (owner >= 0 && owner != c.Step) {
            const std::string text = Cp1252ToUtf8(c.Entry);
            touches.Touch("line", rel, text, owner);
            touches.Touch("line", rel, text, c.Step);
        }
    }
}

// A step that removes or replaces a line another step wrote touches it too;
// the lines it adds become its own.
void TouchEditedLines(PlaceTouches& touches, LineOwners& own, const std::string& rel,
                      const PlanChange& c) {
    // The first edit of a file fills the list with -1. A later edit finds the length its
    // predecessor left, so the resize changes nothing unless the file got another length in
    // between.
    own.resize(c.Lines.LinesBefore, -1);
    // Hunk positions count lines of the text before the edit, so owners are compared here, before
    // the splices below shift them.
    for (const LineHunk& h : c.Lines.Hunks) {
        for (std::size_t i = 0; i < h.Removed.size(); ++i) {
            const int owner = own[h.At + i];
            if (owner >= 0 && owner != c.Step) {
                const std::string text = Cp1252ToUtf8(h.Removed[i]);
                touches.Touch("line", rel, text, owner);
                touches.Touch("line", rel, text, c.Step);
            }
        }
    }
    // Splices from the last hunk back to the first, so the positions of the hunks still to come
    // stay right; this needs the hunks in rising order. With five old lines, a hunk at 1 (one line
    // for two) and one at 3 (one line dropped) leave the owners -1, s, s, -1, -1, where s is this
    // step.
    for (auto h = c.Lines.Hunks.rbegin(); h != c.Lines.Hunks.rend(); ++h) {
        const auto at = own.begin() + static_cast<std::ptrdiff_t>(h->At);
        const auto gone = own.erase(at, at + static_cast<std::ptrdiff_t>(h->Removed.size()));
        own.insert(gone, h->Added.size(), c.Step);
    }
}

// Replays one change into the touched places and the line owners. Changes must come in run order,
// because a line's owner and a place's final step are whatever came last.
void TouchChange(PlaceTouches& touches, std::map<std::string, LineOwners>& owners,
                 const Summarizer& sum, const PlanChange& c) {
    const std::string rel = sum.Rel(c.Path);
    using K = PlanChange::Kind;
    switch (c.What) {
        case K::FileCreated:
        case K::FileOverwritten:
        case K::FileDeleted:
            touches.Touch("file", rel, {}, c.Step);
            break;
        case K::FileMoved:
            // A move touches both ends, so it conflicts with a step that changed the source as
            // well as with one that wrote the target.
            touches.Touch("file", rel, {}, c.Step);
            touches.Touch("file", sum.Rel(c.To), {}, c.Step);
            break;
        case K::Renamed:
            touches.Touch(c.Folder ? "folder" : "file", rel, {}, c.Step);
            touches.Touch(c.Folder ? "folder" : "file", sum.Rel(c.To), {}, c.Step);
            break;
        case K::FolderCreated:
        case K::FolderRemoved:
            touches.Touch("folder", rel, {}, c.Step);
            break;
        case K::EntryAdded:
        case K::EntryReplaced:
        case K::EntryRemoved:
            // Lowered before it becomes part of the key, so steps that write Car.dff and car.DFF
            // meet in one place. The conflict then shows the lowered name.
            touches.Touch("entry", rel, Cp1252ToUtf8(LowerCp1252(c.Entry)), c.Step);
            break;
        // A rebuild is no conflict in itself; the entries behind it are compared above.
        case K::ArchiveRebuilt:
            break;
        case K::LineMatched:
            TouchMatchedLine(touches, owners[rel], rel, c);
            break;
        case K::TextEdited:
            TouchEditedLines(touches, owners[rel], rel, c);
            break;
    }
}

// Places changed by more than one step.
std::vector<PlanConflict> FindConflicts(const Plan& plan, const Summarizer& sum) {
    PlaceTouches touches;
    std::map<std::string, LineOwners> owners;  // by file
    for (const PlanChange& c : plan.Changes) {
        TouchChange(touches, owners, sum, c);
    }
    return touches.Conflicts(plan);
}

// Compares each place of this plan, move targets included, with the paths each journal run
// touched. Places keep the order they first came in, and the runs under one place keep the order
// of ListRuns.
std::vector<EarlierRunConflict> FindEarlierRuns(const Plan& plan, const Summarizer& sum) {
    std::vector<EarlierRunConflict> out;
    std::vector<undo::RunInfo> runs;
    try {
        runs = undo::ListRuns(plan.GameFolder);
    } catch (const std::exception&) {
        // A journal that cannot be listed yields no conflicts here, and the rest of the report is
        // still made.
        return out;
    }
    std::vector<std::string> places;
    std::map<std::string, std::vector<int>> stepsOf;  // place -> the steps changing it
    const auto add = [&](const std::string& place, int step) {
        auto [it, fresh] = stepsOf.try_emplace(place);
        if (fresh) {
            places.push_back(place);
        }
        AddOnce(it->second, step);
    };
    for (const PlanChange& c : plan.Changes) {
        add(sum.Rel(c.Path), c.Step);
        if (!c.To.empty()) {
            add(sum.Rel(c.To), c.Step);
        }
    }
    for (const std::string& place : places) {
        for (const undo::RunInfo& r : runs) {
            if (r.Undone || !r.Problem.empty()) {
                continue;
            }
            for (const std::string& t : r.Touched) {
                if (undo::PathsOverlap(place, t)) {
                    out.push_back({place, r.Id, Cp1252ToUtf8(r.Pack), r.Time, stepsOf[place]});
                    // One overlap is enough: a place and a run give one entry, even if several
                    // paths of that run overlap the place.
                    break;
                }
            }
        }
    }
    return out;
}

std::string Size(std::uint64_t n) {
    return std::to_string(n) + " bytes";
}

// Appends the lines of one summary; ReportText calls it for each step and again for the total. A
// kind with nothing in it writes no line. With `fullDiffs` each diff is added as it stands,
// without the indent.
void TextSection(std::string& out, const ChangeSummary& s, const std::string& indent,
                 bool fullDiffs) {
    auto list = [&](const char* title, const std::vector<std::string>& items) {
        for (const std::string& i : items) {
            out += indent + title + i + "\n";
        }
    };
    list("file created: ", s.Created);
    list("file overwritten: ", s.Overwritten);
    list("file deleted: ", s.Deleted);
    for (const MoveSummary& m : s.Moved) {
        out += indent + "file moved: " + m.From + " -> " + m.To + "\n";
    }
    for (const MoveSummary& m : s.Renamed) {
        out += indent + "renamed: " + m.From + " -> " + m.To + "\n";
    }
    list("folder created: ", s.FoldersCreated);
    list("folder removed: ", s.FoldersRemoved);
    for (const TextSummary& t : s.Texts) {
        out += indent + "text " + t.File + ": " + std::to_string(t.Added) + " added, " +
               std::to_string(t.Removed) + " removed, " + std::to_string(t.Replaced) +
               " replaced\n";
        if (fullDiffs) {
            out += t.Diff;
        }
    }
    for (const ArchiveSummary& a : s.Archives) {
        out += indent + "archive " + a.File + ": " + std::to_string(a.Added.size()) + " added, " +
               std::to_string(a.Replaced.size()) + " replaced, " +
               std::to_string(a.Removed.size()) + " removed" +
               (a.Rebuilt ? ", rebuilt (" + std::to_string(a.Entries) + " entries, " +
                                Size(a.SizeBefore) + " -> " + Size(a.SizeAfter) + ")"
                          : std::string()) +
               "\n";
        const auto entries = [&](const char* what, const std::vector<EntrySummary>& list) {
            for (const EntrySummary& e : list) {
                out += indent + "  " + what + e.Name + " (" + Size(e.Size) + ")\n";
            }
        };
        entries("added: ", a.Added);
        entries("replaced: ", a.Replaced);
        entries("removed: ", a.Removed);
    }
    for (const PlanOpen& o : s.Opens) {
        out += indent + (o.Program ? "program (would ask, not started): " : "opens: ") + o.Target +
               "\n";
    }
    for (const ScriptError& e : s.Errors) {
        out += indent + "error: " + ErrorText(e) + (e.StopsScript() ? " (the script stops)" : "") +
               "\n";
    }
}

std::size_t ErrorCount(const PlanReport& r) {
    return r.Total.Errors.size();
}

std::size_t CountGrade(const PlanReport& r, ScriptErrorGrade grade) {
    return static_cast<std::size_t>(
        std::count_if(r.Total.Errors.begin(), r.Total.Errors.end(),
                      [grade](const ScriptError& e) { return e.Grade == grade; }));
}

std::string Counted(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Decides by severity: a stop outweighs the rest, and otherwise failed edits and skipped commands
// are counted apart. Two failed edits and one skipped command end the sentence with "but 2 text
// edits would fail and 1 unknown command would be skipped".
std::string ResultText(const PlanReport& r) {
    if (r.Stopped) {
        return "a script would stop on an error";
    }
    if (ErrorCount(r) == 0) {
        return "every script would run to its end";
    }
    std::string failed;
    if (const std::size_t n = CountGrade(r, ScriptErrorGrade::EditFailed); n > 0) {
        failed = Counted(n, "text edit would fail", "text edits would fail");
    }
    if (const std::size_t n = CountGrade(r, ScriptErrorGrade::Skipped); n > 0) {
        failed += (failed.empty() ? "" : " and ") + Counted(n, "unknown command would be skipped",
                                                            "unknown commands would be skipped");
    }
    return "every script would run to its end, but " + failed;
}

// "clean", "errors" (every script runs to its end, but not without an
// error) or "stopped".
std::string_view ResultName(const PlanReport& r) {
    // Stopped is tested first, since a script that stops has left an error too and would otherwise
    // show as "errors".
    return r.Stopped ? "stopped" : ErrorCount(r) == 0 ? "clean" : "errors";
}

Json JsonError(const ScriptError& e) {
    return {{"grade", GradeName(e.Grade)},
            {"line", e.Line == 0 ? Json(nullptr) : Json(e.Line)},
            {"command",
             e.Command == ScriptCommand::None ? Json(nullptr) : Json(CommandName(e.Command))},
            {"message", e.Message},
            {"text", ErrorText(e)}};
}

// The JSON counterpart of TextSection. Lists start as Json::array(), because a default Json is
// null and an empty list would then show as null instead of []. Keys come out in the order they
// are set, and their names belong to the schema named in the header, so change both together.
Json JsonSummary(const ChangeSummary& s, bool fullDiffs) {
    const auto moves = [](const std::vector<MoveSummary>& list) {
        Json out = Json::array();
        for (const MoveSummary& m : list) {
            out.push_back({{"from", m.From}, {"to", m.To}});
        }
        return out;
    };
    const auto entries = [](const std::vector<EntrySummary>& list) {
        Json out = Json::array();
        for (const EntrySummary& e : list) {
            out.push_back({{"name", e.Name}, {"size", e.Size}});
        }
        return out;
    };
    Json out;
    out["files"] = {{"created", s.Created},
                    {"overwritten", s.Overwritten},
                    {"deleted", s.Deleted},
                    {"moved", moves(s.Moved)},
                    {"renamed", moves(s.Renamed)}};
    out["folders"] = {{"created", s.FoldersCreated}, {"removed", s.FoldersRemoved}};
    Json texts = Json::array();
    for (const TextSummary& t : s.Texts) {
        Json o = {
            {"file", t.File}, {"added", t.Added}, {"removed", t.Removed}, {"replaced", t.Replaced}};
        if (fullDiffs) {
            o["diff"] = t.Diff;
        }
        texts.push_back(std::move(o));
    }
    out["texts"] = std::move(texts);
    Json archives = Json::array();
    for (const ArchiveSummary& a : s.Archives) {
        // "rebuilt" is either an object with the sizes or null, so it also tells whether a rebuild
        // took place.
        archives.push_back({{"file", a.File},
                            {"added", entries(a.Added)},
                            {"replaced", entries(a.Replaced)},
                            {"removed", entries(a.Removed)},
                            {"rebuilt", a.Rebuilt ? Json{{"entries", a.Entries},
                                                         {"sizeBefore", a.SizeBefore},
                                                         {"sizeAfter", a.SizeAfter}}
                                                  : Json(nullptr)}});
    }
    out["archives"] = std::move(archives);
    Json opens = Json::array();
    for (const PlanOpen& o : s.Opens) {
        opens.push_back({{"target", o.Target}, {"program", o.Program}});
    }
    out["opens"] = std::move(opens);
    Json errors = Json::array();
    for (const ScriptError& e : s.Errors) {
        errors.push_back(JsonError(e));
    }
    out["errors"] = std::move(errors);
    return out;
}

}  // namespace

PlanReport Summarize(const Plan& plan) {
    const Summarizer sum{plan};
    PlanReport r;
    r.Pack = Cp1252ToUtf8(plan.Pack);
    r.GameFolder = plan.GameFolder.string();
    // Made to size: a pack of 32,767 mods has as many summaries, and a
    // doubling vector would hold half as many again while it moves them.
    r.Steps.reserve(plan.Steps.size());
    for (std::size_t i = 0; i < plan.Steps.size(); ++i) {
        r.Steps.emplace_back(plan.Steps[i], sum.Of(static_cast<int>(i)));
    }
    // Worked out afresh from the whole change list, not by adding up the steps, so a file that two
    // steps overwrite is listed once.
    r.Total = plan.Steps.empty() ? ChangeSummary{} : sum.Of(-1);
    r.Conflicts = FindConflicts(plan, sum);
    r.EarlierRuns = FindEarlierRuns(plan, sum);
    r.Stopped = plan.AnyStopped();
    return r;
}

std::string ReportText(const PlanReport& r, bool fullDiffs) {
    std::string out = "plan: " + r.Pack + " in " + r.GameFolder + "\n";
    for (const auto& [step, s] : r.Steps) {
        // A step numbered 0, such as the one RunScript makes, shows its name without the "mod"
        // prefix.
        out += (step.Number > 0 ? "mod " + std::to_string(step.Number) + ": " : std::string()) +
               StepName(step) + (step.Stopped ? " (stops on an error)" : "") + "\n";
        TextSection(out, s, "  ", fullDiffs);
    }
    out += "in total:\n";
    // The total shows line counts only, even with fullDiffs; the diffs stand under the steps.
    TextSection(out, r.Total, "  ", false);
    for (const PlanConflict& c : r.Conflicts) {
        std::string steps;
        for (const std::string& s : c.Steps) {
            steps += (steps.empty() ? "" : ", ") + s;
        }
        out += "conflict (" + c.Kind + ") " + c.Place + ": " + steps + "; final: " + c.Final + "\n";
    }
    for (const EarlierRunConflict& e : r.EarlierRuns) {
        out += "earlier run " + e.Run + " (" + e.Pack + ", " + e.Time + ") also changed " +
               e.Place + "\n";
    }
    out += "result: " + ResultText(r) + "\n";
    return out;
}

std::string ReportJson(const PlanReport& r, bool fullDiffs) {
    Json out;
    out["pack"] = r.Pack;
    out["gameFolder"] = r.GameFolder;
    Json steps = Json::array();
    for (const auto& [st, changes] : r.Steps) {
        Json step = {{"name", StepName(st)}, {"number", st.Number}, {"stopped", st.Stopped}};
        Json summary = JsonSummary(changes, fullDiffs);
        // Lifts the summary's keys into the step object, so "files" and "errors" stand beside
        // "name". A summary key called "name", "number" or "stopped" would overwrite the step's
        // own.
        for (auto& [key, value] : summary.items()) {
            step[key] = std::move(value);
        }
        steps.push_back(std::move(step));
    }
    out["steps"] = std::move(steps);
    out["total"] = JsonSummary(r.Total, false);
    Json conflicts = Json::array();
    for (const PlanConflict& c : r.Conflicts) {
        conflicts.push_back(
            {{"kind", c.Kind}, {"place", c.Place}, {"steps", c.Steps}, {"final", c.Final}});
    }
    out["conflicts"] = std::move(conflicts);
    Json earlier = Json::array();
    for (const EarlierRunConflict& e : r.EarlierRuns) {
        earlier.push_back({{"place", e.Place}, {"run", e.Run}, {"pack", e.Pack}, {"time", e.Time}});
    }
    out["earlierRuns"] = std::move(earlier);
    out["stopped"] = r.Stopped;
    out["result"] = ResultName(r);
    // Paths are native and may hold bytes that are no UTF-8; they show as
    // U+FFFD rather than making the document invalid.
    EscapeStrings(out);
    // An indent of -1 puts the document on one line. dump throws on malformed UTF-8 by default;
    // the strings were escaped just above, and the replace handler is a second net.
    return out.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace skav
