/*
 * Reads and edits the text files that hold Wine's registry. A read parses the whole file into
 * folded keys and values and searches those; a write edits the lines of the file instead, so that
 * lines it has no use for stay as they were. Both use the same helpers to recognise key and value
 * lines. Callers pass and get Windows-1252 text, while names are handled as UTF-8 and value texts
 * as UTF-16 inside. Nothing is kept between calls: each one loads the file again.
 */
#include "core/platform/registry.h"

#include <chrono>
#include <cstdio>
#include <map>

#include "core/error.h"
#include "core/platform/atomic_file.h"
#include "core/platform/codepage.h"

namespace skav {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kHeader = "WINE REGISTRY Version 2";

// The counterpart of the letters EscapeRegistryText writes. 0 means that the letter names no
// control character, and ParseEscaped then tries the other escapes.
char16_t ControlFor(char16_t letter) {
    switch (letter) {
        case 'a':
            return 7;
        case 'b':
            return 8;
        case 'e':
            return 27;
        case 'f':
            return 12;
        case 'n':
            return 10;
        case 'r':
            return 13;
        case 't':
            return 9;
        case 'v':
            return 11;
        default:
            return 0;
    }
}

// Reads an escaped name or string from `line` at `i` up to the unescaped
// `end`, leaving `i` just past it. False when `end` never comes.
bool ParseEscaped(std::u16string_view line, std::size_t& i, char16_t end, std::u16string& out) {
    while (i < line.size()) {
        const char16_t c = line[i++];
        if (c == end) {
            return true;
        }
        // A backslash at the very end of the line has nothing to escape and stands for itself.
        if (c != '\\' || i >= line.size()) {
            out += c;
            continue;
        }
        const char16_t e = line[i++];
        if (const char16_t control = ControlFor(e)) {
            out += control;
        } else if (e == 'x' && i < line.size() && HexDigitValue(line[i]) >= 0) {
            // Takes at most four digits, one UTF-16 unit: \x263a gives 0x263A, and \x9g gives 9
            // followed by "g". An x without a digit after it goes to the last branch and stands
            // for itself.
            unsigned value = 0;
            for (int n = 0; n < 4 && i < line.size() && HexDigitValue(line[i]) >= 0; ++n) {
                value = value * 16 + static_cast<unsigned>(HexDigitValue(line[i++]));
            }
            out += static_cast<char16_t>(value);
        } else if (e >= '0' && e <= '7') {
            // Up to three octal digits: \101 gives 1 * 64 + 0 * 8 + 1 = 65, the letter A.
            unsigned value = e - '0';
            for (int n = 1; n < 3 && i < line.size() && line[i] >= '0' && line[i] <= '7'; ++n) {
                value = value * 8 + (line[i++] - '0');
            }
            out += static_cast<char16_t>(value);
        } else {
            out += e;  // \\, \", \] and any other character stand for themselves
        }
    }
    return false;
}

bool StartsWith(std::u16string_view s, std::string_view ascii) {
    if (s.size() < ascii.size()) {
        return false;
    }
    for (std::size_t i = 0; i < ascii.size(); ++i) {
        if (s[i] != static_cast<char16_t>(ascii[i])) {
            return false;
        }
    }
    return true;
}

// "N):" after "str(" or "hex(": the type, `i` moved past the colon.
std::optional<std::uint32_t> ParseTypeNumber(std::u16string_view s, std::size_t& i) {
    // The number is hexadecimal, so "b):" gives 11. A ninth digit is not taken and then fails the
    // test for the closing bracket. After a failure `i` may have moved, so the caller has to give
    // up.
    std::uint32_t type = 0;
    std::size_t digits = 0;
    while (i < s.size() && HexDigitValue(s[i]) >= 0 && digits < 8) {
        type = type * 16 + static_cast<std::uint32_t>(HexDigitValue(s[i++]));
        ++digits;
    }
    if (digits == 0 || i + 1 >= s.size() || s[i] != ')' || s[i + 1] != ':') {
        return std::nullopt;
    }
    i += 2;
    return type;
}

// Skips commas, blanks and the backslashes of wrapped lines, so joined lines can be passed as they
// are. "de,ad" gives the bytes DE AD. A lone digit or any other character fails the whole value,
// while empty data is a value of no bytes.
std::optional<std::string> ParseHexBytes(std::u16string_view s) {
    std::string bytes;
    std::size_t i = 0;
    while (i < s.size()) {
        const char16_t c = s[i];
        if (c == ',' || c == ' ' || c == '\t' || c == '\\') {
            ++i;
            continue;
        }
        if (i + 1 >= s.size() || HexDigitValue(c) < 0 || HexDigitValue(s[i + 1]) < 0) {
            return std::nullopt;
        }
        bytes += static_cast<char>(HexDigitValue(c) * 16 + HexDigitValue(s[i + 1]));
        i += 2;
    }
    return bytes;
}

// The data after "=": one of the forms in the header's map.
std::optional<RegistryValue> ParseData(std::u16string_view s) {
    // The two text forms only set the type and move `i` past the opening quote, then meet at the
    // end to read the text. The dword and hex forms return from their own branches.
    RegistryValue v;
    std::size_t i = 0;
    if (StartsWith(s, "\"")) {
        i = 1;
        v.type = kRegSz;
    } else if (StartsWith(s, "str(")) {
        i = 4;
        const auto type = ParseTypeNumber(s, i);
        if (!type || i >= s.size() || s[i] != '"') {
            return std::nullopt;
        }
        v.type = *type;
        ++i;
    } else if (StartsWith(s, "dword:")) {
        i = 6;
        std::uint32_t value = 0;
        std::size_t digits = 0;
        while (i < s.size() && HexDigitValue(s[i]) >= 0 && digits < 8) {
            value = value * 16 + static_cast<std::uint32_t>(HexDigitValue(s[i++]));
            ++digits;
        }
        if (digits == 0) {
            return std::nullopt;
        }
        v.type = kRegDword;
        // The number is written with its highest digit first but kept as a little-endian field:
        // dword:00000102 becomes the bytes 02 01 00 00.
        for (int k = 0; k < 4; ++k) {
            v.bytes += static_cast<char>((value >> (8 * k)) & 0xFF);
        }
        return v;
    } else if (StartsWith(s, "hex:") || StartsWith(s, "hex(")) {
        i = 4;
        v.type = kRegBinary;
        // Both prefixes are four characters long, so `i` is right for either; in the bracketed
        // form the type replaces kRegBinary.
        if (s[3] == '(') {
            const auto type = ParseTypeNumber(s, i);
            if (!type) {
                return std::nullopt;
            }
            v.type = *type;
        }
        auto bytes = ParseHexBytes(s.substr(i));
        if (!bytes) {
            return std::nullopt;
        }
        v.bytes = std::move(*bytes);
        return v;
    } else {
        return std::nullopt;
    }
    v.isText = true;
    // Text without a closing quote is no value; anything after the quote is ignored.
    if (!ParseEscaped(s, i, '"', v.text)) {
        return std::nullopt;
    }
    return v;
}

// Keeps the empty piece after a final newline: "a\nb\n" gives "a", "b" and "". Joining the lines
// with newlines therefore restores the same bytes, which SetKeyValue relies on. Empty input gives
// one empty line, and carriage returns stay in the lines.
std::vector<std::string> SplitLines(std::string_view bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= bytes.size()) {
        const std::size_t nl = bytes.find('\n', start);
        const std::size_t stop = nl == std::string_view::npos ? bytes.size() : nl;
        lines.emplace_back(bytes.substr(start, stop - start));
        if (nl == std::string_view::npos) {
            break;
        }
        start = nl + 1;
    }
    return lines;
}

