/*
 * Keeps a view of the file tree as a script's run would leave it, while the changes themselves go
 * to a scratch folder. Paths are turned into keys; nodes_ maps a changed key to the file or folder
 * that now stands for it, or marks it gone, and Resolve finds what answers for a key by looking at
 * the nearest node above it. A change passes Guard, puts its node in place with Set and is
 * recorded if it concerns the game folder. What is learnt about real files is cached, and scratch
 * files are counted by use and removed when unused.
 */
#include "core/plan/overlay_files.h"

#include <fcntl.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <exception>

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

// True for what lies under `f`, not for `f` itself. The character after the prefix must be a
// slash: "/a/b/c" is below "/a/b", "/a/bc" is not. A root that ends in a slash needs no second
// one. `f` must not be empty.
bool Below(const std::string& s, const std::string& f) {
    return s.size() > f.size() && s.compare(0, f.size(), f) == 0 &&
           (f.back() == '/' || s[f.size()] == '/');
}

bool Below(const fs::path& p, const fs::path& folder) {
    return Below(p.native(), folder.native());
}

// The keys below `key` start with this.
std::string BelowPrefix(const std::string& key) {
    // The root already ends in a slash; adding one would give "//name", which matches no key.
    return key.back() == '/' ? key : key + "/";
}

// "/a/b" gives "/a", and "/a" gives "/" rather than an empty string, so items at the top have a
// parent key too.
std::string ParentKey(const std::string& key) {
    const std::size_t cut = key.rfind('/');
    return cut == 0 ? std::string("/") : key.substr(0, cut);
}

std::string NameOf(const std::string& key) {
    return key.substr(key.rfind('/') + 1);
}

// std::hash is only sure to give the same value within one run of the program, so these digests
// must not be stored. Lines with equal digests are taken as equal.
std::uint64_t LineDigest(std::string_view line) {
    return std::hash<std::string_view>{}(line);
}

void DigestLines(std::string_view text, std::vector<std::uint64_t>& out) {
    out.clear();
    for (const std::string_view line : SplitLines(text)) {
        out.push_back(LineDigest(line));
    }
}

// `digests` of the text before, changed as `edits` changes the text.
void ApplyEdits(const LineEdits& edits, std::vector<std::uint64_t>& digests) {
    for (auto h = edits.Hunks.rbegin(); h != edits.Hunks.rend(); ++h) {
        const auto at = digests.begin() + static_cast<std::ptrdiff_t>(h->At);
        const auto gone = digests.erase(at, at + static_cast<std::ptrdiff_t>(h->Removed.size()));
        std::vector<std::uint64_t> added;
        added.reserve(h->Added.size());
        for (const std::string& line : h->Added) {
            added.push_back(LineDigest(line));
        }
        digests.insert(gone, added.begin(), added.end());
    }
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
    // Checks run from the game folder itself to the name inside it. Paths outside the game folder
    // pass without further checks, as the journal does not cover them.
    const fs::path key = Key(native);
    if (key == game_) {
        throw Error("the game folder itself cannot be changed by a script: " + native.string());
    }
    if (!Below(key, game_)) {
        return;
    }
    const fs::path rel = key.lexically_relative(game_);
    // Only the first name below the game folder counts: a folder of the same name deeper down can
    // be changed.
    if (*rel.begin() == undo::kJournalFolderName) {
        throw Error("the undo journal cannot be changed by a script: " + native.string());
    }
    const std::string text = rel.generic_string();
    if (HasControlBytes(text)) {
        throw Error("cannot journal a change to a name with control characters: " +
                    undo::EscapeField(text));
    }
    // insert tells whether this is the first write to the key, so later writes skip the test.
    // SymlinkStatus is used so that a link is judged as a link and not by what it leads to.
    if (write && written_.insert(key.native()).second) {
        const fs::file_status st = SymlinkStatus(native);
        if (st.type() != fs::file_type::not_found && !fs::is_directory(st) && !fs::is_symlink(st) &&
            !fs::is_regular_file(st)) {
            // Taken out again, so that the next attempt on the same item is refused as well
            // instead of passing as a later write.
            written_.erase(key.native());
            Fail("cannot save " + native.string() + ": not a regular file");
        }
    }
}

OverlayFiles::OverlayFiles(fs::path scratch, const fs::path& gameFolder) {
    // The folders themselves resolved too: a game folder named through a
    // link is the folder it leads to, as every path inside it keys.
    const auto resolved = [](const fs::path& p) {
        std::error_code ec;
        fs::path r = fs::weakly_canonical(fs::absolute(p, ec), ec);
        return ec ? fs::absolute(p, ec).lexically_normal() : r.lexically_normal();
    };
    // Both folders go through Key like the paths they are compared with; Below compares plain text
    // and would miss a folder written in another form.
    scratch_ = Key(resolved(scratch));
    game_ = Key(resolved(gameFolder));
}

