// The About window: its layout, the credit buttons' page, and when it closes
// itself (deactivation, Escape, a left press anywhere in it) and when not.

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "support/qt_wait.h"
#include "ui/controls/flat_button.h"
#include "ui/controls/ui_theme.h"
#include "ui/forms/about_window.h"

namespace skav::ui {
namespace {

using skav::test::WaitUntil;

// Given to Open in SetUp and expected back, unchanged, by the test of the credit buttons.
const QString kUrl = QStringLiteral("https://example.org/skav");

// Gives each test an owner window on screen and an active About window in front of it. The order
// matters: the About window is centred on its owner and closes when it loses activation, so both
// waits must succeed before a test acts.
class AboutTest : public ::testing::Test {
protected:
    void SetUp() override {
        owner = std::make_unique<QWidget>();
        owner->setGeometry(100, 100, 700, 600);
        owner->show();
        // A failed ASSERT in SetUp skips the test body, but TearDown still runs, so it has to cope
        // with an About window that was not opened.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(owner.get()));
        about = AboutWindow::Open(owner.get(), kUrl);
        // Replaces the opening of a page by a recorder that reports success, so no browser starts
        // and the tests can compare the addresses.
        about->OpenPage = [this](const std::string& url) {
            opened.push_back(url);
            return true;
        };
        ASSERT_TRUE(QTest::qWaitForWindowActive(about.data()));
    }
    void TearDown() override {
        // The pointer is a QPointer: it is null if the window has already been deleted, and
        // deleting null does nothing. Deleting the window here also takes it off its owner, which
        // would otherwise delete it as its child.
        delete about.data();
        // Runs deletions still waiting in the event queue, so they do not reach into the next
        // test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A closed window may be hidden while its deletion is still pending, or gone already; both
    // count.
    bool Closed() const { return about.isNull() || !about->isVisible(); }

    std::unique_ptr<QWidget> owner;
    QPointer<AboutWindow> about;
    std::vector<std::string> opened;
};

TEST_F(AboutTest, LayoutTextsAndColours) {
    EXPECT_EQ(about->size(), QSize(620, 435));
    EXPECT_EQ(about->windowType(), Qt::Tool);
    EXPECT_EQ(about->parentWidget(), owner.get());
    // Centred on the owner.
    const QPoint offCentre = about->frameGeometry().center() - owner->frameGeometry().center();
    // Allows two pixels in all, |dx| + |dy|, since halving odd sizes rounds.
    EXPECT_LE(offCentre.manhattanLength(), 2);
    // Client coordinates start inside the 3-pixel dialog border.
    EXPECT_EQ(about->lblVEXA()->text(), "// Trelvo mod-pack installer (SKAV)");
    EXPECT_EQ(about->lblVEXA()->pos(), QPoint(51, 6));
    EXPECT_EQ(about->picTop()->geometry(), QRect(51, 39, 563, 46));
    EXPECT_EQ(about->picBotom()->geometry(), QRect(51, 93, 563, 331));
    EXPECT_EQ(about->picTop()->palette().color(QPalette::Window), QColor(0x48, 0x52, 0x5C));

    QStringList bandLabels;
    for (const QLabel* label : about->picTop()->findChildren<QLabel*>()) {
        bandLabels << label->text();
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0xDC, 0xDF, 0xE4));
    }
    // Sorted, so the check does not depend on the order in which the labels were created.
    bandLabels.sort();
    EXPECT_EQ(bandLabels, (QStringList{"Programmierung:", "Projektleitung:"}));