// Returns a view into the caller's text, which has to outlive it.
std::string_view Trimmed(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
        line.remove_prefix(1);
    }
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
        line.remove_suffix(1);
    }
    return line;
}

// Single backslashes, no empty components, case-folded: the form keys are
// compared in.
std::string NormalKey(std::string_view utf8) {
    std::string out;
    std::size_t start = 0;
    // Runs one step past the end so that the last component is closed as if a backslash followed.
    // "\Software\\Foo\" becomes "software\foo". Cutting at single bytes is fine in UTF-8, where no
    // longer character contains a backslash byte.
    for (std::size_t i = 0; i <= utf8.size(); ++i) {
        if (i == utf8.size() || utf8[i] == '\\') {
            if (i > start) {
                if (!out.empty()) {
                    out += '\\';
                }
                out += utf8.substr(start, i - start);
            }
            start = i + 1;
        }
    }
    return FoldCaseUtf8(out);
}

// The key of a "[...]" line, as UTF-8; nothing for any other line.
std::optional<std::string> KeyOfLine(std::string_view line) {
    line = Trimmed(line);
    if (line.empty() || line.front() != '[') {
        return std::nullopt;
    }
    const std::u16string u = Utf8ToUtf16(line);
    std::size_t i = 1;
    std::u16string name;
    // Stops at the first bracket that is not escaped, so the time that KeyLine puts after it does
    // not become part of the name.
    if (!ParseEscaped(u, i, ']', name)) {
        return std::nullopt;
    }
    return Utf16ToUtf8(name);
}

