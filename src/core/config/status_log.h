#pragma once
// The status log `skav.log`: while switched on, every status text becomes one
// line "<date> <time>\t<text>\r\n" in cp1252. The file is opened for appending
// and closed again for each line; it is never truncated. A line that cannot be
// written is dropped and the next one tries again.
//
// Date and time use the user's formats: on Linux the LC_TIME category of the
// environment (LC_ALL, LC_TIME, LANG), short date "%x" and long time "%X", read
// afresh for each line without touching the process locale. Text the locale
// gives in UTF-8 is converted to cp1252.

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace skav {

inline constexpr std::string_view kStatusLogFileName = "skav.log";

class StatusLog {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // `clock` defaults to the system clock; tests pass a fixed one.
    explicit StatusLog(std::filesystem::path logFile, Clock clock = {});

    const std::filesystem::path& File() const { return file_; }

    // Off at start; nothing writes while off.
    void SetEnabled(bool on) { enabled_ = on; }
    bool Enabled() const { return enabled_; }

    // Appends one line when enabled. Never throws.
    void Write(std::string_view cp1252Text);

private:
    std::filesystem::path file_;
    Clock clock_;
    bool enabled_ = false;
};

// "<date> <time>" of a local time in the named locale's LC_TIME formats ("" is
// the user's locale from the environment, "C" gives "03/05/24 14:07:09").
// Falls back to the "C" formats when the locale does not exist.
std::string FormatLogStamp(const std::tm& localTime, const char* localeName = "");

// One whole log line: stamp, TAB, text, CR LF.
std::string FormatLogLine(const std::tm& localTime, std::string_view cp1252Text,
                          const char* localeName = "");

}  // namespace skav
