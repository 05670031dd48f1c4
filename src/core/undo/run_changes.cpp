#include "core/undo/run_changes.h"

#include <map>
#include <utility>

#include "core/platform/atomic_file.h"

namespace skav::undo {

namespace {

bool IsArchiveRecord(RecordKind kind) {
    return kind == RecordKind::Append || kind == RecordKind::Overwrite ||
           kind == RecordKind::Shift || kind == RecordKind::Rebuild;
}

}  // namespace

std::vector<RunChange> ChangesOf(const Manifest& manifest) {
    std::vector<RunChange> changes;
    // A file or an archive already listed: where, so that later records of the
    // same thing fold into its line (an index, not a search of the lines).
    std::map<std::pair<ChangeKind, std::string>, std::size_t> listed;
    const auto add = [&](ChangeKind kind, const std::string& path, const std::string& target) {
        if (kind == ChangeKind::kRenamed || kind == ChangeKind::kFolderMade ||
            kind == ChangeKind::kFolderRemoved) {
            changes.push_back({kind, path, target});
            return;
        }
        // A file written, then written again, is one change; created and then
        // replaced in the same run stays "created".
        const ChangeKind key = kind == ChangeKind::kReplaced ? ChangeKind::kCreated : kind;
        if (listed.emplace(std::make_pair(key, path), changes.size()).second) {
            changes.push_back({kind, path, target});
        }
    };
    for (const Record& r : manifest.Records) {
        if (IsArchiveRecord(r.Kind)) {
            add(ChangeKind::kArchiveEdited, r.Path, {});
            continue;
        }
        switch (r.Kind) {
            case RecordKind::Write:
                add(r.Backup.empty() ? ChangeKind::kCreated : ChangeKind::kReplaced, r.Path, {});
                break;
            case RecordKind::Delete:
                add(ChangeKind::kDeleted, r.Path, {});
                break;
            case RecordKind::Rename:
                add(ChangeKind::kRenamed, r.Path, r.Target);
                break;
            case RecordKind::MakeFolder:
                add(ChangeKind::kFolderMade, r.Path, {});
                break;
            case RecordKind::RemoveFolder:
                add(ChangeKind::kFolderRemoved, r.Path, {});
                break;
            default:
                break;
        }
    }
    return changes;
}

std::vector<RunChange> RunChanges(const RunInfo& run) {
    const std::filesystem::path file = run.Folder / std::string(kManifestName);
    return ChangesOf(ParseManifest(ReadFileBytes(file), file));
}

}  // namespace skav::undo
