// MainWindow: the load step, Init, opening a pack and the exit step.

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "core/app/game_folder.h"
#include "core/app/startup.h"
#include "core/error.h"
#include "core/platform/codepage.h"
#include "ui/controls/event_hook.h"
#include "ui/main/conflict_watch.h"
#include "ui/main/description_pane.h"
#include "ui/main/game_folder_hint.h"
#include "ui/main/html_header.h"
#include "ui/main/install_flow.h"
#include "ui/main/main_lists.h"
#include "ui/main/main_window.h"
#include "ui/main/panels.h"
#include "ui/main/view_buttons.h"

namespace skav::ui {

namespace {

constexpr int kLoadMinWidth = 400;
constexpr int kPackMinWidth = 600;
constexpr int kMinHeightBase = 250;

// The free part of the screen the window opens on (without panels and docks,
// in the screen's logical pixels): the one holding the middle of the stored
// place, else the primary screen.
WindowRect OpeningArea(const std::string& storedPosition) {
    const QScreen* screen = nullptr;
    if (const std::optional<WindowRect> stored = ParsePosition(storedPosition)) {
        screen = QGuiApplication::screenAt(
            QPoint(stored->left + stored->width / 2, stored->top + stored->height / 2));
    }
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    return WindowRect{area.left(), area.top(), area.width(), area.height()};
}

}  // namespace

void MainWindow::Load() {
    // 1. The floor of the window's size before any pack.
    SetMinSize(this, kLoadMinWidth, pack_.HTMLHeight + kMinHeightBase);
    // 2. The splash waits for the pack's reading, over the shown window.
    // 3.-4. The stored place; a broken value gives the centred designed window.
    // Either is fitted to the screen it opens on.
    const std::string stored = settings_.Get("Position", "");
    const WindowRect r = StartWindowRect(stored, OpeningArea(stored));
    setGeometry(r.left, r.top, r.width, r.height);
    // 5. The panel container is placed with the body, 6. Init follows the
    // first paint (FinishStart).
}

void MainWindow::FinishStart() {
    if (starting_ || started_ || unloaded_) {
        return;  // ran already, or the window was closed before it could
    }
    starting_ = true;
    BuildBody();
    if (services_.beforeInit) {
        services_.beforeInit();
    }
    Init();
    ShowBody();
    starting_ = false;
    started_ = true;
    emit started();
    if (closeAfterStart_) {
        held_.clear();
        close();
        return;
    }
    ReplayHeldInput();
    // Asked once the lists are shown, so the panel can show the undo.
    QMetaObject::invokeMethod(this, &MainWindow::AskUndoAtStart, Qt::QueuedConnection);
}

void MainWindow::Init() {
    AppContext& ctx = *services_.ctx;
    // 1.-2. No pack yet; the mod list shows its empty-list message.
    pack_.Mods.clear();
    pack_.Categories.clear();
    lists_->picModList()->ClearList();
    // 3.
    EnsureTempFolder(ctx.TempFolder);
    // Also removes what a killed run or a stopped plan left there.
    tempClaim_ = TempFolderClaim(ctx.TempFolder);
    // 4. The pack: the command line, else the first beside the program or in
    // the app folder, else the settings panel.
    const PackChoice choice = ChoosePack(services_.args, ctx.ProgramFolder, ctx.AppFolder);
    if (choice.source != PackSource::kNone) {
        OpenPack(choice.path);
    } else {
        if (services_.forms.closeSplash) {
            services_.forms.closeSplash();
        }
        Options();
    }
    // 5.-7. The game archive object is the install's own; the wheel hook follows the pointer
    // (MainLists); the window was made without a caption.
    // 8. The picture tab, as if pressed.
    views_->PressPicture();
    // 9.-10.
    panel_->resize(panel_->width(), kPanelHeight);
    // 11.-14. The game folder: the setting, else detection; a folder that is
    // not the game's opens the settings panel. The box shows it either way.
    const GameFolderResult game = DetectGameFolder(settings_.InstallDir(), services_.env);
    ctx.GameFolder = game.folder;
    music_->SetValue(StartMusicValue(settings_.PlayMusic()));
    panel_->picSAInstallDir()->chkMusik->ShowValue(music_->Value());
    if (!game.valid) {
        Options();
    }
    panel_->picSAInstallDir()->txtSAInstallDir->setText(
        QString::fromStdString(game.folder.string()));
    folderHint_->SetNeeded(!game.valid);
    // 15.
    lists_->RedrawLists(true);
    Relayout();
}

void MainWindow::OpenPack(const std::filesystem::path& path) {
    AppContext& ctx = *services_.ctx;
    OpenPackHooks hooks;
    hooks.SplashShown = [this] {
        if (services_.forms.showSplash) {
            services_.forms.showSplash(this);
        }
        QCoreApplication::processEvents();
    };
    hooks.SplashClosed = [this] {
        if (services_.forms.closeSplash) {
            services_.forms.closeSplash();
        }
    };
    hooks.Breathe = [] { QCoreApplication::processEvents(); };
    hooks.Warning = [this](const std::string& text) { host_->ReportProblem(Cp1252ToUtf8(text)); };
    hooks.CipherError = [this](const std::string& title, const std::string& text) {
        Message(BoxIcon::kStop, QString::fromStdString(Cp1252ToUtf8(title)),
                QString::fromStdString(Cp1252ToUtf8(text)));
    };
    const PackOpenResult result = OpenSKAVFile(path, packArchive_, pack_, ctx.TempFolder,
                                               PackPassword(settings_.File()), hooks);
    if (result != PackOpenResult::kNotAnArchive) {
        SetTitle(pack_.Title);
        if (!pack_.Categories.empty()) {
            lists_->SelectTopCategory();
        }
    }
    lists_->DrawTypeList();
    watch_->TicksChanged();  // the marks of the new pack's ticks
    try {
        ShowPackHtml(*html_, pack_, ctx.TempFolder, [this] { Relayout(); });
    } catch (const std::exception& e) {
        html_->setVisible(false);
        pack_.HTMLHeight = 0;
        host_->ReportProblem(e.what());
    }
    Relayout();
    RemoveMinSize(this);
    SetMinSize(this, kPackMinWidth, pack_.HTMLHeight + kMinHeightBase);
}

bool MainWindow::Unload() {
    if (unloaded_) {
        return true;
    }
    if (flow_ != nullptr && flow_->Current() == InstallFlow::Phase::kPlanning) {
        // Nothing was written yet: the plan stops and the window closes
        // when it has.
        if (services_.dialogs->Ask(this, BoxIcon::kQuestion, QString::fromLatin1(kExitTitle),
                                   QString::fromUtf8(kCancelPlanQuestion), false)) {
            closeWhenIdle_ = true;
            flow_->Cancel();
        }
        return false;
    }
    if (Installing()) {
        const QString text = QString::fromUtf8(
            "Die Installation ist noch nicht abgeschlossen.\r\n"
            "Wenn Sie dieses Programm jetzt schließen ist Ihre GTA San Andreas Installation "
            "möglicherweise zerstört.\r\n"
            "Beim nächsten Start bietet SKAV an, die Installation rückgängig zu machen."
            "\r\n\r\nWirklich beenden?");
        if (!services_.dialogs->Ask(this, BoxIcon::kWarning, QString::fromLatin1(kExitTitle), text,
                                    false)) {
            return false;  // the run goes on
        }
        // Ends at once: neither the place nor the temp folder is touched, and
        // the run's journal stays interrupted, to be undone at the next start.
        if (services_.audio != nullptr) {
            services_.audio->StopMOD();
        }
        unloaded_ = true;
        if (services_.endProgram) {
            services_.endProgram();
        } else {
            std::fflush(nullptr);
            std::_Exit(0);
        }
        return true;
    }
    unloaded_ = true;
    if (services_.audio != nullptr) {
        services_.audio->StopMOD();
    }
    if (watch_ != nullptr) {  // none when the window closed before its body was built
        watch_->Stop();       // its scratch folder lies in the temp folder
        lists_->StopWheelHook();
    }
    RemoveMinSize(this);
    if (!(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))) {
        settings_.SetPosition({x(), y(), width(), height()});
    }
    tempClaim_ = {};
    RemoveTempFolder(services_.ctx->TempFolder);
    return true;
}

}  // namespace skav::ui
