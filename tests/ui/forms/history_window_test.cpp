// The history window on a game folder with real journals: what it lists, and
// undo of any run with the later runs that stand on it, as the CLI's
// `undo --run` and `--with-later` do.

#include "ui/forms/history_window.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>
#include <deque>
#include <string>
#include <vector>

#include "core/undo/undo_journal.h"
#include "support/temp_dir.h"
#include "ui/controls/flat_button.h"

namespace skav::ui {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Puts a HistoryWindow over a temporary game folder whose history comes from real UndoJournal
// runs, then checks the files on disk, the run list and the questions asked. A test first calls
// Run for each installation and then Open, which creates the window on that history. Open replaces
// the window's dialogs: Ask takes its replies from `answers` and records the question, and Tell
// records the message. Rows count from the newest run, so the last one made is row 0.
class HistoryTest : public ::testing::Test {
protected:
    // The two data files start with different contents, so a check can tell which of them was
    // restored and which run's bytes a file holds.
    HistoryTest() {
        WriteFile(dir / "game/gta_sa.exe", "exe");
        WriteFile(dir / "game/data/handling.cfg", "original");
        WriteFile(dir / "game/data/gta.dat", "original dat");
    }

    // One journalled run that writes `bytes` into `file` of the game folder.
    void Run(const std::string& pack, const std::string& mod, const std::string& file,
             const std::string& bytes) {
        undo::UndoJournal journal(game(), {pack, {mod}});
        // Must come before the write: the journal can only keep the old contents while they are
        // still in the file.
        journal.BeforeWriteFile(game() / file);
        WriteFile(game() / file, bytes);
        // Completes the run, which the list then shows as "abgeschlossen".
        journal.Finish();
    }

    void Open() {
        window = new HistoryWindow(game());
        window->Ask = [this](const QString& text) {
            questions.push_back(text);
            // With no answer left the reply is No, so an unexpected question changes nothing and
            // shows up in the count of `questions`.
            if (answers.empty()) {
                return false;
            }
            const bool a = answers.front();
            answers.pop_front();
            return a;
        };
        window->Tell = [this](const QString& text) { told.push_back(text); };
        window->show();
    }
    // The window goes first, while the members its Ask and Tell callbacks write to, and the folder
    // it shows, still exist.
    ~HistoryTest() override { delete window.data(); }

    fs::path game() const { return dir / "game"; }
    std::string Cfg() const { return ReadFile(game() / "data/handling.cfg"); }
    std::string Dat() const { return ReadFile(game() / "data/gta.dat"); }
    QString Column(int row, int column) const {
        // topLevelItem returns null for a row that does not exist, so `row` must be below the
        // number of runs.
        return window->RunList()->topLevelItem(row)->text(column);
    }