    // One rectangle for each credit, by index. The loop below runs to kCreditCount, so a further
    // credit needs a further entry here.
    const QRect places[] = {{99, 5, 66, 16}, {99, 23, 45, 16}, {150, 23, 66, 16}};
    for (int i = 0; i < AboutWindow::kCreditCount; ++i) {
        EXPECT_EQ(about->Credit(i)->geometry(), places[i]) << i;
        EXPECT_FALSE(about->Credit(i)->Caption().isEmpty());
    }
    EXPECT_EQ(about->txtNotice()->size(), QSize(541, 301));
    EXPECT_TRUE(about->txtNotice()->text().contains("Freeware"));
    EXPECT_TRUE(about->txtNotice()->text().contains("Take-Two Interactive"));
}

// Contrast of two colours as the web's accessibility guidelines define it.
double Contrast(const QColor& a, const QColor& b) {
    // Relative luminance: each sRGB channel is made linear first, then weighted, with green
    // counting most. It runs from 0 for black to 1 for white.
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter and the result
    // is at least 1. Black and white give 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The texts of both bands stand out from the band (4.5 : 1, the guidelines' level
// for body text).
TEST_F(AboutTest, BandTextsReadWithHighContrast) {
    for (QWidget* band : {about->picTop(), about->picBotom()}) {
        const QImage image = band->grab().toImage();
        // Two pixels in from the lower right corner, a spot taken to be free of text and border.
        const QColor back = image.pixelColor(image.width() - 2, image.height() - 2);
        QColor lightest = back;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Smoothed text has many shades between the band and its own colour; the lightest
                // pixel comes closest to the true text colour. This works only for light text on a
                // dark band.
                if (qGray(c.rgb()) > qGray(lightest.rgb())) {
                    lightest = c;
                }
            }
        }
        EXPECT_GE(Contrast(back, lightest), 4.5) << band->objectName().toStdString();
    }
    const QImage notice = about->txtNotice()->grab().toImage();
    EXPECT_GE(Contrast(notice.pixelColor(notice.width() - 1, notice.height() - 1), Qt::white), 4.5);
}

TEST_F(AboutTest, CreditButtonsOpenTheProjectPage) {
    for (int i = 0; i < AboutWindow::kCreditCount; ++i) {
        // The buttons are children of the window, yet a left click on them must not close it,
        // unlike a left press elsewhere; the last line of the test checks this.
        QTest::mouseClick(about->Credit(i), Qt::LeftButton, {}, QPoint(5, 5));
    }
    EXPECT_EQ(opened, std::vector<std::string>(3, kUrl.toStdString()));
    EXPECT_FALSE(Closed());
}

TEST_F(AboutTest, ClosesWhenAnotherWindowGetsTheFocus) {
    owner->activateWindow();
    // The change of activation arrives through the event loop, so the closing has to be waited
    // for.
    EXPECT_TRUE(WaitUntil([&] { return Closed(); }));
}

// One press and what it must lead to. closes describes the window right after the press, before
// any release.
struct PressCase {
    const char* name;
    Qt::MouseButton button;
    const char* target;  // "" the window itself, else a child's object name
    bool closes;
};

// AboutTest is already a gtest fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class AboutPress : public AboutTest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(AboutPress, ALeftPressAnywhereCloses) {
    const PressCase c = GetParam();
    QWidget* target = about.data();
    // Both bands start at x 51, so x 20 hits the window itself.
    QPoint at(20, 200);  // left of the bands
    if (std::string(c.target) == "lblVEXA") {
        target = about->lblVEXA();
        at = QPoint(5, 5);
    } else if (std::string(c.target) == "lblProjektleitung") {
        // This label is looked up by its visible text, so the table's name for it is just a key of
        // this test.
        for (QLabel* label : about->picTop()->findChildren<QLabel*>()) {
            if (label->text() == "Projektleitung:") {
                target = label;
            }
        }
        at = QPoint(3, 3);
    } else if (*c.target != '\0') {
        target = about->findChild<QWidget*>(QString::fromLatin1(c.target));
        // A wrong name in the table stops the test here, before a press is sent to a null widget.
        ASSERT_NE(target, nullptr);
        at = QPoint(300, 10);
    }
    // Only a press is sent, because closing must not wait for the release.
    QTest::mousePress(target, c.button, {}, at);
    EXPECT_EQ(Closed(), c.closes);
    // After closing, the target may have been deleted with the window, so the release is sent only
    // while the window is still there.
    if (!Closed()) {
        QTest::mouseRelease(target, c.button, {}, at);
    }
}

