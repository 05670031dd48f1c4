// Fuzz entry for the catalogue reader: arbitrary bytes as a deciphered
// catalogue. Errors are fine; crashes and broken invariants are not.

#include <cstdint>
#include <string>

#include "core/modpack/mod_pack.h"
#include "fuzz_support.h"

using skav::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    skav::ModPack pack;
    std::size_t warnings = 0;
    skav::OpenPackHooks hooks;
    hooks.Warning = [&warnings](const std::string&) { ++warnings; };
    const skav::PackOpenResult result =
        skav::ReadCatalogue(std::string(skav::fuzz::Bytes(data, size)), pack, hooks);
    Check(result != skav::PackOpenResult::kNotAnArchive);
    for (std::size_t i = 0; i < pack.Mods.size(); ++i) {
        Check(&pack.Mod(static_cast<int>(i + 1)) == &pack.Mods[i]);
    }
    return 0;
}
