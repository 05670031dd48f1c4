// Fuzz entry for the IMG reader: arbitrary bytes as an archive, then Load,
// Export of the entries and RemoveFile. Errors are fine; crashes, hangs, huge
// allocations and broken invariants are not.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/img/img_tool.h"

namespace {

// A scratch folder for the whole run, removed at exit (the path is never
// destroyed, so the exit handler can still use it).
const std::filesystem::path& WorkDir() {
    static const std::filesystem::path* dir = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "skav-img-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        auto* path = new std::filesystem::path(pattern);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(WorkDir(), ec);
        });
        return path;
    }();
    return *dir;
}

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto archive = WorkDir() / "fuzz.img";
    {
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    skav::clsIMGtool img;
    try {
        if (!skav::clsIMGtool::IsArchive(archive)) {
            return 0;
        }
        img.Load(archive);
        Check(img.NextEntryPos() <= size);
        Check(img.FirstDataOffset() <= size);
        std::size_t exported = 0;
        for (const skav::ImgEntry& e : img.Entries()) {
            if (++exported > 8) {
                break;
            }
            try {
                if (img.Export(e.Name, WorkDir() / "out")) {
                    Check(std::filesystem::file_size(WorkDir() / "out") % 2048 == 0);
                }
            } catch (const skav::ImgError&) {
            }
        }
        if (img.EntryCount() > 0) {
            const std::size_t before = img.EntryCount();
            const std::string name = img.Entries()[0].Name;
            img.RemoveFile(name);
            Check(img.EntryCount() == before || img.EntryCount() == before - 1);
            Check(img.EntryCount() == before - 1 || name.size() == skav::kImgNameSize);
        }
    } catch (const skav::Error&) {
    }
    return 0;
}
