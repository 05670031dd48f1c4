#pragma once
// Window hooks as event filters.
//
// EventHook watches one widget: every event the widget is about to receive
// is reported first through MessageCatched as a window message (uMsg, wParam,
// lParam); the handler may swallow it (Cancel) or change the values it
// carries. Events are numbered as their Windows messages where there is one
// (the table is in the source); a wheel event is 522 with the wheel delta in
// the high word of wParam (negative: turned toward the user), the key state
// in the low word (1 left, 2 right, 4 Shift, 8 Ctrl, 16 middle) and the
// screen position in lParam (x low word, y high word); a sideways-only wheel
// is 526 (its values are not carried on). Others are passed as
// kOtherMessage + the Qt event type. Changed values are carried on for wheel
// events; other events reach the widget as they were unless swallowed.
//
// SetMinSize and RemoveMinSize set and reset the minimum outer size of a
// widget's top-level window.

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace skav::ui {

inline constexpr int kWmMouseWheel = 522;
inline constexpr int kWmMouseHWheel = 526;
inline constexpr int kOtherMessage = 0x8000;

class EventHook : public QObject {
    Q_OBJECT

public:
    explicit EventHook(QObject* parent = nullptr);
    ~EventHook() override;

    // False when this object already watches a widget or `widget` is null.
    bool StartSubclass(QWidget* widget);
    // Always true: the filter can always be removed.
    bool StopSubClass();

    bool IsHooked() const { return hooked_; }
    QWidget* HookedWindow() const { return widget_; }

signals:
    // Runs synchronously before the widget sees the event; connect directly.
    void MessageCatched(QWidget* hWnd, int& uMsg, int& wParam, int& lParam, bool& Cancel);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> widget_;
    bool hooked_ = false;
    QEvent* forwarding_ = nullptr;
};

// `width` x `height` pixels of the whole outer window, frame included.
void SetMinSize(QWidget* form, int width, int height);
// Puts back the minimum size the window had before SetMinSize.
void RemoveMinSize(QWidget* form);

}  // namespace skav::ui
