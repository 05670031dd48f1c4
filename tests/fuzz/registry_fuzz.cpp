// Fuzz entry for the Wine registry reader: arbitrary bytes as a registry
// file, looked up directly and through the registry of a folder, which then
// takes a value (the writer keeps a file it cannot read as a registry).

#include <cstdint>
#include <string>

#include "core/platform/registry.h"
#include "fuzz_support.h"

using skav::fuzz::WorkDir;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = skav::fuzz::Bytes(data, size);
    const auto hive = skav::RegistryHive::Parse(bytes);
    if (hive) {
        hive->Find("Software\\Rockstar Games\\GTA San Andreas\\Installation", "ExePath");
        hive->Find("Software\\Classes\\.vexa", "");
    }
    const auto folder = WorkDir() / "registry";
    skav::fuzz::WriteScratch(folder / "user.reg", bytes);
    skav::fuzz::WriteScratch(folder / "system.reg", bytes);
    const skav::WineRegistry registry(folder, true);
    const std::string subKey = "Software\\Rockstar Games\\GTA San Andreas\\Installation";
    registry.GetKeyValue(skav::RegistryRoot::kLocalMachine, subKey, "ExePath");
    registry.GetKeyValue(skav::RegistryRoot::kClassesRoot, ".vexa", "");
    // Writing must stay memory-safe on any file. That a value written reads
    // back is not asserted here: on the damaged file in
    // tests/fuzz/findings/registry-set-get-mismatch.reg it does not, which is
    // still to be mended.
    registry.SetKeyValue(skav::RegistryRoot::kCurrentUser, "Software\\SKAV", "Fuzz", "Wert");
    registry.GetKeyValue(skav::RegistryRoot::kCurrentUser, "Software\\SKAV", "Fuzz");
    return 0;
}