// A value line cut at its "=". The data is still escaped, and of wrapped hex data it holds the
// first line only.
struct ValueLine {
    std::string name;  // UTF-8, "" for "@"
    std::u16string data;
};

// Gives nothing for blank lines, "#" lines and keys, which is how the callers pass over them.
std::optional<ValueLine> ValueOfLine(std::string_view line) {
    line = Trimmed(line);
    const std::u16string u = Utf8ToUtf16(line);
    ValueLine v;
    std::size_t i = 0;
    if (StartsWith(u, "@")) {
        i = 1;
    } else if (StartsWith(u, "\"")) {
        i = 1;
        std::u16string name;
        if (!ParseEscaped(u, i, '"', name)) {
            return std::nullopt;
        }
        v.name = Utf16ToUtf8(name);
    } else {
        return std::nullopt;
    }
    if (i >= u.size() || u[i] != '=') {
        return std::nullopt;
    }
    v.data = u.substr(i + 1);
    return v;
}

bool ContinuesOnNextLine(std::string_view line) {
    line = Trimmed(line);
    return !line.empty() && line.back() == '\\';
}

// Asked before a backslash at the end of a line is followed, so that only hex data takes in the
// lines after it.
bool IsHexData(std::u16string_view data) {
    return StartsWith(data, "hex");
}

// The prefix is empty or ends in a backslash, so a key path can be put straight after it.
struct HivePlace {
    const char* file;
    std::string_view keyPrefix;
};

// The order counts: GetKeyValue takes the first value it finds, so a user's class hides the
// machine's, and SetKeyValue writes to the first place only. Each named root needs at least one
// place, because SetKeyValue calls front() unchecked.
std::vector<HivePlace> PlacesOf(RegistryRoot root) {
    switch (root) {
        case RegistryRoot::kLocalMachine:
            return {{"system.reg", ""}};
        case RegistryRoot::kCurrentUser:
            return {{"user.reg", ""}};
        case RegistryRoot::kClassesRoot:
            return {{"user.reg", "Software\\Classes\\"}, {"system.reg", "Software\\Classes\\"}};
    }
    return {};
}

// The key paths to try for `subKey` (UTF-8): the 32-bit view first.
std::vector<std::string> ViewsOf(RegistryRoot root, const std::string& subKey) {
    std::vector<std::string> views;
    const std::string folded = NormalKey(subKey);
    constexpr std::string_view kSoftware = "software\\";
    // "Software\Foo" of the local machine is tried as "Software\Wow6432Node\foo" and then as
    // given. The folded rest does no harm, as Find folds the path anyway. A path that already
    // names the 32-bit branch is not sent there twice.
    if (root == RegistryRoot::kLocalMachine && folded.starts_with(kSoftware) &&
        !folded.starts_with("software\\wow6432node")) {
        views.push_back("Software\\Wow6432Node\\" + folded.substr(kSoftware.size()));
    }
    views.push_back(subKey);
    return views;
}

