/*
 * Runs a modal folder dialog and turns its result into a clean path, with hooks that let the owner
 * steer it while it is open. BrowseForFolder builds the dialog on the stack, adapts its child
 * widgets to the options and publishes it through dialog_ and status_ just for the length of
 * exec(). In that time the dialog calls back into OnShown and OnAccept, and handlers may call
 * SetFolder or SetStatus. Outside it both pointers are null, which makes those two calls throw.
 */
#include "ui/controls/folder_browser.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>
#include <functional>

namespace skav::ui {

namespace {

// The folder dialog with hooks for the moment it shows and for accepting.
class FolderDialog : public QFileDialog {
public:
    FolderDialog(QWidget* parent, const QString& caption) : QFileDialog(parent, caption) {}

    std::function<void()> onShown;
    std::function<bool()> onAccept;  // false keeps the dialog from accepting

    // A hook that returns false swallows the accept; the dialog then stays open unless the hook
    // has closed it itself, as OnAccept may do with reject().
    void accept() override {
        if (!onAccept || onAccept()) {
            QFileDialog::accept();
        }
    }

protected:
    void showEvent(QShowEvent* event) override {
        QFileDialog::showEvent(event);
        if (onShown) {
            // Taken out and cleared before the call, so the hook runs once even if the dialog gets
            // another show event. The explicit null is needed because a moved-from std::function
            // has no specified state.
            auto shown = std::move(onShown);
            onShown = nullptr;
            shown();
        }
    }
};

// Looks up the edit by its object name inside Qt's own dialog. If it isn't found the text is
// empty, which OnAccept lets pass.
QString TypedText(QFileDialog& dialog) {
    auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
    return edit != nullptr ? edit->text() : QString();
}

}  // namespace

FolderBrowser::FolderBrowser(QObject* parent) : QObject(parent) {}

FolderBrowser::~FolderBrowser() = default;

QString FolderBrowser::BrowseForFolder() {
    FolderDialog dialog(owner_, title_);
    // The findChild calls below need this: a native dialog has no Qt child widgets to hide or
    // extend.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setOption(QFileDialog::ReadOnly, !useNewUI_);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (!rootDir_.isEmpty() && QFileInfo(rootDir_).isDir()) {
        dialog.setDirectory(rootDir_);
    }
    if (!editBox_) {
        for (const char* name : {"fileNameEdit", "fileNameLabel"}) {
            if (auto* w = dialog.findChild<QWidget*>(name)) {
                // Hidden, not deleted, so TypedText can still find the edit.
                w->hide();
            }
        }
    }
    if (!useNewUI_) {
        if (auto* button = dialog.findChild<QToolButton*>("newFolderButton")) {
            button->hide();
        }
    }
    QLabel* status = nullptr;
    if (statusText_) {
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
            status = new QLabel(&dialog);
            status->setObjectName("statusText");
            // rowCount() is the first free row, and the label spans all columns. The dialog owns
            // it. If the layout is no grid, status stays null and later updates skip it.
            grid->addWidget(status, grid->rowCount(), 0, 1, grid->columnCount());
        }
    }
    QObject::connect(&dialog, &QFileDialog::currentChanged, this, [this](const QString& path) {
        if (status_ != nullptr) {
            status_->setText(path);
        }
        bool enable = true;
        // The flag goes out by reference, so a directly connected handler can clear it before emit
        // returns.
        emit SelectionChanged(path, enable);
        if (!enable) {
            SetAcceptEnabled(false);
        }
    });
    dialog.onShown = [this] { OnShown(); };
    dialog.onAccept = [this] { return OnAccept(); };

    // Must be set before exec(), because OnShown runs inside it and selects through dialog_. Both
    // are cleared afterwards, as the dialog dies with this function.
    dialog_ = &dialog;
    status_ = status;
    const int answer = dialog.exec();
    dialog_ = nullptr;
    status_ = nullptr;

    QString chosen;
    if (answer == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        const QFileInfo info(dialog.selectedFiles().constFirst());
        if (info.isDir()) {
            chosen = QDir::cleanPath(info.absoluteFilePath());
        }
    }
    // "/data/music" gives "music"; a root such as "/" has no file name and is shown whole.
    // Cancelling clears the name from the previous run.
    displayName_ =
        chosen.isEmpty()
            ? QString()
            : (QFileInfo(chosen).fileName().isEmpty() ? chosen : QFileInfo(chosen).fileName());
    return chosen;
}

