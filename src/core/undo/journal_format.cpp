/*
 * Translates between the undo journal's structures and its text lines, and takes the path states
 * that go into them. On the way out, HeaderLines, RecordLine and StateLine collect raw fields and
 * Join escapes each one, puts tabs between them and ends the line with LF. On the way in,
 * CompleteLines cuts the text at LFs and SplitTabs cuts a line at tabs; unescaping must come after
 * that, or a tab inside a name would split its field. StateOf supplies the sizes and hashes that
 * StateLine writes.
 */
#include "core/undo/journal_format.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include "core/error.h"
#include "core/platform/codepage.h"
#include "core/undo/content_hash.h"
#include "core/undo/journal_text.h"

namespace skav::undo {
namespace fs = std::filesystem;

namespace {
constexpr char kHexDigits[] = "0123456789abcdef";
}  // namespace

// Gives at least one field, even for an empty line, so callers may read the first without a check.
// Empty fields are kept: "a\t\tb" gives "a", "" and "b". The views point into `line` and are valid
// only as long as its bytes.
std::vector<std::string_view> SplitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos) {
            fields.push_back(line.substr(start));
            return fields;
        }
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
}

// The complete lines of a journal text (a torn last line is left out).
std::vector<std::string_view> CompleteLines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t lf = bytes.find('\n', start);
        // Whatever follows the last LF is dropped: "done\t1\ndone\t2" yields only the first line.
        if (lf == std::string_view::npos) {
            return lines;
        }
        lines.push_back(bytes.substr(start, lf - start));
        start = lf + 1;
    }
}

bool ParseNumber(std::string_view text, std::uint64_t& out) {
    if (text.empty()) {
        return false;
    }
    // from_chars takes no sign or blank for an unsigned number and reports overflow; the end check
    // refuses trailing text. On "12a" `out` is already 12 although the result is false, so it may
    // be used only after true.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

namespace {

std::string Num(std::uint64_t v) {
    return std::to_string(v);
}

std::string Join(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            line += '\t';
        }
        // Escaping each field before joining leaves the separators as the only raw tabs and the
        // final LF as the only raw line end.
        line += EscapeField(fields[i]);
    }
    line += '\n';
    return line;
}

// These words, like those of WhereWord and StateWord, are stored in journals on disk, so changing
// one would no longer match journals already written. The empty word after the switch is reached
// only by a value outside the enum.
std::string_view KindWord(RecordKind k) {
    switch (k) {
        case RecordKind::Write:
            return "write";
        case RecordKind::Delete:
            return "delete";
        case RecordKind::Rename:
            return "rename";
        case RecordKind::MakeFolder:
            return "mkdir";
        case RecordKind::RemoveFolder:
            return "rmdir";
        case RecordKind::Append:
            return "append";
        case RecordKind::Overwrite:
            return "overwrite";
        case RecordKind::Shift:
            return "shift";
        case RecordKind::Rebuild:
            return "rebuild";
    }
    return "";
}

std::string_view WhereWord(RenameWhere w) {
    switch (w) {
        case RenameWhere::Inside:
            return "in";
        case RenameWhere::FromOutside:
            return "from-outside";
        case RenameWhere::ToOutside:
            return "to-outside";
    }
    return "";
}

std::string_view StateWord(StateKind k) {
    switch (k) {
        case StateKind::Absent:
            return "absent";
        case StateKind::File:
            return "file";
        case StateKind::Folder:
            return "dir";
        case StateKind::Other:
            return "other";
        case StateKind::Link:
            return "link";
    }
    return "";
}

}  // namespace

std::string EscapeField(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (const char c : raw) {
        // A char may be signed; a byte such as 0xE4 would then be negative and, shifted, a wrong
        // index into the digits.
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (IsControlByte(u)) {
            out += "\\x";
            out += kHexDigits[u >> 4];
            out += kHexDigits[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// Reverses EscapeField and is strict about it: an escape outside the known set fails instead of
// passing through, so a damaged name is not taken for another one.
std::string UnescapeField(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i >= text.size()) {
            Fail("undo journal: a field ends in a lone backslash");
        }
        switch (text[i]) {
            case '\\':
                out += '\\';
                break;
            case 't':
                out += '\t';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 'x': {
                // A digit past the end counts as -1, so "\x1" at the end of a field fails without
                // reading beyond it.
                const int hi = i + 1 < text.size() ? HexDigitValue(text[i + 1]) : -1;
                const int lo = i + 2 < text.size() ? HexDigitValue(text[i + 2]) : -1;
                if (hi < 0 || lo < 0) {
                    Fail("undo journal: a bad \\x escape");
                }
                // For "\x1f" this is 1 * 16 + 15 = 31. The index then rests on the second digit,
                // and the loop's own step moves past it.
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                break;
            }
            default:
                Fail("undo journal: an unknown escape");
        }
    }
    return out;
}

std::string ToHex(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        out += kHexDigits[u >> 4];
        out += kHexDigits[u & 15];
    }
    return out;
}

// Takes two digits per byte, so "4a" gives 4 * 16 + 10 = 74. Empty text gives no bytes.
std::string FromHex(std::string_view hex) {
    if (hex.size() % 2 != 0) {
        Fail("undo journal: hex bytes of odd length");
    }
    std::string out(hex.size() / 2, '\0');
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int hi = HexDigitValue(hex[2 * i]);
        const int lo = HexDigitValue(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) {
            Fail("undo journal: bad hex bytes");
        }
        out[i] = static_cast<char>(hi * 16 + lo);
    }
    return out;
}

