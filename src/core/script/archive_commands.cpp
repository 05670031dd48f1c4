#include "core/script/archive_commands.h"

#include <sys/stat.h>

#include <algorithm>

#include "core/img/img_tool.h"
#include "core/platform/codepage.h"
#include "core/platform/confine.h"
#include "core/platform/lookup_folders.h"
#include "core/script/script_host.h"
#include "core/script/unpack.h"

namespace skav {
namespace fs = std::filesystem;

namespace {

// False when there is no archive at `archive` (missing, or not VER2); a
// damaged one throws.
bool ArchiveLoads(ScriptEnvironment& env, const fs::path& archive) {
    if (!env.Fs().IsArchive(archive)) {
        return false;
    }
    env.Fs().ListArchive(archive);
    return true;
}

void ShowStatus(ScriptEnvironment& env, std::string text) {
    env.Host->SetStatus(std::move(text));
    env.Host->Repaint();
}

// Whether resolving the folders, and the archive's path, reads an item of the
// temp folder (or cannot be followed to its end).
struct TempFolderReads {
    bool Roots = true;
    bool Archive = true;
};

TempFolderReads ReadsOfTempFolder(const ScriptEnvironment& env, const fs::path& archive) {
    TempFolderReads found;
    if (env.GameFolderNative.empty() || env.TempFolderNative.empty()) {
        return found;
    }
    const fs::path temp = NormalPath(env.Fs().Resolved(env.TempFolderNative));
    struct stat tempStat {};
    const bool tempExists = ::stat(temp.c_str(), &tempStat) == 0;
    const auto reads = [&](const fs::path& path) {
        const auto folders = LookupFolders(path, env.Fs());
        if (!folders) {
            return true;
        }
        return std::any_of(folders->begin(), folders->end(), [&](const fs::path& folder) {
            // The same folder under another name (a bind mount) counts too.
            struct stat st {};
            return NormalPath(folder) == temp ||
                   (tempExists && ::stat(folder.c_str(), &st) == 0 &&
                    st.st_dev == tempStat.st_dev && st.st_ino == tempStat.st_ino);
        });
    };
    found.Roots = reads(env.GameFolderNative) || reads(env.TempFolderNative);
    found.Archive = found.Roots || reads(archive);
    return found;
}

// The paths of an entry line of the open block, its archive checked for a
// change (which the block's edit goes to).
//
// The entry lines of a block change nothing but items of the temp folder:
// an add or a replacement unpacks its file there (and the file's .tmp) and
// deletes the .tmp; the archive is edited when the block ends. So what a line
// works out stands for the later lines as long as working it out reads no
// item of the temp folder. That is checked once, on the second line (a block
// of one line does not pay for it). The folders and the archive are worked
// out on every line when their paths lie in the temp folder or pass through
// it (a folder on the way, or a link followed, lying there): a line may make
// a file in place of a link there, or one whose name matches a name of the
// path in another letter case.
ArchiveLinePaths PathsOfLine(ScriptState& s, ScriptEnvironment& env) {
    if (!s.ArchiveLoaded) {
        Fail("Archiv konnte nicht geladen werden: " + env.Shown(s.FirstArg));
    }
    PendingArchive& pending = s.PendingImg;
    if (pending.Shared) {
        pending.Archive = pending.Shared->Archive;
        return *pending.Shared;
    }
    ChangeRoots roots = pending.SharedRoots ? *pending.SharedRoots : env.ResolvedRoots();
    const auto native = env.Native(s.FirstArg);
    fs::path archive = env.Confine(native, s.FirstArg, ChangeOf::Content, roots);
    pending.Archive = archive;
    ArchiveLinePaths line{std::move(roots), std::move(archive), FileNameOf(native, env.Fs())};
    if (++pending.Lines == 2) {
        const TempFolderReads reads = ReadsOfTempFolder(env, *native);
        if (!reads.Roots) {
            pending.SharedRoots = line.Roots;
        }
        if (!reads.Archive) {
            pending.Shared = line;
        }
    }
    return line;
}

void Rebuild(ScriptEnvironment& env, const std::string& path) {
    const fs::path archive = env.ForChange(path, ChangeOf::Content);
    if (!ArchiveLoads(env, archive)) {
        Fail("Archiv konnte nicht geladen werden: " + archive.string());
    }
    ScriptHost& host = *env.Host;
    env.Fs().RebuildArchive(archive, [&host](std::size_t position, std::size_t count) {
        host.RebuildProgress(static_cast<double>(position), static_cast<double>(count));
        host.ProcessEvents();
    });
}

// AddIMG and ReplaceIMG: unpack, show, and queue the edit; the packed file
// goes at once, the unpacked one after the block's edit.
void AddPacked(ScriptState& s, ScriptEnvironment& env, const std::string& text, bool replace) {
    const ArchiveLinePaths paths = PathsOfLine(s, env);
    const std::string& archiveName = paths.ArchiveName;
    env.Host->SetStatusPrefix("Dekomprimieren: " + text + "...");
    UnpackedFile unpacked(env, text, paths.Roots);
    unpacked.Export(env);
    unpacked.Inflate(env);
    PendingArchive& pending = s.PendingImg;
    if (replace) {
        ShowStatus(env, "Ersetze in " + archiveName + " ..." + text);
        pending.Items.push_back({false, {}, text});
    } else {
        ShowStatus(env, "F\xFCge zu " + archiveName + " hinzu..." + text);
    }
    unpacked.DeletePacked(env);
    // The same name unpacked twice in a block is the same file.
    if (pending.UnpackedNames.insert(unpacked.Plain().native()).second) {
        pending.Unpacked.push_back(unpacked.Plain());
    }
    pending.Items.push_back({true, unpacked.Plain(), {}});
    unpacked.Keep();
}

}  // namespace

void FinishArchiveEdits(ScriptState& s, ScriptEnvironment& env) {
    PendingArchive pending = std::move(s.PendingImg);
    s.PendingImg = {};
    if (pending.Items.empty() && pending.Unpacked.empty()) {
        return;
    }
    try {
        std::vector<ImgArchive::ImgEditItem> items;
        items.reserve(pending.Items.size());
        for (PendingArchive::Item& item : pending.Items) {
            items.push_back(
                {item.Add ? ImgArchive::ImgEditItem::kAdd : ImgArchive::ImgEditItem::kRemove,
                 std::move(item.Source), std::move(item.Name)});
        }
        if (!items.empty()) {
            env.Fs().EditArchive(pending.Archive, items);
        }
    } catch (...) {
        for (const fs::path& file : pending.Unpacked) {
            env.Fs().DiscardFile(file);
        }
        throw;
    }
    for (const fs::path& file : pending.Unpacked) {
        env.Fs().DeleteFile(file);
    }
}

bool ArchiveHasEntry(ScriptEnvironment& env, const std::string& archivePath,
                     const std::string& entry) {
    const auto native = env.Native(archivePath);
    if (!native || !env.Fs().IsArchive(*native)) {
        return false;
    }
    const std::vector<ImgEntry> entries = env.Fs().ListArchive(*native);
    return std::any_of(entries.begin(), entries.end(),
                       [&](const ImgEntry& e) { return e.Name == entry; });
}

void HandleArchiveCommand(ScriptState& s, ScriptEnvironment& env, std::int64_t index,
                          const std::string& text) {
    if (index == 0) {
        s.FirstArg = env.ResolveGamePath(text);
        if (s.Command == ScriptCommand::RebuildIMG) {
            env.Host->SetStatusPrefix(FileNameOf(env.Native(s.FirstArg), env.Fs()));
            Rebuild(env, s.FirstArg);
        } else {
            const auto native = env.Native(s.FirstArg);
            s.ArchiveLoaded = native && ArchiveLoads(env, *native);
        }
        return;
    }
    switch (s.Command) {
        case ScriptCommand::AddIMG:
            AddPacked(s, env, text, false);
            return;
        case ScriptCommand::ReplaceIMG:
            AddPacked(s, env, text, true);
            return;
        case ScriptCommand::RemoveIMG:
            ShowStatus(env, "L\xF6sche aus " + PathsOfLine(s, env).ArchiveName + " ..." + text);
            s.PendingImg.Items.push_back({false, {}, text});
            return;
        case ScriptCommand::RebuildIMG:
            Rebuild(env, env.ResolveGamePath(text));
            return;
        default:
            return;
    }
}

}  // namespace skav