// Reads follow links as the real ones do, to the item as the plan left it: a
// link to a file the plan rewrote reads the rewrite.
fs::path OverlayFiles::ReadKey(const fs::path& p) const {
    constexpr int kMaxLinks = 40;  // as the kernel allows
    fs::path key = Key(p);
    for (int links = 0; links < kMaxLinks; ++links) {
        const auto b = Resolve(key);
        if (!b || !fs::is_symlink(RealSymlinkStatus(*b))) {
            break;
        }
        std::error_code ec;
        const fs::path target = fs::read_symlink(*b, ec);
        if (ec) {
            break;
        }
        // The target is read from the real link but followed from the link's key, so a relative
        // link that the plan renamed leads from its new place. A link at "/g/a" to "b" goes on at
        // "/g/b". After 40 links the key reached so far is returned.
        key = Key(target.is_absolute() ? target : key.parent_path() / target);
    }
    return key;
}

// Makes the one form under which the plan knows a path: absolute, normalized, with links in its
// folder followed. The last name is kept even if it is a link, so that the link itself can be
// renamed or deleted; ReadKey follows that one too.
fs::path OverlayFiles::Key(const fs::path& p) const {
    // The commands ask about the same few paths over and over: a path keys
    // the same way until the plan changes a link on its way (ForgetKeys).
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
    // The name is still empty only for the root, which is its own key.
    const fs::path key = name.empty() ? abs : FolderKey(parent) / name;
    keys_.emplace(p.native(), key);
    return key;
}

// The folder's path with every link on the way followed as the plan leaves
// it: a link the plan replaced or removed no longer leads anywhere, one it
// renamed leads from its new place. Names that do not exist are kept as
// they are, as weakly_canonical keeps them.
fs::path OverlayFiles::FolderKey(const fs::path& folder) const {
    if (const auto hit = folders_.find(folder.native()); hit != folders_.end()) {
        return hit->second;
    }
    constexpr int kMaxLinks = 40;  // as the kernel allows
    int links = 0;
    fs::path at = folder.root_path();
    std::vector<fs::path> todo;  // the names still to walk, the next one last
    // Names go on the stack in reverse, so a link's target is walked before what followed the
    // link. For "/a/b/c" with b leading to "x/y", the stack becomes c, y, x and the walk ends at
    // "/a/x/y/c".
    const auto push = [&todo](const fs::path& rel) {
        std::vector<fs::path> names(rel.begin(), rel.end());
        todo.insert(todo.end(), names.rbegin(), names.rend());
    };
    push(folder.relative_path());
    while (!todo.empty()) {
        const fs::path name = std::move(todo.back());
        todo.pop_back();
        if (name.empty() || name == ".") {
            continue;
        }
        // Goes up from the folder reached so far, with links already followed; at the root it
        // stays there.
        if (name == "..") {
            at = at.parent_path();
            continue;
        }
        fs::path next = at / name;
        const auto b = Resolve(next);
        // Past the 40th link a link is taken as an ordinary name, so links that lead in a circle
        // end the walk. A link whose target cannot be read is kept as a name too.
        if (b && !InScratch(*b) && fs::is_symlink(RealSymlinkStatus(*b)) && ++links <= kMaxLinks) {
            const fs::path& target = RealLinkTarget(*b);
            if (!target.empty()) {
                if (target.is_absolute()) {
                    at = target.root_path();
                }
                push(target.relative_path());
                continue;
            }
        }
        at = std::move(next);
    }
    return folders_.emplace(folder.native(), at.lexically_normal()).first->second;
}

// Reads a link's target once and remembers it; an empty path stands for a target that could not be
// read.
const fs::path& OverlayFiles::RealLinkTarget(const fs::path& b) const {
    const auto [it, added] = realTargets_.try_emplace(b.native());
    if (added) {
        std::error_code ec;
        fs::path target = fs::read_symlink(b, ec);
        it->second = ec ? fs::path() : std::move(target);
    }
    return it->second;
}

// Both maps go together, since keys_ is built from folders_. The caches of real statuses, listings
// and targets stay: they describe the disk, not the plan.
void OverlayFiles::ForgetKeys() {
    keys_.clear();
    folders_.clear();
}

bool OverlayFiles::InScratch(const fs::path& b) const {
    // (No scratch folder yet while the constructor keys it.)
    return !scratch_.empty() && (b == scratch_ || Below(b, scratch_));
}

// What a scratch file not written yet would be when written.
const fs::file_status kUnwritten(fs::file_type::regular,
                                 fs::perms::owner_read | fs::perms::owner_write |
                                     fs::perms::group_read | fs::perms::others_read);

