// Editing an archive in place: adding entries (with the relocation of the
// blocks standing in the way of their slots) and removing them.
//
// A list of adds and removes is one edit: the items are first played through
// in memory, on the directory and on the file's first bytes, each with all its
// checks (an item that fails there ends the list; the items before it are
// made), and then the bytes are written, the same final bytes as the single
// edits one after the other would give (same entries, order and offsets),
// with one flush per ordering step instead of per entry. The order keeps the
// archive whole at a kill or a power cut, which may keep any later write and
// lose an earlier one that was not flushed; each step is flushed before the
// next, and a step with nothing to write is left out:
//   1. all data: padding, moved blocks, new blocks, all past the old end;
//   2. the new offsets of the old entries that moved, in their old slots:
//      no counted slot points at a moved block's old place any more;
//   3. the slots below both the old and the new count;
//   4. the slots from the old count up to the new one (growing);
//   5. the count;
//   6. the rest of the directory area past the new count, which may lie over
//      moved or removed blocks, counted by no slot now.
// The last flush makes a finished edit durable before it reports success.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <exception>

#include "core/img/archive_file.h"
#include "core/img/img_tool.h"
#include "core/platform/codepage.h"

namespace skav {
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMaxCount = 0xFFFFFFFFull;

// One data write, in the order the single edits make them. `origin` and
// `originFrom` say where the bytes come from in the end: the archive as it was
// before the edit (origin kArchive), or a source file.
struct DataWrite {
    enum Kind { kZeros, kFromArchive, kFromSource } kind;
    std::size_t source;  // index into the sources, for kFromSource
    std::uint64_t from;
    std::uint64_t to;
    std::uint64_t length;
    std::size_t origin;
    std::uint64_t originFrom;
};

constexpr std::size_t kArchive = static_cast<std::size_t>(-1);

// Where a counted entry's bytes come from, and its slot in the old directory.
struct EntryOrigin {
    std::size_t source;  // kArchive or an index into the sources
    std::uint64_t from;
    std::size_t oldSlot;  // kArchive for an entry added by this edit
};

// The first and the end of the bytes where `a` and `b` differ inside [from, to).
std::optional<std::pair<std::uint64_t, std::uint64_t>> Differing(const std::string& a,
                                                                 const std::string& b,
                                                                 std::uint64_t from,
                                                                 std::uint64_t to) {
    std::uint64_t first = from;
    while (first < to && a[first] == b[first]) {
        ++first;
    }
    if (first == to) {
        return std::nullopt;
    }
    std::uint64_t last = to;
    while (a[last - 1] == b[last - 1]) {
        --last;
    }
    return std::make_pair(first, last);
}

}  // namespace

void ImgArchive::AddFile(const fs::path& source) {
    Edit({{ImgEditItem::kAdd, source, {}}});
}

void ImgArchive::RemoveFile(std::string_view name) {
    Edit({{ImgEditItem::kRemove, {}, std::string(name)}});
}

void ImgArchive::AddFiles(const std::vector<fs::path>& sources) {
    std::vector<ImgEditItem> items;
    items.reserve(sources.size());
    for (const fs::path& source : sources) {
        items.push_back({ImgEditItem::kAdd, source, {}});
    }
    Edit(items);
}

void ImgArchive::RemoveFiles(const std::vector<std::string>& names) {
    std::vector<ImgEditItem> items;
    items.reserve(names.size());
    for (const std::string& name : names) {
        items.push_back({ImgEditItem::kRemove, {}, name});
    }
    Edit(items);
}

void ImgArchive::Edit(const std::vector<ImgEditItem>& items) {
    // Each source stays open until its bytes are written: a long list goes in
    // parts, well below the usual limit of 1,024 descriptors.
    constexpr std::size_t kPart = 256;
    std::size_t at = 0;
    while (at < items.size()) {
        std::size_t end = at;
        for (std::size_t adds = 0; end < items.size(); ++end) {
            if (items[end].Kind == ImgEditItem::kAdd && ++adds > kPart) {
                break;
            }
        }
        EditBatch({items.begin() + static_cast<std::ptrdiff_t>(at),
                   items.begin() + static_cast<std::ptrdiff_t>(end)});
        at = end;
    }
}

