// Editing an archive in place: adding entries (with the relocation of the
// blocks standing in the way of their slots) and removing them.
//
// A list of adds or of removes is one edit: the edits are first played through
// on the directory in memory, each with all its checks (an edit that fails
// there ends the list; the edits before it are made), and then the bytes are
// written, the same final bytes as the edits one after the other would give
// (same entries, order and offsets), with one flush per ordering step instead
// of per entry. The order keeps the archive whole at a kill or a power cut,
// which may keep any later write and lose an earlier one that was not flushed:
//   add:    all data (padding, moved blocks, new blocks); flush; the new
//           offsets of moved entries; flush; the new slots; flush; the count;
//           flush.
//   remove: the slots that stay counted; flush; the count; flush; the rest of
//           the directory area, past the new count; flush.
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

// One data write of an add, in the order the single edits make them.
struct DataWrite {
    enum Kind { kZeros, kFromArchive, kFromSource } kind;
    std::size_t source;  // index into the sources, for kFromSource
    std::uint64_t from;
    std::uint64_t to;
    std::uint64_t length;
};

// Tells the listener about one add: the append (undone by cutting the file
// back), then each range of old bytes overwritten in place: the offset field
// of each moved slot, the new slot and the count.
void NotifyAdd(ImgChangeListener& listener, const fs::path& path, const ImgDirectory& dir,
               const std::vector<ImgEntry>& model) {
    const std::uint64_t oldLength = dir.FileLength();
    const ImgEntry& added = model.back();
    if (added.Offset + added.Size > oldLength) {
        listener.BeforeAppend(path, oldLength);
    }
    const auto overwrite = [&](std::uint64_t offset, std::uint64_t length) {
        if (offset < oldLength) {
            listener.BeforeOverwrite(path, offset, std::min(length, oldLength - offset));
        }
    };
    for (std::size_t i = 0; i < dir.Count(); ++i) {
        if (model[i].Offset != dir.Entries()[i].Offset) {
            overwrite(ImgDirectory::SlotPos(i), 4);
        }
    }
    overwrite(ImgDirectory::SlotPos(dir.Count()), ImgDirectory::NewSlot(added, path).size());
    overwrite(4, 4);
}

}  // namespace

void clsIMGtool::AddFile(const fs::path& source) {
    AddBatch({source});
}

void clsIMGtool::AddFiles(const std::vector<fs::path>& sources) {
    if (listener_ == nullptr) {
        // Each source stays open until its bytes are written: a long list goes
        // in parts, well below the usual limit of 1,024 descriptors.
        constexpr std::size_t kPart = 256;
        for (std::size_t at = 0; at < sources.size(); at += kPart) {
            AddBatch({sources.begin() + static_cast<std::ptrdiff_t>(at),
                      sources.begin() +
                          static_cast<std::ptrdiff_t>(std::min(sources.size(), at + kPart))});
        }
        return;
    }
    // A listener is told about the bytes of one edit at a time.
    for (const fs::path& source : sources) {
        AddBatch({source});
    }
}

