/*
 * Plays a list of adds and removes through on an in-memory copy of an archive's directory and
 * works out the writes that make them, without writing anything itself. Layout decides entries,
 * offsets and data writes; ImgEditBase then builds the directory area as those data writes would
 * leave it, and FinishImgEdit compares it with the wanted area to get the ordered steps and the
 * notice for a listener. ModelImgEdit runs these in that order. The area changes have to be
 * replayed in the order of the items, because slot positions shift with each removal. The
 * functions at the end plan a rebuild and find ranges that no entry claims.
 */
#include "core/img/img_model.h"

#include <algorithm>

#include "core/img/chunked_bytes.h"
#include "core/img/img_directory.h"
#include "core/platform/posix_file.h"

namespace skav {
namespace fs = std::filesystem;

namespace {

// The count field is a u32, so an add is refused once the directory already holds this many
// entries.
constexpr std::uint64_t kMaxCount = 0xFFFFFFFFull;

// Where a counted entry's bytes come from in the end.
struct Origin {
    std::size_t Of = kImgOldArchive;  // or the item
    // An offset within the origin, not within the edited archive: it stays as it is when the block
    // is moved, while the entry's Offset changes.
    std::uint64_t From = 0;
};

// The first and the end of the bytes where `a` and `b` differ inside [from, to).
std::optional<std::pair<std::uint64_t, std::uint64_t>> Differing(const std::string& a,
                                                                 const std::string& b,
                                                                 std::uint64_t from,
                                                                 std::uint64_t to) {
    // Both strings must reach at least to `to`. With differences only at 12 and 20 inside [8, 40),
    // the result is 12 and 21: the equal bytes between are included, and the second number is one
    // past the last difference.
    std::uint64_t first = from;
    while (first < to && a[first] == b[first]) {
        ++first;
    }
    if (first == to) {
        return std::nullopt;
    }
    std::uint64_t last = to;
    // Needs no lower bound: the bytes at `first` differ and stop the loop there at the latest.
    while (a[last - 1] == b[last - 1]) {
        --last;
    }
    return std::make_pair(first, last);
}

// The furthest end that an entry's data claims, inside the file of `length`
// bytes or past its end. An entry that starts inside the file claims at most
// one largest entry past it; ImgError for a claim further out (an entry
// starting far past the end), which would have the add write that much
// padding.
std::uint64_t FurthestClaim(const std::vector<ImgEntry>& entries, std::uint64_t length,
                            const fs::path& path) {
    const std::uint64_t limit = RoundUpToSector(length) + kImgMaxEntrySectors * kImgSectorSize;
    std::uint64_t end = 0;
    for (const ImgEntry& e : entries) {
        // An empty entry claims no bytes, so its offset, however far out, neither pushes new data
        // back nor fails the add.
        if (e.Size == 0) {
            continue;
        }
        // The offset is tested first so that the subtraction cannot wrap below zero, and the sum
        // of offset and size is formed only once it is known to stay within the limit.
        if (e.Offset > limit || e.Size > limit - e.Offset) {
            FailImg(path,
                    "the data of " + std::to_string(e.Size) +
                        " bytes lies far past the end of the file (" + std::to_string(length) +
                        " bytes); remove the entry first",
                    e.Name, e.Offset);
        }
        end = std::max(end, e.Offset + e.Size);
    }
    return end;
}

// The items played through on the directory, as the single edits one after
// the other would make them.
class Layout {
public:
    Layout(const std::vector<ImgEntry>& entries, std::uint64_t length, const fs::path& path)
        : length_(length) {
        edit_.Path = path;
        edit_.OldLength = length;
        edit_.OldCount = entries.size();
        edit_.Entries = entries;
        // OldSlots, AddedBy and origins_ run parallel to Entries: index i means the same entry in
        // all four, so an add or a removal has to change them together.
        edit_.OldSlots.reserve(entries.size());
        origins_.reserve(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            edit_.OldSlots.push_back(i);
            edit_.AddedBy.push_back(kImgOldArchive);
            origins_.push_back({kImgOldArchive, entries[i].Offset});
        }
        // The area under edit starts as the header and the old slots, up to byte 104 for three
        // entries, and grows from there through Cover.
        edit_.HeadEnd =
            std::max<std::uint64_t>(kImgHeaderSize, ImgDirectory::SlotPos(entries.size()));
    }

