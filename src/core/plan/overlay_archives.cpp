#include "core/plan/overlay_files.h"

#include <fcntl.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <exception>

#include "core/error.h"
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
    // As the listed edit: a failing item ends the list, the items before it
    // are made, then its error is thrown.
    for (const ImgArchive::ImgEditItem& item : items) {
        if (item.Kind == ImgArchive::ImgEditItem::kAdd) {
            AddItem(a, key, path, item.Source);
        } else {
            RemoveItem(a, key, path, item.Name);
        }
    }
}

void OverlayFiles::AddItem(Archive& a, const fs::path& key, const fs::path& path,
                           const fs::path& source) {
    const auto b = Resolve(Key(source));
    if (!b || !fs::exists(FileView::Status(*b))) {
        Fail("cannot open " + source.string() + ": No such file or directory");
    }
    if (!fs::is_regular_file(FileView::Status(*b))) {
        Fail("cannot add " + source.string() + " to " + path.string() + ": not a regular file");
    }
    std::error_code ec;
    const std::uint64_t sourceLength = fs::file_size(*b, ec);
    const std::string name = Utf8ToCp1252(source.filename().string());
    if (name.empty() || name.size() > kImgNameSize) {
        FailImg(path, "the name is longer than " + std::to_string(kImgNameSize) + " bytes", name);
    }
    const ImgEntry added = LayOutAddedEntry(a.Entries, a.Length, name, sourceLength, path);
    a.Sources.push_back({*b, 0, sourceLength});
    a.Length = added.Offset + added.Size;
    if (b->parent_path() == scratch_) {
        sources_.insert(b->native());
    }
    if (!InGame(key)) {
        return;
    }
    // ReplaceIMG removes the old entry first: one replacement.
    PlanChange* last = changes_.empty() ? nullptr : &changes_.back();
    if (last != nullptr && last->What == PlanChange::Kind::EntryRemoved &&
        last->Path == key.native() && last->Step == step_ &&
        EqualsNoCaseCp1252(last->Entry, name)) {
        last->What = PlanChange::Kind::EntryReplaced;
        last->SizeBefore = last->Size;
        last->Size = added.Size;
        last->Entry = name;
        return;
    }
    PlanChange c;
    c.What = PlanChange::Kind::EntryAdded;
    c.Path = key;
    c.Entry = name;
    c.Size = added.Size;
    Record(std::move(c));
}

bool OverlayFiles::RemoveItem(Archive& a, const fs::path& key, const fs::path& path,
                              std::string_view name) {
    const std::optional<std::size_t> match = ImgDirectory::FindIgnoringCase(a.Entries, name);
    if (!match) {
        return false;
    }
    std::uint64_t areaEnd = 0;
    ImgDirectory::FirstBlockOwner(a.Entries, a.Length, areaEnd);
    if (ImgDirectory::SlotPos(a.Entries.size()) > areaEnd) {
        FailImg(path, "the directory reaches into the data of an entry; rebuild the archive first",
                a.Entries[*match].Name, areaEnd);
    }
    const ImgEntry removed = a.Entries[*match];
    a.Entries.erase(a.Entries.begin() + static_cast<std::ptrdiff_t>(*match));
    a.Sources.erase(a.Sources.begin() + static_cast<std::ptrdiff_t>(*match));
    if (InGame(key)) {
        PlanChange c;
        c.What = PlanChange::Kind::EntryRemoved;
        c.Path = key;
        c.Entry = removed.Name;
        c.Size = removed.Size;
        Record(std::move(c));
    }
    return true;
}

// The rebuilt copy stands beside the archive until it replaces it, so the
// disk must hold it: the real rebuild refuses otherwise. The free space the
// plan sees lacks what the run's edits would have appended by then.
void OverlayFiles::CheckRebuildSpace(const fs::path& path, std::uint64_t needed) const {
    struct statvfs st {};
    if (::statvfs(FolderOf(path).c_str(), &st) != 0) {
        return;
    }
    std::uint64_t free = std::uint64_t{st.f_bavail} * st.f_frsize;
    for (const auto& [k, a] : archives_) {
        const std::uint64_t grown = a.Length > a.BaseLength ? a.Length - a.BaseLength : 0;
        free = free > grown ? free - grown : 0;
    }
    if (needed > free) {
        FailImg(path, "the rebuilt copy needs " + std::to_string(needed) + " bytes, the disk has " +
                          std::to_string(free) + " free");
    }
}

void OverlayFiles::RebuildArchive(const fs::path& path, const ArchiveProgress& /*progress*/) {
    Guard(path);
    const fs::path key = Key(path);
    if (!IsArchive(path)) {
        FailImg(path, "not a VER2 archive");
    }
    Archive& a = Edit(key);
    CheckNoOverlap(a);
    std::vector<std::uint64_t> offsets;
    offsets.reserve(a.Entries.size());
    std::uint64_t next = ImgDirectory::DataStart(a.Entries.size());
    for (const ImgEntry& e : a.Entries) {
        ImgDirectory::CheckInsideFile(e, a.Length, path);
        ImgDirectory::SectorField(next, path, "the new offset", e.Name);
        offsets.push_back(next);
        next += e.Size;
    }
    CheckRebuildSpace(path, next);
    // A rebuild that fails leaves the archive as it was.
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        a.Entries[i].Offset = offsets[i];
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
