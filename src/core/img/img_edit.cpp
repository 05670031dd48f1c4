// Editing an archive in place: adding an entry (with the relocation of the
// blocks standing in the way of its slot) and removing one.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "core/img/archive_file.h"
#include "core/img/img_tool.h"
#include "core/platform/codepage.h"

namespace skav {
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMaxCount = 0xFFFFFFFFull;

}  // namespace

ImgAddLayout LayoutAdd(const ImgDirectory& dir, const std::string& name,
                       std::uint64_t sourceLength) {
    const fs::path& path = dir.Path();
    dir.CheckNoOverlap();
    const std::uint64_t count = dir.Count();
    if (count >= kMaxCount) {
        FailImg(path, "the directory is full", name);
    }
    const std::uint64_t oldLength = dir.FileLength();
    const std::uint64_t slotPos = dir.NextSlotPos();

    // An unaligned archive is padded to the next sector boundary first, so a
    // sector offset points at the data written there. When the new slot would
    // pass the end of the file, the file grows so that the slot lies in front
    // of everything appended.
    ImgAddLayout layout;
    std::uint64_t end = RoundUpToSector(oldLength);
    end = std::max(end, RoundUpToSector(slotPos + kImgSlotSize));
    layout.PadEnd = end;

    // Move the blocks standing first to the end until the new slot fits in front
    // of every entry's data. Moving one block is not always enough: it may be
    // empty, or share its offset with others.
    std::vector<ImgEntry> model = dir.Entries();
    for (;;) {
        std::uint64_t first = 0;
        const std::optional<std::size_t> owner = ImgDirectory::FirstBlockOwner(model, end, first);
        if (slotPos + kImgSlotSize <= first) {
            break;
        }
        // first < slotPos + 32 <= end, so an owner exists, and it has not been
        // moved yet (moved blocks start at or after the old end of the file).
        ImgEntry& e = model[*owner];
        ImgDirectory::CheckInsideFile(e, oldLength, path);
        ImgDirectory::SectorField(end, path, "the new offset", e.Name);
        layout.Moves.push_back({*owner, e.Offset, end, e.Size});
        e.Offset = end;
        end += e.Size;
    }

    layout.DataOffset = end;
    layout.Padded = RoundUpToSector(sourceLength);
    layout.Slot = ImgDirectory::NewSlot({name, layout.DataOffset, layout.Padded}, path);
    layout.NewLength = layout.DataOffset + layout.Padded;
    return layout;
}

void clsIMGtool::AddFile(const fs::path& source) {
    const fs::path path = EditablePath("add a file to");

    const PosixFile src = PosixFile::Open(source, O_RDONLY);
    const struct stat srcStat = src.Stat();
    if (!S_ISREG(srcStat.st_mode)) {
        Fail("cannot add " + source.string() + " to " + path.string() + ": not a regular file");
    }
    const std::uint64_t sourceLength = static_cast<std::uint64_t>(srcStat.st_size);
    const std::string name = Utf8ToCp1252(source.filename().string());
    if (name.empty() || name.size() > kImgNameSize) {
        FailImg(path, "the name is longer than " + std::to_string(kImgNameSize) + " bytes", name);
    }

    // Work from the directory the file holds now, not from what was loaded.
    const ImgDirectory dir = img_detail::ReadForEdit(path);
    const ImgAddLayout layout = LayoutAdd(dir, name, sourceLength);
    const std::uint64_t count = dir.Count();
    const std::uint64_t oldLength = dir.FileLength();
    const std::uint64_t slotPos = dir.NextSlotPos();
    const std::uint64_t padEnd = layout.PadEnd;
    const std::vector<ImgAddLayout::Move>& moves = layout.Moves;
    const std::uint64_t dataOffset = layout.DataOffset;
    const std::uint64_t padded = layout.Padded;
    const std::string& slot = layout.Slot;
    const std::uint64_t newLength = layout.NewLength;

    if (listener_ != nullptr) {
        if (newLength > oldLength) {
            listener_->BeforeAppend(path, oldLength);
        }
        const auto overwrite = [&](std::uint64_t offset, std::uint64_t length) {
            if (offset < oldLength) {
                listener_->BeforeOverwrite(path, offset, std::min(length, oldLength - offset));
            }
        };
        for (const ImgAddLayout::Move& m : moves) {
            overwrite(ImgDirectory::SlotPos(m.index), 4);
        }
        overwrite(slotPos, slot.size());
        overwrite(4, 4);
    }

    const PosixFile img = PosixFile::Open(path, O_RDWR);
    // Each step reaches the disk before the next one depends on it, so that a
    // crash (or a power cut, which may keep any later write and lose an
    // earlier one that was not flushed) leaves the archive as it was or
    // complete. Data first: until slots and count point at it, the archive
    // reads exactly as before, and a failure (a full disk) cuts it back to
    // its old length.
    try {
        if (padEnd > oldLength) {
            img_detail::WriteZerosAt(img, oldLength, padEnd - oldLength);
        }
        for (const ImgAddLayout::Move& m : moves) {
            img_detail::Copy(img, m.from, img, m.to, m.length);
        }
        img_detail::Copy(src, 0, img, dataOffset, sourceLength);
        if (padded > sourceLength) {
            img_detail::WriteZerosAt(img, dataOffset + sourceLength, padded - sourceLength);
        }
        img.FlushData();
    } catch (const Error&) {
        if (::ftruncate(img.fd(), static_cast<off_t>(oldLength)) == 0) {
            ::fdatasync(img.fd());
        }
        throw;
    }
    // A moved entry points at its new place before the new slot overwrites
    // the start of its old one.
    if (!moves.empty()) {
        for (const ImgAddLayout::Move& m : moves) {
            img_detail::WriteAt(img, ImgDirectory::OffsetField(m.to),
                                ImgDirectory::SlotPos(m.index));
        }
        img.FlushData();
    }
    // The slot before the count that takes it in: else the count could
    // reach the disk alone and take in whatever stood there.
    img_detail::WriteAt(img, slot, slotPos);
    img.FlushData();
    img_detail::WriteAt(img, ImgDirectory::CountField(count + 1), 4);
    // The count itself is not flushed: losing it leaves the archive as it was.

    Load(path);
}