// Asks about a backing item, not a path of the plan. Scratch files come and go, so they are asked
// anew each time, and one whose unpacking was put off is reported as a regular file. For real
// items the first answer is kept.
fs::file_status OverlayFiles::RealSymlinkStatus(const fs::path& b) const {
    if (InScratch(b)) {
        return inflated_.count(b.native()) != 0 ? kUnwritten : FileView::SymlinkStatus(b);
    }
    const auto [it, added] = realLinkStatus_.try_emplace(b.native());
    if (added) {
        if (ListedAsAbsent(b)) {
            it->second = fs::file_status(fs::file_type::not_found);
        } else {
            it->second = FileView::SymlinkStatus(b);
            // The first miss in a folder has it listed, so that further missing names there are
            // answered without asking the disk.
            if (it->second.type() == fs::file_type::not_found) {
                NoteAbsent(b);
            }
        }
    }
    return it->second;
}

// False also means unknown: without a complete listing of the folder the caller has to ask the
// disk itself.
bool OverlayFiles::ListedAsAbsent(const fs::path& b) const {
    const auto it = missListings_.find(b.parent_path().native());
    return it != missListings_.end() && it->second && it->second->count(b.filename().native()) == 0;
}

// The scratch files of unpacked entries, and the names a script probes,
// are missing in the real folders by the hundred: one listing answers them.
void OverlayFiles::NoteAbsent(const fs::path& b) const {
    const auto [it, added] = missListings_.try_emplace(b.parent_path().native());
    // A folder is tried once, even when listing it failed; its empty entry then makes
    // ListedAsAbsent answer false.
    if (!added) {
        return;
    }
    std::unordered_set<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator d(b.parent_path(), ec), end; !ec && d != end; d.increment(ec)) {
        names.insert(d->path().filename().native());
    }
    // A listing that broke off would make items that exist look absent, so only a complete one is
    // kept.
    if (!ec) {
        it->second = std::move(names);
    }
}

// Like RealSymlinkStatus but following links, hence a cache of its own. A name absent from its
// folder's listing cannot be a link either, so the listing answers here too; a link that leads
// nowhere is listed and goes to the disk.
fs::file_status OverlayFiles::RealStatus(const fs::path& b) const {
    if (InScratch(b)) {
        return inflated_.count(b.native()) != 0 ? kUnwritten : FileView::Status(b);
    }
    const auto [it, added] = realStatus_.try_emplace(b.native());
    if (added) {
        it->second =
            ListedAsAbsent(b) ? fs::file_status(fs::file_type::not_found) : FileView::Status(b);
    }
    return it->second;
}

std::vector<fs::path> OverlayFiles::RealList(const fs::path& b) const {
    if (InScratch(b)) {
        return FileView::List(b);
    }
    const auto [it, added] = realLists_.try_emplace(b.native());
    if (added) {
        it->second = FileView::List(b);
    }
    return it->second;
}

fs::path OverlayFiles::Resolved(const fs::path& p) const {
    return ReadKey(p);
}

// Looks for a node at the key, then at each folder above it, and the nearest one decides. With
// "/g/new" backed by "/g/old", the key "/g/new/x.txt" gives "/g/old/x.txt". A nearest node that is
// gone gives nothing; with no node on the way the key stands for itself. The result need not exist
// on disk.
std::optional<fs::path> OverlayFiles::Resolve(const fs::path& key) const {
    if (nodes_.empty()) {
        return key;
    }
    const std::string_view k = key.native();
    std::size_t end = k.size();
    for (;;) {
        const auto it = nodes_.find(k.substr(0, end));
        if (it != nodes_.end()) {
            if (it->second.Gone) {
                return std::nullopt;
            }
            return end == k.size() ? it->second.Backing : it->second.Backing / k.substr(end + 1);
        }
        if (end <= 1) {
            return key;
        }
        end = k.rfind('/', end - 1);
        if (end == std::string::npos) {
            return key;
        }
        if (end == 0) {
            end = 1;  // the root
        }
    }
}

// Counts one more use of a backing file. An empty name, as for a gone node or a missing earlier
// text, is not counted, and Unpin ignores it likewise.
void OverlayFiles::Pin(const std::string& backing) {
    if (!backing.empty()) {
        ++refs_[backing];
    }
}

// A scratch file that nothing names any more goes at once: the plan's disk
// use stays near what the run adds.
void OverlayFiles::Unpin(const std::string& backing) {
    const auto it = refs_.find(backing);
    if (it == refs_.end() || --it->second > 0) {
        return;
    }
    refs_.erase(it);
    const fs::path file(backing);
    // Only files directly in the scratch folder whose name starts with "f" are removed, and not
    // those that archives point into. The erase comes last on purpose: it forgets a file whose
    // unpacking was put off, and when there was such a record nothing is on disk to remove.
    if (file.parent_path() == scratch_ && file.filename().native().front() == 'f' &&
        sources_.count(backing) == 0 && inflated_.erase(backing) == 0) {
        std::error_code ec;
        fs::remove(file, ec);
    }
}

