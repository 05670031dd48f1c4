// "Abbrechen" on the install panel and closing the window, during the plan
// and during the install.

#include <QTest>
#include <QTimer>
#include <functional>

#include "core/undo/journal_format.h"
#include "core/undo/undo_run.h"
#include "support/qt_wait.h"
#include "ui/controls/flat_button.h"
#include "ui/controls/progress_bar.h"
#include "ui/main/install_flow.h"
#include "ui/main/panels.h"
#include "window_fixture.h"

namespace fs = std::filesystem;

namespace skav::test {
namespace {

using Phase = ui::InstallFlow::Phase;
using CancelTest = WindowTest;

// Runs `act` once, at the first turn of the event loop in which the flow is
// in `phase` and `when` holds (the engine keeps the loop turning while it
// works).
class AtPhase {
public:
    // The timer starts in the constructor, so the object has to exist before Install() is called;
    // the tests read `fired` right after that call returns. The slot captures `this` and `w` by
    // reference, so both must stay in place until the timer is gone.
    AtPhase(
        ui::MainWindow& w, Phase phase, std::function<void()> act,
        std::function<bool()> when = [] { return true; }) {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this, &w, phase, act = std::move(act), when] {
            if (w.Flow().Current() == phase && when()) {
                // Stopped before `act` runs: the action may turn the event loop itself, and a
                // timer still running at interval 0 would then start it a second time.
                timer_.stop();
                fired = true;
                act();
            }
        });
        timer_.start();
    }
    // Tells a run that never reached the phase from one where the action had no effect; the tests
    // assert it before they look at results.
    bool fired = false;

private:
    QTimer timer_;
};

// Collects the entries directly under `temp` whose names begin with ".plan-". With the error_code
// overload, a folder that doesn't exist gives an empty list instead of an exception.
std::vector<fs::path> PlanScratch(const fs::path& temp) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(temp, ec)) {
        if (e.path().filename().string().starts_with(".plan-")) {
            out.push_back(e.path());
        }
    }
    return out;
}

// Visibility is read before the click, because the click can end the phase and hide the button.
// The caller checks afterwards that it was on screen at that moment.
void ClickCancel(ui::MainWindow& w, bool* wasShown) {
    ui::FlatButton* cancel = w.Panel()->picInstallProgrress()->cmdCancel;
    *wasShown = !cancel->isHidden();
    QTest::mouseClick(cancel, Qt::LeftButton);
}

TEST_F(CancelTest, AbbrechenDuringThePlanStopsItWithNothingWritten) {
    Start();
    const std::string handling = ReadFile(game / "data/handling.cfg");
    bool shown = false;
    AtPhase at(W(), Phase::kPlanning, [&] { ClickCancel(W(), &shown); });
    W().Install();
    ASSERT_TRUE(at.fired);
    EXPECT_TRUE(shown);
    EXPECT_EQ(W().Panel()->picInstallProgrress()->cmdCancel->Caption(), "Abbrechen");
    EXPECT_FALSE(W().Panel()->picInstallProgrress()->cmdCancel->isVisible());
    // No preview and no box: a plan stopped by the button ends in the status line alone, without a
    // question.
    EXPECT_TRUE(dialogs.previews.empty());
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(ReadFile(game / "data/handling.cfg"), handling);
    EXPECT_TRUE(undo::ListRuns(game).empty());
    EXPECT_TRUE(PlanScratch(ctx->TempFolder).empty());
    EXPECT_EQ(W().Panel()->picInstallProgrress()->lblStatus->text(),
              QString::fromUtf8("Prüfung abgebrochen."));
    EXPECT_FALSE(W().Installing());
    EXPECT_TRUE(WaitPanelDown());
}