void FolderBrowser::OnShown() {
    // The initial folder is selected before Initialized goes out, so a handler that calls
    // SetFolder has the last word.
    if (!initialDir_.isEmpty() && QFileInfo(initialDir_).isDir()) {
        Select(initialDir_);
    }
    emit Initialized();
}

bool FolderBrowser::OnAccept() {
    if (!validateEditBox_ || dialog_ == nullptr) {
        return true;
    }
    const QString typed = TypedText(*dialog_);
    // Relative text is resolved against the folder on show: "music" typed in "/data" is tested as
    // "/data/music". An absolute path is tested as it is.
    if (typed.isEmpty() || QFileInfo(dialog_->directory().absoluteFilePath(typed)).isDir()) {
        return true;
    }
    SetAcceptEnabled(false);
    if (status_ != nullptr) {
        status_->setText("Path invalid: " + typed);
    }
    bool keepOpen = false;
    emit ValidationFailed(typed, keepOpen);
    if (!keepOpen) {
        // Ends exec() with a rejection, so BrowseForFolder returns an empty text; the false below
        // then stops the accept.
        dialog_->reject();
    }
    return false;
}

void FolderBrowser::SetAcceptEnabled(bool on) {
    if (dialog_ == nullptr) {
        return;
    }
    if (auto* box = dialog_->findChild<QDialogButtonBox*>()) {
        for (auto role : {QDialogButtonBox::Open, QDialogButtonBox::Ok, QDialogButtonBox::Save}) {
            // button() returns null for a button the box doesn't have, so trying all three is
            // harmless.
            if (QPushButton* button =
                    box->button(static_cast<QDialogButtonBox::StandardButton>(role))) {
                button->setEnabled(on);
            }
        }
    }
}

// Opens the parent and selects the folder in it: "/data/music/" is cleaned to "/data/music", then
// "music" is selected in "/data". Without the cleaning, the trailing slash would leave an empty
// file name. dialog_ must be set.
void FolderBrowser::Select(const QString& path) {
    const QFileInfo info(path);
    const QString absolute = QDir::cleanPath(info.absoluteFilePath());
    const QFileInfo clean(absolute);
    if (clean.dir().absolutePath() != absolute) {
        dialog_->setDirectory(clean.dir());
        dialog_->selectFile(clean.fileName());
    } else {
        dialog_->setDirectory(absolute);  // a root has no parent to select it in
    }
}

void FolderBrowser::NotDisplayed() const {
    throw FolderPickerError(
        kErrDialogNotDisplayed, "Operation invalid unless dialog is displayed.",
        (QCoreApplication::applicationName() + ".cBrowseForFolder").toStdString());
}

void FolderBrowser::SetFolder(const QString& path) {
    if (dialog_ == nullptr) {
        NotDisplayed();
    }
    Select(path);
}

void FolderBrowser::SetStatus(const QString& text) {
    if (dialog_ == nullptr) {
        NotDisplayed();
    }
    // Without a status line the text is dropped silently; only a closed dialog is an error.
    if (status_ != nullptr) {
        status_->setText(text);
    }
}

QString FolderBrowser::SpecialFolderLocation(int folder) {
    QStandardPaths::StandardLocation location;
    switch (folder) {
        case 0:
        case 16:
            location = QStandardPaths::DesktopLocation;
            break;
        case 5:
            location = QStandardPaths::DocumentsLocation;
            break;
        case 13:
            location = QStandardPaths::MusicLocation;
            break;
        case 14:
            location = QStandardPaths::MoviesLocation;
            break;
        case 26:
            location = QStandardPaths::GenericConfigLocation;
            break;
        case 28:
            location = QStandardPaths::GenericDataLocation;
            break;
        case 32:
            location = QStandardPaths::GenericCacheLocation;
            break;
        case 39:
            location = QStandardPaths::PicturesLocation;
            break;
        case 40:
            location = QStandardPaths::HomeLocation;
            break;
        default:
            return QString();
    }
    return QStandardPaths::writableLocation(location);
}

}  // namespace skav::ui