// Covers only the start of a manifest; records, states and the closing words are separate lines.
// The format tag and version come first, so a reader can check them before anything else.
std::string HeaderLines(const Manifest& m) {
    std::string text = Join({std::string(kFormatTag), std::to_string(m.Version)});
    text += Join({"id", m.Id});
    text += Join({"time", m.Time});
    text += Join({"pack", m.Pack});
    for (const std::string& mod : m.Mods) {
        text += Join({"mod", mod});
    }
    return text;
}

std::string RecordLine(const Record& r) {
    // Every record begins with kind, number and path; the fields after them are told apart by
    // position alone, so their order is part of the format. An Append with Seq 3, Path "a.bin" and
    // Offset 4096 becomes "append", "3", "a.bin", "4096".
    std::vector<std::string> f{std::string(KindWord(r.Kind)), Num(r.Seq), r.Path};
    // "-" keeps the field in place when there is no saved file.
    const std::string backup = r.Backup.empty() ? "-" : r.Backup;
    switch (r.Kind) {
        case RecordKind::Write:
        case RecordKind::Delete:
            f.push_back(backup);
            break;
        case RecordKind::Rename:
            f.push_back(r.Target);
            f.emplace_back(WhereWord(r.Where));
            f.push_back(backup);
            break;
        case RecordKind::MakeFolder:
        case RecordKind::RemoveFolder:
            break;
        case RecordKind::Append:
            f.push_back(Num(r.Offset));
            break;
        case RecordKind::Overwrite:
            f.push_back(Num(r.Offset));
            // "@" is not a hex digit, so a file name here cannot be mistaken for inline bytes.
            f.push_back(r.Backup.empty() ? ToHex(r.Bytes) : "@" + r.Backup);
            break;
        case RecordKind::Shift:
            f.push_back(Num(r.Offset));
            f.push_back(Num(r.Length));
            f.push_back(Num(r.By));
            f.push_back(ToHex(r.Bytes));
            f.push_back(Num(r.Hash));
            break;
        case RecordKind::Rebuild:
            f.push_back(backup);
            // For a rebuild, Offset carries the archive's old length, which goes before the new
            // one.
            f.push_back(Num(r.Offset));
            f.push_back(Num(r.NewLength));
            break;
    }
    return Join(f);
}

std::string StateLine(const PathState& s) {
    // Size and Hash are written for every kind; they stay 0 where StateOf does not set them, as
    // for a folder or an absent path.
    return Join({"state", s.Path, std::string(StateWord(s.Kind)), Num(s.Size), Num(s.Hash)});
}

bool UndoProgress::IsExpanded(std::uint64_t seq) const {
    return std::find(Expanded.begin(), Expanded.end(), seq) != Expanded.end();
}

bool UndoProgress::IsDone(std::uint64_t seq) const {
    return std::find(Done.begin(), Done.end(), seq) != Done.end();
}

UndoProgress ParseUndoLog(std::string_view bytes) {
    UndoProgress p;
    // Only whole lines count: "done\t12" torn after "done\t1" would otherwise mark record 1 as
    // undone. A step whose line is torn counts as not done.
    for (std::string_view line : CompleteLines(bytes)) {
        const auto f = SplitTabs(line);
        std::uint64_t seq = 0;
        if (f[0] == "started") {
            p.Started = true;
        } else if (f[0] == "undone") {
            p.Undone = true;
        } else if (f.size() == 2 && ParseNumber(f[1], seq)) {
            if (f[0] == "done") {
                p.Done.push_back(seq);
            } else if (f[0] == "expanded") {
                p.Expanded.push_back(seq);
            }
        }
    }
    return p;
}

PathState StateOf(const fs::path& path, std::string rel) {
    PathState s;
    s.Path = std::move(rel);
    std::error_code ec;
    // Does not follow a link, so a link is recorded as itself even when it leads nowhere.
    const fs::file_status st = fs::symlink_status(path, ec);
    // Any error while reading the status is recorded as Absent, not only a missing path.
    if (ec || st.type() == fs::file_type::not_found) {
        s.Kind = StateKind::Absent;
        return s;
    }
    if (fs::is_directory(st)) {
        s.Kind = StateKind::Folder;
        return s;
    }
    if (fs::is_symlink(st)) {
        s.Kind = StateKind::Link;
        // Hashes the text the link holds, not the file behind it: pointing it elsewhere changes
        // the state, editing that file does not.
        const std::string target = fs::read_symlink(path, ec).string();
        s.Size = target.size();
        s.Hash = DigestBytes(target);
        return s;
    }
    if (!fs::is_regular_file(st)) {
        // A FIFO or device is recorded by kind alone and not opened, since reading it could block.
        s.Kind = StateKind::Other;
        return s;
    }
    s.Kind = StateKind::File;
    // Throws when the file cannot be read, so an unreadable file ends StateOf with an error rather
    // than a state.
    const FileDigest d = DigestFile(path);
    s.Size = d.Size;
    s.Hash = d.Hash;
    return s;
}

}  // namespace skav::undo
