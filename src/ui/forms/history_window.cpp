/*
 * Shows the installations recorded for a game folder as a list of runs with the changes of the
 * selected one, and undoes a single run or all that are still open. Reload reads the runs, keeps
 * them oldest first in oldestFirst_ and newest first in shown_, and fills the tree so that a tree
 * row is also the index into shown_. A change of the current row refreshes the change list and the
 * buttons. Both undo commands ask first, work through UndoStep, then call Reload and report the
 * result. The widgets must exist before the first Reload, which writes to them.
 */
#include "ui/forms/history_window.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "core/platform/codepage.h"
#include "core/undo/run_dependencies.h"
#include "ui/controls/flat_button.h"
#include "ui/controls/german_ui.h"
#include "ui/forms/form_look.h"

namespace skav::ui {

namespace {

// OleColor holds red in the lowest byte, so these values read blue, green, red: 0x00A48F88 is red
// 0x88, green 0x8F, blue 0xA4, the same as Rgb(0x88, 0x8F, 0xA4).
constexpr OleColor kBackColour = 0x00A48F88;    // the About window's
constexpr OleColor kListColour = 0x00C5B8B3;    // the main window's lists
constexpr OleColor kSelectColour = 0x005C5248;  // their selected row
constexpr OleColor kTextColour = 0x002E2924;
constexpr int kWidth = 760;
constexpr int kHeight = 520;

// For the pack and mod names of a run, which are held in code page 1252. Ids and change paths are
// converted as UTF-8 instead, so they must not go through here.
QString FromCp1252(const std::string& text) {
    return QString::fromStdString(Cp1252ToUtf8(text));
}

// The inactive group gets the same colours as the active one, so that the list and its selected
// row look the same while another window is active. The disabled group keeps the palette it had.
void StyleList(QAbstractItemView* view) {
    view->setFont(ThemeFont(QStringLiteral("Tahoma"), 8.25));
    QPalette pal = view->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Base, ToQColor(kListColour));
        pal.setColor(group, QPalette::AlternateBase, ToQColor(kListColour));
        pal.setColor(group, QPalette::Text, ToQColor(kTextColour));
        pal.setColor(group, QPalette::Highlight, ToQColor(kSelectColour));
        pal.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    view->setPalette(pal);
}

// `bold` also picks the size: 9.75 pt for the heading, 8.25 pt for plain lines. The parent owns
// the label, and `name` becomes its object name.
QLabel* MakeLabel(QWidget* parent, const QString& text, bool bold, const char* name) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(bold ? BoldThemeFont(QStringLiteral("Tahoma"), 9.75)
                        : ThemeFont(QStringLiteral("Tahoma"), 8.25));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(pal);
    // Room above the line for the accents of capitals ("Ä").
    label->setContentsMargins(0, 2, 0, 0);
    return label;
}

// Within the available geometry of the owner's screen (the primary one
// without an owner), over the owner's middle; a window manager's frame fits
// around it.
void FitToArea(QWidget& window, const QWidget* owner) {
    const QRect area = DialogArea(owner);
    // Shrinks the window only where the area is too small. With 760 x 520 in an area of 800 x 480,
    // the width stays 760 (the limit is 780) and the height becomes 440.
    const QSize size(std::min(window.width(), area.width() - kFrameAllowance / 2),
                     std::min(window.height(), area.height() - kFrameAllowance));
    // The minimum is capped by the size just worked out, because resize cannot go below the
    // minimum: in an area 320 px high the size is 280, and a fixed minimum of 300 would push the
    // window past its limit.
    window.setMinimumSize(std::min(420, size.width()), std::min(300, size.height()));
    window.resize(size);
    PlaceInArea(window, owner, area);
}

QString Names(const std::vector<std::string>& mods) {
    QStringList names;
    for (const std::string& mod : mods) {
        names << FromCp1252(mod);
    }
    return names.join(QStringLiteral(", "));
}

}  // namespace

QString RunDate(const undo::RunInfo& run) {
    return GermanDateTime(std::string_view(run.Time));
}