// The value's text in the 8-bit code page, as RegQueryValueExA gives it: all
// of the data converted, then cut at the first NUL.
std::optional<std::string> TextOf(const RegistryValue& value) {
    if (value.type != kRegSz && value.type != kRegExpandSz) {
        return std::nullopt;
    }
    std::u16string units = value.text;
    // Data from a hex form is UTF-16 in little-endian pairs: 41 00 gives "A". An odd byte at the
    // end is left out.
    if (!value.isText) {
        units.clear();
        for (std::size_t i = 0; i + 1 < value.bytes.size(); i += 2) {
            units += static_cast<char16_t>(static_cast<unsigned char>(value.bytes[i]) |
                                           (static_cast<unsigned char>(value.bytes[i + 1]) << 8));
        }
    }
    std::string text = Utf8ToCp1252(Utf16ToUtf8(units));
    // Wine leaves the terminating NUL of a string out of the file.
    const std::size_t size = text.size() + (value.isText || text.empty() || text.back() != '\0');
    // The size counts the ending NUL: a quoted text of 3 characters counts as 4, while hex data
    // that ends in a NUL gets none added. A text over the limit gives nothing instead of a part of
    // it.
    if (size > kRegistryValueBuffer) {
        return std::nullopt;
    }
    return text.substr(0, text.find('\0'));
}

std::string KeyLine(const std::string& keyUtf8) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    // FILETIME: 100 ns units since 1601.
    const auto filetime = static_cast<unsigned long long>(seconds + 11644473600LL) * 10000000ULL;
    // Closes the bracket that the return line opens and holds a newline, so the single string
    // stands for two lines of the file. SetKeyValue may insert it as one item because it only
    // joins the lines afterwards.
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "] %lld\n#time=%llx", static_cast<long long>(seconds),
                  filetime);
    return "[" + EscapeRegistryText(Utf8ToUtf16(keyUtf8), ']') + stamp;
}

// An empty name is the key's default value, written as @. The name Path with the text C:\Games
// gives "Path"="C:\\Games".
std::string ValueText(const std::string& nameUtf8, const std::u16string& text) {
    const std::string name =
        nameUtf8.empty() ? "@" : "\"" + EscapeRegistryText(Utf8ToUtf16(nameUtf8), '"') + "\"";
    return name + "=\"" + EscapeRegistryText(text, '"') + "\"";
}

}  // namespace

// The reverse of ParseEscaped. Units above 127 are written as escapes, so the result is plain
// ASCII whatever the text holds.
std::string EscapeRegistryText(const std::u16string& text, char quote) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c < 32 || c > 127) {
            const char* letter = nullptr;
            switch (c) {
                case 7:
                    letter = "a";
                    break;
                case 8:
                    letter = "b";
                    break;
                case 9:
                    letter = "t";
                    break;
                case 10:
                    letter = "n";
                    break;
                case 11:
                    letter = "v";
                    break;
                case 12:
                    letter = "f";
                    break;
                case 13:
                    letter = "r";
                    break;
                case 27:
                    letter = "e";
                    break;
                default:
                    break;
            }
            char buf[16];
            if (letter != nullptr) {
                std::snprintf(buf, sizeof buf, "\\%s", letter);
            } else if (i + 1 < text.size() && text[i + 1] < 128 &&
                       HexDigitValue(text[i + 1]) >= 0) {
                // A hex digit comes next and would be read as part of the number, so the number is
                // padded to the four digits at which ParseEscaped stops. The unit 0xE9 before "a"
                // becomes \x00e9a; as \xe9a it would come back as the single unit 0xE9A.
                std::snprintf(buf, sizeof buf, "\\x%04x", static_cast<unsigned>(c));
            } else {
                std::snprintf(buf, sizeof buf, "\\x%x", static_cast<unsigned>(c));
            }
            out += buf;
            continue;
        }
        // A bare closing character would end the name or text early when read back. In a key the
        // opening bracket is escaped as well.
        const bool special =
            c == '\\' || c == static_cast<char16_t>(quote) || (quote == ']' && c == '[');
        if (special) {
            out += '\\';
        }
        out += static_cast<char>(c);
    }
    return out;
}

