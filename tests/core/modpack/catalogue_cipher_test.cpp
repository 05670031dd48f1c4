/*
 * Checks a password-based XOR stream cipher, on bytes in memory through PackCipher and on files
 * and UTF-16 text through CatalogueCipher. The key bytes change as they are used, so a PackCipher
 * object must be given its data in order, though in pieces of any size. File output is compared
 * with PackCipher run once over the whole input. The round trips rest on two facts: XOR with the
 * same stream undoes itself, and each CatalogueCipher call starts the stream from the beginning.
 */
#include "core/modpack/catalogue_cipher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.h"
#include "core/platform/codepage.h"
#include "support/temp_dir.h"

namespace skav {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The default pack password: 31 characters, 62 key bytes.
const std::string kPassword = "Trelvo\xA7Modpack-Schl\xFCssel/2007#Z";

// Apply XORs the stream into the data, so applying it to zeros leaves the stream itself.
std::string Keystream(std::string_view password, std::size_t size) {
    std::string zeros(size, '\0');
    PackCipher cipher(password);
    cipher.Apply(zeros);
    return zeros;
}

// The i / 251 term keeps the bytes from repeating every 256: byte 0 is 0, while byte 256 is 1792 +
// 1, cut to 1. Data taken from a wrong offset is thus more likely to show.
std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    return bytes;
}

// A position p gives K[p] ^ (K[p] * p), cut to a byte, and then K[p] grows by the key byte at the
// next position. Byte 2 is 0x62 ^ 0xC4 = 0xA6. Position 3 starts as 0 and takes on 0x62 from
// position 1, so byte 6 is 0x62 ^ 0x26 = 0x44. By byte 8, position 2 has grown to 0xC4, which
// gives 0xC4 ^ 0x88 = 0x4C.
TEST(PackCipher, KeystreamOfShortPasswordMatchesHandComputedSteps) {
    // "ab" gives the key bytes 61 00 62 00; after the last index the position
    // goes back to 1, and position 1 always contributes K ^ K * 1 = 0.
    const std::vector<unsigned char> expected = {0x61, 0x00, 0xA6, 0x00, 0x00,
                                                 0xA6, 0x44, 0x00, 0x4C};
    const std::string stream = Keystream("ab", expected.size());
    EXPECT_EQ(std::vector<unsigned char>(stream.begin(), stream.end()), expected);
}

TEST(PackCipher, WrapWithSixtyTwoKeyBytesGoesToPositionOne) {
    const std::string stream = Keystream(kPassword, 64);
    EXPECT_EQ(stream[0], 'T');    // K[0] at position 0, multiplied by 0
    // Position 0 would give 'T' again here, since K[0] only had the zero in K[1] added to it.
    EXPECT_EQ(stream[62], '\0');  // position 1 again, not 0
    EXPECT_EQ(stream[1], '\0');
    // Byte 63 uses K[2], changed once already (K[2] + K[3] = 'r' + 0), at position 2.
    const auto k2 = static_cast<unsigned char>('r');
    // 'r' is 0x72, doubled 0xE4, so both bytes are 0x96. The inner cast cuts the product, an int,
    // back to a byte.
    EXPECT_EQ(static_cast<unsigned char>(stream[2]),
              static_cast<unsigned char>(k2 ^ static_cast<unsigned char>(k2 * 2)));
    EXPECT_EQ(static_cast<unsigned char>(stream[63]),
              static_cast<unsigned char>(k2 ^ static_cast<unsigned char>(k2 * 2)));
}

TEST(PackCipher, KeystreamDoesNotDependOnHowTheDataIsSplit) {
    const std::string data = Pattern(1000);
    std::string whole = data;
    PackCipher(kPassword).Apply(whole);
    std::string pieces = data;
    PackCipher cipher(kPassword);
    // The cuts lie around the wrap: the second piece holds byte 61, the last key position, and
    // byte 62, already back at position 1. Both the position and the changed key must survive
    // between calls.
    cipher.Apply(pieces.data(), 61);
    cipher.Apply(pieces.data() + 61, 2);
    cipher.Apply(pieces.data() + 63, pieces.size() - 63);
    EXPECT_EQ(pieces, whole);
}