// The order of the tests decides, since several flags can be set at once. An unreadable journal
// comes first, as its other fields say little; a finished undo wins over a started one; Failed
// counts only for a complete run, and Kept only for one that is neither running nor complete.
QString RunState(const undo::RunInfo& run) {
    if (!run.Problem.empty()) {
        return QString::fromUtf8("Journal unlesbar");
    }
    if (run.Undone) {
        return QString::fromUtf8("rückgängig gemacht");
    }
    if (run.UndoStarted) {
        return QString::fromUtf8("Rückgängigmachen unterbrochen");
    }
    if (run.Running) {
        return QString::fromUtf8("läuft");
    }
    if (run.Complete) {
        return run.Failed ? QString::fromUtf8("mit Fehlern") : QString::fromUtf8("abgeschlossen");
    }
    return run.Kept ? QString::fromUtf8("abgebrochen, behalten") : QString::fromUtf8("abgebrochen");
}

QString RunName(const undo::RunInfo& run) {
    return QString::fromUtf8("„") + FromCp1252(run.Pack) + QString::fromUtf8("“ vom ") +
           RunDate(run);
}

// Target is read for a rename alone. A kind outside the listed ones falls through the switch and
// shows the bare path.
QString ChangeLine(const undo::RunChange& change) {
    using K = undo::ChangeKind;
    const QString path = QString::fromStdString(change.Path);
    switch (change.Kind) {
        case K::kCreated:
            return QString::fromUtf8("Neue Datei: ") + path;
        case K::kReplaced:
            return QString::fromUtf8("Geändert: ") + path;
        case K::kDeleted:
            return QString::fromUtf8("Gelöscht: ") + path;
        case K::kRenamed:
            return QString::fromUtf8("Umbenannt: ") + path + QString::fromUtf8(" → ") +
                   QString::fromStdString(change.Target);
        case K::kFolderMade:
            return QString::fromUtf8("Neuer Ordner: ") + path;
        case K::kFolderRemoved:
            return QString::fromUtf8("Ordner entfernt: ") + path;
        case K::kArchiveEdited:
            return QString::fromUtf8("Archiv geändert: ") + path;
    }
    return path;
}

// The order matters. The labels, lists and buttons are made before LayOut places them and Reload
// fills them, and resize comes before FitToArea, which starts from the window's current size. Only
// game_ may be used in the body, as gameFolder has been moved from.
HistoryWindow::HistoryWindow(std::filesystem::path gameFolder, QWidget* owner)
    : QDialog(owner), game_(std::move(gameFolder)) {
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowTitle(QString::fromUtf8("SKAV – Verlauf"));
    setModal(true);
    UseMessageBoxes();

    auto* heading = MakeLabel(this, QString::fromUtf8("Verlauf"), true, "lblHistoryTitle");
    auto* folder =
        MakeLabel(this, QString::fromUtf8("Spielordner: ") + QString::fromStdString(game_.string()),
                  false, "lblHistoryFolder");
    MakeRunList();
    auto* changesLabel =
        MakeLabel(this, QString::fromUtf8("Änderungen dieser Installation:"), false, "lblChanges");
    MakeChangeList();
    status_ = MakeLabel(this, QString(), false, "lblHistoryStatus");
    MakeButtons();
    LayOut(heading, folder, changesLabel);

    Reload();
    resize(kWidth, kHeight);
    FitToArea(*this, owner);
    runs_->setFocus();
}

