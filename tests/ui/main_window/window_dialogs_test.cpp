// The window's dialogs speak German whatever the locale: the test run starts
// this binary under LANG=C.

#include "ui/main/window_dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <functional>

#include "ui/controls/german_ui.h"

namespace skav::ui {
namespace {

// Runs `step` on the modal dialog of type T once it is up.
template <typename T>
void WhenShown(std::function<void(T&)> step) {
    // On the heap because this function returns before the dialog opens; the modal call that
    // follows turns the event loop that drives the poll. So it has to be called ahead of the
    // dialog call.
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, step] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            poll->stop();
            // deleteLater, since the timer is still emitting the signal that runs this lambda; a
            // plain delete would destroy both under it.
            poll->deleteLater();
            step(*dialog);
        }
    });
    poll->start();
}

// Sorted because the order of the buttons depends on the platform's style, while the tests compare
// whole lists.
QStringList ButtonTexts(const QMessageBox& box) {
    QStringList texts;
    for (const QAbstractButton* b : box.buttons()) {
        texts << b->text();
    }
    texts.sort();
    return texts;
}

class GermanDialogs : public ::testing::Test {
protected:
    // In SetUp because a fatal assertion can't be used in a constructor; when it fails, the test
    // body is skipped.
    void SetUp() override {
        ASSERT_TRUE(LoadQtGermanTranslations()) << "qtbase_de.qm (qt6-translations-l10n) missing";
    }
    std::unique_ptr<WindowDialogs> dialogs = MakeQtDialogs();
};

TEST_F(GermanDialogs, QuestionAndMessageBoxesNameTheirButtonsInGerman) {
    QStringList asked;
    WhenShown<QMessageBox>([&](QMessageBox& box) {
        asked = ButtonTexts(box);
        box.button(QMessageBox::No)->click();
    });
    // The default is Yes and the click is No, so a result of false can only come from the button
    // pressed.
    EXPECT_FALSE(dialogs->Ask(nullptr, BoxIcon::kQuestion, "Frage", "Wirklich?", true));
    EXPECT_EQ(asked, (QStringList{"Ja", "Nein"}));

    QStringList told;
    WhenShown<QMessageBox>([&](QMessageBox& box) {
        told = ButtonTexts(box);
        box.button(QMessageBox::Ok)->click();
    });
    dialogs->Message(nullptr, BoxIcon::kInformation, "Hinweis", "Fertig.");
    EXPECT_EQ(told, QStringList{"OK"});
}

TEST_F(GermanDialogs, FolderPickerTakesQtsGermanTexts) {
    QString accept;
    QString cancel;
    WhenShown<QFileDialog>([&](QFileDialog& dialog) {
        if (auto* box = dialog.findChild<QDialogButtonBox*>()) {
            for (QAbstractButton* b : box->buttons()) {
                // Each button that doesn't have the accept role is stored as `cancel`.
                const auto role = box->buttonRole(b);
                (role == QDialogButtonBox::AcceptRole ? accept : cancel) = b->text();
            }
        }
        // Ends the modal call; the folder returned is not looked at.
        dialog.reject();
    });
    dialogs->PickFolder(nullptr, "Ordner", QDir::tempPath());
    // The ampersand marks the shortcut key and is part of the button's text.
    EXPECT_EQ(accept, "&Auswählen");
    EXPECT_EQ(cancel, "Abbrechen");
}

}  // namespace
}  // namespace skav::ui
