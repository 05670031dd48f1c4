#pragma once
// Where a picture goes in the description pane: as large as the pane allows
// without distortion or cropping, centred along the axis with room left, and
// scaled up as well as down.
//
// The full height is tried first: height H, width H * aspect, centred
// horizontally. When that is wider than the pane, the full width is used
// instead: width W, height W / aspect, centred vertically. Every rounding goes
// to the nearest integer, halves to the even neighbour, so a picture of
// exactly the pane's aspect fills it through the full-height branch.

#include <optional>

#include "ui/controls/ui_theme.h"

namespace skav::ui {

struct PictureRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PictureRect&) const = default;
};

// Nothing for a picture without height (it cannot be measured).
std::optional<PictureRect> FitPicture(int pictureWidth, int pictureHeight, int paneWidth,
                                      int paneHeight);

}  // namespace skav::ui
