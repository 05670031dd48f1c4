/*
 * Builds one timestamped line per status text and appends it to the log file. Write returns at
 * once while the log is off; otherwise it asks the clock, converts to local time, has
 * FormatLogLine build the whole line, then opens, writes and closes. The locale object lives only
 * while one stamp is built.
 */
#include "core/config/status_log.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdio>
#include <cstring>

#include "core/platform/codepage.h"

namespace skav {
namespace {

// A locale object for the LC_TIME category only; the process locale stays as it is.
class TimeLocale {
public:
    explicit TimeLocale(const char* name) {
        // An empty name makes newlocale read the environment; for a name the system does not know
        // it returns null, and "C" takes its place.
        loc_ = ::newlocale(LC_TIME_MASK, name, nullptr);
        if (loc_ == nullptr) {
            loc_ = ::newlocale(LC_TIME_MASK, "C", nullptr);
        }
    }
    ~TimeLocale() {
        if (loc_ != nullptr) {
            ::freelocale(loc_);
        }
    }
    TimeLocale(const TimeLocale&) = delete;
    TimeLocale& operator=(const TimeLocale&) = delete;

    std::string Format(const char* format, const std::tm& tm) const {
        char buf[256];
        const std::size_t n = loc_ != nullptr ? ::strftime_l(buf, sizeof buf, format, &tm, loc_)
                                              : std::strftime(buf, sizeof buf, format, &tm);
        // strftime returns 0 when the result does not fit and the buffer is then unspecified, so
        // the string is built from the count and comes out empty.
        return std::string(buf, n);
    }

    bool IsUtf8() const {
        if (loc_ == nullptr) {
            return false;
        }
        const char* codeset = ::nl_langinfo_l(CODESET, loc_);
        return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
    }

private:
    locale_t loc_ = nullptr;
};

}  // namespace

std::string FormatLogStamp(const std::tm& localTime, const char* localeName) {
    const TimeLocale loc(localeName);
    std::string stamp = loc.Format("%x", localTime) + " " + loc.Format("%X", localTime);
    return loc.IsUtf8() ? Utf8ToCp1252(stamp) : stamp;
}

std::string FormatLogLine(const std::tm& localTime, std::string_view cp1252Text,
                          const char* localeName) {
    std::string line = FormatLogStamp(localTime, localeName);
    line += '\t';
    line += cp1252Text;
    line += "\r\n";
    return line;
}

StatusLog::StatusLog(std::filesystem::path logFile, Clock clock)
    : file_(std::move(logFile)), clock_(std::move(clock)) {
    // Calling an empty std::function throws, and Write would swallow that and drop the line, so a
    // missing clock is replaced here.
    if (!clock_) {
        clock_ = [] { return std::chrono::system_clock::now(); };
    }
}

void StatusLog::Write(std::string_view cp1252Text) {
    if (!enabled_) {
        return;
    }
    try {
        const std::time_t t = std::chrono::system_clock::to_time_t(clock_());
        std::tm local{};
        if (::localtime_r(&t, &local) == nullptr) {
            return;
        }
        // Formatted before the file is opened: if building the string throws, no open handle is
        // left behind.
        const std::string line = FormatLogLine(local, cp1252Text);
        std::FILE* f = std::fopen(file_.c_str(), "ab");
        if (f == nullptr) {
            return;  // this line is lost; the next one tries again
        }
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
    } catch (const std::exception&) {
        // Same as a failed open: only this line is dropped.
    }
}

}  // namespace skav
