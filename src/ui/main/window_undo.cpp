// MainWindow: the question about an interrupted run at start, and "Rückgängig"
// (undo of the last run), each showing its progress in the install panel.

#include <QCoreApplication>
#include <QLineEdit>

#include "core/app/game_folder.h"
#include "core/platform/codepage.h"
#include "core/undo/undo_run.h"
#include "ui/controls/german_ui.h"
#include "ui/forms/history_window.h"
#include "ui/main/conflict_watch.h"
#include "ui/main/main_window.h"
#include "ui/main/panel_slider.h"
#include "ui/main/panels.h"

namespace skav::ui {

namespace {

// Goes through UTF-8 because that is what QString::fromStdString expects; reading the CP1252 bytes
// directly would spoil the umlauts.
QString FromCp1252(std::string_view text) {
    return QString::fromStdString(Cp1252ToUtf8(text));
}

}  // namespace

void MainWindow::AskUndoAtStart() {
    OfferInterruptedUndo();
}

// Returns true once the user has agreed and RunUndo has been called, even if the undo then fails,
// since RunUndo shows its own result. An unusable folder, no interrupted run, a failed search or
// the answer no gives false.
bool MainWindow::OfferInterruptedUndo() {
    const std::filesystem::path game = services_.ctx->GameFolder;
    if (game.empty() || !IsGameFolder(game)) {
        return false;
    }
    std::optional<undo::RunInfo> run;
    try {
        run = undo::FindInterruptedRun(game);
    } catch (const std::exception& e) {
        host_->ReportProblem(e.what());
        return false;
    }
    if (!run) {
        return false;
    }
    if (services_.dialogs->Ask(this, BoxIcon::kQuestion, QString::fromLatin1(kAppTitle),
                               FromCp1252(undo::kInterruptedRunQuestion), true)) {
        RunUndo();
        return true;
    }
    // Reached only when the user declines the undo. A failure here is reported, and the method
    // still returns false.
    try {
        undo::KeepInterruptedRun(*run, game);
    } catch (const std::exception& e) {
        host_->ReportProblem(e.what());
    }
    return false;
}

HistoryWindow* MainWindow::History() const {
    return history_.data();
}

void MainWindow::OpenHistory() {
    PlayClick();
    if (Installing() || history_ != nullptr) {
        return;
    }
    const std::filesystem::path game = services_.ctx->GameFolder;
    if (game.empty() || !IsGameFolder(game)) {
        WrongFolder();
        return;
    }
    auto* window = new HistoryWindow(game, this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    const QString title = QString::fromLatin1(kAppTitle);
    // The title is copied into the callbacks because they are stored in the window, where a
    // reference to this method's local would not last.
    window->Ask = [this, window, title](const QString& text) {
        return services_.dialogs->Ask(window, BoxIcon::kQuestion, title, text, false);
    };
    window->Tell = [this, window, title](const QString& text) {
        services_.dialogs->Message(window, BoxIcon::kInformation, title, text);
    };
    // An undo counts as a run of the window: closing asks first.
    window->Guard = [this](const std::function<void()>& step) {
        installing_ = true;
        // The flag is cleared on both ways out. If it stayed set after an exception, UndoLast
        // would return early from then on. The exception is passed on to whoever called the guard.
        try {
            step();
        } catch (...) {
            installing_ = false;
            throw;
        }
        installing_ = false;
    };
    history_ = window;
    window->open();
}

void MainWindow::UndoLast() {
    PlayClick();
    if (installing_) {
        return;
    }
    const std::filesystem::path game = services_.ctx->GameFolder;
    std::optional<undo::RunInfo> last;
    try {
        // The loop does not stop at the first match, so the last usable entry wins: for usable A,
        // usable B and undone C it picks B. The pick only fills in the question below; RunUndo is
        // not told which run was chosen.
        for (const undo::RunInfo& r : undo::ListRuns(game)) {
            if (!r.Undone && r.Problem.empty() && !r.Running) {
                last = r;
            }
        }
    } catch (const std::exception&) {
    }
    if (!last) {
        Message(
            BoxIcon::kInformation, QString::fromLatin1(kAppTitle),
            QString::fromUtf8("Es gibt keine Installation, die rückgängig gemacht werden kann."));
        return;
    }
    const QString question = QString::fromUtf8("Die Installation von \"") + FromCp1252(last->Pack) +
                             QString::fromUtf8("\" vom ") +
                             GermanDateTime(std::string_view(last->Time)) +
                             QString::fromUtf8(" rückgängig machen?");
    if (services_.dialogs->Ask(this, BoxIcon::kQuestion, QString::fromLatin1(kAppTitle), question,
                               false)) {
        RunUndo();
    }
}

// Does not ask whether to start, so both callers get the user's consent first. The one question
// asked here is about files changed since the installation.
void MainWindow::RunUndo() {
    const std::filesystem::path game = services_.ctx->GameFolder;
    // The panel's state is read before ShowInstallPanel changes it, so that the end of the method
    // can put it back.
    const bool panelWasUp = panel_->isVisible();
    QWidget* front = panel_->Front();
    ShowInstallPanel();
    installing_ = true;
    // The status text is CP1252, where \xFC is ü and \xE4 is ä. The literal is split because the c
    // after \xFC is a hex digit and would be read as part of the escape.
    host_->SetStatus(
        "Mache die Installation r\xFC"
        "ckg\xE4ngig...");
    undo::UndoOptions options;
    options.Progress = [this](std::size_t done, std::size_t total) {
        ProgressModel& bar = host_->ModProgress();
        if (bar.Max() != static_cast<std::int64_t>(total)) {
            bar.SetMax(static_cast<std::int64_t>(total));
        }
        bar.SetValue(static_cast<std::int64_t>(done));
        // Lets the window repaint while the undo is running. Clicks get through as well, and
        // installing_ is what makes UndoLast turn them away.
        QCoreApplication::processEvents();
    };
    QString result;
    BoxIcon icon = BoxIcon::kInformation;
    try {
        // The inner try turns a refusal into a question. On yes, the undo runs a second time with
        // Force set. On no, the bare throw leaves the inner try and lands in the outer UndoRefused
        // handler, as does a refusal of the second attempt.
        try {
            undo::UndoLastRun(game, options);
        } catch (const undo::UndoRefused& refused) {
            const QString ask =
                QString::fromUtf8("Seit der Installation wurden ") +
                QString::number(refused.Changed.size()) +
                QString::fromUtf8(" Datei(en) geändert. Trotzdem rückgängig machen?");
            if (!services_.dialogs->Ask(this, BoxIcon::kWarning, QString::fromLatin1(kAppTitle),
                                        ask, false)) {
                throw;
            }
            options.Force = true;
            undo::UndoLastRun(game, options);
        }
        result = QString::fromUtf8("Die Installation wurde rückgängig gemacht.");
    } catch (const undo::UndoRefused&) {
        // Nothing went wrong here, so the icon stays at information, unlike in the two handlers
        // below.
        result = QString::fromUtf8("Es wurde nichts rückgängig gemacht.");
    } catch (const undo::GameFolderBusy& busy) {
        icon = BoxIcon::kWarning;
        result = QString::fromUtf8(undo::BusyMessageGerman(busy).c_str());
    } catch (const std::exception& e) {
        icon = BoxIcon::kWarning;
        result =
            QString::fromUtf8("Rückgängig machen fehlgeschlagen: ") + QString::fromUtf8(e.what());
    }
    installing_ = false;
    watch_->TicksChanged();  // the earlier runs changed
    host_->SetStatus(Utf8ToCp1252(result.toStdString()));
    Message(icon, QString::fromLatin1(kAppTitle), result);
    // A panel that was already up gets its earlier front page back; one that was shown just for
    // the undo is hidden again.
    if (panelWasUp) {
        panel_->BringToFront(front);
    } else {
        HideInstallPanel();
    }
}

}  // namespace skav::ui
