/*
 * Reads and edits INI text at byte level, in two ways that share LineReader and ParseLine and so
 * agree on what a section or key is. The one-shot functions scan with Locate and then cut out or
 * splice in a byte range. For many lookups, IniStream fills an IniFile with tables that point into
 * the shared bytes, section by section as lookups ask for them. IniFile::Parse is such a stream
 * over complete bytes, run to its end. Finish moves the tables out, so it must be the last call on
 * a stream.
 */
#include "core/config/ini.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "core/platform/atomic_file.h"
#include "core/platform/codepage.h"

namespace skav {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    return s;
}

std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && IsBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

std::string_view Trim(std::string_view s) {
    return TrimRight(TrimLeft(s));
}

// One line of the file: its text without the line break, where it starts and
// where the byte after its line break is.
struct Line {
    std::string_view text;
    std::size_t begin = 0;
    std::size_t next = 0;
    bool hasBreak = false;
};

// Splits at CR LF, LF CR, lone CR and lone LF.
class LineReader {
public:
    explicit LineReader(std::string_view bytes, std::size_t pos = 0) : bytes_(bytes), pos_(pos) {}

    std::size_t pos() const { return pos_; }

    // Passing the full size as ready rules out kMore, so false here means the end of the bytes.
    bool Next(Line& line) { return Next(line, bytes_.size()) == Step::kLine; }

    // With only the first `ready` bytes final, a line is taken only when its
    // line break and the byte after that are among them (the byte decides
    // between a break of one byte and of two); else kMore, and nothing moves.
    enum class Step { kLine, kEnd, kMore };
    // Take "a=1" CR LF at the start of a longer text. With 4 bytes ready the CR at 3 is visible
    // but the byte after it is not, so the answer is kMore. With 5 ready the line is taken, the LF
    // joins the CR as one break, and next becomes 5.
    Step Next(Line& line, std::size_t ready) {
        if (pos_ >= bytes_.size()) {
            return Step::kEnd;
        }
        const bool all = ready >= bytes_.size();
        if (!all && ready <= pos_) {
            return Step::kMore;
        }
        const std::size_t begin = pos_;
        // The line ends at the first CR or LF; two vectorised searches beat
        // a byte loop on catalogues of megabytes.
        const char* const first = bytes_.data() + begin;
        const std::size_t left = (all ? bytes_.size() : ready) - begin;
        const auto* lf = static_cast<const char*>(std::memchr(first, '\n', left));
        const std::size_t upTo = lf != nullptr ? static_cast<std::size_t>(lf - first) : left;
        // Searching for CR just up to the LF found above makes the earlier of the two end the
        // line.
        const auto* cr = static_cast<const char*>(std::memchr(first, '\r', upTo));
        const std::size_t end =
            begin + (cr != nullptr ? static_cast<std::size_t>(cr - first) : upTo);
        // Also covers a line whose break is not among the ready bytes: end then equals ready. Once
        // all bytes are final, a last line without a break is accepted.
        if (!all && end + 1 >= ready) {
            return Step::kMore;
        }
        line.text = bytes_.substr(begin, end - begin);
        line.begin = begin;
        line.hasBreak = end < bytes_.size();
        pos_ = end;
        if (line.hasBreak) {
            const char first = bytes_[pos_++];
            // The second byte belongs to the break only if it differs from the first. CR LF is
            // thus one break, while LF LF is two and leaves an empty line between them.
            if (pos_ < bytes_.size() && (bytes_[pos_] == '\r' || bytes_[pos_] == '\n') &&
                bytes_[pos_] != first) {
                ++pos_;
            }
        }
        line.next = pos_;
        return Step::kLine;
    }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

enum class LineKind { Other, Section, Key };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string_view name;       // section or key name, trimmed
    std::string_view value;      // key value, trimmed (quotes still on)
    std::size_t valueStart = 0;  // offset in the line text just after "="
};

ParsedLine ParseLine(std::string_view text) {
    ParsedLine out;
    const std::string_view body = TrimLeft(text);
    if (!body.empty() && body.front() == '[') {
        const std::size_t close = body.find(']');
        // Without a "]" the line falls through to the key test, so "[a=b" is a key named "[a".
        if (close != std::string_view::npos) {
            out.kind = LineKind::Section;
            out.name = Trim(body.substr(1, close - 1));
            return out;
        }
    }
    const std::size_t eq = body.find('=');
    if (eq == std::string_view::npos) {
        return out;
    }
    out.kind = LineKind::Key;
    out.name = TrimRight(body.substr(0, eq));
    out.value = Trim(body.substr(eq + 1));
    // The offset counts from the untrimmed line. For "  k = 7" the two leading blanks plus the "="
    // at 2 in body plus 1 give 5, the blank after the "=".
    out.valueStart = (text.size() - body.size()) + eq + 1;
    return out;
}

