#include "core/undo/journal_format.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include "core/error.h"
#include "core/platform/codepage.h"
#include "core/undo/content_hash.h"

namespace skav::undo {
namespace fs = std::filesystem;

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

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
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

std::string Num(std::uint64_t v) {
    return std::to_string(v);
}

std::string Join(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            line += '\t';
        }
        line += EscapeField(fields[i]);
    }
    line += '\n';
    return line;
}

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
    }
    return "";
}

}  // namespace

std::string EscapeField(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (const char c : raw) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (u < 0x20 || u == 0x7F) {
            out += "\\x";
            out += kHexDigits[u >> 4];
            out += kHexDigits[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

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
                const int hi = i + 1 < text.size() ? HexDigitValue(text[i + 1]) : -1;
                const int lo = i + 2 < text.size() ? HexDigitValue(text[i + 2]) : -1;
                if (hi < 0 || lo < 0) {
                    Fail("undo journal: a bad \\x escape");
                }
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
    std::vector<std::string> f{std::string(KindWord(r.Kind)), Num(r.Seq), r.Path};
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
            f.push_back(Num(r.Offset));
            f.push_back(Num(r.NewLength));
            break;
    }
    return Join(f);
}

std::string StateLine(const PathState& s) {
    return Join({"state", s.Path, std::string(StateWord(s.Kind)), Num(s.Size), Num(s.Hash)});
}

Manifest ParseManifest(std::string_view bytes, const fs::path& file) {
    const std::vector<std::string_view> lines = CompleteLines(bytes);
    auto bad = [&file](std::size_t lineNo, std::string_view what) {
        throw Error("undo journal " + file.string() + ", line " + std::to_string(lineNo) + ": " +
                    std::string(what));
    };
    if (lines.empty()) {
        bad(1, "no header");
    }
    Manifest m;
    {
        const auto head = SplitTabs(lines[0]);
        std::uint64_t version = 0;
        if (head.size() != 2 || head[0] != kFormatTag || !ParseNumber(head[1], version)) {
            bad(1, "not an undo journal");
        }
        if (version != static_cast<std::uint64_t>(kFormatVersion)) {
            bad(1, "journal format version " + std::string(head[1]) + " is not known");
        }
        m.Version = static_cast<int>(version);
    }
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::size_t lineNo = i + 1;
        std::vector<std::string> f;
        for (std::string_view raw : SplitTabs(lines[i])) {
            f.push_back(UnescapeField(raw));
        }
        const std::string& word = f[0];
        auto need = [&](std::size_t n) {
            if (f.size() != n) {
                bad(lineNo, "\"" + word + "\" needs " + std::to_string(n) + " fields");
            }
        };
        auto number = [&](std::size_t index) {
            std::uint64_t v = 0;
            if (!ParseNumber(f[index], v)) {
                bad(lineNo, "field " + std::to_string(index + 1) + " is not a number");
            }
            return v;
        };
        auto backup = [&](std::size_t index) { return f[index] == "-" ? std::string() : f[index]; };
        if (word == "id" || word == "time" || word == "pack" || word == "mod") {
            need(2);
            if (word == "id") {
                m.Id = f[1];
            } else if (word == "time") {
                m.Time = f[1];
            } else if (word == "pack") {
                m.Pack = f[1];
            } else {
                m.Mods.push_back(f[1]);
            }
            continue;
        }
        if (word == "failed") {
            need(1);
            m.Failed = true;
            continue;
        }
        if (word == "complete" || word == "kept") {
            need(1);
            (word == "complete" ? m.Complete : m.Kept) = true;
            continue;
        }
        if (word == "state") {
            need(5);
            PathState s;
            s.Path = f[1];
            if (f[2] == "absent") {
                s.Kind = StateKind::Absent;
            } else if (f[2] == "file") {
                s.Kind = StateKind::File;
            } else if (f[2] == "dir") {
                s.Kind = StateKind::Folder;
            } else if (f[2] == "other") {
                s.Kind = StateKind::Other;
            } else {
                bad(lineNo, "unknown state \"" + f[2] + "\"");
            }
            s.Size = number(3);
            s.Hash = number(4);
            m.States.push_back(std::move(s));
            continue;
        }
        Record r;
        if (word == "write" || word == "delete") {
            need(4);
            r.Kind = word == "write" ? RecordKind::Write : RecordKind::Delete;
            r.Backup = backup(3);
            if (r.Kind == RecordKind::Delete && r.Backup.empty()) {
                bad(lineNo, "a delete without its saved file");
            }
        } else if (word == "rename") {
            need(6);
            r.Kind = RecordKind::Rename;
            r.Target = f[3];
            if (f[4] == "in") {
                r.Where = RenameWhere::Inside;
            } else if (f[4] == "from-outside") {
                r.Where = RenameWhere::FromOutside;
            } else if (f[4] == "to-outside") {
                r.Where = RenameWhere::ToOutside;
            } else {
                bad(lineNo, "unknown rename kind \"" + f[4] + "\"");
            }
            r.Backup = backup(5);
            if (r.Where == RenameWhere::ToOutside && r.Backup.empty()) {
                bad(lineNo, "a rename out of the game folder without its saved copy");
            }
        } else if (word == "mkdir" || word == "rmdir") {
            need(3);
            r.Kind = word == "mkdir" ? RecordKind::MakeFolder : RecordKind::RemoveFolder;
        } else if (word == "append") {
            need(4);
            r.Kind = RecordKind::Append;
            r.Offset = number(3);
        } else if (word == "overwrite") {
            need(5);
            r.Kind = RecordKind::Overwrite;
            r.Offset = number(3);
            if (!f[4].empty() && f[4][0] == '@') {
                r.Backup = f[4].substr(1);
            } else {
                r.Bytes = FromHex(f[4]);
            }
        } else if (word == "shift") {
            need(8);
            r.Kind = RecordKind::Shift;
            r.Offset = number(3);
            r.Length = number(4);
            r.By = number(5);
            r.Bytes = FromHex(f[6]);
            r.Hash = number(7);
            if (r.By == 0 || r.By > r.Length || r.Bytes.size() != r.By) {
                bad(lineNo, "a shift whose sizes do not fit");
            }
        } else if (word == "rebuild") {
            need(6);
            r.Kind = RecordKind::Rebuild;
            r.Backup = backup(3);
            r.Offset = number(4);
            r.NewLength = number(5);
            if (r.Backup.empty()) {
                bad(lineNo, "a rebuild without its plan");
            }
        } else {
            bad(lineNo, "unknown record \"" + word + "\"");
        }
        r.Seq = number(1);
        r.Path = f[2];
        if (r.Path.empty()) {
            bad(lineNo, "an empty path");
        }
        m.Records.push_back(std::move(r));
    }
    return m;
}

bool UndoProgress::IsExpanded(std::uint64_t seq) const {
    return std::find(Expanded.begin(), Expanded.end(), seq) != Expanded.end();
}

bool UndoProgress::IsDone(std::uint64_t seq) const {
    return std::find(Done.begin(), Done.end(), seq) != Done.end();
}

UndoProgress ParseUndoLog(std::string_view bytes) {
    UndoProgress p;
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
    const fs::file_status st = fs::symlink_status(path, ec);
    if (ec || st.type() == fs::file_type::not_found) {
        s.Kind = StateKind::Absent;
        return s;
    }
    if (fs::is_directory(st)) {
        s.Kind = StateKind::Folder;
        return s;
    }
    if (!fs::is_regular_file(st)) {
        s.Kind = StateKind::Other;
        return s;
    }
    s.Kind = StateKind::File;
    const FileDigest d = DigestFile(path);
    s.Size = d.Size;
    s.Hash = d.Hash;
    return s;
}

}  // namespace skav::undo
