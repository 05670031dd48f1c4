#include "core/modpack/pack_folder.h"

#include <fcntl.h>
#include <zlib.h>

#include <algorithm>
#include <optional>
#include <system_error>

#include "core/error.h"
#include "core/img/img_tool.h"
#include "core/modpack/catalogue_cipher.h"
#include "core/modpack/mod_pack.h"
#include "core/platform/atomic_file.h"
#include "core/platform/codepage.h"
#include "core/platform/posix_file.h"
#include "core/platform/winpath.h"

namespace skav {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kPiece = 1 << 16;

// A file the folder is written into. A failed write is noted and later writes
// are passed over; the open and Close() report every failure as "cannot write
// <file>".
class OutputFile {
public:
    explicit OutputFile(const fs::path& file) : file_(file, O_WRONLY | O_CREAT | O_TRUNC, 0666) {
        if (!file_.IsOpen()) {
            Fail("cannot write " + file_.path().string());
        }
    }

    void Write(std::string_view piece) {
        if (!ok_) {
            return;
        }
        try {
            file_.Write(piece);
        } catch (const Error&) {
            ok_ = false;
        }
    }

    void Close() {
        try {
            file_.Close();
        } catch (const Error&) {
            ok_ = false;
        }
        if (!ok_) {
            Fail("cannot write " + file_.path().string());
        }
    }

private:
    PosixFile file_;
    bool ok_ = true;
};

std::string ReadBlock(ImgBlockReader& block) {
    std::string bytes(block.Size(), '\0');
    block.Read(bytes.data(), bytes.size());
    return bytes;
}

// A zlib stream header (RFC 1950): deflate, a window of at most 32 KiB, and
// the check bits.
bool LooksLikeZlib(std::string_view head) {
    if (head.size() < 2) {
        return false;
    }
    const auto cmf = static_cast<unsigned char>(head[0]);
    const auto flg = static_cast<unsigned char>(head[1]);
    return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && ((cmf << 8) | flg) % 31 == 0;
}

// Inflates a packed entry piece by piece, handing each inflated piece to
// `sink`. False when the stream is damaged or ends early; the sector padding
// after its end is ignored. Stops (true) once `limit` bytes came out when no
// sink wants them.
template <typename Sink>
bool Inflate(ImgBlockReader& block, Sink&& sink, std::uint64_t& size, std::uint64_t limit) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        Fail("zlib cannot start");
    }
    std::string in(kPiece, '\0');
    std::string out(kPiece, '\0');
    std::uint64_t left = block.Size();
    int rc = Z_OK;
    size = 0;
    while (rc != Z_STREAM_END) {
        if (z.avail_in == 0) {
            if (left == 0) {
                break;
            }
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kPiece));
            block.Read(in.data(), n);
            left -= n;
            z.next_in = reinterpret_cast<Bytef*>(in.data());
            z.avail_in = static_cast<uInt>(n);
        }
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            break;
        }
        const std::size_t produced = out.size() - z.avail_out;
        size += produced;
        if (!sink(std::string_view(out.data(), produced)) && size >= limit) {
            inflateEnd(&z);
            return true;
        }
    }
    inflateEnd(&z);
    return rc == Z_STREAM_END;
}

