// The main window's start, settings panel, frame, key preview and exit.

#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <regex>

#include "core/config/ini.h"
#include "core/modpack/mod_pack.h"
#include "support/qt_wait.h"
#include "ui/controls/flat_button.h"
#include "ui/main/description_pane.h"
#include "ui/main/game_folder_hint.h"
#include "ui/main/html_header.h"
#include "ui/main/list_style.h"
#include "ui/main/main_lists.h"
#include "ui/main/mod_list.h"
#include "ui/main/panel_slider.h"
#include "ui/main/panels.h"
#include "ui/main/picture_fit.h"
#include "window_fixture.h"

namespace fs = std::filesystem;

namespace skav::test {
namespace {

using ui::BoxIcon;

QLineEdit* FolderBox(ui::MainWindow& w) {
    return w.Panel()->picSAInstallDir()->txtSAInstallDir;
}

TEST_F(WindowTest, StartsWithThePackBesideTheProgram) {
    Start();
    EXPECT_EQ(W().lblTitel()->text(), "SKAV-Demo-Modpack");
    EXPECT_EQ(W().lblTitel2()->text(), "SKAV-Demo-Modpack");
    EXPECT_EQ(W().lblTitel2()->pos(), W().lblTitel()->pos() + QPoint(1, 1));
    EXPECT_EQ(W().Pack().Categories.size(), 3u);
    EXPECT_EQ(W().Lists()->State().selectedType, 1);
    EXPECT_TRUE(W().Lists()->State().drawLists);
    // The pack's HTML header takes 90 pixels and raises the floor.
    EXPECT_FALSE(W().Html()->isHidden());
    EXPECT_EQ(W().Html()->geometry(), QRect(0, 48, W().width(), 90));
    EXPECT_EQ(W().minimumSize(), QSize(600, 340));
    // A valid game folder: no panel, the box shows the setting.
    EXPECT_EQ(FolderBox(W())->text().toStdString(), game.string());
    EXPECT_EQ(ctx->GameFolder, game);
    EXPECT_FALSE(W().Slider()->tmrPanelUp().Enabled());
    EXPECT_TRUE(fs::is_directory(app / "inst_temp"));
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(WindowTest, WithoutPackOrGameTheSettingsPanelRises) {
    Start(StartOptions().NoPack().NoGame());
    EXPECT_TRUE(W().Pack().Categories.empty());
    EXPECT_EQ(W().Panel()->Front(), W().Panel()->picSAInstallDir());
    EXPECT_TRUE(FolderBox(W())->text().isEmpty());
    ASSERT_TRUE(WaitPanelUp());
    EXPECT_EQ(W().Panel()->y(), W().height() + 16 - 105);
    EXPECT_EQ(W().Panel()->height(), 90);
    // Up: the rest of the window is disabled, the help button and the
    // caption buttons are not.
    EXPECT_FALSE(W().Strip()->cmdInstall->isEnabled());
    EXPECT_FALSE(W().Lists()->picTypeList()->isEnabled());
    EXPECT_TRUE(W().Strip()->cmdHelp->isEnabled());
    EXPECT_TRUE(W().cmdClose()->isEnabled());
    // While up, Options moves nothing.
    const int y = W().Panel()->y();
    W().Options();
    QTest::qWait(60);
    EXPECT_EQ(W().Panel()->y(), y);
}

TEST_F(WindowTest, CommandLineNamesThePack) {
    fs::copy_file(DemoDir() / "demo.vexa", dir / "other pack.vexa");
    Start(StartOptions().NoPack().Args({"\"" + (dir / "other").string(), "pack.vexa\""}));
    EXPECT_EQ(W().Pack().Mods.size(), 6u);
}

struct OkCase {
    const char* name;
    bool withExe;
};
class OkButton : public WindowTest, public ::testing::WithParamInterface<OkCase> {};

TEST_P(OkButton, WritesTheFolderOnlyWhenItHoldsTheGame) {
    Start(StartOptions().NoGame());
    ASSERT_TRUE(WaitPanelUp());
    const fs::path folder = dir / "typed";
    fs::create_directories(folder);
    if (GetParam().withExe) {
        WriteFile(folder / "GTA_SA.EXE", "x");
    }
    FolderBox(W())->setText(QString::fromStdString(folder.string()));
    EXPECT_EQ(ctx->GameFolder, folder);  // at once, before Ok
    W().OkClicked();
    if (GetParam().withExe) {
        EXPECT_TRUE(dialogs.boxes.empty());
        EXPECT_EQ(Setting("SA_InstallDir"), folder.string());
        EXPECT_TRUE(WaitPanelDown());
        EXPECT_TRUE(W().Strip()->cmdInstall->isEnabled());
    } else {
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].icon, BoxIcon::kStop);
        EXPECT_EQ(dialogs.boxes[0].title, "Falsche Auswahl!");
        EXPECT_EQ(dialogs.boxes[0].text,
                  "Dies ist nicht das GTA San Andreas Installationsverzeichnis!");
        EXPECT_EQ(Setting("SA_InstallDir"), "<none>");
        EXPECT_FALSE(W().Slider()->tmrPanelDown().Enabled());
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, OkButton,
                         ::testing::Values(OkCase{"WithExe", true}, OkCase{"WithoutExe", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A first start that finds no game folder says in the settings panel what to
// choose and where the game usually lies; a folder with the game ends the note.
TEST_F(WindowTest, FirstStartWithoutAGameFolderExplainsWhatToChoose) {
    Start(StartOptions().NoGame());
    ASSERT_TRUE(WaitPanelUp());
    ui::GameFolderHint* hint = W().FolderHint();
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isVisible());
    const QString text = hint->text().remove(QChar(0x200B));
    const QString home = QString::fromStdString((dir / "home").string());
    EXPECT_TRUE(text.contains("gta_sa.exe")) << text.toStdString();
    EXPECT_TRUE(
        text.contains(home + "/.wine/drive_c/Program Files (x86)/Rockstar Games/GTA San Andreas"))
        << text.toStdString();
    EXPECT_TRUE(text.contains(home + "/.steam/steam/steamapps/common/Grand Theft Auto San Andreas"))
        << text.toStdString();
    // Above the panel, inside the window, not over the title band.
    EXPECT_LE(hint->geometry().bottom(), W().Panel()->y());
    EXPECT_GE(hint->y(), 47);
    EXPECT_TRUE(W().rect().contains(hint->geometry()));

    FolderBox(W())->setText(QString::fromStdString(game.string()));
    EXPECT_FALSE(hint->isVisible());
    W().OkClicked();
    EXPECT_TRUE(WaitPanelDown());
    EXPECT_FALSE(hint->isVisible());
}

TEST_F(WindowTest, NoNoteWhenTheGameFolderIsKnown) {
    Start();
    W().Options();
    ASSERT_TRUE(WaitPanelUp());
    EXPECT_FALSE(W().FolderHint()->isVisible());
}

// The program's own texts speak to the player with "du".
TEST(WindowTexts, AddressThePlayerWithDu) {
    QStringList texts;
    for (const char* const* line = ui::ModList::NoPackMessage(); *line != nullptr; ++line) {
        texts << QString::fromUtf8(*line);
    }
    texts << ui::ProgramQuestion(ShellTarget{}) << QString::fromUtf8(ui::kNoReadmeText)
          << ui::GameFolderHint::TextFor("/home/x");
    const QRegularExpression formal(QStringLiteral("\\b(Sie|Ihr|Ihre|Ihnen|Ihren)\\b"));
    for (const QString& text : texts) {
        EXPECT_FALSE(formal.match(text).hasMatch()) << text.toStdString();
    }
}

TEST_F(WindowTest, FolderPickerRefusesAFolderWithoutTheGame) {
    Start();
    dialogs.folderAnswer = QString::fromStdString((dir / "home").string());
    fs::create_directories(dir / "home");
    W().SelectInstallDir();
    ASSERT_EQ(dialogs.pickerTitles.size(), 1u);
    EXPECT_EQ(dialogs.pickerTitles[0], "GTA San Andreas Installationsverzeichnis suchen");
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].title, "Falsche Auswahl!");
    EXPECT_EQ(FolderBox(W())->text().toStdString(), game.string());  // kept

    dialogs.folderAnswer = QString::fromStdString(game.string());
    FolderBox(W())->clear();
    W().SelectInstallDir();
    EXPECT_EQ(FolderBox(W())->text().toStdString(), game.string());
    EXPECT_EQ(dialogs.boxes.size(), 1u);
}

TEST_F(WindowTest, PackDialogOpensOnlyExistingVexaFiles) {
    Start(StartOptions().NoPack());
    WriteFile(dir / "notes.txt", "x");
    const QString cases[] = {QString::fromStdString((dir / "notes.txt").string()),
                             QString::fromStdString((dir / "missing.vexa").string()), QString()};
    for (const QString& answer : cases) {
        dialogs.fileAnswer = answer;
        W().OtherModPack();
        EXPECT_TRUE(W().Pack().Mods.empty()) << answer.toStdString();
    }
    fs::copy_file(DemoDir() / "demo.vexa", dir / "DEMO.VEXA");
    dialogs.fileAnswer = QString::fromStdString((dir / "DEMO.VEXA").string());
    W().OtherModPack();
    EXPECT_EQ(W().Pack().Mods.size(), 6u);
    // One filter each time, the same title.
    ASSERT_EQ(dialogs.fileFilters.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(dialogs.fileFilters[i], "Trelvo Modpack (*.vexa)");
        EXPECT_EQ(dialogs.fileTitles[i], QString::fromUtf8("Modpack öffnen"));
    }
}

TEST_F(WindowTest, TitleAndPanelFollowTheWindowSize) {
    Start();
    const QSize sizes[] = {QSize(900, 700), QSize(612, 400), QSize(675, 591)};
    for (const QSize& s : sizes) {
        W().resize(s);
        QCoreApplication::processEvents();
        EXPECT_EQ(W().lblTitel()->geometry().right() + 1, s.width() - 9);
        EXPECT_EQ(W().cmdClose()->geometry().right() + 1, s.width() - 9);
        EXPECT_EQ(W().Panel()->x(), (s.width() - 330) / 2);
        EXPECT_EQ(W().Panel()->y(), s.height() + 16);
    }
    W().Options();
    ASSERT_TRUE(WaitPanelUp());
    W().resize(800, 650);
    QCoreApplication::processEvents();
    EXPECT_EQ(W().Panel()->pos(), QPoint(235, 650 + 16 - 105));
}

// Offscreen, as on X without a window manager, the system refuses to move
// or resize the window: the window follows the mouse itself.
TEST_F(WindowTest, TitleBandAndEdgesMoveAndResizeWithoutAWindowManager) {
    Start();
    W().setGeometry(150, 120, 800, 600);
    QCoreApplication::processEvents();
    const auto send = [this](QEvent::Type type, QPoint global, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(W().mapFromGlobal(global)), QPointF(global), Qt::LeftButton,
                          held, Qt::NoModifier);
        QApplication::sendEvent(&W(), &event);
    };
    const auto drag = [&](QPoint local, QPoint delta) {
        const QPoint pressed = W().mapToGlobal(local);
        send(QEvent::MouseButtonPress, pressed, Qt::LeftButton);
        send(QEvent::MouseMove, pressed + delta, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, pressed + delta, Qt::NoButton);
    };
    drag(QPoint(300, 20), QPoint(40, 30));  // the title band
    EXPECT_EQ(W().geometry(), QRect(190, 150, 800, 600));
    drag(QPoint(1, 300), QPoint(50, 0));  // the left edge
    EXPECT_EQ(W().geometry(), QRect(240, 150, 750, 600));
    drag(QPoint(749, 599), QPoint(-30, 20));  // the bottom-right corner
    EXPECT_EQ(W().geometry(), QRect(240, 150, 720, 620));
    EXPECT_EQ(W().lblTitel()->geometry().right() + 1, 720 - 9);  // laid out again
}

// The placeholder is shown from the start without a pack and is scaled and
// centred again on every size of the window.
TEST_F(WindowTest, ThePictureIsLaidOutAgainOnEveryResize) {
    Start(StartOptions().NoPack());
    const QSize sizes[] = {QSize(675, 591), QSize(1000, 591), QSize(612, 400)};
    for (const QSize& s : sizes) {
        W().resize(s);
        QCoreApplication::processEvents();
        ui::DescriptionPane* pane = W().Pane();
        ASSERT_EQ(pane->Rendered().size(), pane->size()) << s.width() << " x " << s.height();
        EXPECT_TRUE(pane->Tag().empty());
        const std::optional<ui::PictureRect> fit =
            ui::FitPicture(434, 235, pane->width(), pane->height());
        ASSERT_TRUE(fit.has_value());
        // The placeholder's middle and the pane's background either side of it.
        const QImage& shown = pane->Rendered();
        const QPoint middle(fit->left + fit->width / 2, fit->top + fit->height / 2);
        EXPECT_NE(shown.pixel(middle), ui::ToQColor(ui::kListBackground).rgb());
        if (fit->left > 1) {
            EXPECT_EQ(shown.pixel(fit->left - 1, middle.y()),
                      ui::ToQColor(ui::kListBackground).rgb());
            EXPECT_EQ(shown.pixel(fit->left + fit->width, middle.y()),
                      ui::ToQColor(ui::kListBackground).rgb());
        }
    }
}

TEST_F(WindowTest, SiteLinksOpenTheConfiguredAddress) {
    Start(StartOptions().Ini("SiteURL=https://example.org/skav\r\n"));
    W().Options();
    ASSERT_TRUE(WaitPanelUp());
    // Still working while the panel is up.
    QTest::mouseClick(W().lblSiteLink(), Qt::LeftButton);
    W().OpenSite();
    EXPECT_EQ(opened,
              (std::vector<std::string>{"https://example.org/skav", "https://example.org/skav"}));
    EXPECT_EQ(W().lblSiteLink()->toolTip(), "https://example.org/skav");
}

// ./run.sh starts a copy of the program in build/demo/app, a folder below the
// build folder: the links show the checkout's README. With no README anywhere
// they say so and open nothing.
TEST_F(WindowTest, SiteLinksFindTheReadmeFromACopyBelowTheBuildFolder) {
    WriteFile(dir / "checkout/README.md", "# SKAV\n");
    WriteFile(dir / "CMakeCache.txt",
              "CMAKE_HOME_DIRECTORY:INTERNAL=" + (dir / "checkout").string() + "\n");
    Start();
    W().OpenSite();
    EXPECT_EQ(opened, (std::vector<std::string>{FileUrl(dir / "checkout/README.md")}));
    EXPECT_EQ(W().lblSiteLink()->toolTip().toStdString(), FileUrl(dir / "checkout/README.md"));
}

TEST_F(WindowTest, SiteLinksWithoutAReadmeSaySoAndOpenNothing) {
    Start();
    dialogs.boxes.clear();
    W().OpenSite();
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_TRUE(dialogs.boxes[0].text.contains(QStringLiteral("README.md")));
}

// Typing goes to whatever has the focus; the window sees every character first.
struct Typed {
    const char* name;
    const char* keys;
    bool on;
};
class LogSwitchTyping : public WindowTest, public ::testing::WithParamInterface<Typed> {};

TEST_P(LogSwitchTyping, TheWordSwitchesTheLogOn) {
    Start();
    QTest::keyClicks(W().Lists()->picTypeList(), GetParam().keys);
    EXPECT_EQ(W().LogEnabled(), GetParam().on);
    W().Host().SetStatus("Dekomprimieren: a.dff...42%");
    const fs::path log = app / "skav.log";
    if (!GetParam().on) {
        EXPECT_FALSE(fs::exists(log));
        return;
    }
    // "<date> <time>", a tab, the text, CR LF.
    const std::string line = ReadFile(log);
    EXPECT_TRUE(std::regex_match(line, std::regex("[^\t\r\n ]+ [^\t\r\n]+\tDekomprimieren: "
                                                  "a\\.dff\\.\\.\\.42%\r\n")))
        << line;
}

INSTANTIATE_TEST_SUITE_P(Words, LogSwitchTyping,
                         ::testing::Values(Typed{"Plain", "enablelog", true},
                                           Typed{"StrayFirst", "xenablelog", true},
                                           Typed{"ExtraE", "eenablelog", false},
                                           Typed{"Capitals", "ENABLELOG", false},
                                           Typed{"Twice", "enablelogenablelog", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, AMissingSoundDeviceIsLoggedOnceWhenTheLogIsOn) {
    Start();
    const fs::path log = app / "skav.log";
    W().SoundUnavailable("No such audio device");
    EXPECT_FALSE(fs::exists(log));  // the log is off: the notice waits
    QTest::keyClicks(W().Lists()->picTypeList(), "enablelog");
    W().SoundUnavailable("No such audio device");
    QTest::keyClicks(W().Lists()->picTypeList(), "enablelog");
    const std::string text = ReadFile(log);
    const std::string notice =
        "\tKeine Tonausgabe (No such audio device), das Programm l\xE4uft ohne Ton.\r\n";
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_TRUE(text.ends_with(notice)) << text;
}

// The sound driver's messages go to the status log once it is on.
TEST_F(WindowTest, SoundDriverMessagesGoToTheStatusLog) {
    Start();
    const fs::path log = app / "skav.log";
    W().SoundDriverMessage("ALSA lib pcm.c:2666:(snd_pcm_open_noupdate) Unknown PCM default");
    EXPECT_FALSE(fs::exists(log));
    QTest::keyClicks(W().Lists()->picTypeList(), "enablelog");
    W().SoundDriverMessage("ALSA lib confmisc.c:855:(parse_card) cannot find card '0'");
    const std::string text = ReadFile(log);
    EXPECT_NE(text.find("\tALSA lib pcm.c:2666:(snd_pcm_open_noupdate) Unknown PCM default\r\n"),
              std::string::npos)
        << text;
    EXPECT_TRUE(text.ends_with("\tALSA lib confmisc.c:855:(parse_card) cannot find card '0'\r\n"))
        << text;
}

TEST_F(WindowTest, ClosingWhileInstallingAsksAndNoKeepsRunning) {
    Start();
    W().Host().SetInstalling(true);
    dialogs.answers = {false};
    W().close();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    const Box& ask = dialogs.boxes[0];
    EXPECT_TRUE(ask.question);
    EXPECT_FALSE(ask.defaultYes);
    EXPECT_EQ(ask.icon, BoxIcon::kWarning);
    EXPECT_EQ(ask.title, "SKAV Beenden");
    EXPECT_TRUE(ask.text.startsWith("Die Installation ist noch nicht abgeschlossen.\r\n"));
    EXPECT_TRUE(ask.text.endsWith("\r\n\r\nWirklich beenden?"));
    EXPECT_TRUE(W().isVisible());
    EXPECT_TRUE(W().Installing());
    EXPECT_EQ(ended, 0);

    dialogs.answers = {true};
    W().close();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(Setting("Position"), "<none>");
    EXPECT_TRUE(fs::exists(app / "inst_temp"));
}

TEST_F(WindowTest, ClosingSavesThePlaceOnlyInTheNormalState) {
    Start(StartOptions().NoPack().Ini("Position=10,20,300,100\r\n"));
    // Raised to 480 x 250 at load (no pack: the floor stays 400 x 250).
    EXPECT_EQ(W().size(), QSize(480, 250));
    WriteFile(app / "inst_temp" / "left.tmp", "x");
    W().setGeometry(30, 40, 700, 600);
    W().close();
    EXPECT_EQ(Setting("Position"), "30,40,700,600");
    EXPECT_FALSE(fs::exists(app / "inst_temp"));
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(WindowTest, ClosingMaximizedLeavesThePlace) {
    Start(StartOptions().Ini("Position=10,20,700,500\r\n"));
    W().setWindowState(Qt::WindowMaximized);
    W().close();
    EXPECT_EQ(Setting("Position"), "10,20,700,500");
}

TEST_F(WindowTest, ProgramsAskWithNoAsTheDefault) {
    Start();
    ShellTarget program;
    program.Text = "C:\\Spiel\\setup.exe";
    program.Native = game / "setup.exe";
    program.IsProgram = true;
    dialogs.answers = {false, true};
    EXPECT_FALSE(W().Host().ConfirmProgram(program));
    EXPECT_TRUE(W().Host().ConfirmProgram(program));
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_FALSE(dialogs.boxes[0].defaultYes);
    EXPECT_TRUE(dialogs.boxes[0].text.contains(QString::fromStdString(program.Native->string())));
    W().Host().OpenTarget(program);
    EXPECT_EQ(opened, std::vector<std::string>{program.Native->string()});
}

}  // namespace
}  // namespace skav::test
