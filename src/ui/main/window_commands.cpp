// MainWindow: the commands of the strip and the settings panel, and the
// install panel's steps.

#include <QLineEdit>
#include <filesystem>

#include "core/app/game_folder.h"
#include "core/platform/codepage.h"
#include "ui/main/conflict_watch.h"
#include "ui/main/install_flow.h"
#include "ui/main/main_lists.h"
#include "ui/main/main_window.h"
#include "ui/main/panel_slider.h"
#include "ui/main/panels.h"

namespace skav::ui {

void MainWindow::Message(BoxIcon icon, const QString& title, const QString& text) {
    services_.dialogs->Message(this, icon, title, text);
}

void MainWindow::WrongFolder() {
    Message(BoxIcon::kStop, QString::fromLatin1(kWrongFolderTitle),
            QString::fromLatin1(kWrongFolderText));
}

void MainWindow::Options() {
    PlayClick();
    panel_->BringToFront(panel_->picSAInstallDir());
    slider_->RequestUp();
}

void MainWindow::SelectInstallDir() {
    PlayClick();
    QLineEdit* box = panel_->picSAInstallDir()->txtSAInstallDir;
    const QString folder =
        services_.dialogs->PickFolder(this, QString::fromUtf8(kFolderPickerTitle), box->text());
    if (folder.isEmpty()) {
        return;
    }
    if (!IsGameFolder(std::filesystem::path(folder.toStdString()))) {
        WrongFolder();
        return;
    }
    box->setText(folder);
}

void MainWindow::OkClicked() {
    PlayClick();
    if (!IsGameFolder(services_.ctx->GameFolder)) {
        WrongFolder();
        return;
    }
    slider_->tmrPanelDown().SetEnabled(true);
    const QString text = panel_->picSAInstallDir()->txtSAInstallDir->text();
    settings_.SetInstallDir(FolderText(std::filesystem::path(text.toStdString())));
}

void MainWindow::OtherModPack() {
    PlayClick();
    const QString file = services_.dialogs->OpenFile(this, QString::fromUtf8(kPackDialogTitle),
                                                     QString::fromLatin1(kPackDialogFilter));
    if (file.isEmpty() || !file.toLower().endsWith(QStringLiteral(".vexa"))) {
        return;
    }
    const std::filesystem::path path(file.toStdString());
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        return;
    }
    OpenPack(path);  // the settings panel stays up
}

void MainWindow::OpenSite() {
    const std::string url = SiteUrl();
    if (url.empty()) {
        Message(BoxIcon::kInformation, QString::fromLatin1(kAppTitle),
                QString::fromUtf8(kNoReadmeText));
        return;
    }
    services_.shellOpen(url);
}

void MainWindow::ShowInstallPanel() {
    panel_->BringToFront(panel_->picInstallProgrress());
    slider_->RequestUp();
}

void MainWindow::HideInstallPanel() {
    SlideTimer& up = slider_->tmrPanelUp();
    // A rise still under way (the run ended within its 0.3 seconds) is
    // finished first, so the slide down starts from the up place.
    while (panel_->isVisible() && up.Enabled() && up.Interval() > 0) {
        slider_->UpTick();
    }
    up.SetEnabled(false);
    // A run in which no mod was ticked never raised the panel: sliding the
    // hidden container down would park it below its rest place.
    if (panel_->isVisible()) {
        slider_->tmrPanelDown().SetEnabled(true);
    }
}

bool MainWindow::Installing() const {
    return installing_ || (flow_ != nullptr && flow_->Busy());
}

void MainWindow::MakeFlow() {
    InstallFlow::Hooks hooks;
    hooks.showPanel = [this] { ShowInstallPanel(); };
    hooks.hidePanel = [this] { HideInstallPanel(); };
    hooks.preview = [this](const PlanReport& report, const PathMapper& paths) {
        return services_.dialogs->Preview(this, report, paths, PreviewUse::kBeforeInstall);
    };
    hooks.message = [this](BoxIcon icon, const QString& text) {
        Message(icon, QString::fromLatin1(kAppTitle), text);
    };
    hooks.error = [this](std::string_view message) { host_->ReportProblem(message); };
    hooks.cancellable = [this](bool on) {
        panel_->picInstallProgrress()->cmdCancel->setVisible(on);
    };
    hooks.offerUndo = [this] {
        if (services_.dialogs->Ask(this, BoxIcon::kQuestion, QString::fromLatin1(kAppTitle),
                                   QString::fromUtf8(kUndoCancelledRunQuestion), true)) {
            RunUndo();
        }
    };
    flow_ = std::make_unique<InstallFlow>(*services_.ctx, packArchive_, *host_, std::move(hooks));

    watch_ = std::make_unique<ConflictWatch>([this]() -> std::optional<ConflictWatch::Input> {
        const AppContext& ctx = *services_.ctx;
        if (Installing() || pack_.Mods.empty() || !IsGameFolder(ctx.GameFolder)) {
            return std::nullopt;
        }
        return ConflictWatch::Input{pack_, packArchive_.IMGFile(), ctx.GameFolder, ctx.TempFolder};
    });
    connect(watch_.get(), &ConflictWatch::marksChanged, this,
            [this] { lists_->SetMarks(watch_->Marks()); });
}

void MainWindow::Install() {
    PlayClick();
    // One run at a time: the engine lets clicks through while it works.
    if (Installing()) {
        return;
    }
    if (panel_->picSAInstallDir()->txtSAInstallDir->text().isEmpty()) {
        Options();
        return;
    }
    // A run interrupted in this game folder (chosen since the start, say) is
    // offered for undo first; after an undo the user starts the install again.
    if (OfferInterruptedUndo()) {
        return;
    }
    // The game folder changes now; the marks follow after the run.
    watch_->Stop();
    flow_->Start(pack_);
    watch_->TicksChanged();
    CloseIfAsked();
}

void MainWindow::CancelFlow() {
    PlayClick();
    flow_->Cancel();
}

void MainWindow::CloseIfAsked() {
    if (closeWhenIdle_) {
        closeWhenIdle_ = false;
        close();
    }
}

void MainWindow::PreviewOnDemand() {
    PlayClick();
    if (Installing()) {
        return;
    }
    if (!IsGameFolder(services_.ctx->GameFolder)) {
        WrongFolder();
        return;
    }
    const bool panelWasUp = panel_->isVisible();
    QWidget* front = panel_->Front();
    const std::optional<PlanReport> report = flow_->PlanOnly(pack_);
    if (closeWhenIdle_) {
        CloseIfAsked();
        return;
    }
    if (panelWasUp) {
        panel_->BringToFront(front);
    } else {
        HideInstallPanel();
    }
    if (!report ||
        !services_.dialogs->Preview(this, *report, flow_->FolderPaths(), PreviewUse::kOnDemand)) {
        return;
    }
    if (!OfferInterruptedUndo()) {
        watch_->Stop();
        flow_->Install(pack_);
        watch_->TicksChanged();
    }
    CloseIfAsked();
}

}  // namespace skav::ui