TEST(PackCipher, KeyBytesAreUtf16LittleEndianOfTheCp1252Characters) {
    // 0x80 is the euro sign, U+20AC, stored low byte first as AC 20. 0x81 has no character in
    // cp1252 and keeps its own value.
    EXPECT_EQ(PackKeyBytes("a\x80\xA7\x81"),
              (std::vector<std::uint8_t>{0x61, 0x00, 0xAC, 0x20, 0xA7, 0x00, 0x81, 0x00}));
    // Every byte agrees with the code page conversion of the platform layer.
    for (int b = 0; b < 256; ++b) {
        // The count constructor also makes a one-character string of byte 0, which a C string
        // would lose.
        const std::string utf8 = Cp1252ToUtf8(std::string(1, static_cast<char>(b)));
        // Decodes the UTF-8 by hand. Code page 1252 has nothing beyond U+FFFF, so three bytes are
        // the longest case: E2 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC. The masks also remove
        // the sign extension of a negative char.
        char32_t cp = static_cast<unsigned char>(utf8[0]);
        if (utf8.size() == 2) {
            cp = ((cp & 0x1F) << 6) | (utf8[1] & 0x3F);
        } else if (utf8.size() == 3) {
            cp = ((cp & 0x0F) << 12) | ((utf8[1] & 0x3F) << 6) | (utf8[2] & 0x3F);
        }
        const std::vector<std::uint8_t> key = PackKeyBytes(std::string(1, static_cast<char>(b)));
        EXPECT_EQ(key[0] | (key[1] << 8), static_cast<int>(cp)) << "byte " << b;
    }
}

// The limit counts characters, not key bytes; 64 characters make 128 key bytes.
TEST(PackCipher, PasswordLengthIsOneToSixtyFour) {
    EXPECT_NO_THROW(PackCipher(std::string(64, 'x')));
    EXPECT_THROW(PackCipher(std::string(65, 'x')), InputError);
    EXPECT_THROW(PackCipher(""), InputError);
}

struct FileCase {
    std::size_t size;
    std::vector<float> progress;  // FileProgress reports, in order
};

class EncryptFileSizes : public ::testing::TestWithParam<FileCase> {};

TEST_P(EncryptFileSizes, ProcessesBlocksAndRestoresTheInputWhenRunTwice) {
    const FileCase& c = GetParam();
    TempDir dir;
    const std::string data = Pattern(c.size);
    WriteFile(dir / "in", data);

    CatalogueCipher cipher;
    cipher.InputFileName = dir / "in";
    cipher.OutputFileName = dir / "out";
    cipher.Password = kPassword;
    std::vector<float> progress;
    cipher.FileProgress = [&](float f) { progress.push_back(f); };
    ASSERT_TRUE(cipher.EncryptFile());

    std::string expected = data;
    PackCipher(kPassword).Apply(expected);
    EXPECT_EQ(ReadFile(dir / "out"), expected);  // same as in one piece, same length
    // The floats are compared exactly, so the expected values are written as the same divisions
    // and not as rounded decimals.
    EXPECT_EQ(progress, c.progress);

    // The same object runs again on its own output. This restores the input only if the second
    // call does not carry on with the key the first one left behind.
    cipher.InputFileName = dir / "out";
    cipher.OutputFileName = dir / "back";
    ASSERT_TRUE(cipher.EncryptFile());
    EXPECT_EQ(ReadFile(dir / "back"), data);
}

