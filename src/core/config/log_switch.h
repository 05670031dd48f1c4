#pragma once
// The typed switch of the status log: typing "enablelog" into the main window
// turns logging on for the rest of the run.
//
// Each character is appended to a buffer. When the buffer in lower case is no
// longer the start of "enablelog", it is emptied (the character that broke the
// match goes with it and does not start a new attempt). When the buffer equals
// "enablelog" exactly (same case), the switch is on. Control characters such as
// Backspace or Enter are characters like any other. Once on, it stays on.

#include <string>
#include <string_view>

namespace skav {

inline constexpr std::string_view kLogSwitchWord = "enablelog";

class LogSwitch {
public:
    // Feeds one typed character (cp1252); returns Enabled() afterwards.
    bool Feed(char c);
    bool Enabled() const { return enabled_; }
    const std::string& Buffer() const { return buffer_; }

private:
    std::string buffer_;
    bool enabled_ = false;
};

}  // namespace skav
