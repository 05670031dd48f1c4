#include "ui/main/artwork.h"

#include <QFile>
#include <QGuiApplication>
#include <QImageReader>

// rcc's initialiser lives in a static library, where nothing would pull it in;
// Q_INIT_RESOURCE must be used outside any namespace.
static void InitArtworkResource() {
    Q_INIT_RESOURCE(skav_artwork);
}

namespace skav::ui::artwork {

namespace {

void EnsureResource() {
    static const bool done = [] {
        InitArtworkResource();
        return true;
    }();
    (void)done;
}

}  // namespace

QImage Load(const QString& name) {
    return Load(name, qGuiApp != nullptr ? qGuiApp->devicePixelRatio() : 1.0);
}

QImage Load(const QString& name, qreal devicePixelRatio) {
    EnsureResource();
    const QString path = QStringLiteral(":/artwork/") + name;
    const QSize size = QImageReader(path).size();
    if (!size.isValid()) {
        return {};
    }
    if (devicePixelRatio <= 1.0) {
        return QImage(path).convertToFormat(QImage::Format_ARGB32);
    }
    // QIcon takes "<name>@2x.png" beside the file for a denser screen and
    // marks the picture with its ratio, so it is drawn at its logical size.
    const QImage picture = QIcon(path).pixmap(size, devicePixelRatio).toImage();
    return picture.convertToFormat(QImage::Format_ARGB32);
}

QImage Keyed(const QImage& picture, OleColor key) {
    QImage out = picture.convertToFormat(QImage::Format_ARGB32);
    const QRgb k = ToQColor(key).rgb() | 0xFF000000u;
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            if ((line[x] | 0xFF000000u) == k) {
                line[x] = 0;
            }
        }
    }
    return out;
}

QImage TitleTile() {
    return Load(QStringLiteral("title_tile.png"));
}
QImage Logo() {
    return Load(QStringLiteral("logo.png"));
}
QImage SplashLogo() {
    return Load(QStringLiteral("splash_logo.png"));
}
QImage NoPicture() {
    return Load(QStringLiteral("no_picture.png"));
}
QImage SettingsPanelBack() {
    return Load(QStringLiteral("panel_settings.png"));
}
QImage InstallPanelBack() {
    return Load(QStringLiteral("panel_install.png"));
}

QIcon ProgramIcon() {
    EnsureResource();
    return QIcon(QStringLiteral(":/artwork/icon.png"));
}

QPixmap CommandButton(const QString& name, const QString& look) {
    return QPixmap::fromImage(Load(QStringLiteral("cmd_") + name + '_' + look + ".png"));
}

}  // namespace skav::ui::artwork
