#pragma once
// The checks of a mod pack before anyone installs it: everything in a
// catalogue and its scripts that does not do what its author meant, or that
// cannot work, named with a stable code, a severity, the mod and the script
// line. `pack check` prints them and `pack create` refuses to write a pack
// with errors. One pure function from the pack's contents (and, optionally, a
// view of a game folder) to the findings; the scripts are read with the
// interpreter's own reader and patterns tested with its own matcher, so a
// check and an install never disagree.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skav {

enum class FindingSeverity { Error, Warning, Note };

std::string_view SeverityName(FindingSeverity severity);  // "error", "warning", "note"

struct PackFinding {
    std::string Code;  // stable, e.g. "unknown-command"
    FindingSeverity Severity = FindingSeverity::Error;
    // The catalogue section ("Mod3", "Typ1", "Info"), empty for the pack as a whole.
    std::string Section;
    int Mod = 0;           // the mod's number, 0 when the finding is not about a mod
    std::string ModName;   // UTF-8
    std::string Key;       // the catalogue key ("InstallScript", "EndScript", "Picture", ...)
    std::size_t Line = 0;  // the script line (1-based), 0 for none
    std::string Text;      // German, UTF-8: what happens, and how to write what was meant
    bool operator==(const PackFinding&) const = default;
};

// One entry of the pack besides the catalogue.
struct PackEntryInfo {
    std::string Name;    // cp1252
    bool Packed = true;  // a zlib stream (a mod's file); false: stored unchanged (a picture)
    // The file's bytes (inflated for a packed one); counting may stop once
    // the size reaches kLargeFileSize.
    std::uint64_t Size = 0;
    bool Damaged = false;  // a packed entry that does not inflate
    bool operator==(const PackEntryInfo&) const = default;
};

struct PackContents {
    std::string Catalogue;  // deciphered, cp1252
    std::vector<PackEntryInfo> Entries;
    // False when only a catalogue is known: the checks against the entries
    // are skipped.
    bool EntriesKnown = true;
};

// Files of this size or more are reported (65,536 sectors of 2,048 bytes:
// the game's archives cannot stream an entry that large).
inline constexpr std::uint64_t kLargeFileSize = std::uint64_t{128} << 20;

// What the checks ask about a game folder. Paths are relative to the game
// folder, cp1252, "\" separated, without a drive; names are matched without
// regard to case, as the install does.
class GameFolderView {
public:
    virtual ~GameFolderView() = default;
    // The bytes of the regular file at `path`, nothing when there is none.
    virtual std::optional<std::string> ReadFile(std::string_view path) const = 0;
    virtual bool IsFolder(std::string_view path) const = 0;
    // The entry names of the VER2 archive at `path`, nothing when it is none.
    virtual std::optional<std::vector<std::string>> ArchiveEntries(std::string_view path) const = 0;
};

// Every finding, in catalogue order (the pack as a whole, then each mod, the
// end script, the categories). With `game`, also every anchor and pattern
// that matches no line of the game's file (the mods' edits applied in
// catalogue order, as an install of every mod makes them), and the files,
// folders and archives the scripts expect that the folder lacks.
std::vector<PackFinding> CheckPackContents(const PackContents& pack,
                                           const GameFolderView* game = nullptr);

// The findings as one JSON document (schema/pack-check.schema.json):
// `source` and `game` (empty: null) are UTF-8 paths as the user gave them.
std::string FindingsJson(std::string_view source, std::string_view game,
                         const std::vector<PackFinding>& findings);

struct FindingCounts {
    std::size_t Errors = 0, Warnings = 0, Notes = 0;
};
FindingCounts CountFindings(const std::vector<PackFinding>& findings);

}  // namespace skav
