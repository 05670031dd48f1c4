#pragma once
// A pack's contents taken out, and put back: `pack unpack` writes a pack into
// a folder that `pack create --from` turns into an equivalent pack again, and
// `pack check` reads a pack, or such a folder, for the checks.
//
// The folder:
//   modpack.ini   the catalogue, deciphered: plain cp1252 INI text, the
//                 scripts inline with "<nl>" as in the pack
//   files/        each packed entry inflated (the files the scripts name)
//   pictures/     each entry stored unchanged (the pictures)
// Entry names are the file names (cp1252 in the pack, UTF-8 on disk).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/modpack/pack_check.h"
#include "core/modpack/pack_writer.h"

namespace skav {

inline constexpr std::string_view kPackFolderFiles = "files";
inline constexpr std::string_view kPackFolderPictures = "pictures";

// The pack's catalogue (deciphered with `password`, without the padding that
// follows its last line break) and its entries. Throws InputError when the
// file is no VER2 archive or holds no catalogue, Error when it cannot be read.
PackContents ReadPackContents(const std::filesystem::path& pack, std::string_view password);

// Writes the pack's contents into `folder` (created; it must be empty or
// missing, else InputError). A stored entry keeps its sector padding unless
// its format says where it ends (PNG, JPEG, GIF, BMP). Returns what was read.
PackContents UnpackPack(const std::filesystem::path& pack, std::string_view password,
                        const std::filesystem::path& folder);

// The catalogue and the entries of a pack folder: files/ packed, pictures/
// stored, each in name order. Throws InputError without a modpack.ini.
struct PackFolder {
    std::filesystem::path Catalogue;
    std::vector<PackFile> Files;
};
PackFolder ReadPackFolder(const std::filesystem::path& folder);

// The contents for the checks of a catalogue on disk: the catalogue, and the
// entries of the pack folder it stands in (files/ and pictures/ beside it),
// or no known entries when it has neither.
PackContents CatalogueContents(const std::filesystem::path& catalogue);

// The contents for the checks of a pack about to be written.
PackContents ContentsToWrite(std::string catalogue, const std::vector<PackFile>& files);

// The game folder on disk for the checks: names matched without regard to
// case, as the install maps them.
class GameFolderOnDisk : public GameFolderView {
public:
    explicit GameFolderOnDisk(std::filesystem::path folder) : folder_(std::move(folder)) {}
    std::optional<std::string> ReadFile(std::string_view path) const override;
    bool IsFolder(std::string_view path) const override;
    std::optional<std::vector<std::string>> ArchiveEntries(std::string_view path) const override;

private:
    std::filesystem::path Native(std::string_view path) const;
    std::filesystem::path folder_;
};

}  // namespace skav
