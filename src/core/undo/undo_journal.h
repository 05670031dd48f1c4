#pragma once
// The journal of one install run (or one run-script): a ChangeRecorder that
// saves, before each change to the game folder, what undo needs to take the
// change back, and reaches the disk first (see journal_format.h).
//
//   a file written as a whole   a copy of it, once per run (or "did not exist")
//   a file deleted              the original under a second name (a hard link:
//                               no bytes are copied on one file system)
//   an item renamed             the two names; leaving the game folder, a copy
//   a folder made / removed     its name
//   an archive edited in place  its old length and the old bytes of each range
//                               written over (the count, slots); for a
//                               directory area closing up over a removed
//                               slot, that slot and a digest of the area
//   an archive rebuilt          its old directory, where every block stood,
//                               and the bytes no entry referenced
//
// No archive is ever copied whole for an edit. A path saved once is not saved
// again in the run until a rename or a folder change moves things around it:
// undo puts the first saved state back, which is all that counts.
//
// The journal folder is made on the first change, so a run that changes
// nothing leaves no journal. Finish flushes every touched file and the folders
// holding them, records the state of every touched path (undo refuses to
// restore over a file changed after the run) and marks the run complete; a
// run that never reaches Finish stays "interrupted".
//
// Changes inside the journal folder, and to the game folder itself, are
// refused: a pack's script must not destroy what undoes it.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/img/img_tool.h"
#include "core/script/change_recorder.h"
#include "core/undo/journal_files.h"
#include "core/undo/journal_format.h"

namespace skav::undo {

struct RunDescription {
    std::string Pack;               // pack title or script name, cp1252
    std::vector<std::string> Mods;  // names of the mods ticked for the run, cp1252
};

class UndoJournal final : public ChangeRecorder, public ImgChangeListener {
public:
    UndoJournal(std::filesystem::path gameFolder, RunDescription run);

    void BeforeWriteFile(const std::filesystem::path& file) override;
    void BeforeDelete(const std::filesystem::path& file) override;
    void BeforeRename(const std::filesystem::path& from, const std::filesystem::path& to) override;
    void BeforeCreateFolder(const std::filesystem::path& folder) override;
    void BeforeRemoveFolder(const std::filesystem::path& folder) override;
    void BeforeArchiveEdit(const std::filesystem::path& archive) override;
    // The run's last step failed unless a later change is recorded.
    void ScriptStopped() override { lastStepFailed_ = true; }
    ImgChangeListener* ArchiveListener() override { return this; }

    void BeforeAppend(const std::filesystem::path& archive, std::uint64_t oldLength) override;
    void BeforeOverwrite(const std::filesystem::path& archive, std::uint64_t offset,
                         std::uint64_t length) override;
    void BeforeRebuild(const std::filesystem::path& archive, const ImgRebuildLayout& plan) override;
    void BeforeShift(const std::filesystem::path& archive, std::uint64_t offset,
                     std::uint64_t length, std::uint64_t by) override;
    // The records of one listed archive edit, written with one flush.
    void BeforeEdit(const std::filesystem::path& archive, const ImgEditRecord& record) override;

    // Records the end states and marks the run complete ("failed" too when its
    // last step failed). Nothing for a run that changed nothing.
    void Finish();

    // Empty until the first change.
    const std::string& RunId() const { return id_; }
    std::uint64_t RecordCount() const { return seq_; }

private:
    // How a path's state before the run is already saved.
    enum class Saved { Copy, Link, Absent };

    // The path relative to the game folder; nothing outside it. Throws for the
    // game folder itself and for the journal folder.
    std::optional<std::string> Relative(const std::filesystem::path& native) const;
    std::string MustBeRelative(const std::filesystem::path& native) const;
    std::filesystem::path Native(const std::string& rel) const { return game_ / rel; }
    void Open();
    std::uint64_t NextSeq() const { return seq_ + 1; }
    std::string BackupName(std::string_view suffix) const;
    void Append(Record& r);
    void Forget(const std::string& rel);  // the path and everything under it
    // Records one folder level made or removed (undo takes it back).
    void RecordFolder(const std::filesystem::path& folder, RecordKind kind);
    // An archive saved by a link is about to be written in place: the saved
    // name must stop sharing its bytes.
    void Detach(const std::string& rel);
    bool ArchiveSaved(const std::string& rel);
    // The archive's path in the game folder when a change to it needs a
    // record: it lies in the game folder and is not saved whole already.
    // Marks it touched and opens the journal on the way.
    std::optional<std::string> ArchiveToRecord(const std::filesystem::path& archive);

    // Between two rebuilds an archive is only appended to and overwritten in
    // place, and undo puts back the first saved bytes of each range last: a
    // range saved once (the count, a slot) needs no second record, and only
    // the first append's old length counts. A range that a shift covers is
    // read back from the archive by undo, so it has to be saved again.
    struct Epoch {
        bool Appended = false;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> Saved;  // offset, length
    };
    std::map<std::string, Epoch> epochs_;

    std::filesystem::path game_;
    RunDescription run_;
    std::string id_;
    std::filesystem::path folder_;
    std::unique_ptr<DurableLog> manifest_;
    std::optional<std::string> batch_;  // record lines held back during BeforeEdit
    std::uint64_t seq_ = 0;
    std::map<std::string, std::pair<Saved, std::string>> saved_;  // rel -> how, backup name
    std::set<std::string> touched_;
    bool finished_ = false;
    bool lastStepFailed_ = false;
};

// The folder a game folder's journals live in.
std::filesystem::path JournalRoot(const std::filesystem::path& gameFolder);

}  // namespace skav::undo