// The length of a stored picture without the zero bytes of its last sector,
// when its format says where it ends; else its whole length `size`. `head` is
// the start of the entry, `tail` its last bytes (at least a sector's worth).
std::uint64_t StoredLength(std::string_view head, std::string_view tail, std::uint64_t size) {
    const std::uint64_t tailStart = size - tail.size();
    std::uint64_t end = size;
    if (head.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) {
        // The last chunk: length 0, "IEND", its CRC.
        const std::size_t iend = tail.rfind(std::string_view("\0\0\0\0IEND", 8));
        if (iend != std::string_view::npos && iend + 12 <= tail.size()) {
            end = tailStart + iend + 12;
        }
    } else if (head.substr(0, 2) == "BM" && head.size() >= 6) {
        const std::uint32_t field = std::uint32_t{static_cast<unsigned char>(head[2])} |
                                    (std::uint32_t{static_cast<unsigned char>(head[3])} << 8) |
                                    (std::uint32_t{static_cast<unsigned char>(head[4])} << 16) |
                                    (std::uint32_t{static_cast<unsigned char>(head[5])} << 24);
        end = field <= size ? field : size;
    } else if (head.substr(0, 2) == "\xFF\xD8") {
        const std::size_t eoi = tail.rfind("\xFF\xD9");
        end = eoi == std::string_view::npos ? size : tailStart + eoi + 2;
    } else if (head.substr(0, 3) == "GIF") {
        const std::size_t trailer = tail.find_last_not_of('\0');
        end = trailer == std::string_view::npos || tail[trailer] != ';' ? size
                                                                        : tailStart + trailer + 1;
    }
    // Only the padding goes: everything cut must be zero bytes of the tail.
    if (end < tailStart ||
        tail.substr(static_cast<std::size_t>(end - tailStart)).find_first_not_of('\0') !=
            std::string_view::npos) {
        return size;
    }
    return end;
}

// Reads a stored entry piece by piece, into `target` when one is given: its
// length without the padding (StoredLength). Memory stays at a few pieces.
std::uint64_t CopyStored(ImgBlockReader& block, const std::optional<fs::path>& target) {
    constexpr std::size_t kTail = 2 * kImgSectorSize;
    std::optional<OutputFile> out;
    if (target) {
        out.emplace(*target);
    }
    const std::uint64_t size = block.Size();
    std::string head;
    std::string tail;
    std::string piece;
    for (std::uint64_t left = size; left > 0;) {
        piece.resize(static_cast<std::size_t>(std::min<std::uint64_t>(left, kPiece)));
        block.Read(piece.data(), piece.size());
        left -= piece.size();
        if (head.size() < 8) {
            head += piece.substr(0, 8 - head.size());
        }
        tail += piece;
        if (tail.size() > kTail) {
            tail.erase(0, tail.size() - kTail);
        }
        if (out) {
            out->Write(piece);
        }
    }
    const std::uint64_t length = StoredLength(head, tail, size);
    if (out) {
        out->Close();
        fs::resize_file(*target, length);
    }
    return length;
}

// True when some line of the text starts (after blanks) with "[".
bool HasSection(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t first = text.find_first_not_of(" \t", pos);
        if (first != std::string_view::npos && text[first] == '[') {
            return true;
        }
        pos = text.find_first_of("\r\n", pos);
        if (pos == std::string_view::npos) {
            break;
        }
        ++pos;
    }
    return false;
}

// Each entry becomes a file of that name in the folder. A name that would be
// one but for its control bytes is refused as such.
void CheckEntryName(const std::string& name) {
    if (!IsPlainFileName(ControlBytesMasked(name))) {
        throw InputError("the pack holds an entry that is no plain file name: " +
                         Cp1252ToUtf8(name));
    }
    if (HasControlBytes(name)) {
        throw InputError("the pack holds an entry whose name has control characters");
    }
}

// The catalogue's text, deciphered. The padding after the catalogue is zero
// bytes in the pack, which the cipher turns into noise: the text ends at the
// last line break before it.
std::string ReadCatalogueText(ImgArchive& archive, const fs::path& path,
                              std::string_view password) {
    std::unique_ptr<ImgBlockReader> catalogueBlock = archive.OpenBlock(kCatalogueEntry);
    if (catalogueBlock == nullptr) {
        throw InputError(path.string() + ": the pack has no catalogue (modpack.ini)");
    }
    std::string enciphered = ReadBlock(*catalogueBlock);
    const std::size_t lastByte = enciphered.find_last_not_of('\0');
    const std::size_t textEnd = lastByte == std::string::npos ? 0 : lastByte + 1;
    PackCipher cipher(password);
    cipher.Apply(enciphered);
    std::size_t end = textEnd;
    while (end < enciphered.size() &&
           (end == 0 || (enciphered[end - 1] != '\n' && enciphered[end - 1] != '\r'))) {
        ++end;  // the last byte of the text enciphered to a zero
    }
    if (end == enciphered.size() && textEnd != enciphered.size()) {
        end = textEnd;  // no line break at all: the text ends at the padding
    }
    if (end > 0 && enciphered[end - 1] == '\r' && end < enciphered.size() &&
        enciphered[end] == '\n') {
        ++end;  // a final LF that enciphered to a zero
    }
    enciphered.resize(end);
    return enciphered;
}