    TempDir dir;
    QPointer<HistoryWindow> window;
    std::deque<bool> answers;
    std::vector<QString> questions;
    std::vector<QString> told;
};

// Newest first: date and time in German form, pack, mods, state; the
// selected run's changes from its journal.
TEST_F(HistoryTest, ListsTheRunsNewestFirstWithTheirChanges) {
    Run("Fahrzeuge", "Infernus", "data/handling.cfg", "one");
    Run("Welt", "Häuser", "data/gta.dat", "two");
    Open();
    ASSERT_EQ(window->RunList()->topLevelItemCount(), 2);
    EXPECT_EQ(Column(0, 1), "Welt");
    EXPECT_EQ(Column(1, 1), "Fahrzeuge");
    EXPECT_EQ(Column(1, 2), "Infernus");
    EXPECT_EQ(Column(0, 3), QString::fromUtf8("abgeschlossen"));
    EXPECT_TRUE(QRegularExpression("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d$")
                    .match(Column(0, 0))
                    .hasMatch())
        << Column(0, 0).toStdString();
    // Nothing has been selected by the test yet: on opening, the newest run is already the
    // selected one.
    ASSERT_EQ(window->ChangeList()->count(), 1);
    EXPECT_EQ(window->ChangeList()->item(0)->text(), QString::fromUtf8("Geändert: data/gta.dat"));
    window->SelectRun(1);
    ASSERT_EQ(window->ChangeList()->count(), 1);
    EXPECT_EQ(window->ChangeList()->item(0)->text(),
              QString::fromUtf8("Geändert: data/handling.cfg"));
    // Escape closes it.
    QTest::keyClick(window->RunList(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

// An older run no later run stands on is taken back alone; the newer stays.
TEST_F(HistoryTest, UndoesAnOlderRunAloneWhenNothingStandsOnIt) {
    Run("Fahrzeuge", "Infernus", "data/handling.cfg", "one");
    Run("Welt", "Häuser", "data/gta.dat", "two");
    Open();
    // Row 1 is the older run, "Fahrzeuge".
    window->SelectRun(1);
    answers = {true};
    QTest::mouseClick(window->UndoButton(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions[0].contains(QString::fromUtf8("„Fahrzeuge“ vom ")))
        << questions[0].toStdString();
    EXPECT_EQ(Cfg(), "original");
    EXPECT_EQ(Dat(), "two");
    EXPECT_EQ(Column(1, 3), QString::fromUtf8("rückgängig gemacht"));
    EXPECT_EQ(Column(0, 3), QString::fromUtf8("abgeschlossen"));
    // The run stays selected and cannot be undone again.
    EXPECT_FALSE(window->UndoButton()->Enabled());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], QString::fromUtf8("Die Installation wurde rückgängig gemacht."));
}

// Later runs that changed the same file are named, newest first; No changes
// nothing, Yes takes them back first and then the run asked for.
TEST_F(HistoryTest, NamesTheLaterRunsAndUndoesThemFirstWhenAsked) {
    // The first three runs write the same file and so stand on one another; the fourth touches
    // another file. Newest first, "Anders" is row 0, "Drei" 1, "Zwei" 2 and "Eins" 3.
    Run("Eins", "A", "data/handling.cfg", "one");
    Run("Zwei", "B", "data/handling.cfg", "two");
    Run("Drei", "C", "data/handling.cfg", "three");
    Run("Anders", "D", "data/gta.dat", "other");
    Open();
    window->SelectRun(3);  // "Eins"
    answers = {false};
    window->UndoSelected();
    ASSERT_EQ(questions.size(), 1u);
    const QString q = questions[0];
    const int drei = q.indexOf(QString::fromUtf8("„Drei“"));
    const int zwei = q.indexOf(QString::fromUtf8("„Zwei“"));
    // indexOf gives -1 for a missing name. "Drei" at 0 or later and "Zwei" after it therefore
    // prove both that the two are named and their order.
    EXPECT_GE(drei, 0) << q.toStdString();
    EXPECT_GT(zwei, drei) << "newest first: " << q.toStdString();
    EXPECT_FALSE(q.contains(QString::fromUtf8("„Anders“"))) << q.toStdString();
    EXPECT_EQ(Cfg(), "three");
    EXPECT_TRUE(told.empty());

    // A single Yes covers all three runs; a second question would find the queue empty and be
    // answered No.
    answers = {true};
    window->UndoSelected();
    // Each undo puts back what its run had found: "Drei" gives "two", "Zwei" gives "one" and
    // "Eins" gives "original". In another order the file would not hold what the run being undone
    // had written.
    EXPECT_EQ(Cfg(), "original");
    EXPECT_EQ(Dat(), "other");
    for (int row = 1; row <= 3; ++row) {
        EXPECT_EQ(Column(row, 3), QString::fromUtf8("rückgängig gemacht")) << row;
    }
    EXPECT_EQ(Column(0, 3), QString::fromUtf8("abgeschlossen"));
    ASSERT_EQ(told.size(), 1u);
    // The count includes the selected run: "Eins" and the two later ones.
    EXPECT_EQ(told[0], QString::fromUtf8("3 Installationen wurden rückgängig gemacht."));
}

TEST_F(HistoryTest, RestoreOriginalUndoesEveryRun) {
    Run("Eins", "A", "data/handling.cfg", "one");
    Run("Zwei", "B", "data/handling.cfg", "two");
    Run("Anders", "D", "data/gta.dat", "other");
    Open();
    answers = {true};
    QTest::mouseClick(window->RestoreButton(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions[0].contains("Alle 3 Installationen")) << questions[0].toStdString();
    EXPECT_EQ(Cfg(), "original");
    EXPECT_EQ(Dat(), "original dat");
    // With every run taken back there is nothing left to undo, so both buttons are off.
    EXPECT_FALSE(window->RestoreButton()->Enabled());
    EXPECT_FALSE(window->UndoButton()->Enabled());
}

// A file changed since the run: asked again before forcing; No keeps it.
TEST_F(HistoryTest, AChangedFileAsksBeforeForcing) {
    Run("Eins", "A", "data/handling.cfg", "one");
    WriteFile(game() / "data/handling.cfg", "changed by hand");
    Open();
    // The first answer agrees to the undo, the second refuses to overwrite the changed file.
    answers = {true, false};
    window->UndoSelected();
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_TRUE(questions[1].contains(QString::fromUtf8("geändert"))) << questions[1].toStdString();
    EXPECT_EQ(Cfg(), "changed by hand");
    EXPECT_EQ(Column(0, 3), QString::fromUtf8("abgeschlossen"));
    // The refused attempt left the run as it was, so it can be tried again. This time the second
    // Yes lets the undo replace the hand-made change with the original.
    answers = {true, true};
    window->UndoSelected();
    EXPECT_EQ(Cfg(), "original");
}

TEST_F(HistoryTest, AnEmptyHistorySaysSo) {
    Open();
    EXPECT_EQ(window->RunList()->topLevelItemCount(), 0);
    EXPECT_FALSE(window->UndoButton()->Enabled());
    EXPECT_FALSE(window->RestoreButton()->Enabled());
    // Found by its object name, so renaming the label breaks this test. The wording is left open;
    // it only must not be empty.
    const auto* status = window->findChild<QLabel*>("lblHistoryStatus");
    ASSERT_NE(status, nullptr);
    EXPECT_FALSE(status->text().isEmpty());
}

// The third value is the new name and is filled only for a rename; the other kinds leave it empty
// and show one path.
TEST(RunChangeTexts, OneLinePerKind) {
    using K = undo::ChangeKind;
    EXPECT_EQ(ChangeLine({K::kCreated, "a/b.txt", ""}), "Neue Datei: a/b.txt");
    EXPECT_EQ(ChangeLine({K::kRenamed, "a", "b"}), QString::fromUtf8("Umbenannt: a → b"));
    EXPECT_EQ(ChangeLine({K::kArchiveEdited, "models/gta3.img", ""}),
              QString::fromUtf8("Archiv geändert: models/gta3.img"));
}

}  // namespace
}  // namespace skav::ui
