#pragma once
// The main window's geometry as a pure function of its inner size, the pack's
// HTML header height and the sizes of a few controls, so the numbers can be
// checked without a window.
//
// All values are pixels of the window's inner area in single precision, as
// the layout computes them; ToPixels puts a rectangle on whole pixels. The
// upper share of the height goes to the lists, the lower to the description
// pane:
//
//   list share = HH / H + 0.3 (computed as (1 / H) * HH + 0.3), 0.4 without header
//   pane share = 1 - list share
//
// Vertically: 56 + HH + lists + 10 + 15 (tab buttons) + pane + 8 + 51 (command
// strip) = H - 6. Horizontally the lists leave 8 pixels on the left, 10
// between them and 9 on the right; the pane leaves 8 on each side.

#include <QRect>
#include <QRectF>
#include <QSize>
#include <Qt>
#include <vector>

#include "ui/controls/ui_theme.h"

namespace skav::ui {

inline constexpr int kTitleBandHeight = 47;
inline constexpr int kTitleTileWidth = 40;
inline constexpr int kCommandStripWidth = 460;
inline constexpr int kCommandStripHeight = 51;
inline constexpr int kPanelWidth = 330;
inline constexpr int kPanelHeight = 90;
inline constexpr int kPanelRise = 105;  // the panel's up position is this far above its down one
inline constexpr int kCaptionButtonSize = 15;
inline constexpr int kSiteLinkWidth = 143;
inline constexpr int kSiteLinkHeight = 20;
inline constexpr int kPictureTabWidth = 57;
inline constexpr int kDescriptionTabWidth = 89;
inline constexpr int kTabHeight = 15;

struct LayoutInput {
    int width = 0;       // W, inner width
    int height = 0;      // H, inner height
    int htmlHeight = 0;  // HH, 0 without header
    int scrollBarWidth = 17;
    int titleWidth = 0;  // lblTitel, sized to its text
    int panelWidth = kPanelWidth;
    bool panelVisible = false;
};

struct WindowLayout {
    float listShare = 0;
    float paneShare = 0;
    std::vector<int> tileX;  // left edges of the title tiles, at y = 0
    QRectF html;             // height HH
    QRectF typeList;         // picTypeList
    QRectF modList;          // picModList
    QRectF cmdPicture;
    QRectF cmdDescription;
    QRectF descPic;     // picDescPic; picBuffer and txtDescription fill it
    QRectF buttons;     // picButtons
    QRectF typeScroll;  // inside picTypeList
    QRectF modScroll;   // inside picModList
    QPoint logo;        // top-left of the logo, drawn with magenta transparent
    QPointF siteLink;   // lblSiteLink
    QPoint minimize;    // cmdMinimize
    QPoint close;       // cmdClose
    QPointF title;      // lblTitel; lblTitel2 lies one pixel right of and below it
    QPointF panel;      // picPanel's top-left
};

// False for sizes that cannot be laid out (no inner height): the window keeps
// the places of its last layout.
bool CanLayOut(const LayoutInput& in);

// The whole layout; call only when CanLayOut.
WindowLayout ComputeLayout(const LayoutInput& in);

// A rectangle on whole pixels: its position and its size each rounded (halves
// to even), as controls are placed; a size that came out negative is empty.
QRect ToPixels(const QRectF& r);

// The panel's rest tops for an inner height (down: hidden below the edge).
constexpr int PanelDownTop(int height) {
    return height + 16;
}
constexpr int PanelUpTop(int height) {
    return height + 16 - kPanelRise;
}

// What a mouse press on the window's own surface starts. The window has no
// system frame: a press within `border` pixels of an edge resizes from that
// edge (or corner), any other press in the top 47 pixels moves the window.
enum class FramePress { kNone, kMove, kResize };
struct FrameHit {
    FramePress press = FramePress::kNone;
    Qt::Edges edges;
    bool operator==(const FrameHit& o) const { return press == o.press && edges == o.edges; }
};
inline constexpr int kResizeBorder = 4;
FrameHit HitTestFrame(const QPoint& pos, const QSize& size, int border = kResizeBorder);

}  // namespace skav::ui