    // An error ends the list but is kept in Failure instead of thrown, so the items before it can
    // still be written. Made then holds one element per item made, empty for a removal that
    // matched nothing, and its size is the index of the failed item.
    void Play(const std::vector<ImgModelItem>& items) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            try {
                edit_.Made.push_back(items[i].What == ImgModelItem::Kind::kRemove
                                         ? Remove(items[i])
                                         : Add(items[i], i));
            } catch (...) {
                edit_.Failure = std::current_exception();
                break;
            }
        }
        // Set after the loop so that it holds after a failure too. Only adds change the length: a
        // removal leaves the data in the file.
        edit_.NewLength = length_;
    }

    // Moves the edit out, so it comes last, after Play.
    ImgEdit Take() { return std::move(edit_); }

private:
    // The area never shrinks within a list: the changes are replayed on it later, so it must reach
    // the furthest slot touched, even one that a later item removes again.
    void Cover(std::uint64_t end) { edit_.HeadEnd = std::max(edit_.HeadEnd, end); }

    // The first counted entry of the name, case ignored, goes: the directory
    // area from its slot on closes up.
    std::optional<ImgEntry> Remove(const ImgModelItem& item) {
        std::vector<ImgEntry>& entries = edit_.Entries;
        const std::optional<std::size_t> match = ImgDirectory::FindIgnoringCase(entries, item.Name);
        // A missing name is no error and changes nothing; Applied does not count it.
        if (!match) {
            return std::nullopt;
        }
        // With no block in the file the area ends at the file length. The owner is of no interest
        // here, only where its block starts.
        std::uint64_t areaEnd = 0;
        ImgDirectory::FirstBlockOwner(entries, length_, areaEnd);
        // Slots that run past the first block overlap its data, and closing up the area would then
        // shift or cut bytes that belong to both.
        if (ImgDirectory::SlotPos(entries.size()) > areaEnd) {
            FailImg(edit_.Path,
                    "the directory reaches into the data of an entry; rebuild the archive first",
                    entries[*match].Name, areaEnd);
        }
        const std::uint64_t from = ImgDirectory::SlotPos(*match);
        Cover(areaEnd);
        // A non-zero ShiftEnd with no bytes marks a removal for FinishImgEdit; the changes an add
        // records have ShiftEnd 0 instead.
        edit_.AreaChanges.push_back({{from, {}}, areaEnd});
        const auto at = static_cast<std::ptrdiff_t>(*match);
        ImgEntry removed = std::move(entries[*match]);
        entries.erase(entries.begin() + at);
        edit_.OldSlots.erase(edit_.OldSlots.begin() + at);
        edit_.AddedBy.erase(edit_.AddedBy.begin() + at);
        origins_.erase(origins_.begin() + at);
        // The slot's position, 72 for index 2. Together with an Applied of 1 it tells Notice that
        // the whole edit is one removal.
        edit_.ShiftFrom = from;
        ++edit_.Applied;
        edit_.Changed = true;
        return removed;
    }

