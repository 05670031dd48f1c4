// The manifest reader (ParseManifest, journal_format.h): one small reader per
// line kind, found by the line's first field in a table.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/platform/codepage.h"
#include "core/undo/journal_format.h"
#include "core/undo/journal_text.h"

namespace skav::undo {
namespace fs = std::filesystem;

namespace {

// Ends the parse by throwing, so a caller gets either a whole Manifest or an Error, and no
// half-filled one. lineNo counts from 1, as an editor shows it.
[[noreturn]] void BadLine(const fs::path& file, std::size_t lineNo, std::string_view what) {
    throw Error("undo journal " + file.string() + ", line " + std::to_string(lineNo) + ": " +
                std::string(what));
}

// Journals are copied along with game folders, so their paths are outside
// input: undo acts only on the names the writer can make.
bool IsPlainComponent(std::string_view name) {
    // "." and ".." are refused because either would let a joined path point at another folder than
    // the one it seems to name.
    return !name.empty() && name != "." && name != ".." && !HasControlBytes(name) &&
           name.find('/') == std::string_view::npos;
}

// Relative, "/" between plain components.
bool IsGamePath(std::string_view path) {
    // Walks the path one component at a time. For "a/b" the first slash is at 1, so "a" is checked
    // and start becomes 2. An empty path, "/a", "a//b" and "a/" each produce an empty component
    // and are refused.
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        // With no further slash, slash is npos and the length npos - start is still larger than
        // what is left, so substr yields the whole last component.
        if (!IsPlainComponent(path.substr(start, slash - start))) {
            return false;
        }
        if (slash == std::string_view::npos) {
            return true;
        }
        start = slash + 1;
    }
}

// The far end of a rename across the game folder's edge: an absolute path.
bool IsOutsidePath(std::string_view path) {
    return !path.empty() && path[0] == '/' && !HasControlBytes(path);
}

// One manifest line being read: its fields (unescaped) and where it stands,
// for the error that names the line.
class LineReader {
public:
    LineReader(std::string_view line, std::size_t lineNo, const fs::path& file)
        : lineNo_(lineNo), file_(file) {
        // The split must come before the unescaping: a tab that unescaping brings back then stays
        // inside its field instead of cutting it in two. SplitTabs gives at least one field, which
        // is what lets Word() take fields_[0] unchecked.
        for (std::string_view raw : SplitTabs(line)) {
            fields_.push_back(UnescapeField(raw));
        }
    }

    [[noreturn]] void Bad(std::string_view what) const { BadLine(file_, lineNo_, what); }

    const std::string& Word() const { return fields_[0]; }
    // The index is not checked here, nor in Number and Backup. A reader must call Need before it
    // asks for a field beyond the first.
    const std::string& Field(std::size_t index) const { return fields_[index]; }

    // The count includes the word itself: a "write" line needs 4, for the word, the sequence
    // number, the path and the saved file.
    void Need(std::size_t n) const {
        if (fields_.size() != n) {
            Bad("\"" + Word() + "\" needs " + std::to_string(n) + " fields");
        }
    }

    std::uint64_t Number(std::size_t index) const {
        std::uint64_t v = 0;
        if (!ParseNumber(fields_[index], v)) {
            // The message counts fields from 1, so a failing Number(3) is reported as field 4.
            Bad("field " + std::to_string(index + 1) + " is not a number");
        }
        return v;
    }

