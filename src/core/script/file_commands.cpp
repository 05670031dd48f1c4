/*
 * Carries out the script commands that change files and folders or open something through the
 * shell. HandleFileCommand stores argument 0 in FirstArg, except for ShellExecute, and passes each
 * further argument to the command's function, so one block can act on several. The functions turn
 * script text into native paths, put the paths they change through ForChange or Confine, and do
 * the work through env.Fs(). Names that do not exist as written are looked for elsewhere: Copy and
 * Move unpack them, the other changing commands turn to the temp folder. Errors are thrown, but a
 * shell target that is not there is passed over.
 */
#include "core/script/file_commands.h"

#include <array>
#include <vector>

#include "core/platform/atomic_file.h"
#include "core/platform/codepage.h"
#include "core/script/commands.h"
#include "core/script/script_host.h"
#include "core/script/unpack.h"

namespace skav {
namespace fs = std::filesystem;

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           EqualsNoCaseCp1252(text.substr(0, prefix.size()), prefix);
}

void ShowStatus(ScriptEnvironment& env, std::string text) {
    env.Host->SetStatus(std::move(text));
    env.Host->Repaint();
}

// Copy, Move and Delete look for a file as written: a folder of that name
// does not count, the text then names a packed or temporary file.
bool FileExistsAsWritten(const ScriptEnvironment& env, const std::string& text) {
    if (!env.ExistsAsWritten(text)) {
        return false;
    }
    // Without a native path it cannot be seen to be a folder, and the text counts as a file.
    const auto native = env.Native(text);
    return !native || !env.Fs().IsDirectory(*native);
}

// Copy and Move, arguments from 2 on: one source file each.
void CopyOrMove(ScriptState& s, ScriptEnvironment& env, const std::string& text, bool move) {
    // Set only when the source had to be unpacked; the steps after the copy use it to tell which
    // scratch files to clear.
    std::optional<UnpackedFile> unpacked;
    std::string source = text;
    if (!FileExistsAsWritten(env, text)) {
        unpacked.emplace(env, text);
        unpacked->Export(env);
        env.Host->SetStatusPrefix("Dekomprimieren: " + text + "...");
        unpacked->Inflate(env);
        source = unpacked->Text();
        s.Unpacked = true;
    }
    // FirstArg is the target folder, resolved anew for each source. Only the source's last
    // component is added: folder F and a source ending in \a.txt give F\a.txt.
    const std::string folder = Collapse(env.ResolveGamePath(s.FirstArg));
    source = Collapse(source);
    const auto sourceNative = env.Native(source);
    const std::string name = FileNameOf(sourceNative, env.Fs());
    const std::string targetText = folder + "\\" + name;
    const fs::path target = env.ForChange(targetText, ChangeOf::Content);
    // The source of a Move is deleted: a change as well.
    const fs::path sourcePath = move ? env.Confine(sourceNative, source, ChangeOf::Item)
                                     : sourceNative.value_or(fs::path(Cp1252ToUtf8(source)));

    ShowStatus(env, std::string(move ? "Verschiebe Datei..." : "Kopiere Datei...") + name);
    // A Move is a copy followed by a delete, so the source is still there if the copy throws.
    env.Fs().CopyFile(sourcePath, target);

    if (unpacked) {
        unpacked->DeletePacked(env);
        // For a Move the unpacked file is sourcePath itself and is deleted below; deleting it here
        // too would make that second delete miss.
        if (!move) {
            env.Fs().DeleteFile(unpacked->Plain());
        }
    }
    if (move) {
        env.Fs().DeleteFile(sourcePath);
        env.Fs().Moved(sourcePath, target);
    }
    if (unpacked) {
        // Comes last, so it is reached only when the copy and all deletions went through.
        unpacked->Keep();
    }
}

