// The picture pane: fitting, taking pictures out of the pack, the
// placeholder, the text box and the two view buttons.

#include <gtest/gtest.h>

#include <ostream>

#include <QBuffer>
#include <map>

#include "support/temp_dir.h"
#include "ui/main/description_pane.h"
#include "ui/main/list_style.h"
#include "ui/main/picture_fit.h"
#include "ui/main/view_buttons.h"

namespace skav::ui {

// GoogleTest finds this through argument-dependent lookup, so it stands outside the unnamed
// namespace. Failures then show the numbers instead of raw bytes.
void PrintTo(const PictureRect& r, std::ostream* os) {
    *os << "(" << r.left << ", " << r.top << ") " << r.width << " x " << r.height;
}

namespace {

// One case: the picture size, the pane size and the rectangle expected inside the pane.
struct FitRow {
    const char* name;
    int w, h, paneW, paneH;
    PictureRect expected;
};

void PrintTo(const FitRow& r, std::ostream* os) {
    *os << r.name;
}

class Fit : public ::testing::TestWithParam<FitRow> {};

TEST_P(Fit, FitsWithoutCroppingAndCentres) {
    const FitRow& row = GetParam();
    // FitPicture returns an optional. Comparing it with a plain rectangle also fails when it is
    // empty, so no separate check is needed.
    EXPECT_EQ(FitPicture(row.w, row.h, row.paneW, row.paneH), row.expected);
}

// "Wider" is halved to 200 x 50, which leaves (100 - 50) / 2 = 25 above. Halves go to the even
// number: a left of 0.5 gives 0, and 1.5 gives 2. For 2 x 1 in 5 x 5 the height 2.5 becomes 2
// first, and the top follows from that rounded height: (5 - 2) / 2 = 1.5, so 2. From the unrounded
// height it would be 1.25, so 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, Fit,
    ::testing::Values(FitRow{"Wider", 400, 100, 200, 100, {0, 25, 200, 50}},
                      FitRow{"Taller", 100, 200, 200, 100, {75, 0, 50, 100}},
                      FitRow{"ExactAspect", 400, 200, 200, 100, {0, 0, 200, 100}},
                      FitRow{"SmallerIsScaledUp", 20, 10, 200, 100, {0, 0, 200, 100}},
                      FitRow{"HalfLeftGoesToEvenZero", 100, 100, 101, 100, {0, 0, 100, 100}},
                      FitRow{"HalfLeftGoesToEvenTwo", 100, 100, 103, 100, {2, 0, 100, 100}},
                      FitRow{"HalvesOfHeightAndTopGoToEven", 2, 1, 5, 5, {0, 2, 5, 2}},
                      FitRow{"Placeholder", 434, 235, 659, 210, {136, 0, 388, 210}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Fit, PictureWithoutHeightCannotBeMeasured) {
    // Without a height there is no aspect ratio to compute, so the result is an empty optional and
    // not a rectangle of zeros.
    EXPECT_FALSE(FitPicture(10, 0, 100, 100).has_value());
}

TEST(Fit, RoundsHalvesToEven) {
    // Only an exact half goes to the even neighbour: 2.5 gives 2, but 2.51 is past the half and
    // gives 3.
    EXPECT_EQ(RoundHalfEven(0.5), 0);
    EXPECT_EQ(RoundHalfEven(1.5), 2);
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(2.51), 3);
    EXPECT_EQ(RoundHalfEven(-0.5), 0);
}

// Encodes a one-coloured picture in memory and pads it to a multiple of 2048 bytes: 100 bytes of
// PNG get 1948 zeros. A length that is already a multiple gets a whole extra sector. Decoding
// therefore has to cope with trailing zeros.
std::string Png(const QColor& color, int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Entries are whole sectors: the content, then zero padding.
    return bytes.toStdString() + std::string(2048 - bytes.size() % 2048, '\0');
}

// A pack's pictures by exact name; counts the exports.
class PaneTest : public ::testing::Test {
protected:
    PaneTest() {
        entries["red.png"] = Png(Qt::red, 40, 20);
        entries["blue.png"] = Png(Qt::blue, 10, 20);
        // Has the length of a real entry but is no image, so the export succeeds and only the
        // decoding fails.
        entries["broken.png"] = std::string(2048, 'x');
        pane.resize(200, 200);
        pane.SetTempFolder(temp.path());
        // Counts before it looks the name up, so failed requests count too. The map compares
        // exactly, which is why "RED.PNG" is not found.
        pane.SetPictureExporter([this](const std::string& name, const std::filesystem::path& to) {
            ++exports;
            const auto it = entries.find(name);
            if (it == entries.end()) {
                return false;
            }
            test::WriteFile(to, it->second);
            return true;
        });
    }