// The function at the end makes each row's name part of the test's name, so the names must be
// unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Presses, AboutPress,
    ::testing::Values(PressCase{"LeftOnSurface", Qt::LeftButton, "", true},
                      PressCase{"RightOnSurface", Qt::RightButton, "", false},
                      PressCase{"MiddleOnSurface", Qt::MiddleButton, "", false},
                      PressCase{"LeftOnUpperBand", Qt::LeftButton, "picTop", true},
                      PressCase{"LeftOnLowerBand", Qt::LeftButton, "picBotom", true},
                      PressCase{"LeftOnNotice", Qt::LeftButton, "txtNotice", true},
                      PressCase{"RightOnNotice", Qt::RightButton, "txtNotice", false},
                      PressCase{"LeftOnNameLine", Qt::LeftButton, "lblVEXA", true},
                      PressCase{"LeftOnBandLabel", Qt::LeftButton, "lblProjektleitung", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Escape closes it, whether the window or its notice has the focus.
TEST_F(AboutTest, EscapeCloses) {
    QTest::keyClick(about.data(), Qt::Key_Escape);
    EXPECT_TRUE(Closed());
}

TEST_F(AboutTest, EscapeInTheNoticeCloses) {
    // The key goes straight to the notice, so it closes the window only if the notice passes it on
    // or handles it the same way.
    QTest::keyClick(about->txtNotice(), Qt::Key_Escape);
    EXPECT_TRUE(Closed());
}

// The heading and the notice are set in a face whose own outlines are bold
// (not the regular face emboldened), and the notice's lines have the normal
// leading of body text.
TEST_F(AboutTest, BoldTextsInABoldFaceWithNormalLeading) {
    QLabel* heading = nullptr;
    // The heading is found by its text; without a match it stays null and the assertion below ends
    // the test.
    for (QLabel* label : about->picBotom()->findChildren<QLabel*>()) {
        if (label->text() == AboutWindow::NoticeHeading()) {
            heading = label;
        }
    }
    ASSERT_NE(heading, nullptr);
    for (const QFont& font : {heading->font(), about->txtNotice()->font()}) {
        const QFontInfo info(font);
        // Asks the font database for the weight of the face actually chosen. The font's own bold()
        // only repeats what was requested and would be true for a regular face made bold by the
        // renderer.
        EXPECT_GE(QFontDatabase::weight(info.family(), info.styleName()), QFont::Bold)
            << info.family().toStdString() << " " << info.styleName().toStdString();
        // Looks at the outlines as well, since a face can be listed as bold and still draw regular
        // strokes.
        EXPECT_TRUE(HasBoldOutlines(info.family())) << info.family().toStdString();
    }
    // The rows of the notice that hold text, grouped into lines: the first
    // paragraph's lines follow each other by its leading.
    const QImage image = about->txtNotice()->grab().toImage();
    // Holds the first row of each text line. A line begins where a row with ink follows one
    // without: ink in rows 10 to 20 and 25 to 35 gives 10 and 25.
    std::vector<int> lineTops;
    bool inLine = false;
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;
        for (int x = 0; x < image.width() && !ink; ++x) {
            // Light text on a dark ground: a grey above 160 counts as ink. The loop condition ends
            // the row at its first such pixel.
            ink = qGray(image.pixel(x, y)) > 160;
        }
        if (ink && !inLine) {
            lineTops.push_back(y);
        }
        inLine = ink;
    }
    // The leading needs two lines; asking for three makes sure the text really wrapped.
    ASSERT_GE(lineTops.size(), 3u);
    const double height = QFontMetricsF(about->txtNotice()->font()).height();
    // With a font height of 16, for example, the tops of the first two lines must be at least 20
    // rows apart.
    EXPECT_GE(lineTops[1] - lineTops[0], 1.25 * height);
    // And the whole notice still fits.
    EXPECT_LT(lineTops.back() + height, image.height());
}

// Wine's "tahomabd.ttf" spaces the regular outlines apart; only a face that
// draws heavier counts as bold.
TEST(BoldFaces, OnlyHeavierOutlinesCount) {
    EXPECT_TRUE(HasBoldOutlines(QStringLiteral("DejaVu Sans")));
    // Qt would substitute another font for an unknown family; the answer must still be false and
    // not describe the substitute.
    EXPECT_FALSE(HasBoldOutlines(QStringLiteral("No Such Family")));
    const QFont bold = BoldThemeFont(QStringLiteral("Tahoma"), 8.25);
    EXPECT_TRUE(bold.bold());
    // 8.25 points at 96 dpi are 11 pixels, as for the regular theme font.
    EXPECT_EQ(bold.pixelSize(), 11);
}

TEST(AboutAddress, OnlyWebAndFileAddressesGoToTheOpener) {
    const struct {
        const char* url;
        bool ok;
    } rows[] = {
        {"https://example.org/skav", true},
        {"http://localhost:8080/x", true},
        {"file:///opt/skav/README.md", true},
        {"/opt/skav/README.md", false},
        {"-https://example.org", false},
        {"javascript:alert(1)", false},
        {"ftp://example.org/", false},
        {"https://", false},
        {"", false},
    };
    for (const auto& row : rows) {
        // Prints the address on failure, as the rows have no names of their own.
        EXPECT_EQ(IsPageAddress(QString::fromLatin1(row.url)), row.ok) << row.url;
    }
}

}  // namespace
}  // namespace skav::ui
