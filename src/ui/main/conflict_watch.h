#pragma once
// The conflict marks while ticking: once the ticks have settled (kSettle
// after the last change) the plan of the ticked mods runs on a worker thread
// against the game folder as it is (read only; the plan writes only its own
// scratch folder), and the mods that change a place another ticked mod or an
// earlier run changes too get a mark with a note naming the other one and the
// place. A newer change stops the running plan at its next script line.
//
// The worker gets copies of everything it reads: the pack's catalogue and
// ticks, the folders, and an archive object of its own for the pack file, so
// nothing the window thread uses is shared.

#include <QObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "core/modpack/mod_pack.h"
#include "core/plan/plan_report.h"
#include "ui/main/list_context.h"

namespace skav::ui {

// The marks of a plan's findings: per mod the conflicts with the other
// ticked mods (by name, with the shared place) and with earlier runs (by
// date and pack); per category a note when one of its mods has a mark.
ConflictMarks MarksOf(const PlanReport& report, const ModPack& pack);

class ConflictWatch : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kSettle{300};

    // What one plan needs, taken when it starts; nothing: no plan (no pack,
    // no game folder, an install running).
    struct Input {
        ModPack pack;
        std::filesystem::path packFile;  // the pack archive; empty: none
        std::filesystem::path gameFolder;
        std::filesystem::path tempFolder;
    };
    using InputSource = std::function<std::optional<Input>()>;

    explicit ConflictWatch(InputSource source, QObject* parent = nullptr);
    ~ConflictWatch() override;  // stops and waits for the worker

    // A tick changed: the settle timer starts again.
    void TicksChanged();
    // Stops the worker and the timer (an install is about to start); the
    // marks stay as they are.
    void Stop();

    const ConflictMarks& Marks() const { return marks_; }
    // True while a plan runs or waits for the ticks to settle.
    bool Pending() const { return timer_.isActive() || running_; }

signals:
    // New marks are in Marks().
    void marksChanged();

private:
    // A plan's thread; `done` is set when its work has ended, so joining it
    // does not wait.
    struct Worker {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void Launch();
    void Deliver(unsigned generation, ConflictMarks marks);
    // Asks every running plan to stop; joins those that have ended (all of
    // them when `wait`).
    void Retire(bool wait);

    InputSource source_;
    QTimer timer_;
    std::vector<Worker> workers_;  // the newest last
    ConflictMarks marks_;
    unsigned generation_ = 0;
    bool running_ = false;
};

}  // namespace skav::ui