    QRgb At(int x, int y) const { return pane.Rendered().pixel(x, y); }

    // These stand before the pane and so outlive it: members are destroyed in reverse order, and
    // the pane holds an exporter that uses them.
    test::TempDir temp;
    std::map<std::string, std::string> entries;
    int exports = 0;
    DescriptionPane pane;
};

TEST_F(PaneTest, PictureIsTakenOutOnceFittedAndItsFileRemoved) {
    pane.SetPicture("red.png");
    EXPECT_EQ(pane.Tag(), "red.png");
    // Shown() is the picture in its own size; Rendered() is the scaled one in the size of the
    // pane.
    EXPECT_EQ(pane.Shown().size(), QSize(40, 20));
    // Wider than the pane: full width, centred vertically (rows 50..149).
    EXPECT_EQ(At(100, 100), QColor(Qt::red).rgb());
    EXPECT_EQ(At(100, 20), ToQColor(kListBackground).rgb());
    // The exported file is only a stopover and is gone once the picture is loaded.
    EXPECT_FALSE(std::filesystem::exists(temp / "red.png"));

    // At 100 x 300 the picture becomes 100 x 50 with its top at 125, so row 150 is red. The export
    // count stays at 1, because asking for the current name uses the picture in memory.
    pane.resize(100, 300);
    pane.SetPicture(pane.Tag());  // a resize renders the kept picture again
    EXPECT_EQ(exports, 1);
    EXPECT_EQ(pane.Rendered().size(), QSize(100, 300));
    EXPECT_EQ(At(50, 150), QColor(Qt::red).rgb());
}

TEST_F(PaneTest, TallerPictureFillsTheHeightCentredHorizontally) {
    // 10 x 20 becomes 100 x 200 in this pane, in columns 50 to 149: x = 100 is in the picture, x =
    // 20 beside it.
    pane.SetPicture("blue.png");
    EXPECT_EQ(At(100, 5), QColor(Qt::blue).rgb());
    EXPECT_EQ(At(20, 100), ToQColor(kListBackground).rgb());
}

// `exported` tells whether the name gets as far as the exporter, even if that fails.
struct KeepRow {
    const char* name;
    bool exported;
};

void PrintTo(const KeepRow& r, std::ostream* os) {
    *os << r.name;
}

// PaneTest already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class PaneKeeps : public PaneTest, public ::testing::WithParamInterface<KeepRow> {};

// Missing, differing only in case, unreadable, or not a plain file name: the
// pane keeps the old picture and its name.
TEST_P(PaneKeeps, OldPictureWhenTheEntryCannotBeShown) {
    pane.SetPicture("red.png");
    pane.SetPicture(GetParam().name);
    EXPECT_EQ(pane.Tag(), "red.png");
    EXPECT_EQ(pane.Shown().size(), QSize(40, 20));
    EXPECT_EQ(At(100, 100), QColor(Qt::red).rgb());
    // One export is that of red.png. A second is made for plain file names only; names with a
    // slash or backslash are refused before the exporter is called.
    EXPECT_EQ(exports, GetParam().exported ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(Entries, PaneKeeps,
                         ::testing::Values(KeepRow{"missing.png", true}, KeepRow{"RED.PNG", true},
                                           KeepRow{"broken.png", true},
                                           KeepRow{"../red.png", false},
                                           KeepRow{"sub\\red.png", false}));

TEST_F(PaneTest, EmptyNameShowsThePlaceholderScaledLikeAPicture) {
    QImage placeholder(50, 100, QImage::Format_RGB32);
    placeholder.fill(Qt::green);
    pane.SetPlaceholder(placeholder);
    pane.SetPicture("red.png");
    // An empty name asks the exporter for nothing, but it does drop the kept picture. That is why
    // red.png is exported a second time below.
    pane.SetPicture("");
    EXPECT_EQ(pane.Tag(), "");
    EXPECT_EQ(At(100, 100), QColor(Qt::green).rgb());
    EXPECT_EQ(At(20, 100), ToQColor(kListBackground).rgb());
    pane.SetPicture("red.png");  // taken out again after the placeholder
    EXPECT_EQ(exports, 2);
}

TEST(Pane, DefaultPlaceholderIsTheGreyStandIn) {
    const QImage placeholder = DescriptionPane::DefaultPlaceholder();
    EXPECT_EQ(placeholder.size(), QSize(434, 235));
    EXPECT_EQ(placeholder.pixel(2, 2), QColor(160, 160, 160).rgb());
}

TEST(Pane, DescriptionTextIsShownWithItsLineBreaks) {
    DescriptionPane pane;
    // cp1252 bytes, split so that the "e" is not read as part of the hex escape \xDF. The CR LF
    // comes back from the text box as a single line feed.
    pane.SetDescription(
        "Gr\xFC\xDF"
        "e\r\nZeile 2");
    EXPECT_EQ(pane.txtDescription()->toPlainText(), QString::fromUtf8("Grüße\nZeile 2"));
    EXPECT_TRUE(pane.txtDescription()->isReadOnly());
}

TEST(ViewButtons, ActiveViewButtonStaysPressedAndTheTextBoxFollows) {
    QWidget window;
    // A child of the window, which deletes it.
    DescriptionPane* pane = new DescriptionPane(&window);
    int clicks = 0;
    ViewButtons buttons(&window, pane, [&] { ++clicks; });
    EXPECT_EQ(buttons.cmdPicture()->Caption(), "Bild");
    EXPECT_EQ(buttons.cmdDescription()->Caption(), "Beschreibung");
    EXPECT_EQ(buttons.cmdPicture()->size(), QSize(57, 15));
    EXPECT_EQ(buttons.cmdDescription()->size(), QSize(89, 15));

    pane->SetDescription("Text");
    // Pressing in code has to do what the mouse does: run the callback, switch the view and leave
    // exactly one of the two buttons down.
    buttons.PressDescription();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(pane->DescriptionViewShown());
    EXPECT_TRUE(buttons.cmdDescription()->IsMouseDown());
    EXPECT_FALSE(buttons.cmdDescription()->AutoDrawButton());
    EXPECT_TRUE(buttons.cmdPicture()->IsNormal());
    EXPECT_TRUE(buttons.cmdPicture()->AutoDrawButton());

    // Emits the button's signal directly, so the way back is tested without real mouse events.
    // Both buttons have to swap their states.
    emit buttons.cmdPicture()->MousDown(1, 0, 0, 0);
    EXPECT_EQ(clicks, 2);
    EXPECT_FALSE(pane->DescriptionViewShown());
    EXPECT_TRUE(buttons.cmdPicture()->IsMouseDown());
    EXPECT_FALSE(buttons.cmdPicture()->AutoDrawButton());
    EXPECT_TRUE(buttons.cmdDescription()->IsNormal());
    // Switching to the picture only changes the view; the text stays in the box.
    EXPECT_EQ(pane->txtDescription()->toPlainText(), "Text");
}

}  // namespace
}  // namespace skav::ui
