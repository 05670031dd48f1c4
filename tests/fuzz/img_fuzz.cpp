// Fuzz entry for the IMG reader: arbitrary bytes as an archive, then Load,
// Export of the entries and RemoveFile. Errors are fine; crashes, hangs, huge
// allocations and broken invariants are not.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/img/img_tool.h"
#include "fuzz_support.h"

using skav::fuzz::Check;
using skav::fuzz::WorkDir;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto archive = WorkDir() / "fuzz.img";
    skav::fuzz::WriteScratch(archive, skav::fuzz::Bytes(data, size));
    skav::ImgArchive img;
    try {
        if (!skav::ImgArchive::IsArchive(archive)) {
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