// Deletes one file, or each file that matches a wildcard in the last component. The full list is
// gathered and confined before the first deletion, so a refused path stops the command with
// nothing deleted.
void Delete(ScriptEnvironment& env, const std::string& text) {
    std::string path = text;
    if (!FileExistsAsWritten(env, path)) {
        path = Collapse(env.TempFolder + "\\" + text);
    }
    const auto [folderText, name] = SplitLastComponent(path);
    std::vector<fs::path> files;
    if (HasWildcards(name)) {
        // A pattern without a folder part searches with an empty path instead of asking for the
        // native form of an empty text.
        const auto folder =
            folderText.empty() ? std::optional<fs::path>(fs::path()) : env.Native(folderText);
        if (folder) {
            files = MatchingFiles(*folder, name, env.Fs());
        }
        for (fs::path& f : files) {
            f = env.Confine(f, folderText + Utf8ToCp1252(f.filename().string()), ChangeOf::Item);
        }
    } else {
        const fs::path file = env.ForChange(path, ChangeOf::Item);
        // A folder or a missing item leaves the list empty and ends in the same error as a pattern
        // without matches.
        if (env.Fs().IsRegularFile(file)) {
            files.push_back(file);
        }
    }
    ShowStatus(env, "L\xF6sche Datei..." +
                        (files.empty() ? std::string() : FileNameOf(files.front(), env.Fs())));
    if (files.empty()) {
        Fail("Datei nicht gefunden: " + env.Shown(path));
    }
    for (const fs::path& f : files) {
        env.Fs().DeleteFile(f);
    }
}

// Rename, CreateFolder, RemoveFolder: an argument 0 that does not exist as
// written is taken inside the temp folder, for the rest of the block.
void TempFolderFallback(ScriptState& s, ScriptEnvironment& env) {
    if (!env.ExistsAsWritten(s.FirstArg)) {
        s.FirstArg = Collapse(env.TempFolder + "\\" + s.FirstArg);
    }
}

void Rename(ScriptState& s, ScriptEnvironment& env, const std::string& text) {
    TempFolderFallback(s, env);
    ShowStatus(env, "Umbenennen der Datei..." + FileNameOf(env.Native(s.FirstArg), env.Fs()));
    const std::size_t cut = s.FirstArg.rfind('\\');
    const std::string newText =
        (cut == std::string::npos ? std::string() : s.FirstArg.substr(0, cut + 1)) + text;
    const fs::path from = env.ForChange(s.FirstArg, ChangeOf::Item);
    const fs::path to = env.ForChange(newText, ChangeOf::Item);
    if (!env.Fs().Exists(from)) {
        Fail("Datei oder Ordner nicht gefunden: " + from.string());
    }
    // A POSIX rename replaces an existing file without an error, so a taken name has to be caught
    // first.
    if (env.Fs().Exists(to)) {
        Fail("Name existiert bereits: " + to.string());
    }
    std::error_code ec;
    env.Fs().Rename(from, to, ec);
    if (ec) {
        Fail("kann " + from.string() + " nicht umbenennen: " + ec.message());
    }
}

void CreateFolder(ScriptState& s, ScriptEnvironment& env, const std::string& text) {
    TempFolderFallback(s, env);
    ShowStatus(env, "Erstelle Ordner..." + text);
    const std::string folderText = Collapse(s.FirstArg + "\\" + text);
    const fs::path folder = env.ForChange(folderText, ChangeOf::Item);
    // Any item of that name counts, a file as well as a folder.
    if (env.Fs().Exists(folder)) {
        Fail("Ordner existiert bereits: " + folder.string());
    }
    std::error_code ec;
    // Either sign means failure: a false result or a set ec. The system's reason is added only
    // when there is one.
    if (!env.Fs().CreateFolder(folder, ec) || ec) {
        Fail("kann Ordner " + folder.string() + " nicht erstellen" +
             (ec ? ": " + ec.message() : std::string()));
    }
}

// The folder removed is the one in FirstArg; text appears only in the status line.
void RemoveFolder(ScriptState& s, ScriptEnvironment& env, const std::string& text) {
    TempFolderFallback(s, env);
    ShowStatus(env, "L\xF6sche Ordner..." + text);
    const fs::path folder = env.ForChange(s.FirstArg, ChangeOf::Item);
    // The link itself is looked at, so a link to a folder counts as not found and is not removed.
    if (!fs::is_directory(env.Fs().SymlinkStatus(folder))) {
        Fail("Ordner nicht gefunden: " + folder.string());
    }
    if (!env.Fs().IsEmptyFolder(folder)) {
        Fail("Ordner ist nicht leer: " + folder.string());
    }
    std::error_code ec;
    if (!env.Fs().RemoveFolder(folder, ec) || ec) {
        Fail("kann Ordner " + folder.string() + " nicht l\xC3\xB6schen" +
             (ec ? ": " + ec.message() : std::string()));
    }
}

