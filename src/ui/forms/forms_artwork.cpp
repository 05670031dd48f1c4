#include "ui/forms/forms_artwork.h"

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QPainter>

#include "ui/controls/device_image.h"
#include "ui/controls/ui_theme.h"

namespace skav::ui {

namespace {

const QColor kWindowBack(0x88, 0x8F, 0xA4);
const QColor kBandDark(0x38, 0x40, 0x4C);
const QColor kBandLight(0x5A, 0x66, 0x78);

// The application's device pixel ratio: the screens' largest.
qreal Ratio() {
    return qGuiApp != nullptr ? qGuiApp->devicePixelRatio() : 1.0;
}

// A resource picture of the expected (logical) size, or a null image. On a
// denser screen QIcon takes its "@2x" picture, marked with the ratio.
QImage Resource(const char* name, QSize size) {
    const QString path = QStringLiteral(":/artwork/") + QString::fromLatin1(name);
    if (!QFile::exists(path) || QImageReader(path).size() != size) {
        return {};
    }
    const qreal ratio = Ratio();
    const QImage image = ratio > 1.0 ? QIcon(path).pixmap(size, ratio).toImage() : QImage(path);
    return image.convertToFormat(QImage::Format_RGB32);
}

// A picture of `size` at the application's ratio.
QImage Canvas(QSize size) {
    const qreal ratio = Ratio();
    QImage image(DeviceSize(size, ratio), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    return image;
}

}  // namespace

QImage SplashTile() {
    QImage image = Resource("title_tile.png", QSize(kSplashTileWidth, kSplashTileHeight));
    if (!image.isNull()) {
        return image;
    }
    // Dark slanted steps: each column differs from its neighbours, so the band
    // visibly moves, and the pattern repeats only after the tile's width.
    image = QImage(kSplashTileWidth, kSplashTileHeight, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int step = (x + y / 2) % kSplashTileWidth;
            const int t = step < kSplashTileWidth / 2 ? step : kSplashTileWidth - step;
            const auto mix = [t](int a, int b) { return a + (b - a) * t / (kSplashTileWidth / 2); };
            image.setPixelColor(x, y,
                                QColor(mix(kBandDark.red(), kBandLight.red()),
                                       mix(kBandDark.green(), kBandLight.green()),
                                       mix(kBandDark.blue(), kBandLight.blue())));
        }
    }
    return image;
}

QImage SplashLogo() {
    QImage image = Resource("splash_logo.png", QSize(kSplashLogoWidth, kSplashLogoHeight));
    if (!image.isNull()) {
        return image;
    }
    image = QImage(kSplashLogoWidth, kSplashLogoHeight, QImage::Format_RGB32);
    image.fill(kLogoKeyColour);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    QFont big = ThemeFont(QStringLiteral("Tahoma"), 30, true);
    big.setStyleStrategy(QFont::NoAntialias);
    QFont small = ThemeFont(QStringLiteral("Tahoma"), 11, true);
    small.setStyleStrategy(QFont::NoAntialias);
    p.setFont(big);
    p.setPen(Qt::white);
    p.drawText(QRect(8, 2, kSplashLogoWidth - 16, 46), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("SKAV"));
    p.setFont(small);
    p.setPen(QColor(0xDC, 0xDF, 0xE4));
    p.drawText(QRect(10, 46, kSplashLogoWidth - 20, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Trelvo mod-pack installer - wird geladen..."));
    return image;
}

QImage AboutBackground(QSize clientSize) {
    QImage image = Canvas(clientSize);
    image.fill(kWindowBack);
    QPainter p(&image);
    // A band of the splash pattern down the left edge, beside the name line.
    const QImage tile = SplashTile();
    for (int y = 0; y < clientSize.height(); y += tile.height()) {
        p.drawImage(QRect(0, y, 40, tile.height()), tile, QRect(0, 0, 40, tile.height()));
    }
    p.fillRect(QRect(40, 0, 1, clientSize.height()), kBandDark);
    return image;
}

QImage HelpBackground(QSize clientSize, const QString& title) {
    QImage image = Canvas(clientSize);
    image.fill(kWindowBack);
    QPainter p(&image);
    // The title band: the part of the window that drags it.
    const QImage tile = SplashTile();
    for (int x = 0; x < clientSize.width(); x += tile.width()) {
        p.drawImage(QRect(x, 0, tile.width(), tile.height()), tile);
    }
    p.fillRect(QRect(0, tile.height(), clientSize.width(), 5), kBandDark);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    DrawText(p, QPointF(10, 14), title, ThemeFont(QStringLiteral("Tahoma"), 12, true),
             QColor(Qt::white));
    return image;
}

}  // namespace skav::ui