void clsIMGtool::AddBatch(const std::vector<fs::path>& sources) {
    const fs::path path = EditablePath("add a file to");
    const ImgDirectory dir = img_detail::ReadForEdit(path);
    dir.CheckNoOverlap();
    const std::size_t oldCount = dir.Count();
    const std::uint64_t oldLength = dir.FileLength();

    std::vector<PosixFile> files;
    std::vector<DataWrite> writes;
    std::vector<ImgEntry> model = dir.Entries();
    std::uint64_t length = oldLength;
    std::exception_ptr failure;
    for (const fs::path& source : sources) {
        try {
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
            // As AddFile: pad, move the blocks in the way of the new slot, append.
            std::vector<DataWrite> mine;
            std::vector<ImgEntry> next = model;
            const std::uint64_t slotPos = ImgDirectory::SlotPos(next.size());
            std::uint64_t end =
                std::max(RoundUpToSector(length), RoundUpToSector(slotPos + kImgSlotSize));
            if (end > length) {
                mine.push_back({DataWrite::kZeros, 0, 0, length, end - length});
            }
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
                mine.push_back({DataWrite::kFromArchive, 0, e.Offset, end, e.Size});
                e.Offset = end;
                end += e.Size;
            }
            const ImgEntry added{name, end, RoundUpToSector(sourceLength)};
            ImgDirectory::NewSlot(added, path);  // checks the fields
            mine.push_back({DataWrite::kFromSource, files.size(), 0, end, sourceLength});
            if (added.Size > sourceLength) {
                mine.push_back(
                    {DataWrite::kZeros, 0, 0, end + sourceLength, added.Size - sourceLength});
            }
            next.push_back(added);
            files.push_back(std::move(src));
            writes.insert(writes.end(), mine.begin(), mine.end());
            model = std::move(next);
            length = added.Offset + added.Size;
        } catch (...) {
            failure = std::current_exception();
            break;
        }
    }

    if (model.size() > oldCount) {
        if (listener_ != nullptr) {
            NotifyAdd(*listener_, path, dir, model);
        }
        const PosixFile img = PosixFile::Open(path, O_RDWR);
        try {
            for (const DataWrite& w : writes) {
                if (w.kind == DataWrite::kZeros) {
                    img_detail::WriteZerosAt(img, w.to, w.length);
                } else {
                    img_detail::Copy(w.kind == DataWrite::kFromArchive ? img : files[w.source],
                                     w.from, img, w.to, w.length);
                }
            }
            img.FlushData();
        } catch (const Error&) {
            if (::ftruncate(img.fd(), static_cast<off_t>(oldLength)) == 0) {
                ::fdatasync(img.fd());
            }
            throw;
        }
        bool moved = false;
        for (std::size_t i = 0; i < oldCount; ++i) {
            if (model[i].Offset != dir.Entries()[i].Offset) {
                img_detail::WriteAt(img, ImgDirectory::OffsetField(model[i].Offset),
                                    ImgDirectory::SlotPos(i));
                moved = true;
            }
        }
        if (moved) {
            img.FlushData();
        }
        for (std::size_t i = oldCount; i < model.size(); ++i) {
            img_detail::WriteAt(img, ImgDirectory::NewSlot(model[i], path),
                                ImgDirectory::SlotPos(i));
        }
        img.FlushData();
        img_detail::WriteAt(img, ImgDirectory::CountField(model.size()), 4);
        img.FlushData();
        Load(path);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void clsIMGtool::RemoveFile(std::string_view name) {
    RemoveBatch({std::string(name)});
}

void clsIMGtool::RemoveFiles(const std::vector<std::string>& names) {
    if (listener_ == nullptr) {
        RemoveBatch(names);
        return;
    }
    for (const std::string& name : names) {
        RemoveBatch({name});
    }
}

void clsIMGtool::RemoveBatch(const std::vector<std::string>& names) {
    const fs::path path = EditablePath("remove an entry from");
    const ImgDirectory dir = img_detail::ReadForEdit(path);
    dir.CheckNoOverlap();

    // The file's first bytes as the removals one after the other leave them;
    // read further as the directory area grows over removed blocks.
    const PosixFile img = PosixFile::Open(path, O_RDWR);
    std::string bytes;
    const auto cover = [&](std::uint64_t end) {
        if (end > bytes.size()) {
            const std::string more = img.ReadStringAt(end - bytes.size(), bytes.size());
            if (more.size() < end - bytes.size()) {
                FailImg(path, "the file ends early", std::nullopt, bytes.size() + more.size());
            }
            bytes += more;
        }
    };
    std::vector<ImgEntry> model = dir.Entries();
    std::optional<std::uint64_t> firstChanged;
    std::exception_ptr failure;
    for (const std::string& name : names) {
        try {
            const std::string wanted = LowerCp1252(name);
            const auto it = std::find_if(model.begin(), model.end(), [&](const ImgEntry& e) {
                return e.Name.size() < kImgNameSize && LowerCp1252(e.Name) == wanted;
            });
            if (it == model.end()) {
                continue;
            }
            std::uint64_t areaEnd = 0;
            ImgDirectory::FirstBlockOwner(model, dir.FileLength(), areaEnd);
            if (ImgDirectory::SlotPos(model.size()) > areaEnd) {
                FailImg(path,
                        "the directory reaches into the data of an entry; rebuild the archive "
                        "first",
                        it->Name, areaEnd);
            }
            const std::uint64_t from =
                ImgDirectory::SlotPos(static_cast<std::uint64_t>(it - model.begin()));
            cover(areaEnd);
            std::string area = bytes.substr(from, areaEnd - from);
            area.erase(0, kImgSlotSize);
            area.append(kImgSlotSize, '\0');
            bytes.replace(from, area.size(), area);
            model.erase(it);
            firstChanged = std::min(firstChanged.value_or(from), from);
        } catch (...) {
            failure = std::current_exception();
            break;
        }
    }

    if (firstChanged) {
        const std::uint64_t from = *firstChanged;
        const std::uint64_t last = ImgDirectory::SlotPos(model.size());
        const std::uint64_t restFrom = std::max(from, last);
        if (listener_ != nullptr) {
            // One removal: its counted slots close up over the removed one,
            // then the rest of the area from the last counted slot.
            listener_->BeforeShift(path, from, last + kImgSlotSize - from, kImgSlotSize);
            listener_->BeforeShift(path, restFrom, bytes.size() - restFrom, kImgSlotSize);
            listener_->BeforeOverwrite(path, 4, 4);
        }
        if (last > from) {
            img_detail::WriteAt(img, std::string_view(bytes).substr(from, last - from), from);
            img.FlushData();
        }
        img_detail::WriteAt(img, ImgDirectory::CountField(model.size()), 4);
        img.FlushData();
        img_detail::WriteAt(img, std::string_view(bytes).substr(restFrom), restFrom);
        img.FlushData();
        Load(path);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

}  // namespace skav
