#pragma once
// Writing mod packs (the checks before writing one are in pack_check.h). A
// pack is a VER2 archive whose first entry is "modpack.ini" (the catalogue,
// enciphered with the pack password), followed by the mods' files as zlib
// streams (RFC 1950) and the pictures stored unchanged. Each entry is named
// after its source file's name (cp1252).

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace skav {

struct PackFile {
    std::filesystem::path Source;
    bool Packed = true;  // true: a zlib stream of the bytes; false: stored unchanged
};

// The entry name a source file gets: its file name in cp1252.
std::string PackEntryName(const std::filesystem::path& source);

// A zlib stream (RFC 1950) of `bytes`, best compression.
std::string CompressZlib(std::string_view bytes);

// Writes the pack to `out`, replacing it only once it is complete. Throws
// InputError for an entry name longer than 24 bytes, an empty name, or a
// source that cannot be read; Error when writing fails. A catalogue that does
// not end with a line break gets CR LF appended: the entry's sector padding
// deciphers to arbitrary bytes, which must not run into the last value.
void WritePack(const std::filesystem::path& out, std::string_view catalogue,
               std::string_view password, const std::vector<PackFile>& files);

}  // namespace skav