// Returns `b` unchanged, after unpacking it if that was put off. Code that opens a backing file
// has to pass through here; the status methods do without.
const fs::path& OverlayFiles::OnDisk(const fs::path& b) const {
    const auto it = inflated_.find(b.native());
    if (it == inflated_.end()) {
        return b;
    }
    // The record is moved out before the erase, which destroys it.
    const Inflated i = std::move(it->second);
    inflated_.erase(it);
    Decompressor zLib;
    zLib.InputFileName = i.Input;
    zLib.InputOffset = i.Offset;
    zLib.InputLength = i.InputLength;
    zLib.OutputFileName = b;
    zLib.OutputLimit = i.Length;
    zLib.Decompress();
    return b;
}

void OverlayFiles::OnDisk(const ArchiveBytes& bytes, std::uint64_t at, std::uint64_t length) const {
    // With nothing put off there is no need to go through the pieces.
    if (inflated_.empty()) {
        return;
    }
    for (const ArchiveBytes::Piece& p : bytes.Slice(at, length)) {
        if (!p.File.empty()) {
            OnDisk(p.File);
        }
    }
}

std::string OverlayFiles::ReadText(const std::string& backing) const {
    // No backing means there was no text before, so a new file is compared with an empty one.
    return backing.empty() ? std::string() : ReadFileBytes(OnDisk(backing));
}

// Sets one node and keeps children_ in step with nodes_: a key's name is entered under its parent
// when the key is new. Anything below the key is left alone; Set takes care of that.
void OverlayFiles::Put(const std::string& key, Node node) {
    if (!node.Gone) {
        // The new backing is pinned before the old one is released. If both are the same file, the
        // count would otherwise reach zero and the file be deleted.
        Pin(node.Backing.native());
    }
    const auto [it, added] = nodes_.try_emplace(key);
    if (added) {
        const std::string name = NameOf(key);
        Folder& f = children_[ParentKey(key)];
        f.Names.insert(name);
        f.Folded.emplace(FoldCaseUtf8(name), name);
    } else if (!it->second.Gone) {
        Unpin(it->second.Backing.native());
    }
    it->second = std::move(node);
}

// Takes back what Put did: the name in the parent's index, the use of the backing and the node.
// Without a node the key shows what lies under it again, which differs from a node marked gone.
void OverlayFiles::Erase(const std::string& key) {
    const auto it = nodes_.find(key);
    if (it == nodes_.end()) {
        return;
    }
    const auto c = children_.find(ParentKey(key));
    if (c != children_.end()) {
        const std::string name = NameOf(key);
        c->second.Names.erase(name);
        // Several names can share one folded form, such as "A.txt" and "a.txt", so the one with
        // the exact name is looked for.
        for (auto [f, end] = c->second.Folded.equal_range(FoldCaseUtf8(name)); f != end; ++f) {
            if (f->second == name) {
                c->second.Folded.erase(f);
                break;
            }
        }
        if (c->second.Names.empty()) {
            children_.erase(c);
        }
    }
    if (!it->second.Gone) {
        Unpin(it->second.Backing.native());
    }
    nodes_.erase(it);
}

std::vector<std::string> OverlayFiles::KeysBelow(const std::string& key) const {
    std::vector<std::string> out;
    std::vector<std::string> todo{key};
    while (!todo.empty()) {
        const std::string folder = std::move(todo.back());
        todo.pop_back();
        const auto c = children_.find(folder);
        if (c == children_.end()) {
            continue;
        }
        const std::string prefix = BelowPrefix(folder);
        for (const std::string& name : c->second.Names) {
            out.push_back(prefix + name);
            todo.push_back(prefix + name);
        }
    }
    return out;
}

void OverlayFiles::EraseBelow(const fs::path& key) {
    // KeysBelow returns a list of its own, so Erase can change children_ during the loop.
    for (const std::string& k : KeysBelow(key.native())) {
        Erase(k);
    }
    // Paths are ordered name by name, so what lies below `key` follows it in one run and the loop
    // can stop at the first path outside.
    for (auto it = archives_.upper_bound(key); it != archives_.end() && Below(it->first, key);) {
        it = archives_.erase(it);
    }
}

