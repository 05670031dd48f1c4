/*
 * Puts the window's questions to the user in modal Qt dialogs: a call blocks until the user is
 * done, and a cancel comes back as an empty string or false. Apart from the file dialog, which is
 * kept between calls, the dialogs live on the stack of their call. Message texts first pass
 * through a word-by-word scan that inserts invisible characters to steer line wrapping.
 */
#include "ui/main/window_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>

#include "ui/controls/folder_browser.h"
#include "ui/controls/german_ui.h"
#include "ui/forms/preview_window.h"

namespace skav::ui {

namespace {

QMessageBox::Icon ToQt(BoxIcon icon) {
    switch (icon) {
        case BoxIcon::kInformation:
            return QMessageBox::Information;
        case BoxIcon::kWarning:
            return QMessageBox::Warning;
        case BoxIcon::kStop:
            return QMessageBox::Critical;
        case BoxIcon::kQuestion:
            return QMessageBox::Question;
    }
    // Reached only by a value outside the four enumerators; the box then shows no icon.
    return QMessageBox::NoIcon;
}

class QtDialogs : public WindowDialogs {
public:
    void Message(QWidget* owner, BoxIcon icon, const QString& title, const QString& text) override {
        QMessageBox box(ToQt(icon), title, BreakablePathText(text), QMessageBox::Ok, owner);
        UseGermanButtonTexts(box);
        box.exec();
    }

    bool Ask(QWidget* owner, BoxIcon icon, const QString& title, const QString& text,
             bool defaultYes) override {
        QMessageBox box(ToQt(icon), title, text, QMessageBox::Yes | QMessageBox::No, owner);
        UseGermanButtonTexts(box);
        box.setDefaultButton(defaultYes ? QMessageBox::Yes : QMessageBox::No);
        // Escape or closing the box counts as No, so dismissing a question gives false even when
        // Yes is the default button.
        box.setEscapeButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    }

    QString PickFolder(QWidget* owner, const QString& title, const QString& initial) override {
        // Made anew for each pick.
        FolderBrowser picker;
        picker.SetUseNewUI(false);
        picker.SetTitle(title);
        picker.SethwndOwner(owner);
        if (!initial.isEmpty()) {
            picker.SetInitialDir(initial);
        }
        return picker.BrowseForFolder();
    }

    QString OpenFile(QWidget* owner, const QString& title, const QString& filter) override {
        // Kept from the first use until the window closes.
        if (dialog_ == nullptr) {
            // The dialog belongs to the owner of the first call; a later `owner` is not used while
            // it exists. When that owner deletes it, the QPointer reads null and the next call
            // makes a new one.
            dialog_ = new QFileDialog(owner);
        }
        dialog_->setWindowTitle(title);
        dialog_->setAcceptMode(QFileDialog::AcceptOpen);
        dialog_->setFileMode(QFileDialog::ExistingFile);
        dialog_->setOption(QFileDialog::ReadOnly, false);
        dialog_->setNameFilters({filter});
        if (dialog_->exec() != QDialog::Accepted || dialog_->selectedFiles().isEmpty()) {
            return {};
        }
        return dialog_->selectedFiles().first();
    }

    bool Preview(QWidget* owner, const PlanReport& report, const PathMapper& paths,
                 PreviewUse use) override {
        PreviewWindow window(report, paths,
                             use == PreviewUse::kBeforeInstall ? PreviewWindow::Use::kBeforeInstall
                                                               : PreviewWindow::Use::kOnDemand,
                             owner);
        return window.exec() == QDialog::Accepted;
    }

private:
    QPointer<QFileDialog> dialog_;
};

}  // namespace

// C:/a-b/c comes out as "C:", joiner, "/", zero-width space, "a-", joiner, "b/", zero-width space,
// "c". The result is for display only, since the added characters would make it a different path.
QString BreakablePathText(const QString& text) {
    constexpr QChar kZeroWidthSpace(0x200B);
    constexpr QChar kWordJoiner(0x2060);
    const auto isSeparator = [](QChar c) { return c == '/' || c == '\\'; };
    QString out;
    out.reserve(text.size() + text.size() / 4);
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype end = i;
        bool path = false;
        while (end < text.size() && !text[end].isSpace()) {
            // One separator anywhere marks the whole word, so the word is scanned to its end
            // before any of it is copied. A word without one, such as Mod-Pack, is copied
            // unchanged.
            path = path || isSeparator(text[end]);
            ++end;
        }
        // No word starts here, so this is a single whitespace character. Copying it as it is keeps
        // line breaks and moves `i` on.
        if (end == i) {
            out += text[i++];
            continue;
        }
        // A word with a separator is a path: it breaks after its separators
        // only, not at the hyphens or the drive's colon inside it.
        for (qsizetype k = i; k < end; ++k) {
            const QChar c = text[k];
            if (path && isSeparator(c) && k > i && text[k - 1] == ':') {
                out += kWordJoiner;
            }
            out += c;
            // Nothing is added after a word's last character: "C:/" gets only the joiner before
            // its slash.
            if (path && k + 1 < end && isSeparator(c)) {
                out += kZeroWidthSpace;
            } else if (path && k + 1 < end && c == '-') {
                out += kWordJoiner;
            }
        }
        i = end;
    }
    return out;
}

std::unique_ptr<WindowDialogs> MakeQtDialogs() {
    return std::make_unique<QtDialogs>();
}

}  // namespace skav::ui