    // A saved-file field: "-" for none.
    std::string Backup(std::size_t index) const {
        // The rest of the reader tests Backup.empty(), so the "-" must not get past this point as
        // if it were a file name.
        return fields_[index] == "-" ? std::string() : fields_[index];
    }

private:
    std::vector<std::string> fields_;
    std::size_t lineNo_;
    // Held by reference, so the path must outlive the reader. ParseManifest makes one reader per
    // line and drops it before it returns.
    const fs::path& file_;
};

// The header and end lines, each filling its part of the manifest.
struct LineKind {
    std::string_view Word;
    void (*Read)(const LineReader& line, Manifest& m);
};

void ReadText(const LineReader& line, Manifest& m) {
    line.Need(2);
    const std::string& word = line.Word();
    // The table sends only "id", "time" and "pack" here, so the last branch can only be "pack". If
    // such a line is repeated, the later one replaces the earlier.
    std::string& into = word == "id" ? m.Id : word == "time" ? m.Time : m.Pack;
    into = line.Field(1);
}

void ReadMod(const LineReader& line, Manifest& m) {
    line.Need(2);
    // Unlike the single-valued header lines, each "mod" line adds an entry, in the order of the
    // file.
    m.Mods.push_back(line.Field(1));
}

void ReadComplete(const LineReader& line, Manifest& m) {
    line.Need(1);
    m.Complete = true;
}

void ReadKept(const LineReader& line, Manifest& m) {
    line.Need(1);
    m.Kept = true;
}

void ReadFailed(const LineReader& line, Manifest& m) {
    line.Need(1);
    m.Failed = true;
}

// Fields: the word, path, kind, size, hash. Size and hash must be numbers for every kind, even
// "absent". KeepLocked in run_list.cpp appends such lines for the paths a run touched.
void ReadState(const LineReader& line, Manifest& m) {
    line.Need(5);
    PathState s;
    s.Path = line.Field(1);
    if (!IsGamePath(s.Path)) {
        line.Bad("an unsafe path \"" + EscapeField(s.Path) + "\"");
    }
    const std::string& kind = line.Field(2);
    if (kind == "absent") {
        s.Kind = StateKind::Absent;
    } else if (kind == "file") {
        s.Kind = StateKind::File;
    } else if (kind == "dir") {
        s.Kind = StateKind::Folder;
    } else if (kind == "other") {
        s.Kind = StateKind::Other;
    } else if (kind == "link") {
        s.Kind = StateKind::Link;
    } else {
        line.Bad("unknown state \"" + kind + "\"");
    }
    s.Size = line.Number(3);
    s.Hash = line.Number(4);
    m.States.push_back(std::move(s));
}

// Searched from the top by ReadLine, before the record table, so a word listed in both would be
// read here. A new header or end line needs a reader and a row, and no change to ReadLine.
constexpr LineKind kLineKinds[] = {
    {"id", ReadText},           {"time", ReadText}, {"pack", ReadText},     {"mod", ReadMod},
    {"complete", ReadComplete}, {"kept", ReadKept}, {"failed", ReadFailed}, {"state", ReadState},
};

// The change records: each reader takes the fields of its kind; the sequence
// number and the path are read after it, alike for all.
struct RecordReader {
    std::string_view Word;
    RecordKind Kind;
    // Runs before Seq and Path are filled in, so it must not rely on either. It must also call
    // Need with at least 3, since ReadRecord takes fields 1 and 2 afterwards without a check.
    void (*Read)(const LineReader& line, Record& r);
};

void ReadWrite(const LineReader& line, Record& r) {
    line.Need(4);
    // An empty Backup is valid here and has a meaning: ChangesOf lists such a write as a created
    // file, and one with a saved file as a replaced one.
    r.Backup = line.Backup(3);
}

void ReadDelete(const LineReader& line, Record& r) {
    line.Need(4);
    r.Backup = line.Backup(3);
    // A write may lack a saved file, a delete may not: without it there would be nothing to put
    // back.
    if (r.Backup.empty()) {
        line.Bad("a delete without its saved file");
    }
}

void ReadRename(const LineReader& line, Record& r) {
    line.Need(6);
    r.Target = line.Field(3);
    const std::string& where = line.Field(4);
    if (where == "in") {
        r.Where = RenameWhere::Inside;
    } else if (where == "from-outside") {
        r.Where = RenameWhere::FromOutside;
    } else if (where == "to-outside") {
        r.Where = RenameWhere::ToOutside;
    } else {
        line.Bad("unknown rename kind \"" + where + "\"");
    }
    r.Backup = line.Backup(5);
    // The file has left the game folder, so the journal must hold its own copy. The other two
    // kinds of rename may have "-" here.
    if (r.Where == RenameWhere::ToOutside && r.Backup.empty()) {
        line.Bad("a rename out of the game folder without its saved copy");
    }
}

// Shared by "mkdir" and "rmdir", which carry nothing beyond sequence number and path. Their
// difference lies only in the Kind of the table row.
void ReadFolder(const LineReader& line, Record&) {
    line.Need(3);
}

void ReadAppend(const LineReader& line, Record& r) {
    line.Need(4);
    r.Offset = line.Number(3);
}

void ReadOverwrite(const LineReader& line, Record& r) {
    line.Need(5);
    r.Offset = line.Number(3);
    const std::string& bytes = line.Field(4);
    // The field has two forms: "@name" points to a saved file holding the old bytes, anything else
    // is the bytes themselves in hex. Only one of Backup and Bytes is filled.
    if (!bytes.empty() && bytes[0] == '@') {
        r.Backup = bytes.substr(1);
    } else {
        r.Bytes = FromHex(bytes);
    }
}

void ReadShift(const LineReader& line, Record& r) {
    line.Need(8);
    r.Offset = line.Number(3);
    r.Length = line.Number(4);
    r.By = line.Number(5);
    r.Bytes = FromHex(line.Field(6));
    r.Hash = line.Number(7);
    // By must lie in 1..Length, and exactly By bytes must be stored. With Length 100 and By 8, 8
    // decoded bytes pass and 7 are refused, as is a By of 101.
    if (r.By == 0 || r.By > r.Length || r.Bytes.size() != r.By) {
        line.Bad("a shift whose sizes do not fit");
    }
}

void ReadRebuild(const LineReader& line, Record& r) {
    line.Need(6);
    r.Backup = line.Backup(3);
    r.Offset = line.Number(4);
    r.NewLength = line.Number(5);
    // For a rebuild, Backup names the saved plan, not a copy of old bytes, so it cannot be "-".
    if (r.Backup.empty()) {
        line.Bad("a rebuild without its plan");
    }
}

constexpr RecordReader kRecordReaders[] = {
    {"write", RecordKind::Write, ReadWrite},
    {"delete", RecordKind::Delete, ReadDelete},
    {"rename", RecordKind::Rename, ReadRename},
    {"mkdir", RecordKind::MakeFolder, ReadFolder},
    {"rmdir", RecordKind::RemoveFolder, ReadFolder},
    {"append", RecordKind::Append, ReadAppend},
    {"overwrite", RecordKind::Overwrite, ReadOverwrite},
    {"shift", RecordKind::Shift, ReadShift},
    {"rebuild", RecordKind::Rebuild, ReadRebuild},
};

Record ReadRecord(const LineReader& line, const RecordReader& reader) {
    Record r;
    r.Kind = reader.Kind;
    // The kind's reader goes first for two reasons: its Need proves that fields 1 and 2 exist, and
    // for a rename it sets Where, on which the path checks below depend.
    reader.Read(line, r);
    r.Seq = line.Number(1);
    r.Path = line.Field(2);
    if (r.Path.empty()) {
        line.Bad("an empty path");
    }
    // Which end of a rename must be absolute depends on its direction. "from-outside" has an
    // absolute Path and a game Target, "to-outside" the reverse, and "in" has game paths at both
    // ends. Other kinds have just a game Path.
    const bool fromOutside = r.Kind == RecordKind::Rename && r.Where == RenameWhere::FromOutside;
    if (!(fromOutside ? IsOutsidePath(r.Path) : IsGamePath(r.Path))) {
        line.Bad("an unsafe path \"" + EscapeField(r.Path) + "\"");
    }
    if (r.Kind == RecordKind::Rename &&
        !(r.Where == RenameWhere::ToOutside ? IsOutsidePath(r.Target) : IsGamePath(r.Target))) {
        line.Bad("an unsafe path \"" + EscapeField(r.Target) + "\"");
    }
    // Checked here once for every kind, including a name taken from "@name" and the plan of a
    // rebuild. A name such as "../x" or "a/b" would lead out of the folder it is joined to.
    if (!r.Backup.empty() && !IsPlainComponent(r.Backup)) {
        line.Bad("a saved file that is not a plain name: \"" + EscapeField(r.Backup) + "\"");
    }
    return r;
}

// The first line: the format tag and a known version.
int ReadVersion(std::string_view first, const fs::path& file) {
    const auto head = SplitTabs(first);
    std::uint64_t version = 0;
    if (head.size() != 2 || head[0] != kFormatTag || !ParseNumber(head[1], version)) {
        BadLine(file, 1, "not an undo journal");
    }
    // The version must match exactly, so a lower number is refused just like a higher one. The
    // check comes before other lines are read, as their layout depends on it.
    if (version != static_cast<std::uint64_t>(kFormatVersion)) {
        BadLine(file, 1, "journal format version " + std::string(head[1]) + " is not known");
    }
    return static_cast<int>(version);
}

void ReadLine(const LineReader& line, Manifest& m) {
    for (const LineKind& kind : kLineKinds) {
        if (line.Word() == kind.Word) {
            kind.Read(line, m);
            return;
        }
    }
    for (const RecordReader& reader : kRecordReaders) {
        if (line.Word() == reader.Word) {
            // The record is added only once it has passed its checks. Records keeps the order of
            // the file; Seq is stored but not compared with its neighbours.
            m.Records.push_back(ReadRecord(line, reader));
            return;
        }
    }
    line.Bad("unknown record \"" + line.Word() + "\"");
}

}  // namespace

Manifest ParseManifest(std::string_view bytes, const fs::path& file) {
    // The lines are views into bytes, which must stay alive during the parse. The Manifest can
    // outlive it, because LineReader copies the fields into strings.
    const std::vector<std::string_view> lines = CompleteLines(bytes);
    // A text holding only a torn header ends up here too. InfoOf in run_list.cpp sorts that case
    // out beforehand and does not call the parser for it.
    if (lines.empty()) {
        BadLine(file, 1, "no header");
    }
    Manifest m;
    m.Version = ReadVersion(lines[0], file);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        ReadLine(LineReader(lines[i], i + 1, file), m);
    }
    return m;
}

}  // namespace skav::undo
