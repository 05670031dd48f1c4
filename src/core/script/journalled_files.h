#pragma once
// The real files with a change recorder (an undo journal) in front: every
// change that lands inside the game folder, and not in the temp folder
// (scratch work), is announced to the recorder first, then made by the real
// files (see change_recorder.h). The archive object of those real files
// reports its byte-level changes to the recorder's archive listener; this is
// the one place that wires the two together.
//
// The commands see only ScriptFiles, so a change cannot reach the disk past
// the recorder; and since ScriptFiles is pure and this class final, an
// operation added to the interface does not compile until it is written here
// too.

#include <filesystem>

#include "core/script/change_recorder.h"
#include "core/script/script_files.h"

namespace skav {

class JournalledFiles final : public ScriptFiles {
public:
    // `gameFolder` and `tempFolder` as the environment has them (see
    // ScriptFolder). The recorder is not owned.
    JournalledFiles(ChangeRecorder& recorder, std::filesystem::path gameFolder,
                    std::filesystem::path tempFolder);
    JournalledFiles(const JournalledFiles&) = delete;
    JournalledFiles& operator=(const JournalledFiles&) = delete;

    std::filesystem::file_status SymlinkStatus(const std::filesystem::path& p) const override {
        return real_.SymlinkStatus(p);
    }
    std::filesystem::file_status Status(const std::filesystem::path& p) const override {
        return real_.Status(p);
    }
    std::vector<std::filesystem::path> List(const std::filesystem::path& folder) const override {
        return real_.List(folder);
    }
    std::filesystem::path Backing(const std::filesystem::path& p) const override {
        return real_.Backing(p);
    }
    std::optional<std::string> FindName(const std::filesystem::path& folder,
                                        const std::string& name) const override {
        return real_.FindName(folder, name);
    }
    std::filesystem::path Resolved(const std::filesystem::path& p) const override {
        return real_.Resolved(p);
    }
    std::string ReadAll(const std::filesystem::path& file) const override {
        return real_.ReadAll(file);
    }
    bool IsEmptyFolder(const std::filesystem::path& folder) const override {
        return real_.IsEmptyFolder(folder);
    }

    void ReplaceFile(const std::filesystem::path& file, std::string_view bytes) override;
    void CopyFile(const std::filesystem::path& source,
                  const std::filesystem::path& target) override;
    void DeleteFile(const std::filesystem::path& file) override;
    void DiscardFile(const std::filesystem::path& file) override;
    std::filesystem::path WriteTarget(const std::filesystem::path& file) override;
    void InflateFile(const std::filesystem::path& file, Decompressor& zLib) override;
    bool CopiesPackedFiles() const override { return real_.CopiesPackedFiles(); }
    void Rename(const std::filesystem::path& from, const std::filesystem::path& to,
                std::error_code& ec) override;
    bool CreateFolder(const std::filesystem::path& folder, std::error_code& ec) override;
    bool RemoveFolder(const std::filesystem::path& folder, std::error_code& ec) override;

    void Moved(const std::filesystem::path& source, const std::filesystem::path& target) override {
        real_.Moved(source, target);
    }
    void LineMatched(const std::filesystem::path& file, std::string_view line) override {
        real_.LineMatched(file, line);
    }
    void ScriptStopped() override;

    bool IsArchive(const std::filesystem::path& archive) const override {
        return real_.IsArchive(archive);
    }
    std::vector<ImgEntry> ListArchive(const std::filesystem::path& archive) const override {
        return real_.ListArchive(archive);
    }
    std::optional<std::string> ReadArchiveEntry(const std::filesystem::path& archive,
                                                std::string_view name) const override {
        return real_.ReadArchiveEntry(archive, name);
    }
    void EditArchive(const std::filesystem::path& archive,
                     const std::vector<ImgArchive::ImgEditItem>& items) override;
    void RebuildArchive(const std::filesystem::path& archive,
                        const ArchiveProgress& progress) override;

private:
    // A change at `native` is announced.
    bool Announced(const std::filesystem::path& native) const;

    ChangeRecorder& recorder_;
    std::filesystem::path game_;
    std::filesystem::path temp_;
    RealScriptFiles real_;
};

}  // namespace skav
