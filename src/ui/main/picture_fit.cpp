/*
 * Computes the rectangle of a picture scaled to fit a pane, correcting the full-height attempt
 * when it comes out too wide.
 */
#include "ui/main/picture_fit.h"

#include <cmath>

namespace skav::ui {

std::optional<PictureRect> FitPicture(int pictureWidth, int pictureHeight, int paneWidth,
                                      int paneHeight) {
    if (pictureHeight == 0) {
        return std::nullopt;
    }
    const double aspect = static_cast<double>(pictureWidth) / pictureHeight;
    PictureRect r;
    r.height = RoundHalfEven(paneHeight);
    r.width = RoundHalfEven(paneHeight * aspect);
    r.top = 0;
    r.left = RoundHalfEven((paneWidth - r.width) / 2.0);
    // A 400 x 200 picture in a 100 x 100 pane first gets width 200, then becomes 100 x 50 at top
    // 25.
    if (r.width > paneWidth) {
        r.width = paneWidth;
        r.height = RoundHalfEven(paneWidth / aspect);
        r.left = 0;
        r.top = RoundHalfEven((paneHeight - r.height) / 2.0);
    }
    return r;
}

}  // namespace skav::ui