// Up to 32768 bytes go through as one block, larger files in steps of 32767. So 32769 bytes take
// blocks of 32767 and 2, and 65536 take 32767, 32767 and 2. A report of 0 comes first, then one
// after each block; an empty file has no block and stays at 0.
INSTANTIATE_TEST_SUITE_P(
    Sizes, EncryptFileSizes,
    ::testing::Values(FileCase{0, {0.0f}}, FileCase{1, {0.0f, 1.0f}}, FileCase{63, {0.0f, 1.0f}},
                      FileCase{32767, {0.0f, 1.0f}},
                      FileCase{32768, {0.0f, 1.0f}},  // one block: the 32,768 rule
                      FileCase{32769, {0.0f, 32767.0f / 32769.0f, 1.0f}},
                      FileCase{65536, {0.0f, 32767.0f / 65536.0f, 65534.0f / 65536.0f, 1.0f}}),
    [](const auto& info) { return "Bytes" + std::to_string(info.param.size); });

TEST(EncryptFile, ReplacesALongerOutputFile) {
    TempDir dir;
    WriteFile(dir / "in", "x");
    WriteFile(dir / "out", std::string(5000, 'y'));
    CatalogueCipher cipher;
    cipher.InputFileName = dir / "in";
    cipher.OutputFileName = dir / "out";
    cipher.Password = "p";
    ASSERT_TRUE(cipher.EncryptFile());
    // The first key position is multiplied by 0, so the byte is XORed with 'p' itself: 0x78 ^ 0x70
    // = 0x08. The old 5000 bytes must be gone.
    EXPECT_EQ(ReadFile(dir / "out"), std::string(1, static_cast<char>('x' ^ 'p')));
}

struct ErrorCase {
    const char* name;
    std::string password;
    bool inputExists;
    bool outputFolderExists;
    std::string says;  // how the text begins (cp1252)
};

class EncryptFileErrors : public ::testing::TestWithParam<ErrorCase> {};

// Failures reach the caller as false plus one OnError report. That includes the password lengths
// for which PackCipher throws.
TEST_P(EncryptFileErrors, AreReportedInGermanAndWriteNoOutput) {
    const ErrorCase& c = GetParam();
    TempDir dir;
    if (c.inputExists) {
        WriteFile(dir / "in", "data");
    }
    CatalogueCipher cipher;
    cipher.InputFileName = dir / "in";
    cipher.OutputFileName = c.outputFolderExists ? dir / "out" : dir / "missing" / "out";
    cipher.Password = c.password;
    std::vector<std::pair<std::string, std::string>> reports;
    cipher.OnError = [&](const std::string& title, const std::string& text) {
        reports.emplace_back(title, text);
    };
    EXPECT_FALSE(cipher.EncryptFile());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, kCipherErrorTitle);  // no routine name
    // rfind from position 0 tests for a prefix; the rest of some messages is a path that differs
    // from run to run.
    EXPECT_EQ(reports[0].second.rfind(c.says, 0), 0u) << reports[0].second;
    EXPECT_FALSE(std::filesystem::exists(cipher.OutputFileName));
}

// In the two password cases the input and the folder exist, so the password is the sole cause of
// the error.
INSTANTIATE_TEST_SUITE_P(
    Cases, EncryptFileErrors,
    ::testing::Values(ErrorCase{"MissingInput", "pw", false, true, "Die Datei fehlt: /"},
                      ErrorCase{"NoOutputFolder", "pw", true, false,
                                "Das Ergebnis kann nicht geschrieben werden: "},
                      ErrorCase{"EmptyPassword", "", true, true,
                                "Das Passwort des Modpacks ist leer."},
                      ErrorCase{"LongPassword", std::string(65, 'p'), true, true,
                                "Das Passwort des Modpacks ist l\xE4nger als 64 Zeichen."}),
    [](const auto& info) { return std::string(info.param.name); });

// The length is counted in UTF-16 units and stays the same.
TEST(EncryptString, RunTwiceGivesTheTextBack) {
    CatalogueCipher cipher;
    cipher.Password = kPassword;
    const std::u16string once = cipher.EncryptString(u"abc");
    EXPECT_EQ(once.size(), 3u);
    EXPECT_NE(once, u"abc");
    EXPECT_EQ(cipher.EncryptString(once), u"abc");
}

}  // namespace
}  // namespace skav