    static void CheckAdd(const ImgModelItem& item, std::size_t count, const fs::path& path) {
        // ModelItems keeps the error of a source it could not open. Raising it only at the item's
        // turn lets the items before it be made.
        if (item.Refused) {
            std::rethrow_exception(item.Refused);
        }
        const std::string& name = item.Name;
        if (name.empty() || name.size() > kImgNameSize) {
            FailImg(path, "the name is longer than " + std::to_string(kImgNameSize) + " bytes",
                    name);
        }
        // Counted in whole sectors, as the entry will hold it: 2,049 bytes take two.
        if (RoundUpToSector(item.Length) / kImgSectorSize > kImgMaxEntrySectors) {
            FailImg(path,
                    "the file of " + std::to_string(item.Length) +
                        " bytes is too large for an entry (its size field holds at most " +
                        std::to_string(kImgMaxEntrySectors) + " sectors, " +
                        std::to_string(kImgMaxEntrySectors * kImgSectorSize) + " bytes)",
                    name);
        }
        if (count >= kMaxCount) {
            FailImg(path, "the directory is full", name);
        }
    }

    // The blocks in the way of the slot at `slotPos` move to `end` and after,
    // in the order of their offsets; the end after them is returned. Nothing
    // is changed when a move cannot be made.
    std::uint64_t MoveBlocksInTheWay(std::uint64_t slotPos, std::uint64_t end,
                                     std::vector<ImgDataWrite>& writes,
                                     std::vector<std::pair<std::size_t, std::uint64_t>>& moved) {
        std::vector<ImgEntry>& entries = edit_.Entries;
        try {
            // Each round moves the lowest block to `end`, which the caller has set past the new
            // slot, so a moved block is not in the way again.
            for (;;) {
                std::uint64_t first = 0;
                const std::optional<std::size_t> owner =
                    ImgDirectory::FirstBlockOwner(entries, end, first);
                // With 63 entries the new slot takes bytes 2024 to 2056, so a block at 2048 has to
                // move, although the 63 slots before it end at 2024.
                if (slotPos + kImgSlotSize <= first) {
                    return end;
                }
                // There is an owner here: without one, `first` would be `end`, which lies at or
                // past the end of the slot, and the loop would have returned.
                ImgEntry& e = entries[*owner];
                // Both checks come before the entry is touched: a block that passes the end of the
                // file cannot be copied whole, and the new offset must fit its 32-bit sector
                // field.
                ImgDirectory::CheckInsideFile(e, length_, edit_.Path);
                ImgDirectory::SectorField(end, edit_.Path, "the new offset", e.Name);
                const Origin& o = origins_[*owner];
                // Recorded while e.Offset is still the old place. That place may be one that an
                // earlier item of the list fills, so the origin is noted as well, which lets
                // ImgEditBase read the bytes before anything is written.
                writes.push_back(
                    {ImgDataWrite::Kind::kFromArchive, 0, e.Offset, end, e.Size, o.Of, o.From});
                moved.emplace_back(*owner, e.Offset);
                e.Offset = end;
                end += e.Size;
            }
        } catch (...) {
            PutBack(moved);
            throw;
        }
    }

