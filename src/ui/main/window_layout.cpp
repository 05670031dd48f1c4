/*
 * Turns the window's inner size into the places of its controls, and a press position into a
 * resize, a move or nothing. No state is kept, so equal input gives equal output. ComputeLayout
 * works downwards, with later blocks using values set by earlier ones. Callers check CanLayOut
 * first, because the height is a divisor, and put the float rectangles on whole pixels with
 * ToPixels.
 */
#include "ui/main/window_layout.h"

#include <algorithm>
#include <cmath>

namespace skav::ui {

QRect ToPixels(const QRectF& r) {
    // Position and size are rounded separately, so the right edge can differ from the rounded sum:
    // x 10.4 and width 20.4 give 10 and 20, ending at 30 although 30.8 would round to 31.
    const auto f = [](double v) { return RoundHalfEven(static_cast<float>(v)); };
    return QRect(f(r.x()), f(r.y()), std::max(0, f(r.width())), std::max(0, f(r.height())));
}

bool CanLayOut(const LayoutInput& in) {
    // The list share divides by the height; a minimised window has none.
    return in.height > 0 && in.width > 0;
}

WindowLayout ComputeLayout(const LayoutInput& in) {
    WindowLayout out;
    const float W = static_cast<float>(in.width);
    const float H = static_cast<float>(in.height);
    const float HH = static_cast<float>(in.htmlHeight);

    // 1. The title band: tiles from x = -W / 10 while x is not beyond W.
    const int last = RoundHalfEven(W);
    // A width of 800 gives tiles at -80, -40 and so on up to 800, 23 in all.
    for (int x = RoundHalfEven(-W / 10.0f); x <= last; x += kTitleTileWidth) {
        out.tileX.push_back(x);
    }

    // 2. The shares.
    if (in.htmlHeight != 0) {
        out.listShare = (1.0f / H) * HH + 0.3f;
    } else {
        out.listShare = 0.4f;
    }
    out.paneShare = 1.0f - out.listShare;

    // 3. The controls, each from the values set above it.
    out.html = QRectF(0, 48, W, HH);
    const float typeW = W * 0.025f + 180.0f;
    const float listH = (H - 56.0f) * out.listShare - HH;
    out.typeList = QRectF(8, HH + 56.0f, typeW, listH);
    // The 27 is the margin of 8, the gap of 10 and the 9 left on the right. At W = 800 typeW is
    // 200, so this list starts at 218, is 573 wide and ends at 791.
    out.modList = QRectF(typeW + 8.0f + 10.0f, HH + 56.0f, W - typeW - 27.0f, listH);
    const float tabTop = 56.0f + listH + 10.0f + HH;
    out.cmdPicture = QRectF(8, tabTop, kPictureTabWidth, kTabHeight);
    out.cmdDescription = QRectF(kPictureTabWidth + 8, tabTop, kDescriptionTabWidth, kTabHeight);
    const float paneTop = tabTop + kTabHeight;
    // The 90 covers what surrounds the pane: 10 + 15 above it, 8 + 51 below it and the last 6
    // pixels. With H = 600 and no header the pane is 544 * 0.6 - 90 = 236.4 high.
    const float paneH = (H - 56.0f) * out.paneShare - 90.0f;
    out.descPic = QRectF(8, paneTop, W - 16.0f, paneH);
    out.buttons = QRectF((W - kCommandStripWidth) / 2.0f, paneTop + paneH + 8.0f,
                         kCommandStripWidth, kCommandStripHeight);
    // The scroll bars are placed inside their lists, so they use the rounded sizes and end flush
    // with the lists' real edges.
    const QRect typePx = ToPixels(out.typeList);
    const QRect modPx = ToPixels(out.modList);
    out.typeScroll =
        QRectF(typePx.width() - in.scrollBarWidth, 0, in.scrollBarWidth, typePx.height());
    out.modScroll = QRectF(modPx.width() - in.scrollBarWidth, 0, in.scrollBarWidth, modPx.height());

    // 4.-7. The logo, the site link, the caption buttons and the title labels.
    out.logo = QPoint(RoundHalfEven(W * 0.05f), 5);
    out.siteLink = QPointF(W * 0.05f, 18);
    out.minimize = QPoint(in.width - 42, 8);
    out.close = QPoint(in.width - 24, 8);
    out.title = QPointF(out.close.x() + kCaptionButtonSize - in.titleWidth, 27);

    // 10. The slide-in panel, centred, at the rest place of its visibility.
    out.panel = QPointF((W - static_cast<float>(in.panelWidth)) / 2.0f,
                        in.panelVisible ? PanelUpTop(in.height) : PanelDownTop(in.height));
    return out;
}

FrameHit HitTestFrame(const QPoint& pos, const QSize& size, int border) {
    Qt::Edges edges;
    // Edges are tested before the title band, so the topmost rows resize instead of moving. With a
    // border of 4 and a width of 800, x 0 to 3 is left and 796 to 799 right; a corner sets two
    // edges.
    if (pos.x() < border) {
        edges |= Qt::LeftEdge;
    } else if (pos.x() >= size.width() - border) {
        edges |= Qt::RightEdge;
    }
    if (pos.y() < border) {
        edges |= Qt::TopEdge;
    } else if (pos.y() >= size.height() - border) {
        edges |= Qt::BottomEdge;
    }
    if (edges) {
        return {FramePress::kResize, edges};
    }
    if (pos.y() <= kTitleBandHeight) {
        return {FramePress::kMove, {}};
    }
    return {};
}

}  // namespace skav::ui