std::string Capped(std::string_view s) {
    return std::string(s.substr(0, std::min(s.size(), kIniValueMax)));
}

// The value as returned: one pair of matching quotes removed, cut at the limit.
std::string_view FinishedView(std::string_view value) {
    // The size test keeps a lone quote character from matching itself as a pair. Quotes go before
    // the cut, so a quoted value of 65001 bytes still yields its full 64999.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return value.substr(0, std::min(value.size(), kIniValueMax));
}

std::string FinishValue(std::string_view value) {
    return std::string(FinishedView(value));
}

// Unlike a stored value, a default keeps its leading blanks and its quotes.
std::string FinishDefault(std::string_view def) {
    return Capped(TrimRight(def));
}

// Where a key stands in the file: the first section of that name, and in
// it the first line that sets the key.
struct Location {
    bool sectionFound = false;
    bool keyFound = false;
    std::size_t valueBegin = 0;  // key found: the value's bytes to replace
    std::size_t valueEnd = 0;
    std::size_t insertAt = 0;       // key missing: after the section's last non-blank line
    bool insertNeedsBreak = false;  // that line has no line break
};

// Serves both reading and writing. When the key is missing, insertAt starts just behind the
// section header and moves past each non-blank line, so blank lines that close a section stay
// below an inserted key.
Location Locate(std::string_view bytes, std::string_view section, std::string_view key) {
    Location loc;
    LineReader reader(bytes);
    Line line;
    bool inSection = false;
    while (reader.Next(line)) {
        const ParsedLine parsed = ParseLine(line.text);
        if (parsed.kind == LineKind::Section) {
            // The next header of whatever name ends the search; a repeat of the same section is
            // not looked into.
            if (inSection) {
                break;  // end of the first section of that name
            }
            if (EqualsNoCaseCp1252(parsed.name, section)) {
                inSection = true;
                loc.sectionFound = true;
                loc.insertAt = line.next;
                loc.insertNeedsBreak = !line.hasBreak;
            }
            continue;
        }
        if (!inSection) {
            continue;
        }
        if (parsed.kind == LineKind::Key && EqualsNoCaseCp1252(parsed.name, key)) {
            loc.keyFound = true;
            loc.valueBegin = line.begin + parsed.valueStart;
            // The range runs to the end of the line, including blanks around the value. A write
            // replaces those as well, and a read has to trim them.
            loc.valueEnd = line.begin + line.text.size();
            return loc;
        }
        if (!Trim(line.text).empty()) {
            loc.insertAt = line.next;
            loc.insertNeedsBreak = !line.hasBreak;
        }
    }
    return loc;
}