    // The moved blocks back at their old offsets.
    void PutBack(const std::vector<std::pair<std::size_t, std::uint64_t>>& moved) {
        // The offset is all that a move changes in an entry; the writes recorded for it sit in a
        // list that Add drops when it throws.
        for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
            edit_.Entries[it->first].Offset = it->second;
        }
    }

    // The add of one source: pad, move the blocks in the way of the new
    // slot, append.
    std::optional<ImgEntry> Add(const ImgModelItem& item, std::size_t index) {
        std::vector<ImgEntry>& entries = edit_.Entries;
        CheckAdd(item, entries.size(), edit_.Path);
        const std::uint64_t slotPos = ImgDirectory::SlotPos(entries.size());
        // The claim counts because an entry may run past the end of the file and would otherwise
        // take in the new data. For a file of 5,000 bytes, three entries and one claiming up to
        // 8192, the bounds are 6144, 2048 and 8192: data starts at 8192 after 3,192 zeros.
        const std::uint64_t start =
            std::max({RoundUpToSector(length_), RoundUpToSector(slotPos + kImgSlotSize),
                      RoundUpToSector(FurthestClaim(entries, length_, edit_.Path))});
        // Kept apart from edit_.Writes until every check has passed, so a refused add leaves no
        // writes behind.
        std::vector<ImgDataWrite> mine;
        if (start > length_) {
            mine.push_back({ImgDataWrite::Kind::kZeros, 0, 0, length_, start - length_});
        }
        std::vector<std::pair<std::size_t, std::uint64_t>> moved;  // index, old offset
        const std::uint64_t end = MoveBlocksInTheWay(slotPos, start, mine, moved);
        const ImgEntry added{item.Name, end, RoundUpToSector(item.Length)};
        std::string slot;
        try {
            slot = ImgDirectory::NewSlot(added, edit_.Path);  // checks the fields
        } catch (...) {
            PutBack(moved);
            throw;
        }
        // Copies the source's real length; the zeros after it fill the last sector. A source of
        // 3,000 bytes gives an entry of 4,096 and 1,096 zeros.
        mine.push_back({ImgDataWrite::Kind::kFromSource, index, 0, end, item.Length, index, 0});
        if (added.Size > item.Length) {
            mine.push_back(
                {ImgDataWrite::Kind::kZeros, 0, 0, end + item.Length, added.Size - item.Length});
        }
        Cover(slotPos + kImgSlotSize);
        edit_.Writes.insert(edit_.Writes.end(), mine.begin(), mine.end());
        // These slot positions hold for the directory as it stands at this item, which is why the
        // changes must be replayed in order.
        for (const auto& [i, oldOffset] : moved) {
            edit_.AreaChanges.push_back(
                {{ImgDirectory::SlotPos(i), ImgDirectory::OffsetField(entries[i].Offset)}, 0});
        }
        // A short name's slot does not fill its field, and the rest keeps what the file holds
        // there. This is why the final area can only be built on the file's real bytes.
        edit_.AreaChanges.push_back({{slotPos, slot}, 0});
        entries.push_back(added);
        // Here the constant means that the entry has no old slot; in AddedBy the same constant
        // means that no item added it.
        edit_.OldSlots.push_back(kImgOldArchive);
        edit_.AddedBy.push_back(index);
        origins_.push_back({index, 0});
        length_ = added.Offset + added.Size;
        edit_.ShiftFrom = 0;
        edit_.Applied += 2;  // never taken for a single removal
        edit_.Changed = true;
        return added;
    }

    std::uint64_t length_;
    std::vector<Origin> origins_;
    ImgEdit edit_;
};

// `length` bytes of an origin at `offset`, zeros past its end.
std::string OriginBytes(const ImgEdit& edit, const std::vector<ImgModelItem>& items,
                        const ImgEditBytes& bytes, std::size_t origin, std::uint64_t offset,
                        std::uint64_t length) {
    const std::uint64_t limit = origin == kImgOldArchive ? edit.OldLength : items[origin].Length;
    // The reader fails on a short read, so only bytes inside the origin are asked for: 136 bytes
    // from offset 0 of a 104-byte archive read 104 and add 32 zeros.
    const std::uint64_t inside = offset < limit ? std::min(length, limit - offset) : 0;
    std::string out = inside > 0 ? bytes.Read(origin, offset, inside) : std::string();
    out.resize(static_cast<std::size_t>(length), '\0');
    return out;
}

// The new offsets of the old entries that moved and stay, in their old slots.
std::vector<ImgPatch> MovedOffsets(const ImgEdit& edit, const std::vector<ImgEntry>& old) {
    std::vector<ImgPatch> patches;
    for (std::size_t i = 0; i < edit.Entries.size(); ++i) {
        const std::size_t slot = edit.OldSlots[i];
        // The patch goes to the old slot, because the file still has the old directory order at
        // that step. An entry from slot 5 that is now at index 4 is patched at 168, not at 136.
        if (slot != kImgOldArchive && edit.Entries[i].Offset != old[slot].Offset) {
            patches.push_back(
                {ImgDirectory::SlotPos(slot), ImgDirectory::OffsetField(edit.Entries[i].Offset)});
        }
    }
    return patches;
}

