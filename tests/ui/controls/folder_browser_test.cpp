/*
 * Runs the folder picker with its actual dialog and checks the chosen path, the display name and
 * the errors raised while no dialog is open. BrowseForFolder blocks until the dialog closes, so
 * the fixture's Browse arranges beforehand for a step to run inside the dialog's event loop, which
 * then accepts or rejects it. Each test works on a small folder tree in its own temporary folder.
 */
#include "ui/controls/folder_browser.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "control_harness.h"
#include "support/temp_dir.h"

namespace skav::ui {
namespace {

QString Q(const std::filesystem::path& p) {
    return QString::fromStdString(p.string());
}

class FolderPickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(temp / "root" / "GTA San Andreas");
        std::filesystem::create_directories(temp / "root" / "other");
        // The path is cleaned to Qt's form, with forward slashes and no redundant parts, so it can
        // be compared with the picker's answer as a string.
        root = QDir::cleanPath(Q(temp / "root"));
    }

    // Runs `step` with the open dialog once it is shown, then closes it
    // (accepting unless told otherwise) and returns the picker's answer.
    QString Browse(std::function<void(QFileDialog&)> step, bool accept = true) {
        // Connected before the blocking call below. The connection lasts as long as the picker, so
        // a second Browse in one test would run the first step again.
        QObject::connect(&picker, &FolderBrowser::Initialized, &picker, [=] {
            // The zero timer puts the step off until the dialog's own event loop runs, when the
            // dialog is the active modal widget.
            QTimer::singleShot(0, [=] {
                auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                ASSERT_NE(dialog, nullptr);
                step(*dialog);
                QDialog* plain = dialog;  // accept() is public on QDialog
                accept ? plain->accept() : plain->reject();
            });
        });
        return picker.BrowseForFolder();
    }

    test::TempDir temp;
    QString root;
    FolderBrowser picker;
};

TEST_F(FolderPickerTest, DefaultsAndNoDialogErrors) {
    EXPECT_EQ(picker.Title(), "Choose Folder");
    EXPECT_EQ(picker.hwndOwner(), nullptr);
    EXPECT_FALSE(picker.UseNewUI());
    EXPECT_FALSE(picker.IsDisplayed());
    // The two lambdas have different types, so both are wrapped in std::function to share one
    // loop.
    for (auto call : {std::function<void()>([&] { picker.SetFolder(root); }),
                      std::function<void()>([&] { picker.SetStatus("x"); })}) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const FolderPickerError& e) {
            EXPECT_EQ(e.Number(), 26002);
            EXPECT_STREQ(e.what(), "Operation invalid unless dialog is displayed.");
            EXPECT_TRUE(QString::fromStdString(e.Source()).endsWith(".cBrowseForFolder"));
        }
    }
}

TEST_F(FolderPickerTest, OpensOnTheInitialFolderWithTitleAndOwner) {
    test::HostWindow owner;
    owner.Show();
    picker.SetTitle("Bitte wähle dein GTA San Andreas Verzeichnis aus:");
    picker.SethwndOwner(owner.get());
    picker.SetInitialDir(root + "/GTA San Andreas");
    const QString chosen = Browse([&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), picker.Title());
        EXPECT_EQ(dialog.parentWidget(), owner.get());
        EXPECT_TRUE(picker.IsDisplayed());
    });
    EXPECT_EQ(chosen, root + "/GTA San Andreas");
    EXPECT_EQ(picker.DisplayName(), "GTA San Andreas");
    EXPECT_FALSE(picker.IsDisplayed());
}

TEST_F(FolderPickerTest, CancelReturnsNothing) {
    picker.SetInitialDir(root + "/other");
    // A rejected dialog gives an empty path even though an initial folder was set.
    EXPECT_TRUE(Browse([](QFileDialog&) {}, false).isEmpty());
    EXPECT_TRUE(picker.DisplayName().isEmpty());
}

TEST_F(FolderPickerTest, MissingInitialFolderIsIgnored) {
    picker.SetRootDir(root);
    picker.SetInitialDir(root + "/gone");
    const QString chosen = Browse([](QFileDialog&) {});
    // The missing folder is dropped and the dialog stays on the root folder, which is then what
    // accepting returns.
    EXPECT_EQ(chosen, root);
}

TEST_F(FolderPickerTest, OpenDialogTakesFolderAndStatus) {
    picker.SetStatusText(true);
    picker.SetInitialDir(root + "/other");
    const QString chosen = Browse([&](QFileDialog& dialog) {
        picker.SetStatus("Ordner wählen");
        auto* status = dialog.findChild<QLabel*>("statusText");
        // A failed ASSERT leaves only this lambda, so Browse still closes the dialog and the test
        // does not hang.
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->text(), "Ordner wählen");
        picker.SetFolder(root + "/GTA San Andreas");
    });
    // The answer is the folder set while the dialog was open, not the initial "other".
    EXPECT_EQ(chosen, root + "/GTA San Andreas");
}

}  // namespace
}  // namespace skav::ui
