/*
 * Plans edits of VER2 archives without writing to the real ones. The first edit of a path reads
 * its directory and enters it in archives_; from then on listing, reading and digesting use that
 * entry, while an archive without one is read from its backing file. An edit changes the entry's
 * directory, pieces and length together and gives it a new State, by which a copy written out
 * earlier is known to be outdated. Pieces may name unpacked files whose writing was put off, so
 * OnDisk has to run over a range before its bytes are read.
 */
#include "core/plan/overlay_files.h"

#include <fcntl.h>

#include <algorithm>
#include <exception>
#include <functional>

#include "core/error.h"
#include "core/img/img_model.h"
#include "core/img/img_tool.h"
#include "core/platform/codepage.h"
#include "core/platform/posix_file.h"
#include "core/undo/content_hash.h"

// The archives of a plan: each edited one is held as its directory in memory
// and its bytes as pieces of unchanged files (ArchiveBytes). An edit runs the
// model of the real edit and makes its data writes and directory steps on
// those pieces; the directory bytes it writes are kept in a scratch file.

namespace skav {
namespace fs = std::filesystem;

namespace {

// Hashes `length` bytes from `offset` in parts of at most 1 MiB, then zeros up to `size`. The
// zeros are counted from what was really read, not from `length`, so a file that ends early is
// padded as DigestEntry pads an entry: with a size of 4096 and 1000 bytes there, 3096 zeros
// follow.
std::uint64_t DigestRange(const fs::path& file, std::uint64_t offset, std::uint64_t length,
                          std::uint64_t size) {
    undo::ContentHasher h;
    const PosixFile in = PosixFile::Open(file, O_RDONLY);
    std::string buf;
    std::uint64_t done = 0;
    while (done < length) {
        const std::uint64_t n = std::min<std::uint64_t>(length - done, 1 << 20);
        buf = in.ReadStringAt(n, offset + done);
        // A short read just moves `done` on by what came, and the rest is asked for again; an
        // empty one means the end of the file.
        if (buf.empty()) {
            break;
        }
        h.Update(buf);
        done += buf.size();
    }
    if (size > done) {
        h.Update(std::string(static_cast<std::size_t>(size - done), '\0'));
    }
    return h.Digest();
}

// An entry's digest as the real state reads it: its bytes, zeros past the
// end of the file.
std::uint64_t DigestEntry(const ArchiveBytes& bytes, const ImgEntry& e) {
    undo::ContentHasher h;
    // Feed needs a range that lies inside the bytes. Testing the offset first keeps the
    // subtraction from wrapping when the entry starts past the end. With 6144 bytes in all, an
    // entry of 4096 at offset 4096 has 2048 inside and gets 2048 zeros after them.
    const std::uint64_t inside =
        e.Offset < bytes.Length() ? std::min(e.Size, bytes.Length() - e.Offset) : 0;
    bytes.Feed(e.Offset, inside, [&h](std::string_view part) { h.Update(part); });
    if (e.Size > inside) {
        h.Update(std::string(static_cast<std::size_t>(e.Size - inside), '\0'));
    }
    return h.Digest();
}

// The archive before the edit and the adds' sources, as the model reads them.
// `onDisk` makes sure that the files read are written.
class OverlayEditBytes : public ImgEditBytes {
public:
    using OnDisk =
        std::function<void(const ArchiveBytes*, const fs::path*, std::uint64_t, std::uint64_t)>;
    OverlayEditBytes(const ArchiveBytes& archive, const std::vector<fs::path>& sources,
                     OnDisk onDisk)
        : archive_(archive), sources_(sources), onDisk_(std::move(onDisk)) {}