// Fills in what a listener must know before the writes. `steps` holds FinishImgEdit's four ranges
// in their fixed order, with the count at index 2; edit.Head must already be set.
void Notice(ImgEdit& edit, const std::vector<ImgPatch>& moved,
            const std::vector<std::pair<std::uint64_t, std::uint64_t>>& steps) {
    ImgEditNotice& n = edit.Notice;
    const std::uint64_t last = ImgDirectory::SlotPos(edit.Entries.size());
    if (edit.Applied == 1 && edit.ShiftFrom != 0) {
        // One removal: a journal keeps the removed slot and a digest, not
        // the area.
        n.Shifts = true;
        n.SlotsFrom = edit.ShiftFrom;
        // Runs one slot past the new end, since the last slot that stays gets its bytes from the
        // one after it. Removing index 7 of ten gives from 232, new end 296 and length 96: the old
        // slots 7 to 9.
        n.SlotsLength = last + kImgSlotSize - edit.ShiftFrom;
        n.RestFrom = std::max(edit.ShiftFrom, last);
        n.RestLength = edit.Head.size() - n.RestFrom;
        return;
    }
    // The old length, and the old bytes of every range written below it.
    if (edit.NewLength > edit.OldLength) {
        n.Record.OldLength = edit.OldLength;
    }
    // Starts as an empty range, so nothing is recorded unless a write widens it. One range then
    // spans all the writes, with any unchanged bytes between them.
    std::uint64_t lo = edit.OldLength;
    std::uint64_t hi = 0;
    for (const ImgPatch& p : moved) {
        lo = std::min(lo, p.Offset);
        hi = std::max(hi, p.Offset + 4);
    }
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // The count is left out and recorded on its own below; otherwise the range would stretch
        // back to byte 4.
        if (i != 2 && steps[i].first < steps[i].second) {
            lo = std::min(lo, steps[i].first);
            hi = std::max(hi, steps[i].second);
        }
    }
    if (steps[2].first < steps[2].second) {
        n.Record.Overwritten.emplace_back(4, 4);
    }
    // Past the old end there are no old bytes to keep; the old length covers that part.
    hi = std::min(hi, edit.OldLength);
    if (lo < hi) {
        n.Record.Overwritten.emplace_back(lo, hi - lo);
    }
}

}  // namespace

// Needs no bytes of the archive or the sources. An item that fails is reported in Failure, not
// thrown, and Head, Steps and Notice stay unset until FinishImgEdit.
ImgEdit LayOutImgEdit(const std::vector<ImgEntry>& entries, std::uint64_t length,
                      const std::vector<ImgModelItem>& items, const fs::path& path) {
    Layout layout(entries, length, path);
    layout.Play(items);
    ImgEdit edit = layout.Take();
    edit.MovedOffsets = MovedOffsets(edit, entries);
    return edit;
}

// Foretells the first HeadEnd bytes as they will be after the data writes, reading only from the
// untouched archive and the sources. This matters when the directory grows over bytes past the old
// end, which the edit itself writes first.
std::string ImgEditBase(const ImgEdit& edit, const std::vector<ImgModelItem>& items,
                        const ImgEditBytes& bytes) {
    const std::uint64_t end = edit.HeadEnd;
    std::string base = OriginBytes(edit, items, bytes, kImgOldArchive, 0, end);
    for (const ImgDataWrite& w : edit.Writes) {
        // Only the part inside the area counts: with HeadEnd at 2056, a write of zeros at 2048
        // contributes 8 bytes.
        const std::uint64_t b = std::min(end, w.To + w.Length);
        if (w.To >= b) {
            continue;
        }
        const std::uint64_t n = b - w.To;
        base.replace(w.To, n,
                     w.What == ImgDataWrite::Kind::kZeros
                         ? std::string(n, '\0')
                         : OriginBytes(edit, items, bytes, w.Origin, w.OriginFrom, n));
    }
    return base;
}

