/*
 * Builds a mod pack as a new archive in a scratch folder and renames it over the target as the
 * last step. Names are checked before anything is created. The enciphered catalogue is added
 * first, then each source in list order, deflated through a temporary file or added directly. A
 * failure before the rename leaves an existing target as it was, and the scratch folder goes with
 * its guard object in either case.
 */
#include "core/modpack/pack_writer.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <system_error>

#include "core/error.h"
#include "core/img/img_tool.h"
#include "core/modpack/catalogue_cipher.h"
#include "core/modpack/mod_pack.h"
#include "core/platform/atomic_file.h"
#include "core/platform/codepage.h"

namespace skav {
namespace fs = std::filesystem;

namespace {

class ScratchFolder {
public:
    explicit ScratchFolder(const fs::path& beside) {
        fs::path dir = beside.parent_path();
        if (dir.empty()) {
            dir = ".";
        }
        // The folder stands in the target's own directory because a rename cannot cross file
        // systems. `mkdtemp` overwrites the six X in place, so `pattern` holds the real name
        // afterwards.
        std::string pattern = (dir / ("." + beside.filename().string() + ".skav-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            Fail("cannot create a work folder beside " + beside.string());
        }
        path_ = pattern;
    }
    ~ScratchFolder() {
        // With an error code `remove_all` does not throw, which matters in a destructor that may
        // run while an exception unwinds.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

}  // namespace

std::string PackEntryName(const fs::path& source) {
    return Utf8ToCp1252(source.filename().string());
}

std::string CompressZlib(std::string_view bytes) {
    // `size` goes in as the capacity and comes back as the stream's length, hence the `resize`
    // below. Empty input still yields a complete stream, not an empty string.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(size, '\0');
    const int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                             reinterpret_cast<const Bytef*>(bytes.data()),
                             static_cast<uLong>(bytes.size()), Z_BEST_COMPRESSION);
    if (rc != Z_OK) {
        Fail("zlib cannot compress (code " + std::to_string(rc) + ")");
    }
    out.resize(size);
    return out;
}

void WritePack(const fs::path& out, std::string_view catalogue, std::string_view password,
               const std::vector<PackFile>& files) {
    // The limit counts bytes after the conversion to cp1252, where an umlaut takes one byte
    // instead of the two it has in UTF-8.
    for (const PackFile& file : files) {
        const std::string name = PackEntryName(file.Source);
        if (name.empty() || name.size() > kImgNameSize) {
            throw InputError("cannot store " + file.Source.string() +
                             ": an entry name has 1 to 24 bytes");
        }
    }
    PackCipher cipher(password);

    // Everything is built in a folder beside `out` and renamed over it at the end.
    const ScratchFolder work(out);
    const fs::path archivePath = work.path() / "pack.vexa";
    ImgArchive::CreateEmpty(archivePath);
    ImgArchive archive;
    archive.Load(archivePath);

    std::string enciphered(catalogue);
    // The line break must go in before the cipher runs, since ReadCatalogueText looks for it in
    // the deciphered text. An empty catalogue becomes just CR LF.
    if (enciphered.empty() || (enciphered.back() != '\n' && enciphered.back() != '\r')) {
        enciphered += "\r\n";
    }
    cipher.Apply(enciphered);
    const fs::path cataloguePath = work.path() / std::string(kCatalogueEntry);
    WriteScratchFile(cataloguePath, enciphered);
    archive.AddFile(cataloguePath);

    // A folder of its own keeps a source that happens to be called "pack.vexa" from overwriting
    // the archive being built.
    const fs::path packedDir = work.path() / "packed";
    fs::create_directory(packedDir);
    for (const PackFile& file : files) {
        std::error_code ec;
        if (!fs::is_regular_file(file.Source, ec)) {
            throw InputError("no such file: " + file.Source.string());
        }
        if (!file.Packed) {
            archive.AddFile(file.Source);
            continue;
        }
        std::string bytes;
        try {
            bytes = ReadFileBytes(file.Source);
        } catch (const Error& e) {
            throw InputError(e.what());
        }
        // The temporary file keeps the source's file name because the entry is named after it.
        // Removing it after each round leaves at most one compressed copy on disk.
        const fs::path temp = packedDir / file.Source.filename();
        WriteScratchFile(temp, CompressZlib(bytes));
        archive.AddFile(temp);
        fs::remove(temp);
    }

    // Flushed before the rename, so that `out` does not come to name an archive whose bytes are
    // still unwritten.
    PosixFile::Open(archivePath, O_RDONLY).Flush();
    std::error_code ec;
    fs::rename(archivePath, out, ec);
    if (ec) {
        Fail("cannot write " + out.string() + ": " + ec.message());
    }
    SyncDirectory(FolderOf(out));
}

}  // namespace skav
