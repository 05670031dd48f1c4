#pragma once
// Back buffers at the device pixel ratio of the screen they are shown on, so
// owner-drawn controls stay sharp on dense screens: an image of a logical
// size holds that size times the ratio in device pixels and is marked with
// the ratio, so painters on it and drawing it both work in logical pixels.

#include <QImage>
#include <QPaintDevice>
#include <QSize>
#include <cmath>

namespace skav::ui {

inline QSize DeviceSize(QSize logical, qreal devicePixelRatio) {
    return QSize(static_cast<int>(std::ceil(logical.width() * devicePixelRatio)),
                 static_cast<int>(std::ceil(logical.height() * devicePixelRatio)));
}

// An image of `logical` size for `device` (a widget), not filled.
inline QImage DeviceImage(const QPaintDevice& device, QSize logical,
                          QImage::Format format = QImage::Format_RGB32) {
    const qreal ratio = device.devicePixelRatio();
    QImage image(DeviceSize(logical, ratio), format);
    image.setDevicePixelRatio(ratio);
    return image;
}

// True when `image` is the buffer DeviceImage would make for `device`.
inline bool FitsDevice(const QImage& image, const QPaintDevice& device, QSize logical) {
    const qreal ratio = device.devicePixelRatio();
    return image.devicePixelRatio() == ratio && image.size() == DeviceSize(logical, ratio);
}

}  // namespace skav::ui
