#pragma once
// The undo journal's files: one folder per run, `.skav-undo/<run id>/` in the
// game folder, holding
//
//   journal.txt   the manifest: a header, then one record per change in the
//                 order the changes were made, then (when the run ended) the
//                 state of every path the run touched and "complete"
//   undo.txt      written by undo: the records already undone
//   <n>.bak ...   saved bytes, named after the record that owns them
//
// Both text files are lines of tab-separated fields, each ending in LF. A
// field is written with "\\", "\t", "\n", "\r" and "\xHH" (other bytes below
// 0x20) escaped; every other byte is kept, so cp1252 names and native UTF-8
// paths travel unchanged. A last line without its LF is a torn append from an
// interrupted run and is ignored: the change it announced was never started,
// because a change waits for its record to reach the disk.
//
// Manifest lines (version 1):
//
//   SKAV-UNDO  1                      first line: the format and its version
//   id         RUN                    the run id (the folder's name)
//   time       YYYY-MM-DD HH:MM:SS    local time the run began
//   pack       TEXT                   pack title or script (cp1252)
//   mod        TEXT                   one line per mod ticked for the run
//   write      SEQ PATH BACKUP        file created or replaced as a whole;
//                                     BACKUP "-" when it did not exist
//   delete     SEQ PATH BACKUP        file deleted; BACKUP holds the original
//   rename     SEQ FROM TO WHERE BACKUP
//                                     WHERE "in" (both in the game folder),
//                                     "from-outside" (TO came in from outside;
//                                     FROM is absolute) or "to-outside" (FROM
//                                     left the game folder; TO is absolute and
//                                     BACKUP is a copy of FROM)
//   mkdir      SEQ PATH               folder created
//   rmdir      SEQ PATH               empty folder removed
//   append     SEQ PATH LENGTH        archive about to grow from LENGTH bytes
//   overwrite  SEQ PATH OFFSET BYTES  archive bytes about to be overwritten in
//                                     place: BYTES is hex, or "@" + a file name
//   shift      SEQ PATH OFFSET LENGTH BY HEAD HASH
//                                     a directory area about to close up: the
//                                     LENGTH bytes at OFFSET take the bytes
//                                     after them, moved BY bytes towards the
//                                     start. HEAD (hex) are the BY bytes that
//                                     go; the rest stays in the archive. HASH
//                                     is the digest of the old LENGTH bytes
//                                     (content_hash.h), so undo can tell
//                                     whether the move happened
//   rebuild    SEQ PATH PLAN OLDLENGTH NEWLENGTH
//                                     archive about to be rebuilt; PLAN names
//                                     the files PLAN (block moves, text),
//                                     PLAN.gaps (the bytes no entry referenced,
//                                     in plan order) and PLAN.head (the old
//                                     header and directory slots)
//   state      PATH KIND SIZE HASH    end of the run: KIND "file", "dir",
//                                     "link" (SIZE and HASH of where it
//                                     leads; older journals have "other"),
//                                     "absent" or "other"
//   failed                            the run's last step failed (a script
//                                     stopped at an error); before "complete"
//   complete                          the run ended
//   kept                              an interrupted run was kept on purpose;
//                                     its states were taken at that moment
//
// PATH is relative to the game folder, with "/" separators. SEQ counts the
// records of a run from 1.
//
// A journal travels with a copied game folder, so it is outside input: the
// reader refuses a PATH that is absolute or holds an empty, "." or ".."
// component or a control byte (the absolute far end of a rename across the
// game folder's edge aside), and a BACKUP, PLAN or "@" name that is not a
// plain file name.
//
// undo.txt lines: "started", "expanded SEQ" (the old bytes of a shift were
// put together in the file SEQ + ".old"), "done SEQ", "undone".

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace skav::undo {

inline constexpr std::string_view kJournalFolderName = ".skav-undo";
inline constexpr std::string_view kManifestName = "journal.txt";
inline constexpr std::string_view kUndoLogName = "undo.txt";
inline constexpr std::string_view kFormatTag = "SKAV-UNDO";
inline constexpr int kFormatVersion = 1;

enum class RecordKind {
    Write,
    Delete,
    Rename,
    MakeFolder,
    RemoveFolder,
    Append,
    Overwrite,
    Shift,
    Rebuild
};

enum class RenameWhere { Inside, FromOutside, ToOutside };

struct Record {
    RecordKind Kind = RecordKind::Write;
    std::uint64_t Seq = 0;
    std::string Path;    // relative to the game folder (FROM for a rename)
    std::string Target;  // rename: TO
    std::string Backup;  // journal file name; empty for none
    RenameWhere Where = RenameWhere::Inside;
    std::uint64_t Offset = 0;     // append: old length; overwrite: offset; rebuild: old length
    std::uint64_t NewLength = 0;  // rebuild
    std::uint64_t Length = 0;     // shift
    std::uint64_t By = 0;         // shift
    std::uint64_t Hash = 0;       // shift
    std::string Bytes;            // overwrite, shift: saved bytes kept inline

    bool operator==(const Record&) const = default;
};

// A link's Size and Hash are those of the text it holds (where it leads).
// Older journals recorded a link as Other, without them.
enum class StateKind { Absent, File, Folder, Other, Link };

struct PathState {
    std::string Path;
    StateKind Kind = StateKind::Absent;
    std::uint64_t Size = 0;
    std::uint64_t Hash = 0;
    bool operator==(const PathState&) const = default;
};

struct Manifest {
    int Version = kFormatVersion;
    std::string Id;
    std::string Time;
    std::string Pack;
    std::vector<std::string> Mods;
    std::vector<Record> Records;
    std::vector<PathState> States;
    bool Complete = false;
    bool Failed = false;
    bool Kept = false;
};

std::string EscapeField(std::string_view raw);
// Throws Error on a bad escape.
std::string UnescapeField(std::string_view text);

std::string HeaderLines(const Manifest& m);
std::string RecordLine(const Record& r);
std::string StateLine(const PathState& s);

// Reads a manifest; a torn last line is dropped. Throws Error naming `file`
// and the line for an unknown format or version, a malformed line and an
// unsafe path or saved-file name.
Manifest ParseManifest(std::string_view bytes, const std::filesystem::path& file);

struct UndoProgress {
    bool Started = false;
    bool Undone = false;
    std::vector<std::uint64_t> Done;
    std::vector<std::uint64_t> Expanded;
    bool IsDone(std::uint64_t seq) const;
    bool IsExpanded(std::uint64_t seq) const;
};
UndoProgress ParseUndoLog(std::string_view bytes);

// The state of `path` now (a file is hashed, see content_hash.h). `rel` is stored as its name.
PathState StateOf(const std::filesystem::path& path, std::string rel);

// Hex text of bytes and back (throws Error on bad hex).
std::string ToHex(std::string_view bytes);
std::string FromHex(std::string_view hex);

}  // namespace skav::undo
