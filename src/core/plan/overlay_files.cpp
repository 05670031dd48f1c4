#include "core/plan/overlay_files.h"

#include <fcntl.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <exception>
#include <fstream>

#include "core/error.h"
#include "core/img/img_tool.h"
#include "core/platform/atomic_file.h"
#include "core/platform/codepage.h"
#include "core/platform/posix_file.h"
#include "core/undo/content_hash.h"
#include "core/undo/journal_format.h"

namespace skav {
namespace fs = std::filesystem;

namespace {

bool Below(const fs::path& p, const fs::path& folder) {
    const std::string& s = p.native();
    const std::string& f = folder.native();
    return s.size() > f.size() && s.compare(0, f.size(), f) == 0 &&
           (f.back() == '/' || s[f.size()] == '/');
}

}  // namespace

// The real replacement writes a temporary file beside the target first.
void OverlayFiles::CheckBeside(const fs::path& target) const {
    if (!IsDirectory(FolderOf(target))) {
        Fail("cannot create a temporary file beside " + target.string() +
             ": No such file or directory");
    }
}

// The run's journal refuses these changes before they are made: to the game
// folder itself, inside the journal, to names it could not read back, and
// the first write over an item it cannot save (a FIFO, a device).
void OverlayFiles::Guard(const fs::path& native, bool write) {
    const fs::path key = Key(native);
    if (key == game_) {
        throw Error("the game folder itself cannot be changed by a script: " + native.string());
    }
    if (!Below(key, game_)) {
        return;
    }
    const fs::path rel = key.lexically_relative(game_);
    if (*rel.begin() == undo::kJournalFolderName) {
        throw Error("the undo journal cannot be changed by a script: " + native.string());
    }
    const std::string text = rel.generic_string();
    if (std::any_of(text.begin(), text.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return u < 0x20 || u == 0x7F;
        })) {
        throw Error("cannot journal a change to a name with control characters: " +
                    undo::EscapeField(text));
    }
    if (write && written_.insert(key).second) {
        const fs::file_status st = SymlinkStatus(native);
        if (st.type() != fs::file_type::not_found && !fs::is_directory(st) && !fs::is_symlink(st) &&
            !fs::is_regular_file(st)) {
            written_.erase(key);
            Fail("cannot save " + native.string() + ": not a regular file");
        }
    }
}

OverlayFiles::OverlayFiles(fs::path scratch, const fs::path& gameFolder) {
    scratch_ = Key(scratch);
    game_ = Key(gameFolder);
}

fs::path OverlayFiles::Key(const fs::path& p) const {
    // The real file system never changes during a plan, so a path keys the
    // same way every time: the commands ask about the same few paths over
    // and over.
    if (const auto hit = keys_.find(p.native()); hit != keys_.end()) {
        return hit->second;
    }
    std::error_code ec;
    const fs::path abs = fs::absolute(p, ec).lexically_normal();
    fs::path parent = abs.parent_path();
    fs::path name = abs.filename();
    if (name.empty()) {  // "dir/" normalizes with an empty name
        name = parent.filename();
        parent = parent.parent_path();
    }
    fs::path key = abs;
    if (!name.empty()) {
        fs::path c = fs::weakly_canonical(parent, ec);
        if (ec) {
            c = parent;
        }
        key = c.lexically_normal() / name;
    }
    keys_.emplace(p.native(), key);
    return key;
}

std::optional<fs::path> OverlayFiles::Resolve(const fs::path& key) const {
    if (nodes_.empty()) {
        return key;
    }
    fs::path q = key;
    fs::path rest;
    for (;;) {
        const auto it = nodes_.find(q);
        if (it != nodes_.end()) {
            if (it->second.Gone) {
                return std::nullopt;
            }
            return rest.empty() ? it->second.Backing : it->second.Backing / rest;
        }
        if (!q.has_relative_path()) {
            return key;
        }
        rest = rest.empty() ? q.filename() : q.filename() / rest;
        q = q.parent_path();
    }
}

void OverlayFiles::EraseBelow(const fs::path& key) {
    for (auto it = nodes_.upper_bound(key); it != nodes_.end() && Below(it->first, key);) {
        it = nodes_.erase(it);
    }
    for (auto it = archives_.upper_bound(key); it != archives_.end() && Below(it->first, key);) {
        it = archives_.erase(it);
    }
}

void OverlayFiles::Set(const fs::path& key, Node node) {
    EraseBelow(key);
    archives_.erase(key);
    nodes_[key] = std::move(node);
}

fs::path OverlayFiles::NewScratch(const char* kind) {
    return scratch_ / (std::string(kind) + std::to_string(++serial_));
}

bool OverlayFiles::InGame(const fs::path& key) const {
    return key == game_ || Below(key, game_);
}

std::string OverlayFiles::GameRelative(const fs::path& p) const {
    const fs::path key = Key(p);
    if (!Below(key, game_)) {
        return {};
    }
    return key.lexically_relative(game_).generic_string();
}

