#pragma once
// Private-profile (INI) files as Windows reads and writes them. `skav.ini` and
// the catalogue of a mod pack go through here. Files are bytes and all text is
// cp1252; nothing is converted.
//
// Reading rules:
//  - Lines end at CR LF, LF CR, a lone CR or a lone LF; the last line may lack
//    its line break and anything may follow the last break (NUL bytes and other
//    garbage are ordinary characters).
//  - Blanks (space, tab, vertical tab, form feed) at the start of a line are
//    skipped. A line starting with "[" and holding a "]" is a section header:
//    the name is the text up to the first "]", blanks trimmed; the rest of the
//    line is ignored. A "[" line without "]" is an ordinary line.
//  - Any other line holding "=" is a key: the name is the text before the first
//    "=", the value the text after it, both trimmed of blanks. A line without
//    "=" is no key; ";" and "#" lines are ordinary lines too (no comments).
//  - Section and key names compare without regard to case; blanks around the
//    names asked for are ignored. Only the first section of a name is searched
//    and the first key of a name in it wins. Keys before any section are unused.
//  - A value of at least two characters that starts and ends with the same
//    quote (" or ') loses that one pair.
//  - An empty value is returned as empty, not as the default. The default loses
//    its trailing blanks.
//  - At most kIniValueMax characters are returned; longer text is cut there.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace skav {

inline constexpr std::size_t kIniValueMax = 64999;

// The value of `key` in `section` of `file`, or `def` when the file (or the
// section or the key) is missing or the file cannot be read.
std::string ReadIni(const std::filesystem::path& file, std::string_view section,
                    std::string_view key, std::string_view def);

// The same lookup on file bytes already in memory.
std::string ReadIniBytes(std::string_view bytes, std::string_view section, std::string_view key,
                         std::string_view def);

// Writes `value` (as given) for `key` in `section` of `file`:
//  - an existing key (the first of the first section of that name) keeps its
//    spelling, its place and everything up to its "="; the rest of its line
//    becomes the value, and every other byte of the file stays;
//  - a missing key goes at the end of its section, after the section's last
//    non-blank line;
//  - a missing section goes at the end of the file, with no blank line before
//    it (a CR LF is added first when the last line lacks one);
//  - a missing file is created ("[S]" CR LF "k=v" CR LF); a file in a missing
//    folder is not.
// The file is replaced atomically. False when the file cannot be read or written
// (an existing file that cannot be read is left alone).
bool WriteIni(const std::filesystem::path& file, std::string_view section, std::string_view key,
              std::string_view value);

// The file bytes after the write above; `bytes` is nothing for a missing file.
std::string WriteIniBytes(std::optional<std::string_view> bytes, std::string_view section,
                          std::string_view key, std::string_view value);

// A file parsed once for many lookups (a pack catalogue holds thousands of
// keys). Get answers exactly as ReadIni does on the same bytes.
class IniFile {
public:
    static IniFile Parse(std::string bytes);
    // A missing or unreadable file gives an empty IniFile (every Get gives the default).
    static IniFile Load(const std::filesystem::path& file);

    std::string Get(std::string_view section, std::string_view key, std::string_view def) const;

private:
    struct Span {
        std::size_t offset = 0;
        std::size_t size = 0;
    };
    // Keys of one section, by lower-cased name; the first of a name wins.
    using KeyIndex = std::unordered_map<std::string, Span>;

    std::string bytes_;
    std::unordered_map<std::string, std::size_t> sectionIndex_;  // lower-cased name -> sections_
    std::vector<KeyIndex> sections_;
};

}  // namespace skav