// Only a missing header fails the whole parse; a line that cannot be read is passed over. A key
// that appears twice becomes one entry, and the first readable value of a name wins.
std::optional<RegistryHive> RegistryHive::Parse(std::string_view bytes) {
    const std::vector<std::string> lines = SplitLines(bytes);
    if (lines.empty() || !Trimmed(lines[0]).starts_with(kHeader)) {
        return std::nullopt;
    }
    RegistryHive hive;
    // From the folded key to its position in `keys_`. Positions stay right when the vector grows,
    // pointers would not.
    std::map<std::string, std::size_t> index;
    Key* current = nullptr;
    for (std::size_t n = 1; n < lines.size(); ++n) {
        if (auto key = KeyOfLine(lines[n])) {
            const std::string folded = NormalKey(*key);
            auto [it, added] = index.emplace(folded, hive.keys_.size());
            if (added) {
                hive.keys_.push_back({folded, {}});
            }
            // Taken again at every key line, because adding a key may have moved the others.
            current = &hive.keys_[it->second];
            continue;
        }
        auto value = ValueOfLine(lines[n]);
        if (!value) {
            continue;
        }
        // Wrapped lines are joined before anything else is decided, and `n` moves along with them,
        // so the outer loop does not take them for lines of their own. Their backslashes stay in
        // the data for ParseHexBytes to skip.
        if (IsHexData(value->data)) {
            while (ContinuesOnNextLine(lines[n]) && n + 1 < lines.size()) {
                value->data += Utf8ToUtf16(Trimmed(lines[++n]));
            }
        }
        if (current == nullptr) {
            continue;
        }
        auto parsed = ParseData(value->data);
        const std::string name = FoldCaseUtf8(value->name);
        if (!parsed) {
            continue;
        }
        bool seen = false;
        for (const auto& existing : current->values) {
            seen = seen || existing.first == name;
        }
        if (!seen) {
            current->values.emplace_back(name, std::move(*parsed));
        }
    }
    return hive;
}

// An Error while reading gives nothing, just as a wrong header does, so a caller can simply go on
// to the next file.
std::optional<RegistryHive> RegistryHive::Load(const fs::path& file) {
    try {
        return Parse(ReadFileBytes(file));
    } catch (const Error&) {
        return std::nullopt;
    }
}

// The result points into this hive and is good only while the hive lives unchanged. Parse keeps
// each folded key once, so the search can end at the first match. An empty value name asks for the
// default value.
const RegistryValue* RegistryHive::Find(std::string_view keyPath,
                                        std::string_view valueName) const {
    const std::string key = NormalKey(keyPath);
    const std::string name = FoldCaseUtf8(valueName);
    for (const Key& k : keys_) {
        if (k.folded != key) {
            continue;
        }
        for (const auto& [n, v] : k.values) {
            if (n == name) {
                return &v;
            }
        }
        return nullptr;
    }
    return nullptr;
}

WineRegistry::WineRegistry(fs::path folder, bool writable)
    : folder_(std::move(folder)), writable_(writable) {}

// Goes through the files in order and through the views within each; the first value found
// decides. If that value is no text or is too large, the answer is "" and no further place is
// tried, so "" does not tell a missing value from an unusable one.
std::string WineRegistry::GetKeyValue(RegistryRoot root, std::string_view subKey,
                                      std::string_view valueName) const {
    const std::string key = Cp1252ToUtf8(subKey);
    const std::string name = Cp1252ToUtf8(valueName);
    for (const HivePlace& place : PlacesOf(root)) {
        const auto hive = RegistryHive::Load(folder_ / place.file);
        if (!hive) {
            continue;
        }
        for (const std::string& view : ViewsOf(root, key)) {
            // `value` points into `hive`, which lasts for this round only; TextOf returns a copy.
            if (const RegistryValue* value =
                    hive->Find(std::string(place.keyPrefix) + view, name)) {
                return TextOf(*value).value_or("");
            }
        }
    }
    return "";
}

