// Fuzz entry for the INI reader and writer: arbitrary bytes as a file. The
// parsed file, the streamed parse and the one-off lookup must give the same
// answers, and a value written must read back.

#include <cstdint>
#include <memory>
#include <string>

#include "core/config/ini.h"
#include "fuzz_support.h"

using skav::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(skav::fuzz::Bytes(data, size));
    const skav::IniFile file = skav::IniFile::Parse(bytes);
    skav::IniStream stream(std::make_shared<const std::string>(bytes));
    static const char* const kSections[] = {"Info", "Mod1", "Settings", "", "a"};
    static const char* const kKeys[] = {"Title", "TypeID", "", "a", "k"};
    for (const char* section : kSections) {
        for (const char* key : kKeys) {
            const std::string once = skav::ReadIniBytes(bytes, section, key, "\x01");
            Check(file.Get(section, key, "\x01") == once);
            Check(stream.Get(section, key, "\x01") == once);
        }
    }
    const skav::IniFile rest = stream.Finish();
    Check(rest.Get("Info", "Title", "-") == file.Get("Info", "Title", "-"));

    const std::string written = skav::WriteIniBytes(bytes, "Fuzz", "Key", "Value");
    Check(skav::ReadIniBytes(written, "Fuzz", "Key", "") == "Value");
    return 0;
}