// Makes the empty folder a pack is unpacked into, with its catalogue.
void StartPackFolder(const fs::path& folder, const std::string& catalogue) {
    std::error_code ec;
    if (fs::exists(folder, ec) && !fs::is_empty(folder, ec)) {
        throw InputError(folder.string() + ": the folder is not empty");
    }
    fs::create_directories(folder / std::string(kPackFolderFiles));
    fs::create_directories(folder / std::string(kPackFolderPictures));
    ReplaceFileAtomically(folder / std::string(kCatalogueEntry), catalogue);
}

// Inflates the packed entry `info.Name` into the folder's files, or only
// measures it without a folder.
void InflateEntry(ImgArchive& archive, const std::optional<fs::path>& folder, PackEntryInfo& info) {
    const fs::path target =
        folder ? *folder / std::string(kPackFolderFiles) / Cp1252ToUtf8(info.Name) : fs::path();
    std::optional<OutputFile> out;
    if (folder) {
        out.emplace(target);
    }
    std::unique_ptr<ImgBlockReader> block = archive.OpenBlock(info.Name);
    info.Damaged = !Inflate(
        *block,
        [&](std::string_view piece) {
            if (out) {
                out->Write(piece);
            }
            return out.has_value();
        },
        info.Size, kLargeFileSize);
    if (out) {
        out->Close();
        if (info.Damaged) {
            // Kept as it is, so the rebuilt pack holds the same bytes.
            fs::remove(target);
            info.Packed = false;
            info.Damaged = false;
        }
    }
}

// What the pack holds under `name`, written into `folder` when one is given;
// nothing when the entry cannot be opened.
std::optional<PackEntryInfo> ReadEntry(ImgArchive& archive, const std::string& name,
                                       const std::optional<fs::path>& folder) {
    std::unique_ptr<ImgBlockReader> block = archive.OpenBlock(name);
    if (block == nullptr) {
        return std::nullopt;
    }
    PackEntryInfo info{name, false, 0, false};
    std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(block->Size(), 2)), '\0');
    block->Read(head.data(), head.size());
    info.Packed = LooksLikeZlib(head);
    if (info.Packed) {
        InflateEntry(archive, folder, info);
    }
    if (!info.Packed) {
        block = archive.OpenBlock(name);
        info.Size = CopyStored(
            *block, folder ? std::optional<fs::path>(*folder / std::string(kPackFolderPictures) /
                                                     Cp1252ToUtf8(name))
                           : std::nullopt);
    }
    return info;
}

// Reads the pack; with `folder`, writes its contents there as well.
PackContents ReadPack(const fs::path& path, std::string_view password,
                      const std::optional<fs::path>& folder) {
    if (!ImgArchive::IsArchive(path)) {
        throw InputError(path.string() + ": not a mod pack (no VER2 archive)");
    }
    ImgArchive archive;
    archive.Load(path);
    PackContents contents;
    contents.Catalogue = ReadCatalogueText(archive, path, password);
    if (folder && !HasSection(contents.Catalogue)) {
        throw InputError(path.string() +
                         ": the catalogue deciphers to no INI sections (a wrong --password?)");
    }
    if (folder) {
        StartPackFolder(*folder, contents.Catalogue);
    }
    for (const ImgEntry& entry : archive.Entries()) {
        std::string name = entry.Name.substr(0, entry.Name.find('\0'));
        if (name == kCatalogueEntry) {
            continue;
        }
        if (folder) {
            CheckEntryName(name);
        }
        if (std::optional<PackEntryInfo> info = ReadEntry(archive, name, folder)) {
            contents.Entries.push_back(std::move(*info));
        }
    }
    return contents;
}

