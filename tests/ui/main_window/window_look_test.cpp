// What the player sees of the window's parts, checked on their pixels: the
// music check box under every style, the view tabs on the window's colour.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <functional>
#include <memory>

#include "ui/controls/flat_button.h"
#include "ui/main/panels.h"
#include "ui/main/view_buttons.h"
#include "ui/main/window_style.h"
#include "window_fixture.h"

namespace skav::test {
namespace {

int Count(const QImage& image, const QRect& area, const std::function<bool(QColor)>& match) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            n += match(image.pixelColor(x, y)) ? 1 : 0;
        }
    }
    return n;
}

class MusicBoxStyles : public ::testing::TestWithParam<const char*> {};

// The caption is white on the panel's dark background, whether or not the
// style paints the palette's colours.
TEST_P(MusicBoxStyles, CaptionIsWhiteOnTheDarkBackground) {
    std::unique_ptr<QStyle> style(QStyleFactory::create(QString::fromLatin1(GetParam())));
    ASSERT_NE(style, nullptr) << GetParam();
    ui::MusicCheckBox box;
    box.setStyle(style.get());
    box.setFont(ui::WindowFont());
    box.setText(QStringLiteral("Nein"));
    box.setGeometry(0, 0, 49, 13);
    const QImage image = box.grab().toImage();
    ASSERT_EQ(image.size(), QSize(49, 13));
    const QColor back = ui::ToQColor(ui::kMusicBoxBackground);
    // Right of the tick box: the caption's area.
    const QRect caption(18, 0, 31, 13);
    const int backPixels = Count(image, caption, [&](QColor c) { return c == back; });
    const int light = Count(image, caption, [](QColor c) { return qGray(c.rgb()) > 200; });
    EXPECT_GT(backPixels, caption.width() * caption.height() / 2);
    EXPECT_GT(light, 8) << "the white caption";
    // Nothing of the caption's area is in the style's light window colour.
    const QColor window = QApplication::palette().color(QPalette::Window);
    EXPECT_EQ(Count(image, caption, [&](QColor c) { return c == window; }), 0);
}

INSTANTIATE_TEST_SUITE_P(Styles, MusicBoxStyles, ::testing::Values("Fusion", "Windows"));

TEST_F(WindowTest, ViewTabsAreFacesFramedToTheirEdges) {
    Start();
    QTest::qWait(50);  // a shown tab looks hovered until its leave timer ticks
    const QColor qtWindow = QApplication::palette().color(QPalette::Window);
    // The picture tab is pressed (white frame), the description tab normal.
    const std::pair<ui::FlatButton*, ui::OleColor> tabs[] = {
        {W().Views()->cmdPicture(), 0xFFFFFF}, {W().Views()->cmdDescription(), 0x422C17}};
    for (const auto& [tab, frame] : tabs) {
        const QImage image = tab->grab().toImage();
        const std::string name = tab->objectName().toStdString();
        EXPECT_EQ(Count(image, image.rect(), [&](QColor c) { return c == qtWindow; }), 0) << name;
        for (const QPoint corner : {image.rect().topLeft(), image.rect().bottomRight()}) {
            EXPECT_EQ(image.pixelColor(corner), ui::ToQColor(frame)) << name;
        }
    }
}

}  // namespace
}  // namespace skav::test
