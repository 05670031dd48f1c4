/*
 * Generates the input files of the archive benchmarks, with the same bytes on every run.
 * WriteArchive lays entries end to end behind an encoded directory; WriteReplacementPack packs new
 * versions of some of them and builds the script naming them. Both draw on EntryName and Filler,
 * so the pack needs the archive's own count for its names to spread over the whole archive.
 */
#include "bench_archive.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "core/img/img_tool.h"
#include "core/modpack/pack_writer.h"

namespace skav::bench {
std::string Filler(std::uint64_t size, std::uint32_t seed) {
    std::string s(size, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (std::uint64_t i = 0; i < size; ++i) {
        // Unsigned arithmetic wraps modulo 2^32; bits 16 to 21 of each step give a byte from 0 to
        // 63.
        x = x * 1103515245u + 12345u;
        s[i] = static_cast<char>((x >> 16) & 0x3F);
    }
    return s;
}

std::string EntryName(int i) {
    return "model" + std::to_string(i) + ".dff";
}

void WriteArchive(const std::filesystem::path& file, int count, std::uint64_t entrySize) {
    const std::uint64_t dataStart =
        skav::ImgDirectory::DataStart(static_cast<std::uint64_t>(count));
    std::vector<skav::ImgEntry> entries;
    for (int i = 0; i < count; ++i) {
        entries.push_back(
            {EntryName(i), dataStart + static_cast<std::uint64_t>(i) * entrySize, entrySize});
    }
    const std::string head = skav::ImgDirectory::Encode(entries, dataStart);
    std::ofstream out(file, std::ios::binary);
    out.write(head.data(), static_cast<std::streamsize>(head.size()));
    for (int i = 0; i < count; ++i) {
        const std::string block = Filler(entrySize, static_cast<std::uint32_t>(i % 64));
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        std::exit(1);
    }
}

std::string WriteReplacementPack(const std::filesystem::path& packFile,
                                 const std::filesystem::path& staging, int count) {
    std::filesystem::create_directories(staging);
    skav::ImgArchive::CreateEmpty(packFile);
    skav::ImgArchive pack;
    pack.Load(packFile);
    std::string script = "ReplaceIMG {\r\nmodels\\gta3.img\r\n";
    for (int k = 0; k < kReplaced; ++k) {
        // With count 4096, k = 1 picks entry 20 and k = 199 entry 4075; a count below kReplaced
        // would repeat names.
        const std::string name = EntryName(k * count / kReplaced);
        const std::filesystem::path src = staging / name;
        // Seeds 100 to 299 stay clear of the archive's 0 to 63. The temporary stream closes with
        // this statement, before AddFile gets the path.
        std::ofstream(src, std::ios::binary)
            << skav::CompressZlib(Filler(kEntrySize, static_cast<std::uint32_t>(k + 100)));
        pack.AddFile(src);
        script += name + "\r\n";
    }
    std::filesystem::remove_all(staging);
    return script + "}\r\n";
}

}  // namespace skav::bench