std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        return files;
    }
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        if (e.is_regular_file()) {
            files.push_back(e.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

PackContents ReadPackContents(const fs::path& pack, std::string_view password) {
    return ReadPack(pack, password, std::nullopt);
}

PackContents UnpackPack(const fs::path& pack, std::string_view password, const fs::path& folder) {
    return ReadPack(pack, password, folder);
}

PackFolder ReadPackFolder(const fs::path& folder) {
    PackFolder result;
    result.Catalogue = folder / std::string(kCatalogueEntry);
    std::error_code ec;
    if (!fs::is_regular_file(result.Catalogue, ec)) {
        throw InputError(result.Catalogue.string() + ": No such file or directory");
    }
    for (const fs::path& f : FilesIn(folder / std::string(kPackFolderFiles))) {
        result.Files.push_back({f, true});
    }
    for (const fs::path& f : FilesIn(folder / std::string(kPackFolderPictures))) {
        result.Files.push_back({f, false});
    }
    return result;
}

PackContents ContentsToWrite(std::string catalogue, const std::vector<PackFile>& files) {
    PackContents contents;
    contents.Catalogue = std::move(catalogue);
    for (const PackFile& file : files) {
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(file.Source, ec);
        contents.Entries.push_back(
            {PackEntryName(file.Source), file.Packed, ec ? 0 : std::uint64_t{size}, false});
    }
    return contents;
}

PackContents CatalogueContents(const fs::path& catalogue) {
    std::string text;
    try {
        text = ReadFileBytes(catalogue);
    } catch (const Error& e) {
        throw InputError(e.what());
    }
    const fs::path folder =
        catalogue.parent_path().empty() ? fs::path(".") : catalogue.parent_path();
    std::error_code ec;
    const bool layout = fs::is_directory(folder / std::string(kPackFolderFiles), ec) ||
                        fs::is_directory(folder / std::string(kPackFolderPictures), ec);
    std::vector<PackFile> files;
    if (layout) {
        for (const fs::path& f : FilesIn(folder / std::string(kPackFolderFiles))) {
            files.push_back({f, true});
        }
        for (const fs::path& f : FilesIn(folder / std::string(kPackFolderPictures))) {
            files.push_back({f, false});
        }
    }
    PackContents contents = ContentsToWrite(std::move(text), files);
    contents.EntriesKnown = layout;
    return contents;
}

fs::path GameFolderOnDisk::Native(std::string_view path) const {
    std::vector<std::string> components;
    for (const std::string& c : SplitWindowsPath(path)) {
        components.push_back(Cp1252ToUtf8(c));
    }
    return ResolveComponents(folder_, components, RealFileView());
}

std::optional<std::string> GameFolderOnDisk::ReadFile(std::string_view path) const {
    const fs::path native = Native(path);
    std::error_code ec;
    if (!fs::is_regular_file(native, ec)) {
        return std::nullopt;
    }
    try {
        return ReadFileBytes(native);
    } catch (const Error&) {
        return std::nullopt;
    }
}

bool GameFolderOnDisk::IsFolder(std::string_view path) const {
    std::error_code ec;
    return fs::is_directory(Native(path), ec);
}

std::optional<std::vector<std::string>> GameFolderOnDisk::ArchiveEntries(
    std::string_view path) const {
    const fs::path native = Native(path);
    std::error_code ec;
    if (!fs::is_regular_file(native, ec)) {
        return std::nullopt;
    }
    try {
        if (!ImgArchive::IsArchive(native)) {
            return std::nullopt;
        }
        ImgArchive archive;
        archive.Load(native);
        std::vector<std::string> names;
        for (const ImgEntry& e : archive.Entries()) {
            names.push_back(e.Name.substr(0, e.Name.find('\0')));
        }
        return names;
    } catch (const Error&) {
        return std::nullopt;
    }
}

}  // namespace skav