// `base` is what ImgEditBase returns for this edit. Two versions of the area are compared: `head`,
// as it must end up, and `onDisk`, as it is once the data and the moved offsets are written. Only
// the span where they differ in each range becomes a step.
void FinishImgEdit(ImgEdit& edit, std::string base) {
    // A removal closes up [from, ShiftEnd) over its slot: one slot out at
    // `from`, zeros in at the end of the range.
    ChunkedBytes area(base);
    const std::string zeros(kImgSlotSize, '\0');
    for (const ImgEdit::AreaChange& c : edit.AreaChanges) {
        const std::uint64_t from = c.Patch.Offset;
        if (c.ShiftEnd != 0) {
            const std::uint64_t end = std::min(c.ShiftEnd, area.Size());
            const std::uint64_t out = std::min<std::uint64_t>(kImgSlotSize, end - from);
            area.Erase(from, out);
            // The erased slot has moved the end of the range down by `out`. Removing slot 7 with
            // the range ending at 2048 takes out 232 to 264 and puts 32 zeros in at 2016, so the
            // size and all bytes from 2048 on stay in place.
            area.Insert(end - out, std::string_view(zeros).substr(0, out));
        } else {
            area.Overwrite(from, c.Patch.Bytes);
        }
    }
    std::string head = area.Take();
    head.replace(4, 4, ImgDirectory::CountField(edit.Entries.size()));
    // The file as the steps leave it, step by step: the data writes, then
    // the new offsets of the old entries that moved and stay.
    const std::vector<ImgPatch>& moved = edit.MovedOffsets;
    std::string& onDisk = base;
    for (const ImgPatch& p : moved) {
        onDisk.replace(p.Offset, p.Bytes.size(), p.Bytes);
    }
    // The slots that stay counted throughout, the slots past the old count,
    // the count, and the rest of the area past the new count.
    const std::uint64_t newCount = edit.Entries.size();
    // Going from 10 to 12 entries, the kept slots are bytes 8 to 328 and the new ones 328 to 392.
    // Going from 10 to 9, the second range is empty and the rest starts at 296.
    const std::uint64_t kept = std::min<std::uint64_t>(edit.OldCount, newCount);
    // The order here is the order of the writes, and Notice finds the count by its index, so
    // neither can be changed alone.
    const std::uint64_t bounds[4][2] = {
        {kImgHeaderSize, ImgDirectory::SlotPos(kept)},
        {ImgDirectory::SlotPos(kept), ImgDirectory::SlotPos(newCount)},
        {4, kImgHeaderSize},
        {ImgDirectory::SlotPos(newCount), head.size()}};
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    for (const auto& [from, to] : bounds) {
        const auto d = from < to ? Differing(head, onDisk, from, to) : std::nullopt;
        // An unchanged range stays in the list as an empty one, which keeps the four indexes fixed
        // for Notice; it yields no step below.
        ranges.push_back(d ? *d : std::make_pair<std::uint64_t, std::uint64_t>(0, 0));
    }
    edit.Steps.clear();
    // Comes before all slot changes: until these offsets are written, old slots still point at the
    // places the blocks have left.
    if (!moved.empty()) {
        edit.Steps.push_back(moved);
    }
    for (const auto& [from, to] : ranges) {
        if (from < to) {
            edit.Steps.push_back({{from, head.substr(from, to - from)}});
        }
    }
    // Has to follow the cutting of the steps, which read `head`, and precede Notice, which reads
    // the size of edit.Head.
    edit.Head = std::move(head);
    Notice(edit, moved, ranges);
}