void ImgArchive::EditBatch(const std::vector<ImgEditItem>& items) {
    const fs::path path = EditablePath(
        items.front().Kind == ImgEditItem::kAdd ? "add a file to" : "remove an entry from");
    const ImgDirectory dir = img_detail::ReadForEdit(path);
    dir.CheckNoOverlap();
    const std::size_t oldCount = dir.Count();
    const std::uint64_t oldLength = dir.FileLength();
    const PosixFile img = PosixFile::Open(path, O_RDWR);

    std::vector<PosixFile> files;
    std::vector<DataWrite> writes;
    std::vector<ImgEntry> model = dir.Entries();
    std::vector<EntryOrigin> origins;
    origins.reserve(model.size());
    for (std::size_t i = 0; i < model.size(); ++i) {
        origins.push_back({kArchive, model[i].Offset, i});
    }
    std::uint64_t length = oldLength;

    // The file's first bytes as the single edits leave them (`head`), and as
    // the data writes alone leave them (`dataOnly`); read further as the
    // directory area grows.
    std::string head;
    std::string dataOnly;
    const auto contentOf = [&](const DataWrite& w, std::uint64_t skip, std::uint64_t n) {
        if (w.kind == DataWrite::kZeros) {
            return std::string(n, '\0');
        }
        const PosixFile& in = w.origin == kArchive ? img : files[w.origin];
        std::string bytes = in.ReadStringAt(n, w.originFrom + skip);
        if (bytes.size() < n) {
            FailImg(in.path(), "the file ends early", std::nullopt, w.originFrom + skip);
        }
        return bytes;
    };
    const auto applyWrite = [&](const DataWrite& w, std::uint64_t from, std::uint64_t to) {
        const std::uint64_t a = std::max(from, w.to);
        const std::uint64_t b = std::min(to, w.to + w.length);
        if (a < b) {
            const std::string bytes = contentOf(w, a - w.to, b - a);
            head.replace(a, bytes.size(), bytes);
            dataOnly.replace(a, bytes.size(), bytes);
        }
    };
    const auto cover = [&](std::uint64_t end) {
        const std::uint64_t from = head.size();
        if (end <= from) {
            return;
        }
        std::string more;
        if (from < oldLength) {
            more = img.ReadStringAt(std::min(end, oldLength) - from, from);
            if (more.size() < std::min(end, oldLength) - from) {
                FailImg(path, "the file ends early", std::nullopt, from + more.size());
            }
        }
        more.resize(end - from, '\0');
        head += more;
        dataOnly += more;
        for (const DataWrite& w : writes) {
            applyWrite(w, from, end);
        }
    };
    cover(std::max<std::uint64_t>(8, ImgDirectory::SlotPos(oldCount)));

    bool changed = false;
    bool broken = false;
    std::size_t applied = 0;      // items that changed something
    std::uint64_t shiftFrom = 0;  // the removed slot of a single removal; 0: none
    std::exception_ptr failure;
    for (const ImgEditItem& item : items) {
        try {
            if (item.Kind == ImgEditItem::kRemove) {
                const std::string wanted = LowerCp1252(item.Name);
                const auto it = std::find_if(model.begin(), model.end(), [&](const ImgEntry& e) {
                    return e.Name.size() < kImgNameSize && LowerCp1252(e.Name) == wanted;
                });
                if (it == model.end()) {
                    continue;
                }
                std::uint64_t areaEnd = 0;
                ImgDirectory::FirstBlockOwner(model, length, areaEnd);
                if (ImgDirectory::SlotPos(model.size()) > areaEnd) {
                    FailImg(path,
                            "the directory reaches into the data of an entry; rebuild the "
                            "archive first",
                            it->Name, areaEnd);
                }
                const auto index = static_cast<std::size_t>(it - model.begin());
                const std::uint64_t from = ImgDirectory::SlotPos(index);
                cover(areaEnd);
                std::string area = head.substr(from, areaEnd - from);
                area.erase(0, kImgSlotSize);
                area.append(kImgSlotSize, '\0');
                head.replace(from, area.size(), area);
                model.erase(it);
                origins.erase(origins.begin() + static_cast<std::ptrdiff_t>(index));
                shiftFrom = from;
                ++applied;
                changed = true;
                continue;
            }
            const fs::path& source = item.Source;
            PosixFile src = PosixFile::Open(source, O_RDONLY);
            const struct stat srcStat = src.Stat();
            if (!S_ISREG(srcStat.st_mode)) {
                Fail("cannot add " + source.string() + " to " + path.string() +
                     ": not a regular file");
            }
            const auto sourceLength = static_cast<std::uint64_t>(srcStat.st_size);
            const std::string name = Utf8ToCp1252(source.filename().string());
            if (name.empty() || name.size() > kImgNameSize) {
                FailImg(path, "the name is longer than " + std::to_string(kImgNameSize) + " bytes",
                        name);
            }
            if (model.size() >= kMaxCount) {
                FailImg(path, "the directory is full", name);
            }
            // As a single add: pad, move the blocks in the way of the new slot, append.
            std::vector<DataWrite> mine;
            std::vector<ImgEntry> next = model;
            const std::uint64_t slotPos = ImgDirectory::SlotPos(next.size());
            std::uint64_t end =
                std::max(RoundUpToSector(length), RoundUpToSector(slotPos + kImgSlotSize));
            if (end > length) {
                mine.push_back({DataWrite::kZeros, 0, 0, length, end - length, 0, 0});
            }
            std::vector<std::pair<std::size_t, std::uint64_t>> moved;  // index, new offset
            for (;;) {
                std::uint64_t first = 0;
                const std::optional<std::size_t> owner =
                    ImgDirectory::FirstBlockOwner(next, end, first);
                if (slotPos + kImgSlotSize <= first) {
                    break;
                }
                ImgEntry& e = next[*owner];
                ImgDirectory::CheckInsideFile(e, length, path);
                ImgDirectory::SectorField(end, path, "the new offset", e.Name);
                const EntryOrigin& o = origins[*owner];
                mine.push_back(
                    {DataWrite::kFromArchive, 0, e.Offset, end, e.Size, o.source, o.from});
                moved.emplace_back(*owner, end);
                e.Offset = end;
                end += e.Size;
            }
            const ImgEntry added{name, end, RoundUpToSector(sourceLength)};
            const std::string slot = ImgDirectory::NewSlot(added, path);  // checks the fields
            const std::size_t sourceIndex = files.size();
            mine.push_back(
                {DataWrite::kFromSource, sourceIndex, 0, end, sourceLength, sourceIndex, 0});
            if (added.Size > sourceLength) {
                mine.push_back(
                    {DataWrite::kZeros, 0, 0, end + sourceLength, added.Size - sourceLength, 0, 0});
            }
            next.push_back(added);
            files.push_back(std::move(src));
            cover(slotPos + kImgSlotSize);
            broken = true;  // a read failing from here on leaves `head` half made
            for (DataWrite& w : mine) {
                writes.push_back(w);
                applyWrite(w, 0, head.size());
            }
            broken = false;
            for (const auto& [index, offset] : moved) {
                head.replace(ImgDirectory::SlotPos(index), 4, ImgDirectory::OffsetField(offset));
            }
            head.replace(slotPos, slot.size(), slot);
            model = std::move(next);
            origins.push_back({sourceIndex, 0, kArchive});
            length = added.Offset + added.Size;
            shiftFrom = 0;
            applied += 2;  // never taken for a single removal
            changed = true;
        } catch (...) {
            if (broken) {
                throw;  // nothing is written
            }
            failure = std::current_exception();
            break;
        }
    }

    if (changed) {
        cover(8);
        const std::string count = ImgDirectory::CountField(model.size());
        head.replace(4, count.size(), count);
        // The file as the steps below leave it, step by step: the data writes,
        // then the new offsets of the old entries that moved and stay.
        std::string onDisk = std::move(dataOnly);
        std::vector<std::size_t> movedSlots;
        for (std::size_t i = 0; i < model.size(); ++i) {
            const std::size_t slot = origins[i].oldSlot;
            if (slot != kArchive && model[i].Offset != dir.Entries()[slot].Offset) {
                movedSlots.push_back(slot);
                onDisk.replace(ImgDirectory::SlotPos(slot), 4,
                               ImgDirectory::OffsetField(model[i].Offset));
            }
        }
        std::sort(movedSlots.begin(), movedSlots.end());
        // The slots that stay counted throughout, the slots past the old count,
        // the count, and the rest of the area past the new count.
        const std::uint64_t newCount = model.size();
        const std::uint64_t kept = std::min<std::uint64_t>(oldCount, newCount);
        std::vector<std::pair<std::uint64_t, std::uint64_t>> steps;
        const auto step = [&](std::uint64_t from, std::uint64_t to) {
            if (from < to) {
                if (const auto d = Differing(head, onDisk, from, to)) {
                    steps.push_back(*d);
                    return;
                }
            }
            steps.emplace_back(0, 0);
        };
        step(8, ImgDirectory::SlotPos(kept));
        step(ImgDirectory::SlotPos(kept), ImgDirectory::SlotPos(newCount));
        step(4, 8);
        step(ImgDirectory::SlotPos(newCount), head.size());

        if (listener_ != nullptr && applied == 1 && shiftFrom != 0) {
            // One removal: its counted slots close up over the removed one,
            // then the rest of the area from the last counted slot (a journal
            // keeps the removed slot and a digest, not the area).
            const std::uint64_t last = ImgDirectory::SlotPos(newCount);
            const std::uint64_t restFrom = std::max(shiftFrom, last);
            listener_->BeforeShift(path, shiftFrom, last + kImgSlotSize - shiftFrom, kImgSlotSize);
            listener_->BeforeShift(path, restFrom, head.size() - restFrom, kImgSlotSize);
            listener_->BeforeOverwrite(path, 4, 4);
        } else if (listener_ != nullptr) {
            // What undo needs: the old length, and the old bytes of every
            // range written below it, in one record set.
            ImgEditRecord record;
            if (length > oldLength) {
                record.OldLength = oldLength;
            }
            std::uint64_t lo = oldLength;
            std::uint64_t hi = 0;
            for (const std::size_t slot : movedSlots) {
                lo = std::min(lo, ImgDirectory::SlotPos(slot));
                hi = std::max(hi, ImgDirectory::SlotPos(slot) + 4);
            }
            for (std::size_t i = 0; i < steps.size(); ++i) {
                if (i != 2 && steps[i].first < steps[i].second) {
                    lo = std::min(lo, steps[i].first);
                    hi = std::max(hi, steps[i].second);
                }
            }
            if (steps[2].first < steps[2].second) {
                record.Overwritten.emplace_back(4, 4);
            }
            hi = std::min(hi, oldLength);
            if (lo < hi) {
                record.Overwritten.emplace_back(lo, hi - lo);
            }
            listener_->BeforeEdit(path, record);
        }
        try {
            for (const DataWrite& w : writes) {
                if (w.kind == DataWrite::kZeros) {
                    img_detail::WriteZerosAt(img, w.to, w.length);
                } else {
                    img_detail::Copy(w.kind == DataWrite::kFromArchive ? img : files[w.source],
                                     w.from, img, w.to, w.length);
                }
            }
            if (!writes.empty()) {
                img.FlushData();
            }
        } catch (const Error&) {
            if (::ftruncate(img.fd(), static_cast<off_t>(oldLength)) == 0) {
                ::fdatasync(img.fd());
            }
            throw;
        }
        if (!movedSlots.empty()) {
            for (std::size_t i = 0; i < model.size(); ++i) {
                const std::size_t slot = origins[i].oldSlot;
                if (slot != kArchive && model[i].Offset != dir.Entries()[slot].Offset) {
                    img_detail::WriteAt(img, ImgDirectory::OffsetField(model[i].Offset),
                                        ImgDirectory::SlotPos(slot));
                }
            }
            img.FlushData();
        }
        for (const auto& [from, to] : steps) {
            if (from < to) {
                img_detail::WriteAt(img, std::string_view(head).substr(from, to - from), from);
                img.FlushData();
            }
        }
        Load(path);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

ImgEntry LayOutAddedEntry(std::vector<ImgEntry>& entries, std::uint64_t length,
                          const std::string& name, std::uint64_t sourceLength,
                          const fs::path& path) {
    // The add of EditBatch, without its writes: pad, move the blocks in the
    // way of the new slot, append.
    if (entries.size() >= kMaxCount) {
        FailImg(path, "the directory is full", name);
    }
    const std::uint64_t slotPos = ImgDirectory::SlotPos(entries.size());
    std::uint64_t end = std::max(RoundUpToSector(length), RoundUpToSector(slotPos + kImgSlotSize));
    for (;;) {
        std::uint64_t first = 0;
        const std::optional<std::size_t> owner = ImgDirectory::FirstBlockOwner(entries, end, first);
        if (slotPos + kImgSlotSize <= first) {
            break;
        }
        ImgEntry& e = entries[*owner];
        ImgDirectory::CheckInsideFile(e, length, path);
        ImgDirectory::SectorField(end, path, "the new offset", e.Name);
        e.Offset = end;
        end += e.Size;
    }
    const ImgEntry added{name, end, RoundUpToSector(sourceLength)};
    ImgDirectory::NewSlot(added, path);  // checks the fields
    entries.push_back(added);
    return added;
}

}  // namespace skav
