// The conflict marks while ticking: the notes a plan's findings give each mod
// and category, and the window's lists after the ticks have settled.

#include <QTest>
#include <algorithm>

#include "core/platform/codepage.h"
#include "core/undo/undo_journal.h"
#include "support/qt_wait.h"
#include "ui/main/conflict_watch.h"
#include "ui/main/list_style.h"
#include "ui/main/main_lists.h"
#include "ui/main/mod_list.h"
#include "ui/main/type_list.h"
#include "window_fixture.h"

namespace skav::test {
namespace {

PlanConflict Conflict(const std::string& kind, const std::string& file, const std::string& item,
                      std::vector<std::string> steps, std::vector<int> indexes) {
    PlanConflict c;
    c.Kind = kind;
    c.File = file;
    c.Item = item;
    c.Place = item.empty() ? file : file + ":" + item;
    c.Final = steps.back();
    c.Steps = std::move(steps);
    c.StepIndexes = std::move(indexes);
    return c;
}

TEST(ConflictNotes, EachModNamesTheOtherModAndWhatTheyShare) {
    ModPack pack;
    pack.Categories = {{}, {}};
    pack.Categories[0].TypeID = 1;
    pack.Categories[1].TypeID = 2;
    pack.Mods.resize(4);
    const char* names[] = {"Nord",
                           "S\xFC"
                           "d",
                           "Ruhig", "Alt"};
    for (std::size_t i = 0; i < 4; ++i) {
        pack.Mods[i].Name = names[i];
        pack.Mods[i].TypeID = i < 2 ? 1 : 2;
    }
    PlanReport r;
    // Steps: mod 1, mod 2, mod 4 and the end script.
    for (const int number : {1, 2, 4, 0}) {
        PlanStep s;
        s.Number = number;
        r.Steps.emplace_back(s, ChangeSummary{});
    }
    for (int i = 0; i < 28; ++i) {
        r.Conflicts.push_back(Conflict("entry", "models/gta3.img", "haus" + std::to_string(i),
                                       {"Nord", "Süd"}, {0, 1}));
    }
    r.Conflicts.push_back(Conflict("file", "data/gta.dat", "", {"Süd", "Abschlussskript"}, {1, 3}));
    r.EarlierRuns.push_back({"data/x.dat", "000001", "Altes Pack", "2026-12-19 03:00:36", {2}});

    const ui::ConflictMarks m = ui::MarksOf(r, pack);
    EXPECT_EQ(m.Mod(1), QString::fromUtf8("Mit Süd: 28 Einträge in models/gta3.img"));
    EXPECT_EQ(m.Mod(2), QString::fromUtf8("Mit Nord: 28 Einträge in models/gta3.img\n"
                                          "Mit Abschlussskript: data/gta.dat"));
    EXPECT_EQ(m.Mod(3), "");
    EXPECT_EQ(m.Mod(4), QString::fromUtf8("Mit der Installation vom 19.12.2026 03:00 "
                                          "(„Altes Pack“): data/x.dat"));
    EXPECT_EQ(m.Category(1), QString::fromUtf8("Konflikte bei: Nord, Süd"));
    EXPECT_EQ(m.Category(2), QString::fromUtf8("Konflikte bei: Alt"));
}

using MarksTest = WindowTest;

// The row of catalogue mod `index` (1-based) in the mod list, after its
// category was selected; 0 when it is not there.
int ShowMod(ui::MainWindow& w, int index) {
    ModPack& pack = w.Pack();
    const std::int16_t type = pack.Mods[static_cast<std::size_t>(index - 1)].TypeID;
    int category = 0;
    for (std::size_t k = 0; k < pack.Categories.size(); ++k) {
        if (pack.Categories[k].TypeID == type) {
            category = static_cast<int>(k) + 1;
        }
    }
    w.Lists()->picTypeList()->OnMouseDown(1, 0, ui::kTickColumnWidth + 1,
                                          ui::RowTop(category, 0) + 5);
    for (int pos = 1; pos <= static_cast<int>(pack.Mods.size()); ++pos) {
        if (w.Lists()->picModList()->ModIndexAt(pos) == index) {
            return pos;
        }
    }
    return 0;
}

TEST_F(MarksTest, TwoTickedModsOnOneLineAreMarkedUntilOneIsUnticked) {
    Start();
    const std::string file = WindowsTextOf(game / "readme/a.txt", std::nullopt);
    WriteFile(game / "readme/a.txt", "eins\r\n");
    W().Pack().Mods[2].InstallScript = "ReplaceLine {\r\n" + file + "\r\neins\r\nzwei\r\n}";
    W().Pack().Mods[3].InstallScript = "ReplaceLine {\r\n" + file + "\r\nzwei\r\ndrei\r\n}";
    const QString third = QString::fromStdString(Cp1252ToUtf8(W().Pack().Mods[2].Name));
    const QString fourth = QString::fromStdString(Cp1252ToUtf8(W().Pack().Mods[3].Name));

    // A tick on the list starts the settle time; the marks follow the plan.
    const int pos = ShowMod(W(), 5);
    ASSERT_GT(pos, 0);
    ui::ModList* mods = W().Lists()->picModList();
    mods->OnMouseDown(1, 0, 5, ui::RowTop(pos, 0) + 5);
    mods->OnClick();
    EXPECT_TRUE(W().Watch().Pending());
    ASSERT_TRUE(WaitUntil([&] { return !W().Watch().Pending(); }, 20000));
    EXPECT_EQ(W().Lists()->Marks().Mod(3),
              QString::fromUtf8("Mit ") + fourth + QString::fromUtf8(": zwei in readme/a.txt"));
    EXPECT_EQ(W().Lists()->Marks().Mod(4),
              QString::fromUtf8("Mit ") + third + QString::fromUtf8(": zwei in readme/a.txt"));
    EXPECT_TRUE(W().Lists()->Marks().Mod(5).isEmpty());
    ShowMod(W(), 4);
    SaveScreenshot(W(), "conflict-marks");

    // The mark is painted at the row's right and its tooltip is the note.
    const int row = ShowMod(W(), 4);
    ASSERT_GT(row, 0);
    const int middle = ui::RowTop(row, W().Lists()->State().modOffset) + ui::kRowHeight / 2;
    EXPECT_EQ(mods->ToolTipAt(QPoint(100, middle)), W().Lists()->Marks().Mod(4));
    const QImage& buffer = mods->Buffer();
    const qreal ratio = buffer.devicePixelRatio();
    const QColor mark = buffer.pixelColor(
        QPoint(static_cast<int>((mods->MarkLeft() + ui::kMarkSize / 2 + 3) * ratio),
               static_cast<int>((middle + 4) * ratio)));
    EXPECT_GT(mark.red(), 200) << mark.name().toStdString();
    EXPECT_LT(mark.blue(), 100) << mark.name().toStdString();
    const int category = [&] {
        for (std::size_t k = 0; k < W().Pack().Categories.size(); ++k) {
            if (W().Pack().Categories[k].TypeID == W().Pack().Mods[3].TypeID) {
                return static_cast<int>(k) + 1;
            }
        }
        return 0;
    }();
    EXPECT_TRUE(W().Lists()->Marks().Category(category).contains(fourth));
    EXPECT_EQ(W().Lists()->picTypeList()->ToolTipAt(
                  QPoint(100, ui::RowTop(category, W().Lists()->State().typeOffset) + 15)),
              W().Lists()->Marks().Category(category));

    // Unticking the fourth mod clears both marks.
    mods->OnMouseDown(1, 0, 5, middle);
    mods->OnClick();
    ASSERT_FALSE(W().Pack().Mods[3].Selected);
    ASSERT_TRUE(WaitUntil([&] { return !W().Watch().Pending(); }, 20000));
    EXPECT_TRUE(W().Lists()->Marks().Mod(3).isEmpty());
    EXPECT_TRUE(W().Lists()->Marks().Mod(4).isEmpty());
}

TEST_F(MarksTest, AModTouchingWhatAnEarlierRunChangedIsMarkedWithThatRun) {
    {
        undo::UndoJournal journal(game, {"Altes Pack", {"Eins"}});
        journal.BeforeWriteFile(game / "data/handling.cfg");
        journal.Finish();
    }
    Start();
    ASSERT_TRUE(WaitUntil([&] { return !W().Watch().Pending(); }, 20000));
    const ui::ConflictMarks& marks = W().Lists()->Marks();
    const auto it = std::find_if(marks.mods.begin(), marks.mods.end(),
                                 [](const QString& m) { return m.contains("Altes Pack"); });
    ASSERT_NE(it, marks.mods.end());
    EXPECT_TRUE(it->startsWith(QString::fromUtf8("Mit der Installation vom ")))
        << it->toStdString();
    EXPECT_TRUE(it->endsWith("data/handling.cfg")) << it->toStdString();
}

}  // namespace
}  // namespace skav::test
