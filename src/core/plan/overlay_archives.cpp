#include "core/plan/overlay_files.h"

#include <fcntl.h>

#include <algorithm>
#include <exception>

#include "core/error.h"
#include "core/img/img_model.h"
#include "core/img/img_tool.h"
#include "core/platform/codepage.h"
#include "core/platform/posix_file.h"
#include "core/undo/content_hash.h"

// The archives of a plan: each edited one is held as its directory in memory,
// every entry pointing at the original archive or at the file added for it.

namespace skav {
namespace fs = std::filesystem;

namespace {

std::uint64_t DigestRange(const fs::path& file, std::uint64_t offset, std::uint64_t length,
                          std::uint64_t size) {
    undo::ContentHasher h;
    const PosixFile in = PosixFile::Open(file, O_RDONLY);
    std::string buf;
    std::uint64_t done = 0;
    while (done < length) {
        const std::uint64_t n = std::min<std::uint64_t>(length - done, 1 << 20);
        buf = in.ReadStringAt(n, offset + done);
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

}  // namespace

bool OverlayFiles::IsArchive(const fs::path& file) const {
    const fs::path key = Key(file);
    if (archives_.count(key) != 0) {
        return true;
    }
    const auto b = Resolve(key);
    return b && ImgDirectory::IsArchive(*b);
}

OverlayFiles::Archive& OverlayFiles::Edit(const fs::path& key) {
    if (const auto it = archives_.find(key); it != archives_.end()) {
        return it->second;
    }
    const auto b = Resolve(key);
    std::optional<ImgDirectory> dir;
    if (b) {
        dir = ImgDirectory::Read(*b);
    }
    if (!dir) {
        FailImg(key, "not a VER2 archive");
    }
    Archive a;
    a.Entries = dir->Entries();
    a.Length = dir->FileLength();
    a.BaseLength = a.Length;
    a.Sources.reserve(a.Entries.size());
    for (const ImgEntry& e : a.Entries) {
        a.Sources.push_back({*b, e.Offset, e.Size});
    }
    // The edits never make entries overlap: an archive whose entries do is
    // refused by every edit, as the real one is.
    try {
        dir->CheckNoOverlap();
    } catch (const ImgError& e) {
        a.Overlap = e.what();
    }
    return archives_.emplace(key, std::move(a)).first->second;
}

void OverlayFiles::CheckNoOverlap(const Archive& a) {
    if (a.Overlap) {
        throw ImgError(*a.Overlap);
    }
}

std::vector<ImgEntry> OverlayFiles::ListArchive(const fs::path& archive) const {
    const fs::path key = Key(archive);
    if (const auto it = archives_.find(key); it != archives_.end()) {
        return it->second.Entries;
    }
    const auto b = Resolve(key);
    std::optional<ImgDirectory> dir;
    if (b) {
        dir = ImgDirectory::Read(*b);
    }
    if (!dir) {
        FailImg(archive, "not a VER2 archive");
    }
    return dir->Entries();
}

std::optional<std::string> OverlayFiles::ReadArchiveEntry(const fs::path& archive,
                                                          std::string_view name) const {
    const fs::path key = Key(archive);
    if (const auto it = archives_.find(key); it != archives_.end()) {
        const Archive& a = it->second;
        for (std::size_t i = 0; i < a.Entries.size(); ++i) {
            if (a.Entries[i].Name == name) {
                const EntrySource& src = a.Sources[i];
                std::string bytes =
                    PosixFile::Open(src.File, O_RDONLY).ReadStringAt(src.Length, src.Offset);
                bytes.resize(static_cast<std::size_t>(a.Entries[i].Size), '\0');
                return bytes;
            }
        }
        return std::nullopt;
    }
    for (const ImgEntry& e : ListArchive(archive)) {
        if (e.Name == name) {
            std::string bytes =
                PosixFile::Open(*Resolve(key), O_RDONLY).ReadStringAt(e.Size, e.Offset);
            if (bytes.size() < e.Size) {
                FailImg(archive, "the block of an entry passes the end of the file", e.Name);
            }
            return bytes;
        }
    }
    return std::nullopt;
}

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
    const ImgEdit edit = LayOutImgEdit(a.Entries, a.Length, model, path);
    if (edit.Changed) {
        std::vector<EntrySource> sources;
        sources.reserve(edit.Entries.size());
        for (std::size_t i = 0; i < edit.Entries.size(); ++i) {
            const std::size_t item = edit.AddedBy[i];
            sources.push_back(item == kImgOldArchive
                                  ? a.Sources[edit.OldSlots[i]]
                                  : EntrySource{backings[item], 0, model[item].Length});
        }
        a.Sources = std::move(sources);
        a.Entries = edit.Entries;
        a.Length = edit.NewLength;
        for (std::size_t i = 0; i < edit.Made.size(); ++i) {
            if (edit.Made[i]) {
                RecordArchiveItem(key, model[i], *edit.Made[i], backings[i]);
            }
        }
    }
    if (edit.Failure) {
        std::rethrow_exception(edit.Failure);
    }
}

std::vector<ImgModelItem> OverlayFiles::ArchiveItems(
    const std::vector<ImgArchive::ImgEditItem>& items, const fs::path& path,
    std::vector<fs::path>& backings) const {
    std::vector<ImgModelItem> model;
    backings.assign(items.size(), {});
    bool refused = false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const ImgArchive::ImgEditItem& item = items[i];
        ImgModelItem m;
        m.Name = item.Name;
        if (item.Kind == ImgArchive::ImgEditItem::kRemove) {
            m.What = ImgModelItem::Kind::kRemove;
            model.push_back(std::move(m));
            continue;
        }
        m.Name = Utf8ToCp1252(item.Source.filename().string());
        const auto b = refused ? std::nullopt : Resolve(Key(item.Source));
        try {
            if (!refused && (!b || !fs::exists(FileView::Status(*b)))) {
                Fail("cannot open " + item.Source.string() + ": No such file or directory");
            }
            if (!refused && !fs::is_regular_file(FileView::Status(*b))) {
                Fail("cannot add " + item.Source.string() + " to " + path.string() +
                     ": not a regular file");
            }
        } catch (...) {
            m.Refused = std::current_exception();
            refused = true;
        }
        if (!refused) {
            std::error_code ec;
            m.Length = fs::file_size(*b, ec);
            backings[i] = *b;
        }
        model.push_back(std::move(m));
    }
    return model;
}

void OverlayFiles::RecordArchiveItem(const fs::path& key, const ImgModelItem& item,
                                     const ImgEntry& entry, const fs::path& backing) {
    const bool add = item.What == ImgModelItem::Kind::kAdd;
    if (add && backing.parent_path() == scratch_) {
        sources_.insert(backing);
    }
    if (!InGame(key)) {
        return;
    }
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
        grown += a.Length > a.BaseLength ? a.Length - a.BaseLength : 0;
    }
    return grown;
}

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
    CheckRebuildSpace(path, next, GrownSoFar());
    // A rebuild that fails leaves the archive as it was.
    for (std::size_t i = 0; i < layout.Blocks.size(); ++i) {
        a.Entries[i].Offset = layout.Blocks[i].NewOffset;
    }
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

std::optional<std::vector<EntryDigest>> OverlayFiles::ArchiveEntries(const fs::path& p) const {
    const fs::path key = Key(p);
    std::vector<EntryDigest> out;
    if (const auto it = archives_.find(key); it != archives_.end()) {
        const Archive& a = it->second;
        for (std::size_t i = 0; i < a.Entries.size(); ++i) {
            const EntrySource& s = a.Sources[i];
            out.push_back({a.Entries[i].Name, a.Entries[i].Size,
                           DigestRange(s.File, s.Offset, s.Length, a.Entries[i].Size)});
        }
        return out;
    }
    const auto b = Resolve(key);
    if (!b) {
        return std::nullopt;
    }
    std::optional<ImgDirectory> dir;
    try {
        dir = ImgDirectory::Read(*b);
    } catch (const Error&) {
        return std::nullopt;
    }
    if (!dir) {
        return std::nullopt;
    }
    for (const ImgEntry& e : dir->Entries()) {
        out.push_back({e.Name, e.Size, DigestRange(*b, e.Offset, e.Size, e.Size)});
    }
    return out;
}

}  // namespace skav