bool ReadWhole(const std::filesystem::path& file, std::string& bytes) {
    try {
        bytes = ReadFileBytes(file);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

std::string ReadIniBytes(std::string_view bytes, std::string_view section, std::string_view key,
                         std::string_view def) {
    const Location loc = Locate(bytes, Trim(section), Trim(key));
    if (!loc.keyFound) {
        return FinishDefault(def);
    }
    // Trimming comes before FinishValue because quotes are recognised only as the very first and
    // last characters.
    return FinishValue(Trim(bytes.substr(loc.valueBegin, loc.valueEnd - loc.valueBegin)));
}

std::string ReadIni(const std::filesystem::path& file, std::string_view section,
                    std::string_view key, std::string_view def) {
    std::string bytes;
    if (!ReadWhole(file, bytes)) {
        return FinishDefault(def);
    }
    return ReadIniBytes(bytes, section, key, def);
}

// Works out the new contents without touching the disk. Adding b=2 to S in "[S]" CR LF "a=1" CR LF
// CR LF "[T]" gives insertAt 10, so the key lands after a=1 and before the blank line. Section and
// key are trimmed, but the value goes in unchanged.
std::string WriteIniBytes(std::optional<std::string_view> bytes, std::string_view section,
                          std::string_view key, std::string_view value) {
    section = Trim(section);
    key = Trim(key);
    const std::string keyLine = std::string(key) + "=" + std::string(value) + "\r\n";
    const std::string sectionLine = "[" + std::string(section) + "]\r\n";
    if (!bytes) {
        return sectionLine + keyLine;
    }
    const std::string_view old = *bytes;
    const Location loc = Locate(old, section, key);
    std::string out;
    // The extra 2 is for the CR LF added when the text before the insertion lacks a line break.
    out.reserve(old.size() + keyLine.size() + sectionLine.size() + 2);
    if (loc.keyFound) {
        out.append(old.substr(0, loc.valueBegin));
        out.append(value);
        out.append(old.substr(loc.valueEnd));
    } else if (loc.sectionFound) {
        out.append(old.substr(0, loc.insertAt));
        if (loc.insertNeedsBreak) {
            out.append("\r\n");
        }
        out.append(keyLine);
        out.append(old.substr(loc.insertAt));
    } else {
        out.append(old);
        if (!old.empty() && old.back() != '\r' && old.back() != '\n') {
            out.append("\r\n");
        }
        out.append(sectionLine);
        out.append(keyLine);
    }
    return out;
}

bool WriteIni(const std::filesystem::path& file, std::string_view section, std::string_view key,
              std::string_view value) {
    std::error_code ec;
    const bool exists = std::filesystem::exists(file, ec);
    // A missing file is not an error to exists(), so ec means that its state could not be
    // determined. Going on would treat a file that may exist as new.
    if (ec) {
        return false;
    }
    std::string old;
    // An empty but existing file is passed on as an empty text, not as nullopt; nullopt stands for
    // a missing file.
    if (exists && !ReadWhole(file, old)) {
        return false;  // never replace a file we could not read
    }
    const std::string bytes = WriteIniBytes(
        exists ? std::optional<std::string_view>(old) : std::nullopt, section, key, value);
    try {
        ReplaceFileAtomically(file, bytes);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The map needs names that NoCaseEqual calls equal to hash alike, so each byte is folded before it
// is mixed in. The cast to unsigned char keeps bytes above 0x7F from being sign-extended. Any
// change to the folding must be made in both operators.
std::size_t IniFile::NoCaseHash::operator()(std::string_view s) const {
    std::size_t h = 14695981039346656037ull;  // FNV-1a
    for (char c : s) {
        h = (h ^ static_cast<unsigned char>(LowerCp1252(c))) * 1099511628211ull;
    }
    return h;
}

bool IniFile::NoCaseEqual::operator()(std::string_view a, std::string_view b) const {
    return EqualsNoCaseCp1252(a, b);
}

IniFile IniFile::Parse(std::string bytes) {
    return IniStream(std::make_shared<const std::string>(std::move(bytes))).Finish();
}

IniFile IniFile::Load(const std::filesystem::path& file) {
    std::string bytes;
    if (!ReadWhole(file, bytes)) {
        return IniFile{};
    }
    return Parse(std::move(bytes));
}

IniFile::SectionRef IniFile::FindSection(std::string_view section) const {
    SectionRef ref;
    // The index is keyed by trimmed names, so the name asked for is trimmed too. A miss leaves the
    // ref at kNone, which Find answers with nothing.
    if (const auto it = sectionIndex_.find(Trim(section)); it != sectionIndex_.end()) {
        ref.index_ = it->second;
    }
    return ref;
}

std::string IniFile::Get(std::string_view section, std::string_view key,
                         std::string_view def) const {
    return Get(FindSection(section), key, def);
}

std::string IniFile::Get(SectionRef section, std::string_view key, std::string_view def) const {
    if (const auto value = Find(section, key)) {
        return std::string(*value);
    }
    return FinishDefault(def);
}

// Both ways of searching give the first key of a name: the scan stops at its first hit, and the
// index was filled without overwriting earlier entries. A ref is a bare index into sections_, so
// it must be used with the file it came from.
std::optional<std::string_view> IniFile::Find(SectionRef section, std::string_view key) const {
    if (!section.Found()) {
        return std::nullopt;
    }
    const Section& found = sections_[section.index_];
    const std::string_view name = Trim(key);
    const Key* hit = nullptr;
    if (found.index != nullptr) {
        if (const auto it = found.index->find(name); it != found.index->end()) {
            hit = &keys_[it->second];
        }
    } else {
        for (std::size_t k = found.first; k < found.end && hit == nullptr; ++k) {
            if (EqualsNoCaseCp1252(keys_[k].name, name)) {
                hit = &keys_[k];
            }
        }
    }
    if (hit == nullptr) {
        return std::nullopt;
    }
    // Quotes and the length limit are dealt with here, at lookup; the table holds the raw trimmed
    // span.
    return FinishedView(std::string_view(*bytes_).substr(hit->value.offset, hit->value.size));
}

IniStream::IniStream(std::shared_ptr<const std::string> bytes, WaitForBytes waitBeyond)
    : waitBeyond_(std::move(waitBeyond)) {
    // A null pointer keeps the empty string that file_ starts with, so bytes_ can be dereferenced
    // without a check.
    if (bytes) {
        file_.bytes_ = std::move(bytes);
    }
    const std::string_view all = *file_.bytes_;
    // The text already has its final size while its contents may still be arriving; ready_ marks
    // how far they may be read. With a wait function the constructor itself can block here for the
    // first bytes.
    ready_ = waitBeyond_ ? waitBeyond_(0) : all.size();
    file_.keys_.reserve(all.size() / 32 + 16);  // a guess; counting lines costs more
    // At most one section per "[", which is quick to count; and a section
    // line takes at least four bytes ("[a]" and a line end), which bounds the
    // guess for a text full of brackets in its values. Bytes still to come
    // cannot be counted: then a guess of one section per 256 bytes.
    std::size_t sections = all.size() / 256 + 16;
    if (ready_ >= all.size()) {
        sections = 0;
        for (const char* at = all.data(); const void* hit = std::memchr(at, '[', all.end() - at);
             at = static_cast<const char*>(hit) + 1) {
            ++sections;
        }
    }
    // For 25600 bytes still arriving the guess is 116 sections, well under the cap of 6401. For 20
    // bytes the guess of 16 is cut to 6. These are capacities only, so a wrong guess costs time or
    // memory, not correctness.
    sections = std::min(sections, all.size() / 4 + 1);
    file_.sections_.reserve(sections);
    file_.sectionIndex_.reserve(sections);
}

// Fixes the end of the open section's run of keys, so it has to happen before a new section is
// added. It does nothing before the first header or inside a repeated section, where current_ is
// kNone.
void IniStream::CloseCurrentSection() {
    if (current_ == kNone) {
        return;
    }
    IniFile::Section& section = file_.sections_[current_];
    section.end = file_.keys_.size();
    // A run of 32 keys is still scanned; the 33rd brings the index. try_emplace ignores a name
    // already present, which keeps the first of duplicate keys.
    if (section.end - section.first > IniFile::kIndexedSection) {
        section.index = std::make_unique<IniFile::KeyIndex>();
        for (std::size_t k = section.first; k < section.end; ++k) {
            section.index->try_emplace(file_.keys_[k].name, k);
        }
    }
    current_ = kNone;
}

bool IniStream::ParseToNextHeader() {
    if (done_) {
        return false;
    }
    const std::string_view all = *file_.bytes_;
    LineReader reader(all, pos_);
    Line line;
    for (;;) {
        const LineReader::Step step = reader.Next(line, ready_);
        if (step == LineReader::Step::kEnd) {
            pos_ = reader.pos();
            CloseCurrentSection();
            done_ = true;
            return false;
        }
        if (step == LineReader::Step::kMore) {
            // The reader has not moved, so the same line is tried again with more bytes. The loop
            // relies on waitBeyond_ returning more than it was given or the full size.
            ready_ = waitBeyond_(ready_);
            continue;
        }
        const ParsedLine parsed = ParseLine(line.text);
        if (parsed.kind == LineKind::Section) {
            CloseCurrentSection();
            // The index stored is the place the new section is about to take, so this precedes
            // emplace_back. For a repeated name nothing is added and current_ stays kNone, which
            // makes the keys below it drop out.
            const auto [it, added] =
                file_.sectionIndex_.try_emplace(parsed.name, file_.sections_.size());
            if (added) {
                current_ = file_.sections_.size();
                file_.sections_.emplace_back();
                file_.sections_.back().first = file_.keys_.size();
            }
            pos_ = reader.pos();
            return true;
        }
        if (current_ != kNone && parsed.kind == LineKind::Key) {
            // parsed.value is a view into the whole text even when empty, so the pointer
            // difference is its offset there.
            const auto offset = static_cast<std::size_t>(parsed.value.data() - all.data());
            file_.keys_.push_back({parsed.name, IniFile::Span{offset, parsed.value.size()}});
        }
    }
}

IniFile::SectionRef IniStream::FindSection(std::string_view section) {
    for (;;) {
        const IniFile::SectionRef ref = file_.FindSection(section);
        // A section that is still open may gain keys, so it is returned only after the next header
        // or the end has closed it. A name not found yet is given up only once everything is
        // parsed. With sections A and B, asking for A reads up to the header of B.
        if (ref.Found() ? ref.index_ != current_ : done_) {
            return ref;
        }
        ParseToNextHeader();
    }
}

std::string IniStream::Get(std::string_view section, std::string_view key, std::string_view def) {
    return file_.Get(FindSection(section), key, def);
}

IniFile IniStream::Finish() {
    while (ParseToNextHeader()) {
    }
    // Names are views into the string behind bytes_, which does not move with the file, and
    // earlier SectionRefs are indexes, so both stay good for the returned IniFile.
    return std::move(file_);
}

}  // namespace skav
