#pragma once
// The value rules of a progress bar, without drawing. The install engine drives
// two of them (the whole run, and the lines of the running script or the
// entries of a rebuild); a window shows them, the command-line tool prints them.
//
// Rules: setting Max stores it and resets Value to 0 without a check; a Value
// above Max is ignored silently; a Value below Min is an error; Min is stored
// without touching Value. Values are 64-bit so scripts of any length fit.

#include <cstdint>
#include <functional>

#include "core/error.h"

namespace skav {

class ProgressRangeError : public Error {
public:
    ProgressRangeError() : Error("'Value' muss im Bereich zwischen 'Min' und 'Max' liegen.") {}
};

class ProgressModel {
public:
    using Observer = std::function<void(const ProgressModel&)>;

    std::int64_t Value() const { return value_; }
    std::int64_t Max() const { return max_; }
    std::int64_t Min() const { return min_; }

    // Throws ProgressRangeError when v < Min; ignores v > Max.
    void SetValue(std::int64_t v) {
        if (v > max_) {
            return;
        }
        if (v < min_) {
            throw ProgressRangeError();
        }
        value_ = v;
        Changed();
    }
    void SetMax(std::int64_t m) {
        max_ = m;
        value_ = 0;
        Changed();
    }
    void SetMin(std::int64_t m) {
        min_ = m;
        Changed();
    }

    // Percentage 100 / (Max - Min) * (Value - Min); 0 when Max == Min.
    double Percent() const {
        return max_ == min_
                   ? 0.0
                   : 100.0 / static_cast<double>(max_ - min_) * static_cast<double>(value_ - min_);
    }

    // Called after every change (a window repaints its bar).
    void SetObserver(Observer observer) { observer_ = std::move(observer); }

private:
    void Changed() {
        if (observer_) {
            observer_(*this);
        }
    }

    std::int64_t value_ = 0;
    std::int64_t max_ = 100;
    std::int64_t min_ = 0;
    Observer observer_;
};

}  // namespace skav
