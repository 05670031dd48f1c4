#include "core/plan/plan_report.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string_view>

#include "core/platform/codepage.h"
#include "core/script/interpreter.h"
#include "core/undo/run_dependencies.h"
#include "core/undo/undo_run.h"

namespace skav {
namespace fs = std::filesystem;

namespace {

// ---- JSON ----

std::string Json(std::string_view text) {
    // Native path bytes that are not UTF-8 are escaped (EscapedUtf8).
    const std::string s = EscapedUtf8(text);
    std::string out = "\"";
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        switch (ch) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += ch;
                }
        }
    }
    return out + "\"";
}

template <typename T, typename F>
std::string JsonList(const std::vector<T>& items, F each) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        out += (i ? "," : "") + each(items[i]);
    }
    return out + "]";
}

std::string JsonStrings(const std::vector<std::string>& items) {
    return JsonList(items, [](const std::string& s) { return Json(s); });
}

// ---- summaries ----

template <typename T>
void AddOnce(std::vector<T>& list, const T& item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) {
        list.push_back(item);
    }
}

struct Summarizer {
    const Plan& plan;
    std::string Rel(const fs::path& p) const {
        return p.lexically_relative(plan.GameFolder).generic_string();
    }

    // Where each step's changes stand in plan.Changes (they come in step
    // order), and its text changes in plan.Texts; the last range is the
    // whole plan's text changes.
    std::vector<std::pair<std::size_t, std::size_t>> changes, texts;
    explicit Summarizer(const Plan& p) : plan(p) {
        changes.assign(plan.Steps.size() + 1, {plan.Changes.size(), plan.Changes.size()});
        texts.assign(plan.Steps.size() + 1, {plan.Texts.size(), plan.Texts.size()});
        const auto index = [&](auto& ranges, const auto& list) {
            for (std::size_t i = 0; i < list.size(); ++i) {
                const int step = list[i].Step;
                auto& r = ranges[step < 0 ? plan.Steps.size() : static_cast<std::size_t>(step)];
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
        const auto [begin, end] =
            step < 0 ? std::make_pair(std::size_t{0}, plan.Changes.size()) : changes[slot];
        ChangeSummary s;
        std::map<std::string, ArchiveSummary> archives;
        std::vector<std::string> archiveOrder;
        auto archive = [&](const std::string& rel) -> ArchiveSummary& {
            auto it = archives.find(rel);
            if (it == archives.end()) {
                archiveOrder.push_back(rel);
                it = archives.emplace(rel, ArchiveSummary{}).first;
                it->second.File = rel;
            }
            return it->second;
        };
        for (std::size_t i = begin; i < end; ++i) {
            const PlanChange& c = plan.Changes[i];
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
                    archive(rel).Added.push_back({Cp1252ToUtf8(c.Entry), c.Size});
                    break;
                case K::EntryReplaced:
                    archive(rel).Replaced.push_back({Cp1252ToUtf8(c.Entry), c.Size});
                    break;
                case K::EntryRemoved:
                    archive(rel).Removed.push_back({Cp1252ToUtf8(c.Entry), c.Size});
                    break;
                case K::LineMatched:
                    break;
                case K::ArchiveRebuilt: {
                    ArchiveSummary& a = archive(rel);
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
        for (std::size_t i = texts[slot].first; i < texts[slot].second; ++i) {
            const TextChange& t = plan.Texts[i];
            const TextDiff& d = t.Diff;
            s.Texts.push_back({Rel(t.Path), d.Added, d.Removed, d.Replaced, d.Unified});
        }
        for (const std::string& rel : archiveOrder) {
            s.Archives.push_back(archives[rel]);
        }
        const auto steps = [&](auto each) {
            if (step >= 0) {
                each(plan.Steps[slot]);
            } else {
                for (const PlanStep& st : plan.Steps) {
                    each(st);
                }
            }
        };
        steps([&](const PlanStep& st) {
            s.Opens.insert(s.Opens.end(), st.Opens.begin(), st.Opens.end());
            s.Errors.insert(s.Errors.end(), st.Errors.begin(), st.Errors.end());
        });
        return s;
    }
};

std::string StepName(const PlanStep& s) {
    return Cp1252ToUtf8(s.Name);
}

// Places changed by more than one step.
std::vector<PlanConflict> FindConflicts(const Plan& plan, const Summarizer& sum) {
    struct Touch {
        std::vector<int> steps;  // each once, in the order they first came
        int last = 0;            // the step whose change came last
    };
    std::vector<std::pair<std::string, std::string>> order;  // kind, place
    std::map<std::pair<std::string, std::string>, Touch> places;
    auto touch = [&](const std::string& kind, const std::string& place, int step) {
        const auto key = std::make_pair(kind, place);
        auto it = places.find(key);
        if (it == places.end()) {
            order.push_back(key);
            it = places.emplace(key, Touch{}).first;
        }
        std::vector<int>& steps = it->second.steps;
        if (std::find(steps.begin(), steps.end(), step) == steps.end()) {
            steps.push_back(step);
        }
        it->second.last = step;
    };
    // Each text line's last writer: the step that added or replaced it (-1:
    // it was there before the run).
    std::map<std::string, std::vector<int>> owners;
    using K = PlanChange::Kind;
    for (const PlanChange& c : plan.Changes) {
        const std::string rel = sum.Rel(c.Path);
        switch (c.What) {
            case K::FileCreated:
            case K::FileOverwritten:
            case K::FileDeleted:
                touch("file", rel, c.Step);
                break;
            case K::FileMoved:
                touch("file", rel, c.Step);
                touch("file", sum.Rel(c.To), c.Step);
                break;
            case K::Renamed:
                touch(c.Folder ? "folder" : "file", rel, c.Step);
                touch(c.Folder ? "folder" : "file", sum.Rel(c.To), c.Step);
                break;
            case K::FolderCreated:
            case K::FolderRemoved:
                touch("folder", rel, c.Step);
                break;
            case K::EntryAdded:
            case K::EntryReplaced:
            case K::EntryRemoved:
                touch("entry", rel + ":" + Cp1252ToUtf8(LowerCp1252(c.Entry)), c.Step);
                break;
            case K::ArchiveRebuilt:
                break;
            case K::LineMatched: {
                // The match stands on the text as written last (Count names
                // the first line of that text); a line another step put
                // there makes this edit depend on it.
                const std::vector<int>& own = owners[rel];
                if (c.Count > 0 && c.Count <= own.size()) {
                    const int owner = own[c.Count - 1];
                    if (owner >= 0 && owner != c.Step) {
                        const std::string place = rel + ":" + Cp1252ToUtf8(c.Entry);
                        touch("line", place, owner);
                        touch("line", place, c.Step);
                    }
                }
                break;
            }
            case K::TextEdited: {
                std::vector<int>& own = owners[rel];
                own.resize(c.Lines.LinesBefore, -1);
                for (const LineHunk& h : c.Lines.Hunks) {
                    for (std::size_t i = 0; i < h.Removed.size(); ++i) {
                        const int owner = own[h.At + i];
                        if (owner >= 0 && owner != c.Step) {
                            const std::string place = rel + ":" + Cp1252ToUtf8(h.Removed[i]);
                            touch("line", place, owner);
                            touch("line", place, c.Step);
                        }
                    }
                }
                for (auto h = c.Lines.Hunks.rbegin(); h != c.Lines.Hunks.rend(); ++h) {
                    const auto at = own.begin() + static_cast<std::ptrdiff_t>(h->At);
                    const auto gone =
                        own.erase(at, at + static_cast<std::ptrdiff_t>(h->Removed.size()));
                    own.insert(gone, h->Added.size(), c.Step);
                }
                break;
            }
        }
    }
    std::vector<PlanConflict> out;
    for (const auto& key : order) {
        const Touch& t = places[key];
        if (t.steps.size() < 2) {
            continue;
        }
        PlanConflict c{key.first, key.second, {}, {}};
        for (int s : t.steps) {
            c.Steps.push_back(StepName(plan.Steps[static_cast<std::size_t>(s)]));
        }
        c.Final = StepName(plan.Steps[static_cast<std::size_t>(t.last)]);
        out.push_back(std::move(c));
    }
    return out;
}

std::vector<EarlierRunConflict> FindEarlierRuns(const Plan& plan, const Summarizer& sum) {
    std::vector<EarlierRunConflict> out;
    std::vector<undo::RunInfo> runs;
    try {
        runs = undo::ListRuns(plan.GameFolder);
    } catch (const std::exception&) {
        return out;
    }
    std::vector<std::string> places;
    for (const PlanChange& c : plan.Changes) {
        AddOnce(places, sum.Rel(c.Path));
        if (!c.To.empty()) {
            AddOnce(places, sum.Rel(c.To));
        }
    }
    for (const std::string& place : places) {
        for (const undo::RunInfo& r : runs) {
            if (r.Undone || !r.Problem.empty()) {
                continue;
            }
            for (const std::string& t : r.Touched) {
                if (undo::PathsOverlap(place, t)) {
                    out.push_back({place, r.Id, Cp1252ToUtf8(r.Pack), r.Time});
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
        out += indent + "error: " + e.Routine + ": " + e.Message + "\n";
    }
}

std::string JsonSummary(const ChangeSummary& s, bool fullDiffs) {
    const auto moves = [](const std::vector<MoveSummary>& list) {
        return JsonList(list, [](const MoveSummary& m) {
            return "{\"from\":" + Json(m.From) + ",\"to\":" + Json(m.To) + "}";
        });
    };
    const auto entries = [](const std::vector<EntrySummary>& list) {
        return JsonList(list, [](const EntrySummary& e) {
            return "{\"name\":" + Json(e.Name) + ",\"size\":" + std::to_string(e.Size) + "}";
        });
    };
    std::string out = "{\"files\":{\"created\":" + JsonStrings(s.Created) +
                      ",\"overwritten\":" + JsonStrings(s.Overwritten) +
                      ",\"deleted\":" + JsonStrings(s.Deleted) + ",\"moved\":" + moves(s.Moved) +
                      ",\"renamed\":" + moves(s.Renamed) + "}";
    out += ",\"folders\":{\"created\":" + JsonStrings(s.FoldersCreated) +
           ",\"removed\":" + JsonStrings(s.FoldersRemoved) + "}";
    out += ",\"texts\":" + JsonList(s.Texts, [&](const TextSummary& t) {
               std::string o = "{\"file\":" + Json(t.File) +
                               ",\"added\":" + std::to_string(t.Added) +
                               ",\"removed\":" + std::to_string(t.Removed) +
                               ",\"replaced\":" + std::to_string(t.Replaced);
               if (fullDiffs) {
                   o += ",\"diff\":" + Json(t.Diff);
               }
               return o + "}";
           });
    out += ",\"archives\":" + JsonList(s.Archives, [&](const ArchiveSummary& a) {
               std::string o = "{\"file\":" + Json(a.File) + ",\"added\":" + entries(a.Added) +
                               ",\"replaced\":" + entries(a.Replaced) +
                               ",\"removed\":" + entries(a.Removed) + ",\"rebuilt\":";
               if (a.Rebuilt) {
                   o += "{\"entries\":" + std::to_string(a.Entries) +
                        ",\"sizeBefore\":" + std::to_string(a.SizeBefore) +
                        ",\"sizeAfter\":" + std::to_string(a.SizeAfter) + "}";
               } else {
                   o += "null";
               }
               return o + "}";
           });
    out += ",\"opens\":" + JsonList(s.Opens, [](const PlanOpen& o) {
               return "{\"target\":" + Json(o.Target) +
                      ",\"program\":" + (o.Program ? "true" : "false") + "}";
           });
    out += ",\"errors\":" + JsonList(s.Errors, [](const ScriptError& e) {
               return "{\"routine\":" + Json(e.Routine) + ",\"message\":" + Json(e.Message) + "}";
           });
    return out + "}";
}

}  // namespace

PlanReport Summarize(const Plan& plan) {
    const Summarizer sum{plan};
    PlanReport r;
    r.Pack = Cp1252ToUtf8(plan.Pack);
    r.GameFolder = plan.GameFolder.string();
    for (std::size_t i = 0; i < plan.Steps.size(); ++i) {
        r.Steps.emplace_back(plan.Steps[i], sum.Of(static_cast<int>(i)));
    }
    r.Total = plan.Steps.empty() ? ChangeSummary{} : sum.Of(-1);
    r.Conflicts = FindConflicts(plan, sum);
    r.EarlierRuns = FindEarlierRuns(plan, sum);
    r.Stopped = plan.AnyStopped();
    return r;
}

std::string ReportText(const PlanReport& r, bool fullDiffs) {
    std::string out = "plan: " + r.Pack + " in " + r.GameFolder + "\n";
    for (const auto& [step, s] : r.Steps) {
        out += (step.Number > 0 ? "mod " + std::to_string(step.Number) + ": " : std::string()) +
               StepName(step) + (step.Stopped ? " (stops on an error)" : "") + "\n";
        TextSection(out, s, "  ", fullDiffs);
    }
    out += "in total:\n";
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
    out += r.Stopped ? "result: a script would stop on an error\n"
                     : "result: every script would run to its end\n";
    return out;
}

std::string FindingsQuestion(const PlanReport& r, std::size_t maxLines) {
    std::vector<std::string> lines;
    for (const auto& [step, changes] : r.Steps) {
        if (step.Stopped) {
            std::string why;
            for (const ScriptError& e : step.Errors) {
                if (e.Routine == kScriptRoutine) {
                    why = e.Message;
                }
            }
            lines.push_back(StepName(step) + ": bricht ab (" + why + ")");
        }
    }
    for (const PlanConflict& c : r.Conflicts) {
        const char* kind = c.Kind == "entry"  ? "Archiveintrag"
                           : c.Kind == "line" ? "Textzeile"
                           : c.Kind == "file" ? "Datei"
                                              : "Ordner";
        std::string steps;
        for (const std::string& s : c.Steps) {
            steps += (steps.empty() ? "" : ", ") + s;
        }
        lines.push_back(std::string(kind) + " " + c.Place + ": " + steps +
                        " \xE2\x80\x93 es gilt " + c.Final);
    }
    for (const EarlierRunConflict& e : r.EarlierRuns) {
        lines.push_back("Fr\xC3\xBCherer Lauf " + e.Run + " (" + e.Pack + ", " + e.Time +
                        ") \xC3\xA4nderte auch " + e.Place);
    }
    if (lines.empty()) {
        return {};
    }
    std::string text =
        "Die Pr\xC3\xBC"
        "fung der Installation hat gefunden:\n";
    for (std::size_t i = 0; i < lines.size() && i < maxLines; ++i) {
        text += lines[i] + "\n";
    }
    if (lines.size() > maxLines) {
        text += "und " + std::to_string(lines.size() - maxLines) + " weitere\n";
    }
    return text + "\nTrotzdem installieren?";
}

std::string ReportJson(const PlanReport& r, bool fullDiffs) {
    std::string out = "{\"pack\":" + Json(r.Pack) + ",\"gameFolder\":" + Json(r.GameFolder);
    out += ",\"steps\":" + JsonList(r.Steps, [&](const std::pair<PlanStep, ChangeSummary>& p) {
               const PlanStep& st = p.first;
               std::string o = JsonSummary(p.second, fullDiffs);
               o.pop_back();  // the summary's closing brace
               return "{\"name\":" + Json(StepName(st)) +
                      ",\"number\":" + std::to_string(st.Number) +
                      ",\"stopped\":" + (st.Stopped ? "true" : "false") + "," + o.substr(1) + "}";
           });
    out += ",\"total\":" + JsonSummary(r.Total, false);
    out += ",\"conflicts\":" + JsonList(r.Conflicts, [](const PlanConflict& c) {
               return "{\"kind\":" + Json(c.Kind) + ",\"place\":" + Json(c.Place) +
                      ",\"steps\":" + JsonStrings(c.Steps) + ",\"final\":" + Json(c.Final) + "}";
           });
    out += ",\"earlierRuns\":" + JsonList(r.EarlierRuns, [](const EarlierRunConflict& e) {
               return "{\"place\":" + Json(e.Place) + ",\"run\":" + Json(e.Run) +
                      ",\"pack\":" + Json(e.Pack) + ",\"time\":" + Json(e.Time) + "}";
           });
    out += ",\"stopped\":" + std::string(r.Stopped ? "true" : "false") + "}\n";
    return out;
}

}  // namespace skav
