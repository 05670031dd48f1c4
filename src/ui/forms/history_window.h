#pragma once
// The history ("Verlauf") of a game folder: a modal window in the skin's
// colours listing its install runs, newest first (date and time, pack, mods,
// state), the changes of the selected run from its journal, and the undo of
// any run:
//
//  - "Rückgängig machen" takes the selected run back. When later runs that
//    are not undone changed the same things, it names them and asks whether
//    to take them back too, newest first (the core's UndoRun with its later
//    runs, as `skav-cli undo --run ID --with-later` does); No changes nothing.
//  - "Originalzustand wiederherstellen" takes back every run, newest first.
//  - A run whose files were changed since asks again before it is forced.
//
// Escape and "Schließen" close it. The questions and messages go through
// Ask and Tell, which the main window points at its own dialogs.

#include <QDialog>
#include <QString>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/undo/run_changes.h"
#include "core/undo/undo_run.h"

class QLabel;
class QListWidget;
class QTreeWidget;

namespace skav::ui {

class FlatButton;

// The texts of a run as the window shows them (UTF-8).
QString RunDate(const undo::RunInfo& run);   // "19.12.2026 03:00"
QString RunState(const undo::RunInfo& run);  // "abgeschlossen", "rückgängig gemacht", ...
// "„Häuser“ vom 19.12.2026 03:00"
QString RunName(const undo::RunInfo& run);
// One line of a run's change list.
QString ChangeLine(const undo::RunChange& change);

class HistoryWindow : public QDialog {
    Q_OBJECT

public:
    explicit HistoryWindow(std::filesystem::path gameFolder, QWidget* owner = nullptr);

    // A yes/no question (No is the default) and a message; message boxes
    // with German buttons unless replaced.
    std::function<bool(const QString& text)> Ask;
    std::function<void(const QString& text)> Tell;
    // Wraps each undo (the game folder's lock, the progress); runs the step
    // as it is unless replaced.
    std::function<void(const std::function<void()>& step)> Guard;

    // Reads the runs afresh; the selection stays on the same run if it still
    // exists, else on the newest.
    void Reload();
    // The runs as listed, newest first.
    const std::vector<undo::RunInfo>& Runs() const { return shown_; }
    void SelectRun(std::size_t row);

    QTreeWidget* RunList() const { return runs_; }
    QListWidget* ChangeList() const { return changes_; }
    FlatButton* UndoButton() const { return undo_; }
    FlatButton* RestoreButton() const { return restore_; }
    FlatButton* CloseButton() const { return close_; }

    // The buttons' actions.
    void UndoSelected();
    void RestoreOriginal();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The constructor's parts: Ask, Tell and Guard's defaults, the widgets
    // (in the order they are made), their layout.
    void UseMessageBoxes();
    void MakeRunList();
    void MakeChangeList();
    void MakeButtons();
    void LayOut(QWidget* heading, QWidget* folder, QWidget* changesLabel);
    void ShowChanges();
    void UpdateButtons();
    // One undo step (UndoRun, or UndoLastRun for an empty id) inside Guard;
    // asks before forcing it over files changed since the run. The number of
    // runs taken back; throws what the core throws, UndoRefused when the
    // user said No.
    std::size_t UndoStep(const std::string& id, bool withLater);
    void Progress(std::size_t done, std::size_t total);

    std::filesystem::path game_;
    std::vector<undo::RunInfo> oldestFirst_;  // as ListRuns gives them
    std::vector<undo::RunInfo> shown_;        // newest first
    QTreeWidget* runs_;
    QListWidget* changes_;
    QLabel* status_;
    FlatButton* undo_;
    FlatButton* restore_;
    FlatButton* close_;
};

}  // namespace skav::ui