// True for a form such as C:\x. The first character is not checked to be a letter.
bool BeginsWithDrive(std::string_view t) {
    return t.size() >= 3 && t[1] == ':' && t[2] == '\\';
}

void ShellExecute(ScriptEnvironment& env, std::int64_t index, const std::string& text) {
    ShellTarget target;
    // Argument 0 is taken as written unless it starts with a backslash; later arguments are
    // resolved against the game folder in any case.
    target.Text =
        (index == 0 && (text.empty() || text.front() != '\\')) ? text : env.ResolveGamePath(text);
    // Decided before the native lookup, since an address names no file and would be dropped there
    // as not found.
    if (IsWebAddress(target.Text)) {
        target.IsWebAddress = true;
        env.Host->OpenTarget(target);
        return;
    }
    target.Native = env.Native(target.Text);
    if (!target.Native || env.Fs().Status(*target.Native).type() == fs::file_type::not_found) {
        return;  // the shell would fail without a word
    }
    if (BeginsWithDrive(target.Text)) {
        target.WorkingFolder = env.Native(target.Text.substr(0, target.Text.rfind('\\') + 1));
    }
    target.IsProgram = IsProgramTarget(*target.Native, env.Fs());
    // A refusal skips only this argument; it is not an error and the script goes on.
    if (target.IsProgram && !env.Host->ConfirmProgram(target)) {
        return;
    }
    env.Host->OpenTarget(target);
}

}  // namespace

bool IsWebAddress(std::string_view text) {
    return StartsWithNoCase(text, "http://") || StartsWithNoCase(text, "https://") ||
           StartsWithNoCase(text, "mailto:");
}

// Decides whether the host must confirm before opening. A listed extension is enough, even without
// an execute bit or an existing file; otherwise a regular file with any execute bit counts.
// Folders carry such bits too, which is why the file type is tested first.
bool IsProgramTarget(const fs::path& native, const FileView& view) {
    // Entries must be lower case, as they are compared with the lowered extension (Setup.EXE
    // becomes .exe). The size must match the list: a spare slot would be an empty text and match
    // every file without an extension.
    static constexpr std::array<std::string_view, 14> kProgramExtensions{
        ".exe", ".com", ".bat", ".cmd", ".msi", ".scr",     ".pif",
        ".vbs", ".js",  ".ps1", ".sh",  ".jar", ".desktop", ".reg"};
    const std::string ext = LowerCp1252(Utf8ToCp1252(native.extension().string()));
    for (std::string_view e : kProgramExtensions) {
        if (ext == e) {
            return true;
        }
    }
    const fs::file_status st = view.Status(native);
    if (fs::is_regular_file(st)) {
        const fs::perms exec =
            fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
        return (st.permissions() & exec) != fs::perms::none;
    }
    return false;
}

void HandleFileCommand(ScriptState& s, ScriptEnvironment& env, std::int64_t index,
                       const std::string& text) {
    if (index == 0 && s.Command != ScriptCommand::ShellExecute) {
        // Kept as written, with no check here; each command resolves it when its next argument
        // arrives, so a bad argument 0 shows up only then.
        s.FirstArg = text;
        return;
    }
    switch (s.Command) {
        case ScriptCommand::Copy:
            CopyOrMove(s, env, text, false);
            return;
        case ScriptCommand::Move:
            CopyOrMove(s, env, text, true);
            return;
        case ScriptCommand::Delete:
            Delete(env, text);
            return;
        case ScriptCommand::Rename:
            Rename(s, env, text);
            return;
        case ScriptCommand::CreateFolder:
            CreateFolder(s, env, text);
            return;
        case ScriptCommand::RemoveFolder:
            RemoveFolder(s, env, text);
            return;
        case ScriptCommand::ShellExecute:
            ShellExecute(env, index, text);
            return;
        default:
            return;
    }
}

}  // namespace skav
