#include "ui/forms/loading_window.h"

#include <QPainter>
#include <utility>

#include "ui/controls/device_image.h"
#include "ui/forms/form_look.h"
#include "ui/forms/forms_artwork.h"

namespace skav::ui {

namespace {

// The logo with every pixel of the key colour made transparent and every
// other pixel opaque, so that drawing it over the band is exact.
QImage KeyOut(const QImage& logo) {
    QImage keyed = logo.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = kLogoKeyColour.rgb() & 0x00FFFFFFu;
    for (int y = 0; y < keyed.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(keyed.scanLine(y));
        for (int x = 0; x < keyed.width(); ++x) {
            line[x] = (line[x] & 0x00FFFFFFu) == key ? 0u : (line[x] | 0xFF000000u);
        }
    }
    return keyed;
}

}  // namespace

LoadingWindow::LoadingWindow(QWidget* owner) : LoadingWindow(SplashTile(), SplashLogo(), owner) {}

LoadingWindow::LoadingWindow(QImage tile, QImage logo, QWidget* owner)
    : QWidget(owner, kSplashFlags),
      tile_(std::move(tile).convertToFormat(QImage::Format_RGB32)),
      logo_(KeyOut(logo)) {
    setObjectName(QStringLiteral("frmLoading"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(kWidth, kHeight);
    timer_.setInterval(kTickMs);
    connect(&timer_, &QTimer::timeout, this, &LoadingWindow::Tick);
    DrawFrame();
    timer_.start();
}

QRect LoadingWindow::ClientRect() const {
    return rect().adjusted(kThinFrame, kThinFrame, -kThinFrame, -kThinFrame);
}

void LoadingWindow::ShowSplash(QWidget* owner) {
    if (owner != parentWidget()) {
        setParent(owner, kSplashFlags);
    }
    CentreOnScreen(*this);
    show();
    raise();
    repaint();
}

void LoadingWindow::Tick() {
    DrawFrame();
    update();
}

void LoadingWindow::DrawFrame() {
    // A resize of a hidden window reaches resizeEvent only when it is shown.
    FitBackImage();
    ++counter_;
    QPainter p(&back_);
    const int limit = ClientRect().width() + kTileStep;
    for (int x = counter_ - kTileStep; x <= limit; x += kTileStep) {
        p.drawImage(x, 0, tile_);
        p.drawImage(x - kSecondRowShift, kSecondRowTop, tile_);
    }
    p.drawImage(kLogoLeft, kLogoTop, logo_);
    if (counter_ >= kTileStep) {
        counter_ = 0;
    }
}

void LoadingWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    DrawThinFrame(p, rect());
    p.drawImage(ClientRect().topLeft(), back_);
}

void LoadingWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FitBackImage();
}

void LoadingWindow::FitBackImage() {
    const QSize size = ClientRect().size();
    if (FitsDevice(back_, *this, size) || size.isEmpty()) {
        return;
    }
    // What was drawn stays; new parts are black until the next frame.
    QImage grown = DeviceImage(*this, size);
    grown.fill(Qt::black);
    QPainter(&grown).drawImage(0, 0, back_);
    back_ = std::move(grown);
}

}  // namespace skav::ui
