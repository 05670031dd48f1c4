// Fuzz entry for the undo journal reader: arbitrary bytes as journal.txt (and
// as undo.txt). A journal that reads must name only paths inside the game
// folder (the two far ends of renames across its edge aside) and plain saved
// files, and must read back the same once written again.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/undo/journal_format.h"
#include "fuzz_support.h"

using skav::fuzz::Check;
namespace undo = skav::undo;

namespace {

bool StaysInside(std::string_view path) {
    if (path.empty() || path.front() == '/') {
        return false;
    }
    for (std::size_t start = 0;;) {
        const std::size_t slash = path.find('/', start);
        const std::string_view part = path.substr(start, slash - start);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        if (slash == std::string_view::npos) {
            return true;
        }
        start = slash + 1;
    }
}

std::string Written(const undo::Manifest& m) {
    std::string text = undo::HeaderLines(m);
    for (const undo::Record& r : m.Records) {
        text += undo::RecordLine(r);
    }
    for (const undo::PathState& s : m.States) {
        text += undo::StateLine(s);
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = skav::fuzz::Bytes(data, size);
    undo::ParseUndoLog(bytes);
    undo::Manifest m;
    try {
        m = undo::ParseManifest(bytes, "journal.txt");
    } catch (const skav::Error&) {
        return 0;
    }
    for (const undo::Record& r : m.Records) {
        const bool rename = r.Kind == undo::RecordKind::Rename;
        Check(StaysInside(r.Path) || (rename && r.Where == undo::RenameWhere::FromOutside));
        Check(!rename || StaysInside(r.Target) || r.Where == undo::RenameWhere::ToOutside);
        Check(r.Backup.find('/') == std::string::npos && r.Backup != "..");
    }
    for (const undo::PathState& s : m.States) {
        Check(StaysInside(s.Path));
    }
    const undo::Manifest again = undo::ParseManifest(Written(m), "journal.txt");
    Check(again.Records == m.Records && again.States == m.States && again.Mods == m.Mods);
    return 0;
}
