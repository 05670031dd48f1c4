// MainWindow: the commands of the strip and the settings panel, the install run
// and the install panel's steps.

#include <QLineEdit>
#include <algorithm>
#include <filesystem>

#include "core/app/game_folder.h"
#include "core/error.h"
#include "core/modpack/install_run.h"
#include "core/plan/plan_report.h"
#include "core/plan/plan_run.h"
#include "core/platform/codepage.h"
#include "core/undo/install_session.h"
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
    services_.shellOpen(SiteUrl());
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

void MainWindow::Completion(std::string_view cp1252Text) {
    const bool clean = cp1252Text == kInstallDoneMessage;
    // The scripts name files as Wine sees them; the user knows them natively.
    const std::string text =
        runPaths_ != nullptr ? NativePathsInText(cp1252Text, *runPaths_) : std::string(cp1252Text);
    Message(clean ? BoxIcon::kInformation : BoxIcon::kWarning, QString::fromLatin1(kAppTitle),
            QString::fromStdString(Cp1252ToUtf8(text)));
}

void MainWindow::Install() {
    PlayClick();
    // One run at a time: the engine lets clicks through while it works.
    if (installing_) {
        return;
    }
    AppContext& ctx = *services_.ctx;
    if (panel_->picSAInstallDir()->txtSAInstallDir->text().isEmpty()) {
        Options();
        return;
    }
    // A run interrupted in this game folder (chosen since the start, say) is
    // offered for undo first; after an undo the user starts the install again.
    if (OfferInterruptedUndo()) {
        return;
    }
    if (!PlanAllowsInstall()) {
        return;
    }
    try {
        // The user was asked about an interrupted run just before; one that
        // appeared since (another program's) is kept rather than blocking.
        session_ = std::make_unique<InstallSession>(ctx, *host_, DescribeRun(pack_), true);
        runPaths_ = &session_->Environment().Paths;
        session_->Install(pack_);
    } catch (const std::exception& e) {
        installing_ = false;
        Message(BoxIcon::kStop, QString::fromLatin1(kAppTitle), QString::fromUtf8(e.what()));
    }
    runPaths_ = nullptr;
    session_.reset();
}

bool MainWindow::PlanAllowsInstall() {
    // The plan runs first, shown on the install panel when a mod is ticked
    // (the run raises it then anyway); a second click waits.
    installing_ = true;
    if (std::any_of(pack_.Mods.begin(), pack_.Mods.end(),
                    [](const ModEntry& m) { return m.Selected; })) {
        ShowInstallPanel();
    }
    host_->SetStatus(
        "Pr\xFC"
        "fe ...");
    host_->Repaint();
    std::string question;
    try {
        PlanSession plan(*services_.ctx, true);
        plan.SetProcessEvents([this] { host_->ProcessEvents(); });
        plan.ShowProgressOn(*host_);
        question = FindingsQuestion(Summarize(plan.Install(pack_)));
    } catch (const std::exception& e) {
        // A plan that cannot be made does not keep the install from running.
        host_->ReportError("frmMain.Install", e.what());
    }
    installing_ = false;
    if (question.empty() ||
        services_.dialogs->Ask(this, BoxIcon::kQuestion, QString::fromLatin1(kAppTitle),
                               QString::fromStdString(question), false)) {
        return true;
    }
    HideInstallPanel();
    return false;
}

void MainWindow::FinishSession() {
    // Complete on disk before the completion box, which may stay up long.
    try {
        session_->Finish();
    } catch (const std::exception& e) {
        host_->ReportError("frmMain.Install", e.what());
    }
}

}  // namespace skav::ui