void OverlayFiles::Set(const fs::path& key, Node node) {
    // A link or folder replaced or removed, or a link put in place, changes
    // where the paths through it lead.
    const auto old = Resolve(key);
    const auto linkOrFolder = [this](const fs::path& b) {
        const fs::file_status st = RealSymlinkStatus(b);
        return fs::is_symlink(st) || fs::is_directory(st);
    };
    // Writing over plain files leaves the cached keys alone, so a long series of file changes does
    // not have to work out its paths again.
    if ((old && !InScratch(*old) && linkOrFolder(*old)) ||
        (old && InScratch(*old) && fs::is_directory(RealSymlinkStatus(*old))) ||
        (!node.Gone && !InScratch(node.Backing) &&
         fs::is_symlink(RealSymlinkStatus(node.Backing)))) {
        ForgetKeys();
    }
    // What stood below the key and the state of an archive at the key are dropped before the new
    // node goes in. Callers that still need either, such as CopyFile and Rename, copy it first and
    // put it back afterwards.
    EraseBelow(key);
    archives_.erase(key);
    Put(key.native(), std::move(node));
}

// Only makes up a name; nothing is created. The number is not used twice, and the first letter
// matters: Unpin removes files of kind "f" and leaves the others.
fs::path OverlayFiles::NewScratch(const char* kind) {
    return scratch_ / (std::string(kind) + std::to_string(++serial_));
}

bool OverlayFiles::InGame(const fs::path& key) const {
    return key == game_ || Below(key, game_);
}

// Gives an empty string for paths outside the game folder and for the game folder itself.
std::string OverlayFiles::GameRelative(const fs::path& p) const {
    const fs::path key = Key(p);
    if (!Below(key, game_)) {
        return {};
    }
    return key.lexically_relative(game_).generic_string();
}

// The order of changes_ carries meaning: RecordArchiveItem and Moved look at the changes recorded
// last and join them.
void OverlayFiles::Record(PlanChange change) {
    change.Step = step_;
    changes_.push_back(std::move(change));
}

fs::file_status OverlayFiles::SymlinkStatus(const fs::path& p) const {
    const auto b = Resolve(Key(p));
    return b ? RealSymlinkStatus(*b) : fs::file_status(fs::file_type::not_found);
}

// The last link is followed by ReadKey first, through the plan's own view. Asking the disk to
// follow it would miss a target that the plan replaced or removed.
fs::file_status OverlayFiles::Status(const fs::path& p) const {
    const auto b = Resolve(ReadKey(p));
    return b ? RealStatus(*b) : fs::file_status(fs::file_type::not_found);
}

// Gives a path that can be opened for what stands at `p` in the plan. An edited archive is written
// out as a whole file first. For a removed item the result is a scratch name that NewScratch does
// not make up.
fs::path OverlayFiles::Backing(const fs::path& p) const {
    if (const auto m = Materialized(Key(p))) {
        return *m;
    }
    const auto b = Resolve(Key(p));
    return b ? OnDisk(*b) : scratch_ / "gone";
}

std::vector<fs::path> OverlayFiles::List(const fs::path& folder) const {
    const fs::path key = ReadKey(folder);
    const auto b = Resolve(key);
    if (!b || !fs::is_directory(RealStatus(*b))) {
        return {};
    }
    // The items of the backing folder that have no entry of their own, then
    // the entries below this folder that stand for an item.
    const std::string prefix = BelowPrefix(key.native());
    const auto own = children_.find(key.native());
    std::vector<fs::path> items;
    // A name with a node is skipped here, because the node answers for it below, whether gone or
    // replaced; so no name comes twice. The scratch folder is left out when it lies in the listed
    // folder.
    for (const fs::path& item : RealList(*b)) {
        const std::string name = item.filename().native();
        if (prefix + name != scratch_.native() &&
            (own == children_.end() || own->second.Names.count(name) == 0)) {
            items.push_back(folder / name);
        }
    }
    if (own != children_.end()) {
        for (const std::string& name : own->second.Names) {
            if (Stands(prefix + name)) {
                items.push_back(folder / name);
            }
        }
    }
    return items;
}

// A node alone is not enough: WriteTarget sets it before the file is written, and until then the
// item does not count as there.
bool OverlayFiles::Stands(const std::string& key) const {
    const auto it = nodes_.find(key);
    return it != nodes_.end() && !it->second.Gone &&
           RealSymlinkStatus(it->second.Backing).type() != fs::file_type::not_found;
}

std::optional<std::string> OverlayFiles::FindName(const fs::path& folder,
                                                  const std::string& name) const {
    if (Exists(folder / name)) {
        return name;
    }
    const fs::path key = ReadKey(folder);
    const auto b = Resolve(key);
    if (!b || !fs::is_directory(RealStatus(*b))) {
        return std::nullopt;
    }
    // As FileView::FindName over List, with the folder's own entries looked
    // up by their folded names.
    const std::string folded = FoldCaseUtf8(name);
    const std::string prefix = BelowPrefix(key.native());
    const auto own = children_.find(key.native());
    std::optional<std::string> best;
    // Of several names that differ only in case the smallest by bytes wins, whatever order they
    // come in: "README.TXT" is taken before "Readme.txt".
    const auto offer = [&](const std::string& candidate) {
        if (!best || candidate < *best) {
            best = candidate;
        }
    };
    for (const fs::path& item : RealList(*b)) {
        const std::string n = item.filename().native();
        if (prefix + n != scratch_.native() &&
            (own == children_.end() || own->second.Names.count(n) == 0) &&
            FoldCaseUtf8(n) == folded) {
            offer(n);
        }
    }
    if (own != children_.end()) {
        for (auto [f, end] = own->second.Folded.equal_range(folded); f != end; ++f) {
            if (Stands(prefix + f->second)) {
                offer(f->second);
            }
        }
    }
    return best;
}