void clsIMGtool::RemoveFile(std::string_view name) {
    const fs::path path = EditablePath("remove an entry from");
    const ImgDirectory dir = img_detail::ReadForEdit(path);
    dir.CheckNoOverlap();

    // Only the counted slots are candidates: a stale slot after them may still
    // carry a name.
    const std::optional<std::size_t> match = dir.FindIgnoringCase(name);
    if (!match) {
        return;
    }
    const std::uint64_t areaEnd = dir.FirstDataOffset();
    if (dir.NextSlotPos() > areaEnd) {
        FailImg(path, "the directory reaches into the data of an entry; rebuild the archive first",
                dir.Entries()[*match].Name, areaEnd);
    }

    // The slots after the match, and the free space up to the first data block,
    // move up by one slot; 32 zero bytes come in at the end of the area. The
    // area is written in two parts around the count:
    //   1. the slots that stay counted: [from, last), where `last` is the
    //      place of the last counted slot, which still holds its old entry,
    //      so the old count reads every entry but the removed one (and the
    //      last one twice);
    //   2. the count, once part 1 is on the disk;
    //   3. the rest of the area from `last` on, once the count is on the
    //      disk: past the count now, so nothing reads it.
    const std::uint64_t from = ImgDirectory::SlotPos(*match);
    const std::uint64_t last = ImgDirectory::SlotPos(dir.Count() - 1);
    const PosixFile img = PosixFile::Open(path, O_RDWR);
    std::string area = img.ReadStringAt(areaEnd - from, from);
    if (area.size() < areaEnd - from) {
        FailImg(path, "the file ends early", std::nullopt, from + area.size());
    }
    area.erase(0, kImgSlotSize);
    area.append(kImgSlotSize, '\0');
    const std::string_view kept = std::string_view(area).substr(0, last - from);
    const std::string_view rest = std::string_view(area).substr(last - from);

    if (listener_ != nullptr) {
        listener_->BeforeShift(path, from, dir.NextSlotPos() - from, kImgSlotSize);
        listener_->BeforeShift(path, last, rest.size(), kImgSlotSize);
        listener_->BeforeOverwrite(path, 4, 4);
    }
    if (!kept.empty()) {
        img_detail::WriteAt(img, kept, from);
        img.FlushData();
    }
    img_detail::WriteAt(img, ImgDirectory::CountField(dir.Count() - 1), 4);
    img.FlushData();
    img_detail::WriteAt(img, rest, last);

    Load(path);
}

}  // namespace skav
