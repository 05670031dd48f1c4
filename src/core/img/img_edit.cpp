// Editing an archive in place: adding entries (with the relocation of the
// blocks standing in the way of their slots) and removing them.
//
// A list of adds and removes is one edit: the model (img_model.h) plays the
// items through on the directory, each with all its checks (an item that
// fails there ends the list; the items before it are made), and then the
// bytes are written, the same final bytes as the single edits one after the
// other would give (same entries, order and offsets), with one flush per
// ordering step instead of per entry. The order keeps the archive whole at a
// kill or a power cut, which may keep any later write and lose an earlier one
// that was not flushed; each step is flushed before the next, and a step with
// nothing to write is left out:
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

#include <exception>
#include <optional>

#include "core/img/archive_file.h"
#include "core/img/img_model.h"
#include "core/img/img_tool.h"
#include "core/platform/codepage.h"

namespace skav {
namespace fs = std::filesystem;

namespace {

// The items of a list for the model, with the sources of its adds opened in
// order up to the first that cannot be read.
struct OpenedItems {
    std::vector<ImgModelItem> Items;
    std::vector<std::optional<PosixFile>> Files;  // per item
};

OpenedItems OpenItems(const std::vector<ImgArchive::ImgEditItem>& items, const fs::path& path) {
    OpenedItems out;
    out.Files.resize(items.size());
    out.Items = ModelItems(items, [&](std::size_t i) {
        const fs::path& source = items[i].Source;
        PosixFile src = PosixFile::Open(source, O_RDONLY);
        const struct stat st = src.Stat();
        if (!S_ISREG(st.st_mode)) {
            Fail("cannot add " + source.string() + " to " + path.string() + ": not a regular file");
        }
        out.Files[i] = std::move(src);
        return static_cast<std::uint64_t>(st.st_size);
    });
    return out;
}

// The archive and the sources, as the model reads them.
class EditBytes : public ImgEditBytes {
public:
    EditBytes(const PosixFile& img, const OpenedItems& items) : img_(img), items_(items) {}

    std::string Read(std::size_t origin, std::uint64_t offset,
                     std::uint64_t length) const override {
        const bool archive = origin == kImgOldArchive;
        const PosixFile& in = archive ? img_ : *items_.Files[origin];
        std::string bytes = in.ReadStringAt(length, offset);
        if (bytes.size() < length) {
            FailImg(in.path(), "the file ends early", std::nullopt,
                    archive ? offset + bytes.size() : offset);
        }
        return bytes;
    }

private:
    const PosixFile& img_;
    const OpenedItems& items_;
};

// Step 1, the data; an add that fails while writing it cuts the file back.
void WriteData(const PosixFile& img, const ImgEdit& edit, const OpenedItems& items) {
    try {
        for (const ImgDataWrite& w : edit.Writes) {
            if (w.What == ImgDataWrite::Kind::kZeros) {
                img_detail::WriteZerosAt(img, w.To, w.Length);
            } else {
                img_detail::Copy(
                    w.What == ImgDataWrite::Kind::kFromArchive ? img : *items.Files[w.Source],
                    w.From, img, w.To, w.Length);
            }
        }
        if (!edit.Writes.empty()) {
            img.FlushData();
        }
    } catch (const Error&) {
        if (::ftruncate(img.fd(), static_cast<off_t>(edit.OldLength)) == 0) {
            ::fdatasync(img.fd());
        }
        throw;
    }
}

// The directory's steps, each flushed.
void WriteSteps(const PosixFile& img, const ImgEdit& edit) {
    for (const std::vector<ImgPatch>& step : edit.Steps) {
        for (const ImgPatch& p : step) {
            img_detail::WriteAt(img, p.Bytes, p.Offset);
        }
        img.FlushData();
    }
}

}  // namespace

std::vector<ImgModelItem> ModelItems(const std::vector<ImgArchive::ImgEditItem>& items,
                                     const std::function<std::uint64_t(std::size_t)>& source) {
    std::vector<ImgModelItem> model;
    model.reserve(items.size());
    bool refused = false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const ImgArchive::ImgEditItem& item = items[i];
        ImgModelItem m;
        if (item.Kind == ImgArchive::ImgEditItem::kRemove) {
            m.What = ImgModelItem::Kind::kRemove;
            m.Name = item.Name;
        } else {
            m.Name = Utf8ToCp1252(item.Source.filename().string());
            try {
                m.Length = refused ? 0 : source(i);
            } catch (...) {
                m.Refused = std::current_exception();
                refused = true;
            }
        }
        model.push_back(std::move(m));
    }
    return model;
}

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
    const PosixFile img = PosixFile::Open(path, O_RDWR);
    const OpenedItems opened = OpenItems(items, path);
    const ImgEdit edit =
        ModelImgEdit(dir.Entries(), dir.FileLength(), opened.Items, path, EditBytes(img, opened));
    if (edit.Changed) {
        if (listener_ != nullptr) {
            AnnounceImgEdit(edit, *listener_);
        }
        WriteData(img, edit, opened);
        WriteSteps(img, edit);
        Load(path);
    }
    if (edit.Failure) {
        std::rethrow_exception(edit.Failure);
    }
}

}  // namespace skav