std::string OverlayFiles::ReadAll(const fs::path& file) const {
    // An archive the plan has edited: its bytes as the edits left them.
    const fs::path key = ReadKey(file);
    if (const auto it = archives_.find(key); it != archives_.end()) {
        OnDisk(it->second.Bytes, 0, it->second.Bytes.Length());
        return it->second.Bytes.Read(0, it->second.Bytes.Length());
    }
    const auto b = Resolve(key);
    if (!b) {
        Fail("cannot open " + file.string());
    }
    return ReadFileBytes(OnDisk(*b));
}

// Writes the new text to a scratch file and lets the key point to it. Guard and CheckBeside come
// first, so a refused write creates no scratch file.
void OverlayFiles::ReplaceFile(const fs::path& file, std::string_view bytes) {
    Guard(file, true);
    CheckBeside(file);
    const fs::path key = Key(file);
    const fs::path s = NewScratch("f");
    {
        const PosixFile out = PosixFile::Open(s, O_WRONLY | O_CREAT | O_TRUNC);
        out.WriteAt(bytes, 0);
    }
    PlanChange c;
    if (InGame(key)) {
        c.What = PlanChange::Kind::TextEdited;
        c.Path = key;
        std::string beforeBacking;
        if (IsRegularFile(file)) {
            beforeBacking = Resolve(key)->native();
        }
        // Must run before Set, which releases the old backing and may delete it. TrackText pins
        // the old text as long as a later diff needs it.
        TrackText(key, beforeBacking, ReadText(beforeBacking), bytes, s.native(), c);
    }
    Set(key, {false, s});
    if (InGame(key)) {
        Record(std::move(c));
    }
}

// Follows one text through the plan by three backings: First from before its first rewrite,
// StepStart from before the current step and Last as it is now. Each is pinned while held here, so
// the diffs at the end can still read them.
void OverlayFiles::TrackText(const fs::path& key, const std::string& beforeBacking,
                             const std::string& before, std::string_view after,
                             const std::string& backing, PlanChange& change) {
    change.Lines = DiffLines(before, after);
    const std::string& k = key.native();
    auto [it, first] = texts_.try_emplace(k);
    TextFile& t = it->second;
    const std::string rel = GameRelative(key);
    if (first) {
        t.First = beforeBacking;
        Pin(t.First);
        textOrder_.push_back(k);
    }
    // The first rewrite of this file in a step. EndStep sets Step back to -1, so this also holds
    // when the file was rewritten in an earlier step.
    if (t.Step != step_) {
        Unpin(t.StepStart);
        t.StepStart = beforeBacking;
        Pin(t.StepStart);
        t.Step = step_;
        t.StepRewrites = 0;
        stepTextOrder_.push_back(k);
    }
    // A step's (and the plan's) only rewrite is diffed now, while both
    // texts are at hand; more are diffed from the scratch files at the end.
    if (++t.StepRewrites == 1) {
        t.StepDiff = DiffTexts(before, after, rel, 3, keepDiffs_);
    }
    // The plan's diff starts as the step's, without the Unified text, which stays with the step.
    if (++t.Rewrites == 1) {
        t.FirstDiff = t.StepDiff;
        t.FirstDiff.Unified.clear();
    }
    // The digests can be carried along by the edits only if they belong to the text just replaced.
    // When something else wrote the file in between, Last differs and they are made anew from the
    // whole text.
    if (!first && t.Last == beforeBacking) {
        ApplyEdits(change.Lines, t.LineDigests);
    } else {
        DigestLines(after, t.LineDigests);
    }
    Unpin(t.Last);
    t.Last = backing;
    Pin(t.Last);
}

// Closes the step with one change for each file rewritten in it, in the order of their first
// rewrites. Two rewrites or more are shown as one diff from StepStart to Last, without the texts
// in between.
void OverlayFiles::EndStep() {
    for (const std::string& k : stepTextOrder_) {
        TextFile& t = texts_[k];
        TextChange c{t.Step, k, {}};
        c.Diff = t.StepRewrites == 1 ? std::move(t.StepDiff)
                                     : DiffTexts(ReadText(t.StepStart), ReadText(t.Last),
                                                 GameRelative(c.Path), 3, keepDiffs_);
        t.StepDiff = {};
        textChanges_.push_back(std::move(c));
        // Released only after the diff has read it; this may delete the file.
        Unpin(t.StepStart);
        t.StepStart.clear();
        t.Step = -1;
    }
    stepTextOrder_.clear();
}

