#pragma once
// ProgressBar: the owner-drawn progress bar. A framed track, the filled part in
// the highlight colour and the percentage centred over it; the text is the
// foreground colour over the filled part and its inverse over the rest.
//
// The value rules are ProgressModel's: setting Max resets Value to 0, a Value
// above Max is ignored, below Min it throws ProgressRangeError. The drawing
// is kept in a backing image, redrawn on every change, resize and show; the
// bar draws nothing before it is ready or while Min and Max are both 0.

#include <QFont>
#include <QImage>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <cstdint>

#include "core/script/progress_model.h"
#include "ui/controls/ui_theme.h"

namespace skav::ui {

class ProgressBar : public QWidget {
    Q_OBJECT

public:
    explicit ProgressBar(QWidget* parent = nullptr);

    std::int64_t Value() const { return model_.Value(); }
    // Throws skav::ProgressRangeError below Min; ignores values above Max.
    void SetValue(std::int64_t value) { model_.SetValue(value); }
    std::int64_t Max() const { return model_.Max(); }
    void SetMax(std::int64_t max) { model_.SetMax(max); }
    std::int64_t Min() const { return model_.Min(); }
    void SetMin(std::int64_t min) { model_.SetMin(min); }
    const ProgressModel& Model() const { return model_; }
    QWidget* hWnd() { return this; }

    // Set once the properties are initialised (a new bar) or read.
    bool IsReady() const { return ready_; }

    OleColor BackColor() const { return backColor_; }
    void SetBackColor(OleColor color);
    OleColor ForeColor() const { return foreColor_; }
    void SetForeColor(OleColor color);
    QFont TextFont() const { return textFont_; }
    void SetTextFont(const QFont& font);

    // The percentage as last drawn ("42,50%" in German), empty before.
    QString Text() const { return text_; }
    // The backing image the widget shows.
    const QImage& Picture() const { return image_; }

    // Stored bars read Value, then Max, then Min, starting from a maximum of
    // 0, so a stored Value ends at 0. Defaults are not written.
    void readProperties(const QVariantMap& bag);
    QVariantMap writeProperties() const;

    QSize sizeHint() const override { return QSize(200, 17); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Redraw();
    void InvertFrom(int left);

    ProgressModel model_;
    bool ready_ = false;
    OleColor backColor_ = 0;
    OleColor foreColor_ = 0x00FFFFFF;
    QFont textFont_;
    QString text_;
    QImage image_;
};

}  // namespace skav::ui
