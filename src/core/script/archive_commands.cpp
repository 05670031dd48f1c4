#include "core/script/archive_commands.h"

#include <algorithm>

#include "core/img/img_tool.h"
#include "core/platform/codepage.h"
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

// The archive of the open block, checked for a change.
fs::path EditableArchive(ScriptState& s, ScriptEnvironment& env) {
    if (!s.ArchiveLoaded) {
        Fail("Archiv konnte nicht geladen werden: " + env.Shown(s.FirstArg));
    }
    s.PendingImg.Archive = env.ForChange(s.FirstArg, ChangeOf::Content);
    return s.PendingImg.Archive;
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
    EditableArchive(s, env);
    const std::string archiveName = FileNameOf(env.Native(s.FirstArg), env.Fs());
    env.Host->SetStatusPrefix("Dekomprimieren: " + text + "...");
    UnpackedFile unpacked(env, text);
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
            EditableArchive(s, env);
            ShowStatus(env, "L\xF6sche aus " + FileNameOf(env.Native(s.FirstArg), env.Fs()) +
                                " ..." + text);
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