// Sets the defaults of the three hooks through which the undo code reaches the user and runs its
// work. Ask returns true for Yes alone, so closing the box counts as No, and No is the default
// button so that a stray Enter undoes nothing. Guard simply runs its step; UndoStep sends each
// undo call through it.
void HistoryWindow::UseMessageBoxes() {
    Ask = [this](const QString& text) {
        QMessageBox box(QMessageBox::Question, windowTitle(), text,
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setDefaultButton(QMessageBox::No);
        UseGermanButtonTexts(box);
        return box.exec() == QMessageBox::Yes;
    };
    Tell = [this](const QString& text) {
        QMessageBox box(QMessageBox::Information, windowTitle(), text, QMessageBox::Ok, this);
        UseGermanButtonTexts(box);
        box.exec();
    };
    Guard = [](const std::function<void()>& step) { step(); };
}

void HistoryWindow::MakeRunList() {
    runs_ = new QTreeWidget(this);
    runs_->setObjectName(QStringLiteral("lstRuns"));
    runs_->setHeaderLabels({QString::fromUtf8("Datum"), QString::fromUtf8("Modpack"),
                            QString::fromUtf8("Mods"), QString::fromUtf8("Zustand")});
    runs_->setRootIsDecorated(false);
    runs_->setUniformRowHeights(true);
    runs_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The last column would otherwise take the spare width; it is meant for the mods in column 2,
    // the longest text.
    runs_->header()->setStretchLastSection(false);
    runs_->header()->setSectionResizeMode(2, QHeaderView::Stretch);
    StyleList(runs_);
}

void HistoryWindow::MakeChangeList() {
    changes_ = new QListWidget(this);
    changes_->setObjectName(QStringLiteral("lstChanges"));
    changes_->setUniformItemSizes(true);
    // Cutting the middle keeps both the kind of change at the start and the file name at the end
    // readable.
    changes_->setTextElideMode(Qt::ElideMiddle);
    StyleList(changes_);
}

void HistoryWindow::MakeButtons() {
    undo_ = MakeFormButton(this, QString::fromUtf8("Rückgängig machen"), "cmdUndoRun");
    restore_ = MakeFormButton(this, QString::fromUtf8("Originalzustand wiederherstellen"),
                              "cmdRestoreOriginal");
    close_ = MakeFormButton(this, QString::fromUtf8("Schließen"), "cmdClose");
    connect(undo_, &FlatButton::Click, this, &HistoryWindow::UndoSelected);
    connect(restore_, &FlatButton::Click, this, &HistoryWindow::RestoreOriginal);
    connect(close_, &FlatButton::Click, this, &QDialog::reject);
    // Connected after both lists and the buttons exist, because the slot writes to them. It also
    // runs when Reload or SelectRun changes the current row, not just on a click.
    connect(runs_, &QTreeWidget::currentItemChanged, this, [this] {
        ShowChanges();
        UpdateButtons();
    });
}

void HistoryWindow::LayOut(QWidget* heading, QWidget* folder, QWidget* changesLabel) {
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(undo_);
    buttons->addSpacing(8);
    buttons->addWidget(restore_);
    buttons->addStretch(1);
    buttons->addWidget(close_);
    auto* layout = MakeDialogColumn(this);
    layout->addWidget(heading);
    layout->addWidget(folder);
    // The run list and the change list share the spare height 3 to 2; the other rows keep their
    // own height.
    layout->addWidget(runs_, 3);
    layout->addWidget(changesLabel);
    layout->addWidget(changes_, 2);
    layout->addWidget(status_);
    layout->addLayout(buttons);
    setTabOrder(runs_, changes_);
    setTabOrder(changes_, undo_);
    setTabOrder(undo_, restore_);
    setTabOrder(restore_, close_);
}

void HistoryWindow::Reload() {
    // The id is remembered, not the row or the item: clear deletes the items, and a new run would
    // shift the rows. Each item carries its run's id in column 0 under Qt::UserRole for this.
    const QString selectedId = runs_->currentItem() != nullptr
                                   ? runs_->currentItem()->data(0, Qt::UserRole).toString()
                                   : QString();
    try {
        oldestFirst_ = undo::ListRuns(game_);
    } catch (const std::exception& e) {
        oldestFirst_.clear();
        status_->setText(QString::fromUtf8("Der Verlauf kann nicht gelesen werden: ") +
                         QString::fromUtf8(e.what()));
    }
    // Runs A, B, C in order of age become rows C, B, A. Rows are added in this same order and the
    // tree is not sorted; sorting it would break the match between row and index that the other
    // methods rely on.
    shown_.assign(oldestFirst_.rbegin(), oldestFirst_.rend());
    runs_->clear();
    QTreeWidgetItem* select = nullptr;
    for (const undo::RunInfo& run : shown_) {
        auto* item = new QTreeWidgetItem(
            runs_, {RunDate(run), FromCp1252(run.Pack), Names(run.Mods), RunState(run)});
        item->setData(0, Qt::UserRole, QString::fromStdString(run.Id));
        item->setToolTip(2, Names(run.Mods));
        if (QString::fromStdString(run.Id) == selectedId) {
            select = item;
        }
    }
    for (int c = 0; c < 4; ++c) {
        if (c != 2) {
            runs_->resizeColumnToContents(c);
        }
    }
    // Without a remembered run, or when it is gone, the newest one is selected. For an empty list
    // `select` stays null and there is no current row.
    if (select == nullptr && runs_->topLevelItemCount() > 0) {
        select = runs_->topLevelItem(0);
    }
    runs_->setCurrentItem(select);
    if (shown_.empty()) {
        status_->setText(QString::fromUtf8("In diesem Spielordner wurde noch nichts installiert."));
    }
    // Called directly as well, because the signal does not come when the current item stays null,
    // as with an empty list.
    ShowChanges();
    UpdateButtons();
}

// `row` counts from the newest run, 0 being the top row; a row past the end is ignored.
void HistoryWindow::SelectRun(std::size_t row) {
    if (row < shown_.size()) {
        runs_->setCurrentItem(runs_->topLevelItem(static_cast<int>(row)));
    }
}

void HistoryWindow::ShowChanges() {
    changes_->clear();
    // With no current item the index is -1, so the test below leaves the change list empty.
    const int row = runs_->indexOfTopLevelItem(runs_->currentItem());
    if (row < 0 || static_cast<std::size_t>(row) >= shown_.size()) {
        return;
    }
    const undo::RunInfo& run = shown_[static_cast<std::size_t>(row)];
    // A run whose journal could not be read has no changes to list; the reason takes their place
    // as the single row.
    if (!run.Problem.empty()) {
        changes_->addItem(QString::fromUtf8(run.Problem.c_str()));
        return;
    }
    try {
        for (const undo::RunChange& change : undo::RunChanges(run)) {
            auto* item = new QListWidgetItem(ChangeLine(change), changes_);
            // The row may be cut in the middle, so the tooltip gives the whole path, with the game
            // folder in front.
            item->setToolTip(QString::fromStdString((game_ / change.Path).string()));
        }
    } catch (const std::exception& e) {
        changes_->addItem(QString::fromUtf8(e.what()));
    }
}

// Undo depends on the selected run, restore on the whole list: with an undone run selected and
// another still open, undo is off and restore is on. UndoSelected and RestoreOriginal test the
// same three conditions, so a change here belongs there too.
void HistoryWindow::UpdateButtons() {
    const int row = runs_->indexOfTopLevelItem(runs_->currentItem());
    bool canUndo = false;
    if (row >= 0 && static_cast<std::size_t>(row) < shown_.size()) {
        const undo::RunInfo& run = shown_[static_cast<std::size_t>(row)];
        canUndo = !run.Undone && !run.Running && run.Problem.empty();
    }
    undo_->SetEnabled(canUndo);
    restore_->SetEnabled(std::any_of(shown_.begin(), shown_.end(), [](const undo::RunInfo& r) {
        return !r.Undone && !r.Running && r.Problem.empty();
    }));
}

void HistoryWindow::Progress(std::size_t done, std::size_t total) {
    status_->setText(
        QString::fromUtf8("Mache rückgängig ... %1 von %2 Änderungen").arg(done).arg(total));
    // Lets the new text be painted while the undo holds the thread. User input is kept back until
    // later, so that a click cannot start a second undo or close the window in the middle of this
    // one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Undoes the run `id`, with the later runs that depend on it if `withLater` is set, or the last
// run if `id` is empty. Returns how many runs were undone; 0 for an empty id tells RestoreOriginal
// that none is left. Other errors than a refusal pass straight to the caller.
std::size_t HistoryWindow::UndoStep(const std::string& id, bool withLater) {
    undo::UndoOptions options;
    options.Progress = [this](std::size_t done, std::size_t total) { Progress(done, total); };
    std::size_t undone = 0;
    // Captures by reference, so the second call sees the Force set in between.
    const auto once = [&] {
        Guard([&] {
            if (id.empty()) {
                undone = undo::UndoLastRun(game_, options) ? 1 : 0;
            } else {
                undone = undo::UndoRun(game_, id, withLater, options).size();
            }
        });
    };
    try {
        once();
    } catch (const undo::UndoRefused& refused) {
        const QString ask = QString::fromUtf8("Seit der Installation wurden ") +
                            QString::number(refused.Changed.size()) +
                            QString::fromUtf8(" Datei(en) geändert. Trotzdem rückgängig machen?");
        if (!Ask(ask)) {
            // A No passes the refusal on, and the callers report it as a cancelled undo rather
            // than an error.
            throw;
        }
        // The options are local to this call, so the consent covers this step alone; the next run
        // in RestoreOriginal is checked and asked about afresh.
        options.Force = true;
        once();
    }
    return undone;
}

void HistoryWindow::UndoSelected() {
    const int row = runs_->indexOfTopLevelItem(runs_->currentItem());
    if (row < 0 || static_cast<std::size_t>(row) >= shown_.size()) {
        return;
    }
    // A copy, so that the id and name hold whatever happens to shown_ while a question is open.
    const undo::RunInfo run = shown_[static_cast<std::size_t>(row)];
    if (run.Undone || run.Running || !run.Problem.empty()) {
        return;
    }
    // The dependency functions work on the oldest-first list, so the row cannot serve as index:
    // with three runs, row 0 is index 2. The indexes in `later` refer to oldestFirst_ too.
    const std::size_t index = undo::FindRun(oldestFirst_, run.Id);
    const std::vector<std::size_t> later = undo::AllLaterDependents(oldestFirst_, index);
    QString question;
    if (later.empty()) {
        question = QString::fromUtf8("Die Installation ") + RunName(run) +
                   QString::fromUtf8(" rückgängig machen?");
    } else {
        question = QString::fromUtf8("Spätere Installationen haben dasselbe geändert wie ") +
                   RunName(run) + QString::fromUtf8(":\n");
        // Walked backwards to name the newest run first, as the text below promises; this relies
        // on `later` holding ascending indexes.
        for (auto it = later.rbegin(); it != later.rend(); ++it) {
            question += QString::fromUtf8("\n• ") + RunName(oldestFirst_[*it]);
        }
        question += QString::fromUtf8(
            "\n\nDiese werden zuerst rückgängig gemacht, die neueste zuerst. Alle "
            "zusammen rückgängig machen?");
    }
    if (!Ask(question)) {
        return;
    }
    QString result;
    try {
        // Later runs are included only when the question has named them. A run with two dependents
        // normally gives 3 here, and so the plural message with the number.
        const std::size_t undone = UndoStep(run.Id, !later.empty());
        result = undone > 1 ? QString::number(undone) +
                                  QString::fromUtf8(" Installationen wurden rückgängig gemacht.")
                            : QString::fromUtf8("Die Installation wurde rückgängig gemacht.");
    } catch (const undo::UndoRefused&) {
        result = QString::fromUtf8("Es wurde nichts rückgängig gemacht.");
    } catch (const std::exception& e) {
        result =
            QString::fromUtf8("Rückgängig machen fehlgeschlagen: ") + QString::fromUtf8(e.what());
    }
    // Reload comes first because it can write its own text to status_, which would replace the
    // result.
    Reload();
    status_->setText(result);
    Tell(result);
}

// The number of open runs serves the question alone; the loop goes on until UndoStep finds nothing
// more to undo. Each run is a step of its own, so a refusal or an error leaves the runs before it
// undone: if the second of three is refused and the user says No, the message reports 1.
void HistoryWindow::RestoreOriginal() {
    const auto open = std::count_if(shown_.begin(), shown_.end(), [](const undo::RunInfo& r) {
        return !r.Undone && !r.Running && r.Problem.empty();
    });
    if (open == 0) {
        return;
    }
    const QString question =
        QString::fromUtf8("Alle ") + QString::number(open) +
        QString::fromUtf8(
            " Installationen rückgängig machen, die neueste zuerst, und den Originalzustand des "
            "Spielordners wiederherstellen?");
    if (!Ask(question)) {
        return;
    }
    std::size_t undone = 0;
    QString result;
    try {
        while (UndoStep({}, false) > 0) {
            ++undone;
        }
        result = QString::fromUtf8("Der Originalzustand wurde wiederhergestellt.");
    } catch (const undo::UndoRefused&) {
        result = QString::number(undone) +
                 QString::fromUtf8(" Installation(en) rückgängig gemacht; dann wurde abgebrochen.");
    } catch (const std::exception& e) {
        result = QString::number(undone) +
                 QString::fromUtf8(" Installation(en) rückgängig gemacht, dann fehlgeschlagen: ") +
                 QString::fromUtf8(e.what());
    }
    Reload();
    status_->setText(result);
    Tell(result);
}

void HistoryWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The fill covers the whole window, so the frame has to be drawn after it.
    p.fillRect(rect(), ToQColor(kBackColour));
    DrawDialogFrame(p, rect());
}

// Escape ends the dialog through reject, just as the close button does.
void HistoryWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace skav::ui