// Cancelled after the first mod: the run ends at its next step with the
// journal complete, and the undo is offered at once (Yes by default).
TEST_F(CancelTest, AbbrechenDuringTheInstallStopsAtAStepAndOffersTheUndo) {
    // Both answers run on one window, so the second round also shows that an install can be
    // started again after a cancelled one.
    for (const bool undoIt : {false, true}) {
        SCOPED_TRACE(undoIt);
        // The round answered with No leaves the changes of the stopped run in place, so each round
        // begins from a fresh copy of the demo game.
        fs::remove_all(game);
        fs::copy(DemoDir() / "game", game, fs::copy_options::recursive);
        // Start() belongs to the first round only: it copies demo.vexa into the program folder,
        // and copy_file throws when the target is already there.
        if (window == nullptr) {
            Start();
        }
        // The log outlives a round; boxes[0] below has to be the first box of this one.
        dialogs.boxes.clear();
        dialogs.answers = {undoIt};
        const std::string handling = ReadFile(game / "data/handling.cfg");
        bool shown = false;
        ui::ProgressBar* overall = W().Panel()->picInstallProgrress()->pBarFortschritt;
        AtPhase at(
            W(), Phase::kInstalling, [&] { ClickCancel(W(), &shown); },
            [&] { return overall->Value() >= 3; });  // the first two mods have run
        W().Install();
        ASSERT_TRUE(at.fired);
        EXPECT_TRUE(shown);
        // The click comes at a reading of 3 or more, and a bar at 6 fails here, so the run must
        // have stopped short of that mark.
        EXPECT_LT(W().Panel()->picInstallProgrress()->pBarFortschritt->Value(), 6);
        ASSERT_FALSE(dialogs.boxes.empty());
        // A reference into the log's vector, which another box could reallocate; it is used only
        // before the event loop is turned again.
        const Box& ask = dialogs.boxes[0];
        EXPECT_TRUE(ask.question);
        EXPECT_TRUE(ask.defaultYes);
        EXPECT_EQ(ask.text, QString::fromUtf8(ui::kUndoCancelledRunQuestion));
        const std::vector<undo::RunInfo> runs = undo::ListRuns(game);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_TRUE(runs[0].Complete);
        EXPECT_EQ(runs[0].Undone, undoIt);
        if (undoIt) {
            EXPECT_EQ(ReadFile(game / "data/handling.cfg"), handling);
            // The result is reported after the question, so it is looked for at the back of the
            // log.
            EXPECT_EQ(dialogs.boxes.back().text,
                      QString::fromUtf8("Die Installation wurde rückgängig gemacht."));
        }
        EXPECT_FALSE(W().Installing());
        // The next round calls Install() on the same window, so the container has to be down and
        // hidden first.
        ASSERT_TRUE(WaitPanelDown());
        fs::remove_all(game / undo::kJournalFolderName);
    }
}

// Cancelled before the first change: nothing to undo, and the box says so.
TEST_F(CancelTest, AbbrechenBeforeTheFirstChangeAsksNothing) {
    Start();
    bool shown = false;
    // Without a `when`, the click lands on the first turn of the loop in the install phase, ahead
    // of any change to the game.
    AtPhase at(W(), Phase::kInstalling, [&] { ClickCancel(W(), &shown); });
    W().Install();
    ASSERT_TRUE(at.fired);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_FALSE(dialogs.boxes[0].question);
    EXPECT_EQ(dialogs.boxes[0].text, QString::fromUtf8(ui::kCancelledBeforeAnyChange));
    EXPECT_TRUE(undo::ListRuns(game).empty());
}

TEST_F(CancelTest, ClosingDuringThePlanAsksToCancelItAndThenCloses) {
    Start();
    // Yes to the question that close() raises, which here means cancel the plan.
    dialogs.answers = {true};
    AtPhase at(W(), Phase::kPlanning, [&] { W().close(); });
    W().Install();
    ASSERT_TRUE(at.fired);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].title, "SKAV Beenden");
    EXPECT_EQ(dialogs.boxes[0].text, QString::fromUtf8("Prüfung abbrechen?"));
    EXPECT_FALSE(dialogs.boxes[0].defaultYes);
    EXPECT_FALSE(W().isVisible());
    // The window is gone, yet the endProgram hook has not been called.
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(undo::ListRuns(game).empty());
    EXPECT_FALSE(fs::exists(ctx->TempFolder) && !PlanScratch(ctx->TempFolder).empty());
}

TEST_F(CancelTest, ClosingDuringTheInstallSaysTheNextStartOffersTheUndo) {
    Start();
    dialogs.answers = {false};  // the run goes on
    AtPhase at(W(), Phase::kInstalling, [&] { W().close(); });
    W().Install();
    ASSERT_TRUE(at.fired);
    // At least one, not exactly one: the run goes on after the No and may report more, but the
    // closing question comes first.
    ASSERT_GE(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].title, "SKAV Beenden");
    EXPECT_TRUE(dialogs.boxes[0].text.contains(QString::fromUtf8(
        "Beim nächsten Start bietet SKAV an, die Installation rückgängig zu machen.")))
        << dialogs.boxes[0].text.toStdString();
    EXPECT_TRUE(W().isVisible());
    const std::vector<undo::RunInfo> runs = undo::ListRuns(game);
    ASSERT_EQ(runs.size(), 1u);
    // Declining to cancel must leave the run whole: its journal is finished like that of an
    // undisturbed install.
    EXPECT_TRUE(runs[0].Complete);
}

}  // namespace
}  // namespace skav::test