void OverlayFiles::Record(PlanChange change) {
    change.Step = step_;
    changes_.push_back(std::move(change));
}

fs::file_status OverlayFiles::SymlinkStatus(const fs::path& p) const {
    const auto b = Resolve(Key(p));
    return b ? FileView::SymlinkStatus(*b) : fs::file_status(fs::file_type::not_found);
}

fs::file_status OverlayFiles::Status(const fs::path& p) const {
    const auto b = Resolve(Key(p));
    return b ? FileView::Status(*b) : fs::file_status(fs::file_type::not_found);
}

fs::path OverlayFiles::Backing(const fs::path& p) const {
    if (const auto m = Materialized(Key(p))) {
        return *m;
    }
    const auto b = Resolve(Key(p));
    return b ? *b : scratch_ / "gone";
}

std::vector<fs::path> OverlayFiles::List(const fs::path& folder) const {
    const fs::path key = Key(folder);
    const auto b = Resolve(key);
    if (!b || !fs::is_directory(FileView::Status(*b))) {
        return {};
    }
    std::vector<fs::path> names;
    for (const fs::path& item : FileView::List(*b)) {
        if (Key(item) != scratch_) {
            names.push_back(item.filename());
        }
    }
    for (auto it = nodes_.upper_bound(key); it != nodes_.end() && Below(it->first, key); ++it) {
        if (it->first.parent_path() == key) {
            names.push_back(it->first.filename());
        }
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::vector<fs::path> items;
    for (const fs::path& name : names) {
        if (Exists(folder / name)) {
            items.push_back(folder / name);
        }
    }
    return items;
}

std::string OverlayFiles::ReadAll(const fs::path& file) const {
    // An archive the plan has edited: its bytes as the edits left them.
    if (const auto it = archives_.find(Key(file)); it != archives_.end()) {
        return it->second.Bytes.Read(0, it->second.Bytes.Length());
    }
    const auto b = Resolve(Key(file));
    if (!b) {
        Fail("cannot open " + file.string());
    }
    return ReadFileBytes(*b);
}

void OverlayFiles::ReplaceFile(const fs::path& file, std::string_view bytes) {
    Guard(file, true);
    CheckBeside(file);
    const fs::path key = Key(file);
    const fs::path s = NewScratch("f");
    {
        std::ofstream out(s, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            Fail("cannot write " + s.string());
        }
    }
    PlanChange c;
    if (InGame(key)) {
        c.What = PlanChange::Kind::TextEdited;
        c.Path = key;
        if (IsRegularFile(file)) {
            c.Before = ReadAll(file);
        }
        c.After = std::string(bytes);
    }
    Set(key, {false, s});
    if (InGame(key)) {
        Record(std::move(c));
    }
}

void OverlayFiles::CopyFile(const fs::path& source, const fs::path& target) {
    Guard(target, true);
    if (!IsRegularFile(source)) {
        Fail("Datei nicht gefunden: " + source.string());
    }
    if (IsDirectory(target)) {
        Fail("Ziel ist ein Ordner: " + target.string());
    }
    CheckBeside(target);
    const fs::path sourceKey = Key(source);
    const fs::path targetKey = Key(target);
    fs::path backing = *Resolve(sourceKey);
    if (fs::is_symlink(FileView::SymlinkStatus(backing))) {
        // The copy is a file of its own, not the link.
        const fs::path s = NewScratch("f");
        const PosixFile in = PosixFile::Open(backing, O_RDONLY);
        const PosixFile out = PosixFile::Open(s, O_WRONLY | O_CREAT | O_TRUNC);
        CopyRange(in, 0, out, 0, kToEnd);
        backing = s;
    }
    const bool existed = Exists(target);
    std::optional<Archive> archive;
    if (const auto it = archives_.find(sourceKey); it != archives_.end()) {
        archive = it->second;
    }
    Set(targetKey, {false, backing});
    if (archive) {
        archives_[targetKey] = std::move(*archive);
    }
    if (InGame(targetKey)) {
        PlanChange c;
        c.What = existed ? PlanChange::Kind::FileOverwritten : PlanChange::Kind::FileCreated;
        c.Path = targetKey;
        Record(std::move(c));
    }
}

void OverlayFiles::Moved(const fs::path& source, const fs::path& target) {
    const fs::path sourceKey = Key(source);
    const fs::path targetKey = Key(target);
    if (!InGame(sourceKey) || !InGame(targetKey) || changes_.size() < 2) {
        return;
    }
    PlanChange& del = changes_.back();
    PlanChange& put = changes_[changes_.size() - 2];
    if (del.What != PlanChange::Kind::FileDeleted || del.Path != sourceKey ||
        put.Path != targetKey) {
        return;
    }
    put.What = PlanChange::Kind::FileMoved;
    put.Path = sourceKey;
    put.To = targetKey;
    changes_.pop_back();
}

void OverlayFiles::Drop(const fs::path& key) {
    const auto it = nodes_.find(key);
    if (it == nodes_.end() || it->second.Gone || it->second.Backing.parent_path() != scratch_ ||
        sources_.count(it->second.Backing) != 0) {
        Set(key, {true, {}});
        return;
    }
    const fs::path backing = it->second.Backing;
    Set(key, {true, {}});
    // A scratch file that nothing names any more goes at once: the plan's
    // disk use stays near what the run adds.
    for (const auto& [k, n] : nodes_) {
        if (!n.Gone && n.Backing == backing) {
            return;
        }
    }
    std::error_code ec;
    fs::remove(backing, ec);
}

void OverlayFiles::LineMatched(const fs::path& file, std::string_view line) {
    const fs::path key = Key(file);
    if (InGame(key)) {
        PlanChange c;
        c.What = PlanChange::Kind::LineMatched;
        c.Path = key;
        c.Entry = std::string(line);
        Record(std::move(c));
    }
}

void OverlayFiles::DeleteFile(const fs::path& file) {
    Guard(file);
    const fs::path key = Key(file);
    if (!Exists(file)) {
        Fail("kann " + file.string() + " nicht l\xC3\xB6schen");
    }
    Drop(key);
    if (InGame(key)) {
        PlanChange c;
        c.What = PlanChange::Kind::FileDeleted;
        c.Path = key;
        Record(std::move(c));
    }
}

void OverlayFiles::DiscardFile(const fs::path& file) {
    if (Exists(file)) {
        Drop(Key(file));
    }
}

fs::path OverlayFiles::WriteTarget(const fs::path& file) {
    Guard(file, true);
    const fs::path key = Key(file);
    const bool existed = Exists(file);
    const fs::path s = NewScratch("f");
    Set(key, {false, s});
    if (InGame(key)) {
        PlanChange c;
        c.What = existed ? PlanChange::Kind::FileOverwritten : PlanChange::Kind::FileCreated;
        c.Path = key;
        Record(std::move(c));
    }
    return s;
}

void OverlayFiles::Rename(const fs::path& from, const fs::path& to, std::error_code& ec) {
    Guard(from);
    Guard(to);
    const fs::path fromKey = Key(from);
    const fs::path toKey = Key(to);
    const auto b = Resolve(fromKey);
    if (!b) {
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
        return;
    }
    if (!fs::is_directory(Status(toKey.parent_path()))) {
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
        return;
    }
    const bool folder = fs::is_directory(FileView::SymlinkStatus(*b));
    if (folder && (toKey == fromKey || Below(toKey, fromKey))) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return;
    }
    // The entries below the old path move along, relative to the new one.
    std::vector<std::pair<fs::path, Node>> moved;
    for (auto it = nodes_.upper_bound(fromKey); it != nodes_.end() && Below(it->first, fromKey);
         ++it) {
        moved.emplace_back(toKey / it->first.lexically_relative(fromKey), it->second);
    }
    std::vector<std::pair<fs::path, Archive>> movedArchives;
    for (auto it = archives_.lower_bound(fromKey);
         it != archives_.end() && (it->first == fromKey || Below(it->first, fromKey)); ++it) {
        movedArchives.emplace_back(
            it->first == fromKey ? toKey : toKey / it->first.lexically_relative(fromKey),
            it->second);
    }
    Set(fromKey, {true, {}});
    Set(toKey, {false, *b});
    for (auto& [k, n] : moved) {
        nodes_[k] = std::move(n);
    }
    for (auto& [k, a] : movedArchives) {
        archives_[k] = std::move(a);
    }
    ec.clear();
    if (InGame(fromKey) || InGame(toKey)) {
        PlanChange c;
        c.What = PlanChange::Kind::Renamed;
        c.Path = fromKey;
        c.To = toKey;
        c.Folder = folder;
        Record(std::move(c));
    }
}

bool OverlayFiles::CreateFolder(const fs::path& folder, std::error_code& ec) {
    Guard(folder);
    const fs::path key = Key(folder);
    if (Exists(folder)) {
        ec.clear();
        return false;
    }
    if (!fs::is_directory(Status(key.parent_path()))) {
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
        return false;
    }
    const fs::path s = NewScratch("d");
    fs::create_directory(s, ec);
    if (ec) {
        return false;
    }
    Set(key, {false, s});
    if (InGame(key)) {
        PlanChange c;
        c.What = PlanChange::Kind::FolderCreated;
        c.Path = key;
        Record(std::move(c));
    }
    return true;
}

bool OverlayFiles::RemoveFolder(const fs::path& folder, std::error_code& ec) {
    Guard(folder);
    const fs::path key = Key(folder);
    ec.clear();
    if (!Exists(folder)) {
        return false;
    }
    if (!List(folder).empty()) {
        ec = std::make_error_code(std::errc::directory_not_empty);
        return false;
    }
    Set(key, {true, {}});
    if (InGame(key)) {
        PlanChange c;
        c.What = PlanChange::Kind::FolderRemoved;
        c.Path = key;
        Record(std::move(c));
    }
    return true;
}

}  // namespace skav