bool WineRegistry::SetKeyValue(RegistryRoot root, std::string_view subKey,
                               std::string_view valueName, std::string_view text) const {
    if (!writable_) {
        return false;
    }
    const HivePlace place = PlacesOf(root).front();
    const fs::path file = folder_ / place.file;
    // The key and the name are kept in two forms: as given for a line that has to be added, and
    // folded for comparing with the lines of the file.
    const std::string key = std::string(place.keyPrefix) + Cp1252ToUtf8(subKey);
    const std::string wantKey = NormalKey(key);
    const std::string name = Cp1252ToUtf8(valueName);
    const std::string wantName = FoldCaseUtf8(name);
    // An empty text is stored as one space, so a later GetKeyValue returns " " and not the "" it
    // also gives for a missing value.
    const std::u16string data = Utf8ToUtf16(Cp1252ToUtf8(text.empty() ? " " : text));
    const std::string line = ValueText(name, data);
    try {
        std::vector<std::string> lines;
        std::error_code ec;
        // The link itself is asked, not its target, so a link that leads nowhere counts as a file
        // and no new hive is started in its place.
        if (fs::exists(fs::symlink_status(file, ec))) {
            lines = SplitLines(ReadFileBytes(file));
            // A file without the header is left untouched.
            if (lines.empty() || !Trimmed(lines[0]).starts_with(kHeader)) {
                return false;
            }
        } else {
            lines = {std::string(kHeader), ""};
        }
        std::size_t keyAt = lines.size();
        for (std::size_t n = 1; n < lines.size() && keyAt == lines.size(); ++n) {
            if (auto k = KeyOfLine(lines[n]); k && NormalKey(*k) == wantKey) {
                keyAt = n;
            }
        }
        if (keyAt == lines.size()) {
            // Blank lines at the end go first, so that exactly one stands before the new key. The
            // empty last item gives the file its final newline when the lines are joined.
            while (lines.size() > 1 && Trimmed(lines.back()).empty()) {
                lines.pop_back();
            }
            lines.insert(lines.end(), {"", KeyLine(key), line, ""});
        } else {
            // The key's block runs up to the next key line or the end of the file; neither search
            // nor insertion may go past it.
            std::size_t end = keyAt + 1;
            while (end < lines.size() && !KeyOfLine(lines[end])) {
                ++end;
            }
            bool replaced = false;
            // The last line of the block that is not blank. A new value goes right after it, which
            // keeps the blank line before the next key; in a key without values that is after its
            // #time line, if it has one.
            std::size_t lastFilled = keyAt;
            for (std::size_t n = keyAt + 1; n < end && !replaced; ++n) {
                if (!Trimmed(lines[n]).empty()) {
                    lastFilled = n;
                }
                auto v = ValueOfLine(lines[n]);
                if (!v || FoldCaseUtf8(v->name) != wantName) {
                    continue;
                }
                std::size_t stop = n + 1;
                if (IsHexData(v->data)) {
                    for (std::size_t m = n; m + 1 < end && ContinuesOnNextLine(lines[m]); ++m) {
                        stop = m + 2;
                    }
                }
                // From here `end` may be out of date, since several lines can go and one comes
                // back. `replaced` ends the loop before it is used again.
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(n),
                            lines.begin() + static_cast<std::ptrdiff_t>(stop));
                // An existing value keeps the spelling of its name.
                lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(n),
                             ValueText(v->name, data));
                replaced = true;
            }
            if (!replaced) {
                lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastFilled + 1), line);
            }
        }
        std::string bytes;
        // Newlines go between the lines and not after the last, the exact reverse of SplitLines,
        // so untouched lines keep their bytes.
        for (std::size_t n = 0; n < lines.size(); ++n) {
            bytes += lines[n];
            if (n + 1 < lines.size()) {
                bytes += '\n';
            }
        }
        // Reached only after the whole edit is done in memory; an Error from reading or replacing
        // the file comes back as false.
        ReplaceFileAtomically(file, bytes);
        return true;
    } catch (const Error&) {
        return false;
    }
}

}  // namespace skav
