// Fuzz entry for the IMG reader and editor: arbitrary bytes as an archive,
// then Load, Export of the entries, RemoveFile and AddFile (its writes cut off
// after a few, which an add survives by cutting the file back). Errors are
// fine; crashes, hangs, huge allocations and broken invariants are not.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/img/img_tool.h"
#include "fuzz_support.h"

namespace {

// After an add: the new entry is last, after the end that any other entry
// claims, and an archive without overlaps has none after it.
void CheckAdded(skav::ImgArchive& img, std::size_t before, bool overlapBefore) {
    img.Load();
    skav::fuzz::Check(img.EntryCount() == before + 1);
    const skav::ImgEntry& added = img.Entries().back();
    skav::fuzz::Check(added.Name == "add.dat" && added.Size == 2048);
    for (std::size_t i = 0; i + 1 < img.EntryCount(); ++i) {
        const skav::ImgEntry& e = img.Entries()[i];
        skav::fuzz::Check(e.Size == 0 || e.Offset + e.Size <= added.Offset);
    }
    if (!overlapBefore) {
        const auto dir = skav::ImgDirectory::Read(img.IMGFile());
        skav::fuzz::Check(dir && !dir->FindOverlap());
    }
}

void TryAdd(skav::ImgArchive& img) {
    const auto source = skav::fuzz::WorkDir() / "add.dat";
    skav::fuzz::WriteScratch(source, "added");
    const std::size_t before = img.EntryCount();
    const auto dir = skav::ImgDirectory::Read(img.IMGFile());
    const bool overlap = !dir || dir->FindOverlap().has_value();
    int writes = 0;
    skav::img_testing::SetWriteHook([&writes] {
        if (++writes > 40) {
            throw skav::Error("write limit of the fuzz entry");
        }
    });
    try {
        img.AddFile(source);
        skav::img_testing::SetWriteHook(nullptr);
        CheckAdded(img, before, overlap);
    } catch (const skav::Error&) {
        skav::img_testing::SetWriteHook(nullptr);
        // Refused, or cut off part-way, which leaves an archive that loads.
        bool loads = false;
        try {
            loads = skav::ImgDirectory::Read(img.IMGFile()).has_value();
        } catch (const skav::Error&) {
        }
        skav::fuzz::Check(loads);
    }
}

}  // namespace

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
        TryAdd(img);
    } catch (const skav::Error&) {
    }
    return 0;
}
