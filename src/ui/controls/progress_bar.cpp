/*
 * Paints a progress bar into a backing image and copies that image to the screen. Changes to the
 * model, colours, font or size, and each show, lead to Redraw, which paints track, fill and
 * percentage text into the image and schedules a repaint; paintEvent adds nothing of its own. The
 * ready flag holds the painting back while stored properties are loaded, since the model's
 * observer can call Redraw between the steps.
 */
#include "ui/controls/progress_bar.h"

#include <QLocale>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/controls/device_image.h"

namespace skav::ui {

// The default background is resolved here once, so a later palette change leaves it alone. Halfway
// to white, a button face channel of 192 gives 223.5, rounded to the even 224.
ProgressBar::ProgressBar(QWidget* parent)
    : QWidget(parent),
      backColor_(CalcMiddleColor(SysColorValue(kColorButtonFace), 0x00FFFFFF, 50)),
      textFont_(ThemeFont("Tahoma", 8.25)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // SetValue, SetMax and SetMin only touch the model; this callback is what gets their changes
    // drawn.
    model_.SetObserver([this](const ProgressModel&) { Redraw(); });
    resize(sizeHint());
    image_ = DeviceImage(*this, size());
    image_.fill(ToQColor(backColor_));
    ready_ = true;  // a new bar starts with Max 100 and Min 0; it draws once shown
}

void ProgressBar::SetBackColor(OleColor color) {
    backColor_ = color;
    Redraw();
}

void ProgressBar::SetForeColor(OleColor color) {
    foreColor_ = color;
    Redraw();
}

void ProgressBar::SetTextFont(const QFont& font) {
    textFont_ = font;
    Redraw();
}

void ProgressBar::readProperties(const QVariantMap& bag) {
    ready_ = false;
    image_.fill(ToQColor(backColor_));
    model_.SetMax(0);
    model_.SetMin(0);
    try {
        model_.SetValue(bag.value("Value", 0).toLongLong());
    } catch (const ProgressRangeError&) {
        // A negative stored value against the initial range: it would end at
        // 0 anyway once Max is read.
    }
    model_.SetMax(bag.value("Max", 100).toLongLong());
    model_.SetMin(bag.value("Min", 0).toLongLong());
    ready_ = true;
    Redraw();
}

QVariantMap ProgressBar::writeProperties() const {
    QVariantMap bag;
    if (Value() != 0) {
        bag.insert("Value", static_cast<qlonglong>(Value()));
    }
    if (Max() != 100) {
        bag.insert("Max", static_cast<qlonglong>(Max()));
    }
    if (Min() != 0) {
        bag.insert("Min", static_cast<qlonglong>(Min()));
    }
    return bag;
}

void ProgressBar::InvertFrom(int left) {
    // Scan lines count device pixels, so the logical column is scaled first. At 0 percent it
    // arrives as -1 and is clamped, which inverts the whole image.
    left = std::max(static_cast<int>(std::lround(left * image_.devicePixelRatio())), 0);
    for (int y = 0; y < image_.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image_.scanLine(y));
        for (int x = left; x < image_.width(); ++x) {
            line[x] ^= 0x00FFFFFFu;
        }
    }
}

void ProgressBar::Redraw() {
    // Comes before the early return, so paintEvent has a fitting image even while the bar may not
    // be drawn.
    if (!FitsDevice(image_, *this, size())) {
        image_ = DeviceImage(*this, size());
        image_.fill(ToQColor(backColor_));
    }
    if (!ready_ || (Min() == 0 && Max() == 0) || image_.isNull()) {
        return;
    }
    const int w = width();
    const int h = height();
    const auto p = static_cast<float>(model_.Percent());
    const float fill = static_cast<float>(w) / 100.0f * p;
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    text_ = locale.toString(static_cast<double>(p), 'f', 2) + '%';

    image_.fill(ToQColor(backColor_));
    QPainter painter(&image_);
    painter.setPen(SysColor(kColorButtonShadow));
    painter.drawRect(0, 0, w - 1, h - 1);  // covers x 0..w-1, y 0..h-1
    // At width 200 and 50 percent, fill is 100: the highlight covers columns 1 to 98 and the
    // inversion starts at 99. At 100 percent the highlight ends at 198, just inside the frame.
    const int fillRight = static_cast<int>(std::lround(fill - 2));
    if (p != 0 && fillRight >= 1) {
        painter.fillRect(QRect(QPoint(1, 1), QPoint(fillRight, h - 2)), SysColor(kColorHighlight));
    }
    // Inverting the unfilled part before and after printing leaves its
    // colours as they were and the text inverted over it.
    const int invertLeft = static_cast<int>(std::lround(fill - 1));
    painter.end();
    InvertFrom(invertLeft);
    painter.begin(&image_);
    const QSizeF textSize = TextSize(textFont_, text_);
    DrawText(painter, QPointF((w - textSize.width()) / 2, (h - textSize.height()) / 2), text_,
             textFont_, ToQColor(foreColor_));
    painter.end();
    InvertFrom(invertLeft);
    update();
}

void ProgressBar::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.drawImage(0, 0, image_);
}

void ProgressBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Redraw();
}

void ProgressBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Redraw();
}

}  // namespace skav::ui
