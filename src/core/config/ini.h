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
#include <functional>
#include <memory>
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

    // A section looked up once for several keys (the catalogue reads seven
    // keys of each mod). Get through it answers exactly as the Get above.
    class SectionRef {
    public:
        bool Found() const { return index_ != kNone; }

    private:
        friend class IniFile;
        friend class IniStream;
        static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
        std::size_t index_ = kNone;
    };
    SectionRef FindSection(std::string_view section) const;
    std::string Get(SectionRef section, std::string_view key, std::string_view def) const;
    // The value Get would return, without a copy; nothing when the key is
    // missing (Get then gives the default). Valid as long as this IniFile.
    std::optional<std::string_view> Find(SectionRef section, std::string_view key) const;

private:
    friend class IniStream;
    struct Span {
        std::size_t offset = 0;
        std::size_t size = 0;
    };
    // Names compare without regard to case; hashing and comparing fold the
    // bytes on the fly, so no lower-cased copy is made per name or lookup.
    struct NoCaseHash {
        std::size_t operator()(std::string_view s) const;
    };
    struct NoCaseEqual {
        bool operator()(std::string_view a, std::string_view b) const;
    };
    // Keys in file order; the name views point into *bytes_. A section owns
    // the run [first, end) of them. Looking a key up scans its section's run
    // (a catalogue section holds a handful of keys); a section with many keys
    // gets a hash index as well, so no file makes lookups quadratic.
    struct Key {
        std::string_view name;
        Span value;
    };
    using KeyIndex = std::unordered_map<std::string_view, std::size_t, NoCaseHash, NoCaseEqual>;
    struct Section {
        std::size_t first = 0;
        std::size_t end = 0;
        std::unique_ptr<KeyIndex> index;  // only for a section of many keys
    };
    static constexpr std::size_t kIndexedSection = 32;

    // Held by pointer so the views stay valid when the IniFile moves.
    std::shared_ptr<const std::string> bytes_ = std::make_shared<const std::string>();
    // Only the first section of a name is searched; the first key of a name wins.
    KeyIndex sectionIndex_;
    std::vector<Section> sections_;
    std::vector<Key> keys_;
};

// An IniFile parsed from the start on while its bytes are still being written,
// and only as far as the lookups so far needed: each line is read once
// `waitBeyond` has called its bytes final, the rest are not touched before.
// The answers are those of IniFile::Parse on the final bytes.
class IniStream {
public:
    // How many leading bytes are final: blocks until more than `have` are, or
    // all of them. Empty: all bytes are final from the start.
    using WaitForBytes = std::function<std::size_t(std::size_t have)>;

    explicit IniStream(std::shared_ptr<const std::string> bytes, WaitForBytes waitBeyond = {});

    // The first section of this name, once it is complete (the next section
    // header or the end of the bytes read); parses as far as that takes. Look
    // its keys up in File().
    IniFile::SectionRef FindSection(std::string_view section);
    std::string Get(std::string_view section, std::string_view key, std::string_view def);
    const IniFile& File() const { return file_; }

    // Parses the rest and hands the file over.
    IniFile Finish();

private:
    // Parses up to and including the next section header; false at the end.
    bool ParseToNextHeader();
    void CloseCurrentSection();

    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    IniFile file_;
    WaitForBytes waitBeyond_;
    std::size_t pos_ = 0;          // where the next line starts
    std::size_t ready_ = 0;        // how many bytes are final
    std::size_t current_ = kNone;  // the open section; none outside a first section of its name
    bool done_ = false;
};

}  // namespace skav
