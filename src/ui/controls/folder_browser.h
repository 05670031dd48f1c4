#pragma once
// FolderBrowser: the folder picker. BrowseForFolder shows a modal folder
// dialog over `hwndOwner` and returns the chosen folder (a native path), or
// an empty text when the user cancels. InitialDir is the folder selected when
// the dialog opens and is ignored when it does not exist; RootDir the folder
// the dialog starts in when there is no InitialDir.
//
// The dialog is Qt's own (not the desktop's), so the open dialog can be
// driven: SetFolder and SetStatus work only while it is shown and throw
// FolderPickerError 26002 otherwise.

#include <QObject>
#include <QPointer>
#include <QString>
#include <string>

#include "core/error.h"

class QFileDialog;
class QLabel;
class QWidget;

namespace skav::ui {

class FolderPickerError : public Error {
public:
    FolderPickerError(int number, const std::string& description, std::string source)
        : Error(description), number_(number), source_(std::move(source)) {}
    int Number() const { return number_; }
    // Program name + ".cBrowseForFolder".
    const std::string& Source() const { return source_; }

private:
    int number_;
    std::string source_;
};

inline constexpr int kErrDialogNotDisplayed = 26002;

class FolderBrowser : public QObject {
    Q_OBJECT

public:
    explicit FolderBrowser(QObject* parent = nullptr);
    ~FolderBrowser() override;

    QString Title() const { return title_; }
    void SetTitle(const QString& title) { title_ = title; }
    QWidget* hwndOwner() const { return owner_; }
    void SethwndOwner(QWidget* owner) { owner_ = owner; }
    QString InitialDir() const { return initialDir_; }
    void SetInitialDir(const QString& dir) { initialDir_ = dir; }
    QString RootDir() const { return rootDir_; }
    void SetRootDir(const QString& dir) { rootDir_ = dir; }
    // The new-style dialog: it may create folders.
    bool UseNewUI() const { return useNewUI_; }
    void SetUseNewUI(bool on) { useNewUI_ = on; }
    // An edit box for typing a path.
    bool EditBox() const { return editBox_; }
    void SetEditBox(bool on) { editBox_ = on; }
    // A status line under the folders (SetStatus; the selection's path).
    bool StatusText() const { return statusText_; }
    void SetStatusText(bool on) { statusText_ = on; }
    // Folders are always file-system folders here; stored only.
    bool FileSystemOnly() const { return fileSystemOnly_; }
    void SetFileSystemOnly(bool on) { fileSystemOnly_ = on; }
    // A typed path that is no folder raises ValidationFailed.
    bool ValidateEditBox() const { return validateEditBox_; }
    void SetValidateEditBox(bool on) { validateEditBox_ = on; }
    // Name of the folder chosen in the last dialog.
    QString DisplayName() const { return displayName_; }

    QString BrowseForFolder();
    bool IsDisplayed() const { return dialog_ != nullptr; }
    void SetFolder(const QString& path);
    void SetStatus(const QString& text);

    // The folder of a shell special-folder number (0 desktop, 5 documents,
    // 13 music, 14 videos, 16 desktop folder, 26 application data, 28 local
    // application data, 32 cache, 39 pictures, 40 home); empty otherwise.
    static QString SpecialFolderLocation(int folder);

signals:
    void Initialized();
    // Clearing `enable` greys out the dialog's accept button.
    void SelectionChanged(const QString& path, bool& enable);
    // Setting `keepOpen` keeps the dialog open; otherwise it closes with no
    // folder chosen.
    void ValidationFailed(const QString& text, bool& keepOpen);

private:
    [[noreturn]] void NotDisplayed() const;
    void Select(const QString& path);
    void OnShown();
    bool OnAccept();
    void SetAcceptEnabled(bool on);

    QString title_ = QStringLiteral("Choose Folder");
    QPointer<QWidget> owner_;
    QString initialDir_;
    QString rootDir_;
    bool useNewUI_ = false;
    bool editBox_ = false;
    bool statusText_ = false;
    bool fileSystemOnly_ = false;
    bool validateEditBox_ = false;
    QString displayName_;

    QFileDialog* dialog_ = nullptr;
    QLabel* status_ = nullptr;
};

}  // namespace skav::ui