// Must be called before the changes of a step, as Record and TrackText stamp them with step_.
// Setting the same number again does not end the step.
void OverlayFiles::SetStep(int step) {
    if (step != step_) {
        EndStep();
    }
    step_ = step;
}

// Returns the changes step by step, then one for each rewritten file over the whole plan, marked
// with step -1. EndStep has to come first, or the last step would be missing.
std::vector<TextChange> OverlayFiles::FinishTexts() {
    EndStep();
    std::vector<TextChange> out = std::move(textChanges_);
    textChanges_.clear();
    for (const std::string& k : textOrder_) {
        const TextFile& t = texts_[k];
        TextChange c{-1, k, t.FirstDiff};
        if (t.Rewrites > 1) {
            c.Diff = DiffTexts(ReadText(t.First), ReadText(t.Last), GameRelative(c.Path), 3, false);
        }
        out.push_back(std::move(c));
    }
    return out;
}

// Copies no bytes in the usual case: the target gets the source's backing. That works because
// ReplaceFile and WriteTarget give a file a new scratch file and leave the shared one as it is.
void OverlayFiles::CopyFile(const fs::path& source, const fs::path& target) {
    Guard(target, true);
    if (!IsRegularFile(source)) {
        Fail("Datei nicht gefunden: " + source.string());
    }
    if (IsDirectory(target)) {
        Fail("Ziel ist ein Ordner: " + target.string());
    }
    CheckBeside(target);
    const fs::path sourceKey = ReadKey(source);
    const fs::path targetKey = Key(target);
    // Holds a value: IsRegularFile above found the source, so its key is not gone.
    fs::path backing = *Resolve(sourceKey);
    if (fs::is_symlink(RealSymlinkStatus(backing))) {
        // The copy is a file of its own, not the link.
        const fs::path s = NewScratch("f");
        const PosixFile in = PosixFile::Open(backing, O_RDONLY);
        const PosixFile out = PosixFile::Open(s, O_WRONLY | O_CREAT | O_TRUNC);
        CopyRange(in, 0, out, 0, kToEnd);
        backing = s;
    }
    // Asked before Set, after which the target would exist in any case.
    const bool existed = Exists(target);
    // The source's archive state is copied before Set, which drops the state at the target, and
    // that may be the same key. The target then has its own state, and edits to one do not show in
    // the other.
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

// Turns a copy followed by a delete into one move. It acts only when the last change deletes the
// source and the one before it put the target in place; otherwise both stay as recorded.
void OverlayFiles::Moved(const fs::path& source, const fs::path& target) {
    const fs::path sourceKey = Key(source);
    const fs::path targetKey = Key(target);
    if (!InGame(sourceKey) || !InGame(targetKey) || changes_.size() < 2) {
        return;
    }
    PlanChange& del = changes_.back();
    PlanChange& put = changes_[changes_.size() - 2];
    if (del.What != PlanChange::Kind::FileDeleted || del.Path != sourceKey.native() ||
        put.Path != targetKey.native()) {
        return;
    }
    put.What = PlanChange::Kind::FileMoved;
    put.Path = sourceKey;
    put.To = targetKey;
    changes_.pop_back();
}

// Leaves a node marked gone instead of no node, so that the real file under it does not show
// through.
void OverlayFiles::Drop(const fs::path& key) {
    Set(key, {true, {}});
}

void OverlayFiles::LineMatched(const fs::path& file, std::string_view line) {
    const fs::path key = Key(file);
    if (InGame(key)) {
        PlanChange c;
        c.What = PlanChange::Kind::LineMatched;
        c.Path = key;
        c.Entry = std::string(line);
        if (const auto t = texts_.find(key.native()); t != texts_.end()) {
            const std::vector<std::uint64_t>& d = t->second.LineDigests;
            const auto at = std::find(d.begin(), d.end(), LineDigest(line));
            // Line numbers count from 1, and 0 means the line is not in the text: a match at index
            // 4 gives 5. The digests are those of the text after its latest rewrite, and of
            // several equal lines the first counts.
            c.Count = at == d.end() ? 0 : static_cast<std::uint64_t>(at - d.begin()) + 1;
        }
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

// Neither checked by Guard nor recorded, and a missing file is no error.
void OverlayFiles::DiscardFile(const fs::path& file) {
    if (Exists(file)) {
        Drop(Key(file));
    }
}

fs::path OverlayFiles::WriteTarget(const fs::path& file) {
    Guard(file, true);
    // The writers create the file exclusively, so a folder standing there
    // makes the real write fail: here the writer gets an empty scratch
    // folder to fail on, and nothing changes.
    if (fs::is_directory(SymlinkStatus(file))) {
        const fs::path s = NewScratch("d");
        fs::create_directory(s);
        return s;
    }
    const fs::path key = Key(file);
    const bool existed = Exists(file);
    const fs::path s = NewScratch("f");
    // The node is set before the file exists. Until the caller has written to the returned path,
    // the item counts as missing, and what stood there before is already replaced.
    Set(key, {false, s});
    if (InGame(key)) {
        PlanChange c;
        c.What = existed ? PlanChange::Kind::FileOverwritten : PlanChange::Kind::FileCreated;
        c.Path = key;
        Record(std::move(c));
    }
    return s;
}

void OverlayFiles::InflateFile(const fs::path& file, Decompressor& zLib) {
    // A stream in the scratch folder (a copy at name.tmp) goes before the
    // file is read, and a folder standing there makes the real inflating
    // fail: both are written as the run writes them.
    if (InScratch(zLib.InputFileName) || fs::is_directory(SymlinkStatus(file))) {
        zLib.OutputFileName = WriteTarget(file);
        zLib.Decompress();
        return;
    }
    // Otherwise the bytes are only counted, with the run's checks, and made
    // again from the pack when something reads them. Until then the file
    // stands for nothing, as a file that inflating removes again.
    const fs::path s = WriteTarget(file);
    std::uint64_t length = 0;
    // The sink adds up the sizes of the parts, so the length is known without the unpacked bytes
    // being kept.
    zLib.Sink = [&length](std::string_view part) { length += part.size(); };
    zLib.SpaceOf = scratch_;
    zLib.Decompress();
    // Entered once the whole stream has been read, and from here on the file counts as there.
    // OnDisk unpacks it later from the same range of the input, with the counted length as its
    // limit. The input is not a scratch file, so Unpin does not remove it before then.
    inflated_[s.native()] = {zLib.InputFileName, zLib.InputOffset, zLib.InputLength, length};
}

// The tests that can fail come before the first change, so an error leaves the plan as it was. The
// real item stays in place: the new name gets its backing and the old one is marked gone.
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
    const bool folder = fs::is_directory(RealSymlinkStatus(*b));
    // A folder cannot move into itself or below itself; its new place would go away with the old
    // one.
    if (folder && (toKey == fromKey || Below(toKey, fromKey))) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return;
    }
    // The entries below the old path move along, relative to the new one.
    std::vector<std::pair<std::string, Node>> moved;
    const std::string fromPrefix = BelowPrefix(fromKey.native());
    // The nodes are copied out because the two calls of Set clear what lies below both names.
    // Moving "/g/a" to "/g/b" turns "/g/a/x.txt" into "/g/b/" plus "x.txt".
    for (const std::string& k : KeysBelow(fromKey.native())) {
        moved.emplace_back(BelowPrefix(toKey.native()) + k.substr(fromPrefix.size()),
                           nodes_.find(k)->second);
    }
    std::vector<std::pair<fs::path, Archive>> movedArchives;
    // Archive states need the same care, as Set erases them as well. A renamed archive file gets
    // the new key itself, one in a renamed folder its relative path below it.
    for (auto it = archives_.lower_bound(fromKey);
         it != archives_.end() && (it->first == fromKey || Below(it->first, fromKey)); ++it) {
        movedArchives.emplace_back(
            it->first == fromKey ? toKey : toKey / it->first.lexically_relative(fromKey),
            it->second);
    }
    // What moves stays named while the old entries go.
    Pin(b->native());
    for (const auto& [k, n] : moved) {
        Pin(n.Gone ? std::string() : n.Backing.native());
    }
    Set(fromKey, {true, {}});
    Set(toKey, {false, *b});
    for (auto& [k, n] : moved) {
        // The name is saved because Put takes the node over. Put adds a pin of its own, and only
        // then is the temporary one released.
        const std::string backing = n.Gone ? std::string() : n.Backing.native();
        Put(k, std::move(n));
        Unpin(backing);
    }
    Unpin(b->native());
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

// An item that already stands there gives false without an error, while a missing parent folder
// sets `ec`.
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
    // An empty scratch folder stands for the new one, so names below it without a node of their
    // own resolve into it and are not found.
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

// A missing folder gives false with `ec` clear, unlike one that still has items.
bool OverlayFiles::RemoveFolder(const fs::path& folder, std::error_code& ec) {
    Guard(folder);
    const fs::path key = Key(folder);
    ec.clear();
    if (!Exists(folder)) {
        return false;
    }
    // List shows the plan's view: a folder whose real files were all deleted in the plan counts as
    // empty, though the disk still holds them.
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
