/*
 * Plans an install in the background once the ticks have settled, and turns the conflicts found
 * into tooltip texts for mods and categories. TicksChanged restarts a timer, its timeout runs
 * Launch, and the worker thread sends its marks back through a queued call to Deliver. A
 * generation number ties these together: tick changes, launches and stops raise it, and Deliver
 * drops marks that carry another one. The worker works on its own input and shares a stop token
 * and a done flag with this object.
 */
#include "ui/main/conflict_watch.h"

#include <map>
#include <set>
#include <utility>

#include "core/img/img_tool.h"
#include "core/plan/plan_run.h"
#include "core/platform/codepage.h"
#include "core/script/script_env.h"
#include "core/script/script_files.h"
#include "ui/controls/german_ui.h"

namespace skav::ui {

namespace {

constexpr std::size_t kMostNotes = 8;  // lines of one tooltip, then "und N weitere"

QString U(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// What a mod shares with one other mod or run: the places, counted per file.
struct Shared {
    // Files in the order first met, which the sorted map below would lose.
    std::vector<std::string> order;
    std::map<std::string, std::set<std::string>> items;  // file -> entries or lines
};

// An empty item records the file alone. The set drops repeats, so the counts are of distinct
// items.
void Add(Shared& s, const std::string& file, const std::string& item) {
    auto [it, fresh] = s.items.try_emplace(file);
    if (fresh) {
        s.order.push_back(file);
    }
    if (!item.empty()) {
        it->second.insert(item);
    }
}

// One part per file: no items give the file name, a single item "x in file", and three lines "3
// Zeilen in file".
QString Places(const Shared& s, const std::string& kind) {
    QStringList parts;
    for (const std::string& file : s.order) {
        const std::size_t n = s.items.at(file).size();
        if (n == 0) {
            parts << U(file);
        } else if (n == 1) {
            parts << U(*s.items.at(file).begin()) + QString::fromUtf8(" in ") + U(file);
        } else {
            const char* what = kind == "line" ? " Zeilen in " : " Einträge in ";
            parts << QString::number(n) + QString::fromUtf8(what) + U(file);
        }
    }
    return parts.join(QStringLiteral(", "));
}

// Per mod: the other party (a mod's name or an earlier run) -> what they share.
using ModNotes = std::map<std::size_t, std::vector<std::pair<QString, QString>>>;

// Number counts from 1, so 5 becomes index 4 and 0 becomes -1. Callers skip negative results,
// which also cover a step outside the report.
int CatalogueIndex(const PlanReport& r, int step) {
    if (step < 0 || static_cast<std::size_t>(step) >= r.Steps.size()) {
        return -1;
    }
    return r.Steps[static_cast<std::size_t>(step)].first.Number - 1;  // -1: the end script
}

void ConflictNotes(const PlanReport& r, ModNotes& notes) {
    // (mod, other, kind) -> shared places
    std::map<std::tuple<int, std::string, std::string>, Shared> shared;
    // Keeps the notes in the order the report brings the conflicts; the map would sort them by
    // name.
    std::vector<std::tuple<int, std::string, std::string>> order;
    for (const PlanConflict& c : r.Conflicts) {
        for (std::size_t i = 0; i < c.StepIndexes.size(); ++i) {
            const int mod = CatalogueIndex(r, c.StepIndexes[i]);
            if (mod < 0) {
                continue;
            }
            // Pairs the mod with each other step of the conflict, so three mods A, B and C get two
            // partners each. Steps and StepIndexes are read as parallel lists. The end script gets
            // no note of its own but can still be named as a partner.
            for (std::size_t j = 0; j < c.Steps.size(); ++j) {
                if (j == i) {
                    continue;
                }
                const auto key = std::make_tuple(mod, c.Steps[j], c.Kind);
                auto [it, fresh] = shared.try_emplace(key);
                if (fresh) {
                    order.push_back(key);
                }
                Add(it->second, c.File.empty() ? c.Place : c.File, c.Item);
            }
        }
    }
    for (const auto& key : order) {
        const auto& [mod, other, kind] = key;
        // The kind is part of the key, so one partner can appear twice, once for lines and once
        // for entries.
        notes[static_cast<std::size_t>(mod)].emplace_back(
            QString::fromUtf8("Mit ") + U(other) + QStringLiteral(": "), Places(shared[key], kind));
    }
}

void EarlierRunNotes(const PlanReport& r, ModNotes& notes) {
    std::map<std::pair<int, std::string>, Shared> shared;
    std::vector<std::pair<int, std::string>> order;
    std::map<std::string, QString> runNames;
    for (const EarlierRunConflict& e : r.EarlierRuns) {
        runNames.try_emplace(e.Run, QString::fromUtf8("Mit der Installation vom ") +
                                        GermanDateTime(e.Time) + QString::fromUtf8(" („") +
                                        U(e.Pack) + QString::fromUtf8("“): "));
        for (const int step : e.StepIndexes) {
            const int mod = CatalogueIndex(r, step);
            if (mod < 0) {
                continue;
            }
            const auto key = std::make_pair(mod, e.Run);
            auto [it, fresh] = shared.try_emplace(key);
            if (fresh) {
                order.push_back(key);
            }
            // No item is given, so Places lists the bare names and the kind passed to it below
            // makes no difference.
            Add(it->second, e.Place, {});
        }
    }
    for (const auto& key : order) {
        notes[static_cast<std::size_t>(key.first)].emplace_back(runNames[key.second],
                                                                Places(shared[key], "file"));
    }
}

}  // namespace

ConflictMarks MarksOf(const PlanReport& report, const ModPack& pack) {
    ModNotes notes;
    // Conflicts within this install go first, so they take the limited tooltip lines before those
    // with earlier runs.
    ConflictNotes(report, notes);
    EarlierRunNotes(report, notes);
    ConflictMarks marks;
    marks.mods.assign(pack.Mods.size(), QString());
    marks.categories.assign(pack.Categories.size(), QString());
    std::map<std::int16_t, QStringList> byType;  // TypeID -> names of marked mods
    for (const auto& [index, lines] : notes) {
        if (index >= pack.Mods.size()) {
            continue;
        }
        QStringList shown;
        for (std::size_t i = 0; i < lines.size() && i < kMostNotes; ++i) {
            shown << lines[i].first + lines[i].second;
        }
        // Eleven notes show eight lines and then "und 3 weitere".
        if (lines.size() > kMostNotes) {
            shown << QString::fromUtf8("und %1 weitere").arg(lines.size() - kMostNotes);
        }
        marks.mods[index] = shown.join('\n');
        const ModEntry& mod = pack.Mods[index];
        byType[mod.TypeID] << QString::fromStdString(Cp1252ToUtf8(mod.Name));
    }
    for (std::size_t k = 0; k < pack.Categories.size(); ++k) {
        // Categories that share a TypeID get the same text.
        const auto it = byType.find(pack.Categories[k].TypeID);
        if (it != byType.end()) {
            marks.categories[k] = QString::fromUtf8("Konflikte bei: ") + it->second.join(", ");
        }
    }
    return marks;
}

ConflictWatch::ConflictWatch(InputSource source, QObject* parent)
    : QObject(parent), source_(std::move(source)) {
    // Starting a running timer again resets it, so a quick series of ticks leads to one plan.
    timer_.setSingleShot(true);
    timer_.setInterval(kSettle);
    connect(&timer_, &QTimer::timeout, this, &ConflictWatch::Launch);
}

ConflictWatch::~ConflictWatch() {
    // The workers hold a pointer to this object, so it has to outlast them.
    Stop();
}

void ConflictWatch::TicksChanged() {
    // The running plan is for ticks that no longer hold: it stops at its
    // next line, without waiting for it here.
    ++generation_;
    Retire(false);
    timer_.start();
}

void ConflictWatch::Stop() {
    timer_.stop();
    // Marks already queued by a finished worker now carry an old number and are dropped on
    // arrival.
    ++generation_;
    Retire(true);  // each stops at its next script line
    running_ = false;
}

void ConflictWatch::Retire(bool wait) {
    // Asks all workers to stop before joining the first, so their endings overlap instead of
    // adding up.
    for (Worker& w : workers_) {
        w.thread.request_stop();
    }
    std::erase_if(workers_, [wait](Worker& w) {
        // Without waiting, a worker still busy stays in the list for a later call to collect. One
        // that has set its flag has little left to do, so the join is short.
        if (!wait && !w.done->load()) {
            return false;
        }
        w.thread.join();
        return true;
    });
}

void ConflictWatch::Launch() {
    std::optional<Input> input = source_();
    Retire(false);  // a plan for older ticks ends on its own, unwaited for
    running_ = false;
    if (!input) {
        return;
    }
    const unsigned generation = ++generation_;
    running_ = true;
    // Shared, so the thread can set the flag without touching the Worker entry, which may move
    // within its container.
    auto done = std::make_shared<std::atomic<bool>>(false);
    Worker& worker = workers_.emplace_back();
    worker.done = done;
    worker.thread =
        std::jthread([this, generation, done, in = std::move(*input)](std::stop_token stop) {
            std::optional<ConflictMarks> marks;
            try {
                // Declared before the environment that points to it, so it is destroyed after it.
                ImgArchive packArchive;
                RealScriptFiles files;  // only the folders are taken over by the plan
                ScriptEnvironment env(files);
                SetScriptFolders(env, in.gameFolder, in.tempFolder);
                if (!in.packFile.empty()) {
                    packArchive.Load(in.packFile);
                    env.PackArchive = &packArchive;
                }
                PlanSession session(env);
                const Plan plan = session.Install(in.pack, stop);
                // A plan cut short may lack conflicts, so it yields no marks at all.
                if (!plan.Cancelled && !stop.stop_requested()) {
                    marks = MarksOf(Summarize(plan), in.pack);
                }
            } catch (const std::exception&) {
                // No marks from a plan that cannot be made; the install's own
                // plan reports the reason.
            }
            done->store(true);
            if (marks) {
                // Queued, so Deliver runs in the thread this object belongs to and not in the
                // worker.
                QMetaObject::invokeMethod(
                    this,
                    [this, generation, m = std::move(*marks)]() mutable {
                        Deliver(generation, std::move(m));
                    },
                    Qt::QueuedConnection);
            }
        });
}

void ConflictWatch::Deliver(unsigned generation, ConflictMarks marks) {
    if (generation != generation_) {
        return;  // ticks changed since this plan started
    }
    running_ = false;
    // Stored before the signal, so that handlers find the new marks.
    marks_ = std::move(marks);
    emit marksChanged();
}

}  // namespace skav::ui
