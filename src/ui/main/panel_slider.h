#pragma once
// The slide of the panel container: two window timers, tmrPanelUp and
// tmrPanelDown, whose intervals double as their animation counters.
//
// A slide-up tick makes the container visible, moves it up by 29 - interval
// pixels and raises the interval by one; at 29 it hands over (tmrPanelDown's
// interval back to 15), leaves its own interval at 0, stops, and disables the
// rest of the window. A slide-down tick enables the window first, moves the
// container down likewise and at 29 hides it, setting tmrPanelUp's interval
// back to 15. So a slide is 14 ticks of 14, 13, ..., 1 pixels (105 in all)
// spaced 15, 16, ..., 28 ms apart. A timer whose interval is 0 never ticks,
// even when enabled: while the container is up, asking again for a slide-up
// does nothing until the slide-down has run.
//
//   state        container            tmrPanelUp                tmrPanelDown
//   start        down, hidden         15, disabled              15, disabled
//   rising       visible, moving up   enabled, 15 -> 29         unchanged
//   up           up, visible          0, disabled               15
//   falling      moving down          unchanged                 enabled, 15 -> 29
//   down again   hidden               15                        0, disabled

#include <QObject>
#include <QTimer>
#include <functional>

class QWidget;

namespace skav::ui {

inline constexpr int kSlideStartInterval = 15;
inline constexpr int kSlideEndInterval = 29;

// A timer with the semantics the slide relies on: an interval of 0 means it
// does not tick, however Enabled is set.
class SlideTimer : public QObject {
    Q_OBJECT

public:
    explicit SlideTimer(QObject* parent = nullptr);

    int Interval() const { return interval_; }
    void SetInterval(int ms);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);
    // The underlying timer runs (enabled and an interval above 0).
    bool Running() const { return timer_.isActive(); }

signals:
    void Timer();

private:
    void Sync();

    QTimer timer_;
    int interval_ = kSlideStartInterval;
    bool enabled_ = false;
};

class PanelSlider : public QObject {
    Q_OBJECT

public:
    // `container` is picPanel; `disableForPanel` is the window's
    // DisableForPanel (true enables the window's controls again).
    PanelSlider(QWidget* container, std::function<void(bool enabled)> disableForPanel,
                QObject* parent = nullptr);

    SlideTimer& tmrPanelUp() { return up_; }
    SlideTimer& tmrPanelDown() { return down_; }

    // Asks for the slide up: enables tmrPanelUp unless the container already
    // is up. A request while up would stay pending in the enabled timer and
    // start a rise of its own as soon as a later slide down hands the
    // interval back, sending the panel up again right after it came down.
    void RequestUp();

    // The ticks, public so a test can drive a slide tick by tick.
    void UpTick();
    void DownTick();

private:
    QWidget* container_;
    std::function<void(bool)> disableForPanel_;
    SlideTimer up_;
    SlideTimer down_;
};

}  // namespace skav::ui
