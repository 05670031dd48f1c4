/*
 * Moves a widget up and down in shrinking steps driven by two repeating timers, with each tick
 * lengthening its own timer's interval. SlideTimer passes changes of interval or enabled flag
 * through Sync, the one place that starts or stops the QTimer. UpTick and DownTick finish by
 * resetting the opposite timer's interval, so the slides alternate.
 */
#include "ui/main/panel_slider.h"

#include <QWidget>

namespace skav::ui {

SlideTimer::SlideTimer(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(false);
    connect(&timer_, &QTimer::timeout, this, [this] {
        emit Timer();
        // The handler may have changed the interval: the next tick waits for the new one.
        Sync();
    });
}

void SlideTimer::SetInterval(int ms) {
    interval_ = ms < 0 ? 0 : ms;
    Sync();
}

void SlideTimer::SetEnabled(bool on) {
    if (on == enabled_) {
        return;
    }
    enabled_ = on;
    Sync();
}

void SlideTimer::Sync() {
    // A QTimer started with 0 would fire on every pass of the event loop, so 0 stops it instead.
    if (enabled_ && interval_ > 0) {
        // Starting a running QTimer begins its wait anew, so an unchanged interval leaves the
        // countdown alone.
        if (!timer_.isActive() || timer_.interval() != interval_) {
            timer_.start(interval_);
        }
    } else {
        timer_.stop();
    }
}

PanelSlider::PanelSlider(QWidget* container, std::function<void(bool)> disableForPanel,
                         QObject* parent)
    : QObject(parent), container_(container), disableForPanel_(std::move(disableForPanel)) {
    connect(&up_, &SlideTimer::Timer, this, &PanelSlider::UpTick);
    connect(&down_, &SlideTimer::Timer, this, &PanelSlider::DownTick);
}

void PanelSlider::RequestUp() {
    // A request during a slide down is accepted: up_ is enabled at interval 0 and starts once the
    // last DownTick gives it 15.
    const bool up = container_->isVisible() && up_.Interval() == 0 && !down_.Enabled();
    if (!up) {
        up_.SetEnabled(true);
    }
}

void PanelSlider::UpTick() {
    container_->setVisible(true);
    container_->move(container_->x(), container_->y() - (kSlideEndInterval - up_.Interval()));
    up_.SetInterval(up_.Interval() + 1);
    if (up_.Interval() >= kSlideEndInterval) {
        down_.SetInterval(kSlideStartInterval);
        up_.SetInterval(0);
        up_.SetEnabled(false);
        if (disableForPanel_) {
            disableForPanel_(false);
        }
    }
}

void PanelSlider::DownTick() {
    if (disableForPanel_) {
        disableForPanel_(true);
    }
    container_->move(container_->x(), container_->y() + (kSlideEndInterval - down_.Interval()));
    down_.SetInterval(down_.Interval() + 1);
    if (down_.Interval() >= kSlideEndInterval) {
        up_.SetInterval(kSlideStartInterval);
        down_.SetInterval(0);
        down_.SetEnabled(false);
        container_->setVisible(false);
    }
}

}  // namespace skav::ui
