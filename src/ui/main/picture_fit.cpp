#include "ui/main/picture_fit.h"

#include <cmath>

namespace skav::ui {

long long RoundHalfEven(double value) {
    const double floor = std::floor(value);
    const double fraction = value - floor;
    auto result = static_cast<long long>(floor);
    if (fraction > 0.5 || (fraction == 0.5 && result % 2 != 0)) {
        ++result;
    }
    return result;
}

std::optional<PictureRect> FitPicture(int pictureWidth, int pictureHeight, int paneWidth,
                                      int paneHeight) {
    if (pictureHeight == 0) {
        return std::nullopt;
    }
    const double aspect = static_cast<double>(pictureWidth) / pictureHeight;
    PictureRect r;
    r.height = static_cast<int>(RoundHalfEven(paneHeight));
    r.width = static_cast<int>(RoundHalfEven(paneHeight * aspect));
    r.top = 0;
    r.left = static_cast<int>(RoundHalfEven((paneWidth - r.width) / 2.0));
    if (r.width > paneWidth) {
        r.width = paneWidth;
        r.height = static_cast<int>(RoundHalfEven(paneWidth / aspect));
        r.left = 0;
        r.top = static_cast<int>(RoundHalfEven((paneHeight - r.height) / 2.0));
    }
    return r;
}

}  // namespace skav::ui
