#pragma once
// The lists' scroll bars follow the Windows model: Min stays 0, Max is 0 or
// negative, and the value (from 0 at the top down to Max at the bottom) is
// used directly as the rows' offset. A value is valid when it lies between Min
// and Max, whichever of the two is larger; assigning any other value fails and
// leaves the bar as it was. When a new Min or Max leaves the current value
// outside the range, the value moves onto the bound just set and the bar
// reports a change.
//
// Qt's scroll bar cannot run downwards, so ListScrollBar shows the model with
// the sign flipped: Qt value = -model value.

#include <QScrollBar>
#include <functional>

namespace skav::ui {

class ScrollModel {
public:
    int Min() const { return min_; }
    int Max() const { return max_; }
    int Value() const { return value_; }
    int SmallChange() const { return smallChange_; }
    int LargeChange() const { return largeChange_; }
    void SetSmallChange(int step) { smallChange_ = step; }
    void SetLargeChange(int step) { largeChange_ = step; }

    // Lowest and highest valid value.
    int Lowest() const { return min_ < max_ ? min_ : max_; }
    int Highest() const { return min_ < max_ ? max_ : min_; }
    bool IsValid(int value) const { return value >= Lowest() && value <= Highest(); }

    // False, changing nothing, when the value is outside the range. True when
    // the value is valid (whether or not it differs from the current one).
    bool SetValue(int value);
    // True when the value had to move onto the new bound.
    bool SetMin(int min);
    bool SetMax(int max);

private:
    int min_ = 0;
    int max_ = 0;
    int value_ = 0;
    int smallChange_ = 1;
    int largeChange_ = 1;
};

// A vertical scroll bar with the model above; SmallChange and LargeChange are
// one row (30 pixels). Change runs whenever the model's value changes: by an
// assignment, by a new Max or Min, or by the user dragging or clicking the
// bar. It may run re-entrantly inside SetValue or SetMax.
class ListScrollBar : public QScrollBar {
    Q_OBJECT

public:
    explicit ListScrollBar(QWidget* parent = nullptr);

    const ScrollModel& Model() const { return model_; }
    int Min() const { return model_.Min(); }
    int Max() const { return model_.Max(); }
    int Value() const { return model_.Value(); }

    bool SetValue(int value);
    void SetMax(int max);
    void SetMin(int min);

    // The bar's own visibility flag, independent of whether its list is on
    // screen.
    void SetShown(bool shown) { setVisible(shown); }
    bool Shown() const { return !isHidden(); }

    std::function<void(int value)> Change;

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    void SyncView();
    void OnUserValue(int flipped);
    void Notify();

    ScrollModel model_;
};

}  // namespace skav::ui
