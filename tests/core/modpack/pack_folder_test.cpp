/*
 * Writes packs from loose files in a temp folder, unpacks them and compares the result byte for
 * byte with the sources, then reads the unpacked folder back as the source of a new pack. The
 * refusals follow: a wrong password, a target folder that is not empty, a source that is no pack,
 * and entry names that could not become proper files. Each test has a temp folder of its own, so
 * their order does not matter.
 */
#include "core/modpack/pack_folder.h"

#include <gtest/gtest.h>

#include <string>

#include "core/error.h"
#include "support/temp_dir.h"

namespace skav {
namespace {
namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The bytes of a PNG ends with an IEND chunk (length 0, type, CRC).
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "chunks" +
                         std::string("\0\0\0\0IEND\xAE\x42\x60\x82", 12);

TEST(PackFolder, UnpackGivesBackTheCatalogueAndTheFilesAsTheyWere) {
    TempDir dir;
    // The lone byte FC is not valid UTF-8, so the comparisons below also show that the catalogue
    // is not re-encoded on the way.
    const std::string catalogue = "[Info]\r\nTitle=T\xFCte\r\n[Mod1]\r\nTypeID=1\r\n";
    WriteFile(dir / "model.dff", std::string(5000, 'm') + '\0');  // a zero at the end stays
    WriteFile(dir / "pic.png", kPng);
    WriteFile(dir / "note.bin", "text");
    WritePack(dir / "p.vexa", catalogue, "pw",
              {{dir / "model.dff", true}, {dir / "pic.png", false}, {dir / "note.bin", false}});

    const PackContents read = UnpackPack(dir / "p.vexa", "pw", dir / "out");
    EXPECT_EQ(read.Catalogue, catalogue);
    EXPECT_EQ(ReadFile(dir / "out" / "modpack.ini"), catalogue);
    EXPECT_EQ(ReadFile(dir / "out" / "files" / "model.dff"), ReadFile(dir / "model.dff"));
    EXPECT_EQ(ReadFile(dir / "out" / "pictures" / "pic.png"), kPng);
    // A format that does not say where it ends keeps its sector padding.
    EXPECT_EQ(ReadFile(dir / "out" / "pictures" / "note.bin"), "text" + std::string(2044, '\0'));
    // The sizes are those after unpacking: 5000 + 1 bytes for the packed model, the PNG cut after
    // its IEND chunk, and a whole sector, 4 + 2044 = 2048 bytes, for the note.
    EXPECT_EQ(read.Entries, (std::vector<PackEntryInfo>{{"model.dff", true, 5001, false},
                                                        {"pic.png", false, kPng.size(), false},
                                                        {"note.bin", false, 2048, false}}));

    const PackFolder folder = ReadPackFolder(dir / "out");
    EXPECT_EQ(folder.Catalogue, dir / "out" / "modpack.ini");
    ASSERT_EQ(folder.Files.size(), 3u);
    EXPECT_TRUE(folder.Files[0].Packed);
    EXPECT_FALSE(folder.Files[1].Packed);
}

TEST(PackFolder, UnpackRefusesAWrongPasswordAndAFullFolder) {
    TempDir dir;
    WritePack(dir / "p.vexa", "[Info]\r\nTitle=T\r\n", "right", {});
    EXPECT_THROW(UnpackPack(dir / "p.vexa", "wrong", dir / "out"), InputError);
    // The password must be checked before the target folder is made.
    EXPECT_FALSE(fs::exists(dir / "out"));
    // The same file serves twice: it makes the folder non-empty, and below it stands in for a pack
    // that cannot be read.
    WriteFile(dir / "full" / "x", "x");
    EXPECT_THROW(UnpackPack(dir / "p.vexa", "right", dir / "full"), InputError);
    EXPECT_THROW(UnpackPack(dir / "full" / "x", "right", dir / "out"), InputError);
}

// An entry becomes a file of its name: control bytes, DEL among them, are
// refused as the install refuses them.
TEST(PackFolder, UnpackRefusesEntryNamesWithControlBytes) {
    for (const std::string name : {"a\x01.dff", "a\x7F.dff"}) {
        TempDir dir;
        WriteFile(dir / name, "bytes");
        WritePack(dir / "p.vexa", "[Info]\r\nTitle=T\r\n", "pw", {{dir / name, true}});
        try {
            UnpackPack(dir / "p.vexa", "pw", dir / "out");
            ADD_FAILURE() << "unpacked " << name;
        } catch (const InputError& e) {
            EXPECT_NE(std::string(e.what()).find("control characters"), std::string::npos)
                << e.what();
        }
        EXPECT_FALSE(fs::exists(dir / "out" / "files" / name));
    }
}

}  // namespace
}  // namespace skav
