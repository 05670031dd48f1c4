/*
 * Keeps a scroll value within two bounds and mirrors it, negated, in a Qt scroll bar. Assignments
 * change the model first, SyncView then copies it to the widget and Notify runs last, so a handler
 * that calls back in finds both in step. Movements by the user arrive the other way, through
 * OnUserValue.
 */
#include "ui/main/scroll_model.h"

#include <QSignalBlocker>
#include <QWheelEvent>

#include "ui/main/list_style.h"

namespace skav::ui {

bool ScrollModel::SetValue(int value) {
    if (!IsValid(value)) {
        return false;
    }
    value_ = value;
    return true;
}

bool ScrollModel::SetMin(int min) {
    min_ = min;
    if (!IsValid(value_)) {
        value_ = min_;
        return true;
    }
    return false;
}

bool ScrollModel::SetMax(int max) {
    max_ = max;
    // With the value at -90, raising Max from -120 to -60 moves the value to -60.
    if (!IsValid(value_)) {
        value_ = max_;
        return true;
    }
    return false;
}

ListScrollBar::ListScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {
    model_.SetSmallChange(kRowHeight);
    model_.SetLargeChange(kRowHeight);
    setSingleStep(kRowHeight);
    setPageStep(kRowHeight);
    // The list keeps the keyboard focus; the bar never takes it.
    setFocusPolicy(Qt::NoFocus);
    SyncView();
    connect(this, &QScrollBar::valueChanged, this, &ListScrollBar::OnUserValue);
}

bool ListScrollBar::SetValue(int value) {
    const int before = model_.Value();
    if (!model_.SetValue(value)) {
        return false;
    }
    SyncView();
    if (model_.Value() != before) {
        Notify();
    }
    return true;
}

void ListScrollBar::SetMax(int max) {
    const bool moved = model_.SetMax(max);
    SyncView();
    if (moved) {
        Notify();
    }
}

void ListScrollBar::SetMin(int min) {
    const bool moved = model_.SetMin(min);
    SyncView();
    if (moved) {
        Notify();
    }
}

void ListScrollBar::wheelEvent(QWheelEvent* event) {
    // Wheel turns over the bar belong to its list, whose hook scrolls one row.
    event->ignore();
}

void ListScrollBar::SyncView() {
    // Without the block, setRange clamping the old position would emit valueChanged and write that
    // position into the model.
    const QSignalBlocker block(this);
    // Negation swaps the bounds: -120 to 0 becomes 0 to 120.
    setRange(-model_.Highest(), -model_.Lowest());
    setValue(-model_.Value());
}

void ListScrollBar::OnUserValue(int flipped) {
    // No SyncView here, as the bar already stands at this position.
    if (model_.SetValue(-flipped)) {
        Notify();
    }
}

void ListScrollBar::Notify() {
    if (Change) {
        Change(model_.Value());
    }
}

}  // namespace skav::ui