    std::string Read(std::size_t origin, std::uint64_t offset,
                     std::uint64_t length) const override {
        // `origin` is either the mark of the old archive or the index of an edit item, which is
        // its index in the sources too. Both ways call onDisk_ before the read, since the file
        // behind the bytes may not be written yet.
        if (origin == kImgOldArchive) {
            onDisk_(&archive_, nullptr, offset, length);
            return archive_.Read(offset, length);
        }
        onDisk_(nullptr, &sources_[origin], offset, length);
        const PosixFile in = PosixFile::Open(sources_[origin], O_RDONLY);
        std::string bytes = in.ReadStringAt(length, offset);
        if (bytes.size() < length) {
            FailImg(in.path(), "the file ends early", std::nullopt, offset);
        }
        return bytes;
    }

private:
    // References, not copies: the archive and the list of sources must outlive this object.
    // EditArchive makes it for the one ModelImgEdit call and changes neither until that has
    // returned.
    const ArchiveBytes& archive_;
    const std::vector<fs::path>& sources_;
    OnDisk onDisk_;
};

}  // namespace

// An edited archive is known by its entry in archives_, without a look at any file. Otherwise the
// backing file decides, written out first if it was only counted so far; a path the plan removed
// is no archive.
bool OverlayFiles::IsArchive(const fs::path& file) const {
    const fs::path key = ReadKey(file);
    if (archives_.count(key) != 0) {
        return true;
    }
    const auto b = Resolve(key);
    return b && ImgDirectory::IsArchive(OnDisk(*b));
}

// Reads the archive's directory on the first call for `key` and returns the same entry on later
// ones, so edits add up. Callers run Guard first: a refused path then leaves no entry behind.
OverlayFiles::Archive& OverlayFiles::Edit(const fs::path& key) {
    if (const auto it = archives_.find(key); it != archives_.end()) {
        return it->second;
    }
    const auto b = Resolve(key);
    std::optional<ImgDirectory> dir;
    if (b) {
        dir = ImgDirectory::Read(OnDisk(*b));
    }
    // Both a removed path and a file that is no archive end here. `dir` is set only when `b` is,
    // so `*b` can be used below.
    if (!dir) {
        FailImg(key, "not a VER2 archive");
    }
    Archive a;
    a.Entries = dir->Entries();
    a.Length = dir->FileLength();
    // BaseLength stays at this value through later edits; GrownSoFar measures the growth from it.
    a.BaseLength = a.Length;
    a.Bytes = ArchiveBytes(*b, a.Length);
    a.State = ++serial_;
    // The edits never make entries overlap: an archive whose entries do is
    // refused by every edit, as the real one is.
    try {
        dir->CheckNoOverlap();
    } catch (const ImgError& e) {
        // The refusal is kept as text instead of thrown, so the entry is still made and each later
        // edit can throw the same message through CheckNoOverlap.
        a.Overlap = e.what();
    }
    return archives_.emplace(key, std::move(a)).first->second;
}

void OverlayFiles::CheckNoOverlap(const Archive& a) {
    if (a.Overlap) {
        throw ImgError(*a.Overlap);
    }
}

// Listing does not enter the archive in archives_: one that was only read still counts as
// unedited. Errors name the path as the caller gave it, not its key.
std::vector<ImgEntry> OverlayFiles::ListArchive(const fs::path& archive) const {
    const fs::path key = ReadKey(archive);
    if (const auto it = archives_.find(key); it != archives_.end()) {
        return it->second.Entries;
    }
    const auto b = Resolve(key);
    std::optional<ImgDirectory> dir;
    if (b) {
        dir = ImgDirectory::Read(OnDisk(*b));
    }
    if (!dir) {
        FailImg(archive, "not a VER2 archive");
    }
    return dir->Entries();
}

// Returns nothing when no entry has the name; an entry that reaches past the end of the file is an
// error instead. Names are compared exactly, case included, and of several equal ones the first in
// directory order is read.
std::optional<std::string> OverlayFiles::ReadArchiveEntry(const fs::path& archive,
                                                          std::string_view name) const {
    const fs::path key = ReadKey(archive);
    const auto it = archives_.find(key);
    const std::vector<ImgEntry> entries =
        it != archives_.end() ? it->second.Entries : ListArchive(archive);
    const auto e = std::find_if(entries.begin(), entries.end(),
                                [&](const ImgEntry& entry) { return entry.Name == name; });
    if (e == entries.end()) {
        return std::nullopt;
    }
    if (it != archives_.end()) {
        ImgDirectory::CheckInsideFile(*e, it->second.Bytes.Length(), archive);
        // Writes out just the files under this entry's range; put-off files elsewhere in the
        // archive stay unwritten.
        OnDisk(it->second.Bytes, e->Offset, e->Size);
        return it->second.Bytes.Read(e->Offset, e->Size);
    }
    // `Resolve(key)` has a value here: ListArchive resolved the same key above and would have
    // failed without one.
    const PosixFile in = PosixFile::Open(OnDisk(*Resolve(key)), O_RDONLY);
    ImgDirectory::CheckInsideFile(*e, in.Size(), archive);
    std::string bytes = in.ReadStringAt(e->Size, e->Offset);
    if (bytes.size() < e->Size) {
        // The place reported is where the bytes ran out, not where the entry starts.
        FailImg(archive, "the file ends early", std::nullopt, e->Offset + bytes.size());
    }
    return bytes;
}

// Works in a fixed order: check the path, model the whole list on the archive as it stands, apply
// the result, record what was made, and only then throw the model's error.
void OverlayFiles::EditArchive(const fs::path& path,
                               const std::vector<ImgArchive::ImgEditItem>& items) {
    if (items.empty()) {
        return;
    }
    Guard(path);
    const fs::path key = Key(path);
    Archive& a = Edit(key);
    CheckNoOverlap(a);
    // The model of the real edit: a failing item ends the list, the items
    // before it are made, then its error is thrown.
    std::vector<fs::path> backings;
    const std::vector<ImgModelItem> model = ArchiveItems(items, path, backings);
    // Lets OverlayEditBytes have put-off files written without knowing this class. For the archive
    // just the range asked for is written out; a source is written whole, whatever the range.
    const auto onDisk = [this](const ArchiveBytes* bytes, const fs::path* file, std::uint64_t at,
                               std::uint64_t length) {
        if (bytes != nullptr) {
            OnDisk(*bytes, at, length);
        } else {
            OnDisk(*file);
        }
    };
    const ImgEdit edit =
        ModelImgEdit(a.Entries, a.Length, model, path, OverlayEditBytes(a.Bytes, backings, onDisk));
    // Changed and Failure can both be set: the items before the failing one are applied and
    // recorded first, so the plan shows what the run would leave behind.
    if (edit.Changed) {
        ApplyEdit(a, edit, model, backings);
        for (std::size_t i = 0; i < edit.Made.size(); ++i) {
            // `Made`, `model` and `backings` share the index of the item; an item without an entry
            // in Made was not carried out and is not recorded.
            if (edit.Made[i]) {
                RecordArchiveItem(key, model[i], *edit.Made[i], backings[i]);
            }
        }
    }
    if (edit.Failure) {
        std::rethrow_exception(edit.Failure);
    }
}

// Gives the model each source's length and leaves the file that holds its bytes in `backings` at
// the item's index. Sizing `backings` up front keeps the indexes in step with `items`.
std::vector<ImgModelItem> OverlayFiles::ArchiveItems(
    const std::vector<ImgArchive::ImgEditItem>& items, const fs::path& path,
    std::vector<fs::path>& backings) const {
    backings.assign(items.size(), {});
    return ModelItems(items, [&](std::size_t i) {
        const fs::path& source = items[i].Source;
        const auto b = Resolve(Key(source));
        const fs::file_status st = b ? RealStatus(*b) : fs::file_status(fs::file_type::not_found);
        if (!fs::exists(st)) {
            Fail("cannot open " + source.string() + ": No such file or directory");
        }
        if (!fs::is_regular_file(st)) {
            Fail("cannot add " + source.string() + " to " + path.string() + ": not a regular file");
        }
        backings[i] = *b;
        // A source that was only counted has no file to ask for its size. The counted length
        // serves, so the source need not be unpacked just to be measured.
        if (const auto lazy = inflated_.find(b->native()); lazy != inflated_.end()) {
            return lazy->second.Length;
        }
        std::error_code ec;
        return fs::file_size(*b, ec);
    });
}

void OverlayFiles::RecordArchiveItem(const fs::path& key, const ImgModelItem& item,
                                     const ImgEntry& entry, const fs::path& backing) {
    const bool add = item.What == ImgModelItem::Kind::kAdd;
    // The archive's pieces now point into this scratch file, so it must stay even when no path
    // names it any more; Unpin spares what is in sources_. This comes before the InGame test
    // because archives outside the game folder hold such pieces too.
    if (add && backing.parent_path() == scratch_) {
        sources_.insert(backing);
    }
    if (!InGame(key)) {
        return;
    }
    // Only the change recorded last, in the same step and for the same archive, can join with the
    // add. A removed entry of 2048 followed by an added one of 4096 turns into one replacement
    // with SizeBefore 2048 and Size 4096; the old size has to be moved before the new one is set.
    PlanChange* last = changes_.empty() ? nullptr : &changes_.back();
    if (add && last != nullptr && last->What == PlanChange::Kind::EntryRemoved &&
        last->Path == key && last->Step == step_ && EqualsNoCaseCp1252(last->Entry, entry.Name)) {
        // ReplaceIMG removes the old entry first: one replacement.
        last->What = PlanChange::Kind::EntryReplaced;
        last->SizeBefore = last->Size;
        last->Size = entry.Size;
        last->Entry = entry.Name;
        return;
    }
    PlanChange c;
    c.What = add ? PlanChange::Kind::EntryAdded : PlanChange::Kind::EntryRemoved;
    c.Path = key;
    c.Entry = entry.Name;
    c.Size = entry.Size;
    Record(std::move(c));
}

// The free space the plan sees lacks what the run's edits would have
// appended by then.
std::uint64_t OverlayFiles::GrownSoFar() const {
    std::uint64_t grown = 0;
    for (const auto& [k, a] : archives_) {
        // An archive that shrank counts as zero and does not offset another's growth: one grown by
        // 50 and one shrunk by 60 give 50. The test also keeps the unsigned difference from
        // wrapping.
        grown += a.Length > a.BaseLength ? a.Length - a.BaseLength : 0;
    }
    return grown;
}

// Expects an edit modelled on `a` exactly as it stands. The data writes go first, then the
// directory patches in the order of their steps, so where two patches meet the later one wins.
void OverlayFiles::ApplyEdit(Archive& a, const ImgEdit& edit,
                             const std::vector<ImgModelItem>& items,
                             const std::vector<fs::path>& backings) {
    // The data writes land past the old end, so the old bytes they copy are
    // still in place: each write takes the pieces its bytes come from in the
    // end, zeros past the end of its origin.
    const ArchiveBytes before = a.Bytes;
    for (const ImgDataWrite& w : edit.Writes) {
        std::vector<ArchiveBytes::Piece> pieces;
        if (w.What != ImgDataWrite::Kind::kZeros) {
            const bool old = w.Origin == kImgOldArchive;
            const std::uint64_t limit = old ? edit.OldLength : items[w.Origin].Length;
            // Cuts the write to what its origin really holds. A write of 4096 from 4096 on in a
            // source of 5000 bytes takes 904 from the file, and the last piece adds 3192 zeros.
            const std::uint64_t inside =
                w.OriginFrom < limit ? std::min(w.Length, limit - w.OriginFrom) : 0;
            if (old) {
                pieces = before.Slice(w.OriginFrom, inside);
            } else if (inside > 0) {
                pieces.push_back({backings[w.Origin], w.OriginFrom, inside});
            }
        }
        std::uint64_t covered = 0;
        for (const ArchiveBytes::Piece& p : pieces) {
            covered += p.Length;
        }
        // A piece without a file stands for zeros. For a kZeros write nothing was collected above,
        // so this piece is the whole write.
        pieces.push_back({{}, 0, w.Length - covered});
        a.Bytes.Write(w.To, pieces);
    }
    for (const std::vector<ImgPatch>& step : edit.Steps) {
        for (const ImgPatch& p : step) {
            a.Bytes.Write(p.Offset, {Keep(p.Bytes)});
        }
    }
    a.Entries = edit.Entries;
    a.Length = edit.NewLength;
    a.State = ++serial_;
}

// Appends the bytes to one scratch file and returns the piece that names them. The file is opened
// without O_TRUNC and keptLength_ only grows, so ranges handed out earlier keep their bytes, also
// for copies of an archive that share them.
ArchiveBytes::Piece OverlayFiles::Keep(std::string_view bytes) {
    if (kept_.empty()) {
        kept_ = NewScratch("k");
    }
    const PosixFile out = PosixFile::Open(kept_, O_WRONLY | O_CREAT, 0600);
    out.WriteAt(bytes, keptLength_);
    const ArchiveBytes::Piece piece{kept_, keptLength_, bytes.size()};
    keptLength_ += bytes.size();
    return piece;
}

// Gives programs that need a real file the edited archive as one, or nothing when the plan has not
// edited it. The copy is reused until State differs; then the old file is removed, so a path
// returned earlier may be gone after the next edit and call.
std::optional<fs::path> OverlayFiles::Materialized(const fs::path& key) const {
    const auto it = archives_.find(key);
    if (it == archives_.end()) {
        return std::nullopt;
    }
    const Archive& a = it->second;
    auto& [state, file] = materialized_[key];
    if (file.empty() || state != a.State) {
        if (!file.empty()) {
            std::error_code ec;
            fs::remove(file, ec);
        }
        file = scratch_ / ("m" + std::to_string(++materializedSerial_));
        state = a.State;
        OnDisk(a.Bytes, 0, a.Bytes.Length());
        const PosixFile out = PosixFile::Open(file, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::uint64_t at = 0;
        a.Bytes.Feed(0, a.Bytes.Length(), [&](std::string_view part) {
            out.WriteAt(part, at);
            at += part.size();
        });
    }
    return file;
}

// Lays the archive out anew as a second list of pieces and swaps it in at the end. The data blocks
// still point at the files they came from; only the head is written, through Keep.
void OverlayFiles::RebuildArchive(const fs::path& path, const ArchiveProgress& /*progress*/) {
    Guard(path);
    const fs::path key = Key(path);
    if (!IsArchive(path)) {
        FailImg(path, "not a VER2 archive");
    }
    Archive& a = Edit(key);
    CheckNoOverlap(a);
    const ImgRebuildLayout layout = LayOutRebuild(a.Entries, a.Length, path);
    const std::uint64_t next = layout.NewLength;
    // Asked before anything changes. The growth of earlier edits is passed along because the run
    // would have used up that space by now, though the real disk does not show it.
    CheckRebuildSpace(path, next, GrownSoFar());
    // A rebuild that fails leaves the archive as it was: the copy is made
    // first, its head (the slots as they stand, with the new offsets) kept.
    OnDisk(a.Bytes, 0, ImgDirectory::SlotPos(a.Entries.size()));
    const std::string slots = a.Bytes.Read(0, ImgDirectory::SlotPos(a.Entries.size()));
    const std::string head = RebuiltHead(ImgDirectory::Parse(slots, a.Length, path), layout);
    ArchiveBytes copy;
    copy.Write(0, {Keep(head)});
    for (const ImgBlockMove& b : layout.Blocks) {
        copy.Write(b.NewOffset, a.Bytes.Slice(b.OldOffset, b.Length));
    }
    a.Bytes = std::move(copy);
    a.State = ++serial_;
    // The layout's blocks stand in the order of the entries, so the index pairs each block with
    // its entry.
    for (std::size_t i = 0; i < layout.Blocks.size(); ++i) {
        a.Entries[i].Offset = layout.Blocks[i].NewOffset;
    }
    // Taken before Length is overwritten, for the recorded size before the rebuild.
    const std::uint64_t before = a.Length;
    a.Length = next;
    if (InGame(key)) {
        PlanChange c;
        c.What = PlanChange::Kind::ArchiveRebuilt;
        c.Path = key;
        c.Count = a.Entries.size();
        c.SizeBefore = before;
        c.Size = next;
        Record(std::move(c));
    }
}

// Lists each entry with its size and digest, for edited and unedited archives alike. A removed
// path, a file that is no archive and a directory that cannot be read all give nothing, not an
// error.
std::optional<std::vector<EntryDigest>> OverlayFiles::ArchiveEntries(const fs::path& p) const {
    const fs::path key = Key(p);
    std::vector<EntryDigest> out;
    if (const auto it = archives_.find(key); it != archives_.end()) {
        OnDisk(it->second.Bytes, 0, it->second.Bytes.Length());
        for (const ImgEntry& e : it->second.Entries) {
            out.push_back({e.Name, e.Size, DigestEntry(it->second.Bytes, e)});
        }
        return out;
    }
    const auto b = Resolve(key);
    if (!b) {
        return std::nullopt;
    }
    std::optional<ImgDirectory> dir;
    try {
        dir = ImgDirectory::Read(OnDisk(*b));
    } catch (const Error&) {
        return std::nullopt;
    }
    if (!dir) {
        return std::nullopt;
    }
    for (const ImgEntry& e : dir->Entries()) {
        // `*b` can be opened directly: OnDisk has already written it when the directory was read.
        out.push_back({e.Name, e.Size, DigestRange(*b, e.Offset, e.Size, e.Size)});
    }
    return out;
}

}  // namespace skav