// An item's failure comes back in Failure beside the items made before it, but an error from
// reading `bytes` is thrown and yields no edit.
ImgEdit ModelImgEdit(const std::vector<ImgEntry>& entries, std::uint64_t length,
                     const std::vector<ImgModelItem>& items, const fs::path& path,
                     const ImgEditBytes& bytes) {
    ImgEdit edit = LayOutImgEdit(entries, length, items, path);
    if (edit.Changed) {
        FinishImgEdit(edit, ImgEditBase(edit, items, bytes));
    }
    return edit;
}

void AnnounceImgEdit(const ImgEdit& edit, ImgChangeListener& listener) {
    const ImgEditNotice& n = edit.Notice;
    // A single removal is announced as two shifts and the count field; every other edit goes out
    // as one record. The calls belong before the first write, while the old bytes are still there
    // to be kept.
    if (n.Shifts) {
        listener.BeforeShift(edit.Path, n.SlotsFrom, n.SlotsLength, kImgSlotSize);
        listener.BeforeShift(edit.Path, n.RestFrom, n.RestLength, kImgSlotSize);
        listener.BeforeOverwrite(edit.Path, 4, 4);
        return;
    }
    listener.BeforeEdit(edit.Path, n.Record);
}

// Packs the data in directory order, without gaps, from the first sector after the slots. Three
// entries of 4,096, 2,048 and 0 bytes get the offsets 2048, 6144 and 8192, and the new length is
// 8192. Unlike an edit, a bad entry throws at once.
ImgRebuildLayout LayOutRebuild(const std::vector<ImgEntry>& entries, std::uint64_t length,
                               const fs::path& path) {
    ImgRebuildLayout plan;
    plan.OldLength = length;
    plan.Blocks.reserve(entries.size());
    std::uint64_t next = ImgDirectory::DataStart(entries.size());
    for (const ImgEntry& e : entries) {
        ImgDirectory::CheckInsideFile(e, length, path);
        ImgDirectory::SectorField(next, path, "the new offset", e.Name);
        plan.Blocks.push_back({e.Offset, next, e.Size});
        next += e.Size;
    }
    plan.NewLength = next;
    return plan;
}

std::vector<ImgByteRange> UnreferencedRanges(const std::vector<ImgEntry>& entries,
                                             std::uint64_t length) {
    std::vector<ImgByteRange> used;
    used.reserve(entries.size());
    for (const ImgEntry& e : entries) {
        if (e.Size > 0) {
            used.push_back({e.Offset, e.Size});
        }
    }
    std::sort(used.begin(), used.end(),
              [](const ImgByteRange& a, const ImgByteRange& b) { return a.Offset < b.Offset; });
    std::vector<ImgByteRange> gaps;
    // Counting from byte 0 means that the first range takes in the header and the directory when
    // the first data starts after them.
    std::uint64_t covered = 0;
    for (const ImgByteRange& r : used) {
        if (r.Offset > covered) {
            gaps.push_back({covered, r.Offset - covered});
        }
        // The maximum matters when one range lies inside another: after 2048 to 8192, a range
        // ending at 6144 must not pull the mark back.
        covered = std::max(covered, r.Offset + r.Length);
    }
    if (covered < length) {
        gaps.push_back({covered, length - covered});
    }
    return gaps;
}

// The plan must come from LayOutRebuild on the entries of this same directory, since block i gives
// the offset of slot i.
std::string RebuiltHead(const ImgDirectory& dir, const ImgRebuildLayout& plan) {
    std::vector<std::uint64_t> offsets;
    offsets.reserve(plan.Blocks.size());
    for (const ImgBlockMove& b : plan.Blocks) {
        offsets.push_back(b.NewOffset);
    }
    std::string head = dir.WithOffsets(offsets);
    // Fills up with zeros to where the plan puts its first block: for three entries, from 104 to
    // 2048 bytes.
    head.resize(static_cast<std::size_t>(ImgDirectory::DataStart(dir.Count())), '\0');
    return head;
}

}  // namespace skav
