/*
 * Writes registry text files into a temporary folder, points a WineRegistry at that folder and
 * compares what its calls return, and what they leave on disk, with fixed expectations. Machine
 * keys are looked up in system.reg and the current user's in user.reg, while the classes root
 * draws on both. Lookups give plain text, with an empty string standing for every kind of miss.
 * The writing tests pass true as the second constructor argument, since without it SetKeyValue
 * refuses, and they check the bytes of the file as well as the value read back.
 */
#include "core/platform/registry.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace skav {
namespace {
namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// As Wine writes a prefix's system.reg (escapes, time stamps, a wrapped hex value).
constexpr std::string_view kSystemReg = R"(WINE REGISTRY Version 2
;; All keys relative to \\Machine

#arch=win64

[Software\\Classes\\.txt] 1700000000
#time=1da0c2f3e4b5a60
@="txtfile"

[Software\\Rockstar Games\\GTA San Andreas\\Installation] 1700000000
#time=1da0c2f3e4b5a60
"ExePath"="\"C:\\Games\\GTA San Andreas\\gta_sa.exe\""
"Umlaut"="f\xfcr"
"HexNext"="X\x00fc1"
"Expand"=str(2):"%ProgramFiles%\\GTA"
"Multi"=str(7):"a\0b\0"
"Nul"="a\0b"
"Raw"=hex(2):25,00,41,00,\
  25,00,00,00
"Count"=dword:00000010
"Blob"=hex:01,02
"Controls"="tab\there"

[Software\\Wow6432Node\\Vendor\\Only32] 1700000000
"Where"="wow"

[Software\\Vendor\\Both] 1700000000
"Where"="plain"

[Software\\Wow6432Node\\Vendor\\Both] 1700000000
"Where"="wow"
)";

// The class stands under Software\\Classes here as in the machine file, so a classes root lookup
// has to try that branch in both files.
constexpr std::string_view kUserReg = R"(WINE REGISTRY Version 2
;; All keys relative to \\User\\S-1-5-21-0-0-0-1000

[Software\\Classes\\.vexa] 1700000000
@="vexafile"

[Software\\Wine\\Drives] 1700000000
"d:"="cdrom"
)";

// The name becomes the suffix of the test's name, so it must be unique and made of letters, digits
// or underscores. An empty value asks for the key's default, the @ line; an empty expected text
// means that there is no text to give.
struct ReadCase {
    const char* name;
    RegistryRoot root;
    std::string key;
    std::string value;
    std::string expected;  // cp1252
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReadCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class GetKeyValueTest : public ::testing::TestWithParam<ReadCase> {
protected:
    void SetUp() override {
        WriteFile(dir / "system.reg", kSystemReg);
        WriteFile(dir / "user.reg", kUserReg);
    }
    TempDir dir;
};

TEST_P(GetKeyValueTest, ReadsAsWindowsWould) {
    const ReadCase& c = GetParam();
    EXPECT_EQ(WineRegistry(dir.path()).GetKeyValue(c.root, c.key, c.value), c.expected);
}

constexpr auto kHklm = RegistryRoot::kLocalMachine;
// Spelled SOFTWARE while the file has Software, so each case that uses this key also depends on
// names being matched without case.
constexpr const char* kGameKey = "SOFTWARE\\Rockstar Games\\GTA San Andreas\\Installation";

// Raw holds UTF-16 little-endian units: 25,00 is %, 41,00 is A, 25,00 is % again and 00,00 ends
// the text, which gives %A%. In HexNext the escape takes four digits, 00fc, so the 1 after it is
// text; the expected literal is split because C++ would otherwise read the 1 into its own escape.
// The .txt class stands only in system.reg and .vexa only in user.reg. Vendor\\Both exists in both
// views with different values, so "wow" shows which one was read.
INSTANTIATE_TEST_SUITE_P(
    Cases, GetKeyValueTest,
    ::testing::Values(
        ReadCase{"QuotesAndBackslashes", kHklm, kGameKey, "ExePath",
                 "\"C:\\Games\\GTA San Andreas\\gta_sa.exe\""},
        ReadCase{"NamesIgnoreCase", kHklm,
                 "software\\ROCKSTAR games\\gta san andreas\\installation", "exepath",
                 "\"C:\\Games\\GTA San Andreas\\gta_sa.exe\""},
        ReadCase{"ShortHexEscape", kHklm, kGameKey, "Umlaut", "f\xfcr"},
        ReadCase{"FourDigitsBeforeAHexDigit", kHklm, kGameKey, "HexNext",
                 "X\xfc"
                 "1"},
        ReadCase{"ExpandSzKeepsReferences", kHklm, kGameKey, "Expand", "%ProgramFiles%\\GTA"},
        ReadCase{"ExpandSzAsHex", kHklm, kGameKey, "Raw", "%A%"},
        ReadCase{"UpToTheFirstNul", kHklm, kGameKey, "Nul", "a"},
        ReadCase{"ControlEscapes", kHklm, kGameKey, "Controls", "tab\there"},
        ReadCase{"MultiSzIsNoText", kHklm, kGameKey, "Multi", ""},
        ReadCase{"DwordIsNoText", kHklm, kGameKey, "Count", ""},
        ReadCase{"BinaryIsNoText", kHklm, kGameKey, "Blob", ""},
        ReadCase{"MissingValue", kHklm, kGameKey, "Nope", ""},
        ReadCase{"MissingKey", kHklm, "SOFTWARE\\Nope", "ExePath", ""},
        ReadCase{"DefaultValue", RegistryRoot::kClassesRoot, ".txt", "", "txtfile"},
        ReadCase{"ClassesRootPrefersTheUser", RegistryRoot::kClassesRoot, ".VEXA", "", "vexafile"},
        ReadCase{"CurrentUserIsUserReg", RegistryRoot::kCurrentUser, "Software\\Wine\\Drives",
                 "D:", "cdrom"},
        ReadCase{"ThirtyTwoBitKeyOnly", kHklm, "SOFTWARE\\Vendor\\Only32", "Where", "wow"},
        ReadCase{"ThirtyTwoBitViewFirst", kHklm, "Software\\Vendor\\Both", "Where", "wow"}),
    [](const auto& info) { return std::string(info.param.name); });

// 1023 characters and a terminator fill 1024 places, the longest text that is returned. One more
// character gives an empty string, not a shortened one.
TEST(RegistrySizeTest, ValuesMustFitTheBufferWithTheirTerminator) {
    TempDir dir;
    // The header line is needed, because a file without it reads as empty and the second
    // expectation would then hold for the wrong reason.
    const auto reg = [](std::size_t n) {
        return "WINE REGISTRY Version 2\n\n[K] 0\n\"V\"=\"" + std::string(n, 'a') + "\"\n";
    };
    WriteFile(dir / "system.reg", reg(1023));
    EXPECT_EQ(WineRegistry(dir.path()).GetKeyValue(kHklm, "K", "V").size(), 1023u);
    WriteFile(dir / "system.reg", reg(1024));
    EXPECT_EQ(WineRegistry(dir.path()).GetKeyValue(kHklm, "K", "V"), "");
}

TEST(RegistryFileTest, MissingOrForeignFilesReadAsEmpty) {
    TempDir dir;
    EXPECT_EQ(WineRegistry(dir.path()).GetKeyValue(kHklm, "K", "V"), "");
    WriteFile(dir / "system.reg", "[K]\n\"V\"=\"x\"\n");  // no header
    EXPECT_EQ(WineRegistry(dir.path()).GetKeyValue(kHklm, "K", "V"), "");
}

// The second argument is the character that closes the text: with a quote, quotes are escaped;
// with ], both square brackets are. The code FC is written short before r, but padded to 00fc
// before 1, since 1 is itself a hex digit and would be read as part of a short escape.
TEST(EscapeRegistryTextTest, AsWineWritesIt) {
    EXPECT_EQ(EscapeRegistryText(u"f\u00fcr", '"'), "f\\xfcr");
    EXPECT_EQ(EscapeRegistryText(u"X\u00fc1", '"'), "X\\x00fc1");
    EXPECT_EQ(EscapeRegistryText(u"\"C:\\x\"\t", '"'), "\\\"C:\\\\x\\\"\\t");
    EXPECT_EQ(EscapeRegistryText(u"a\\[b]", ']'), "a\\\\\\[b\\]");
}

// The one-argument constructor gives a read-only registry: the call reports false and the file
// keeps its bytes, even though user.reg exists and has a proper header.
TEST(SetKeyValueTest, PrefixRegistryIsNeverWritten) {
    TempDir dir;
    WriteFile(dir / "user.reg", kUserReg);
    EXPECT_FALSE(WineRegistry(dir.path()).SetKeyValue(RegistryRoot::kCurrentUser, "A", "B", "c"));
    EXPECT_EQ(ReadFile(dir / "user.reg"), kUserReg);
}

// Starts from an empty folder, so the first write has to create user.reg, header included. Writes
// to the classes root land there under Software\\Classes, and a second write to the same value
// replaces the first.
TEST(SetKeyValueTest, CreatesReplacesAndReadsBack) {
    TempDir dir;
    const WineRegistry own(dir.path(), true);
    const auto hkcr = RegistryRoot::kClassesRoot;
    ASSERT_TRUE(
        own.SetKeyValue(hkcr, "vexafile\\shell\\open\\command", "", "\"/opt/F\xfcr\" \"%1\""));
    ASSERT_TRUE(own.SetKeyValue(hkcr, "vexafile", "", ""));
    EXPECT_EQ(own.GetKeyValue(hkcr, "VEXAFILE\\Shell\\Open\\Command", ""),
              "\"/opt/F\xfcr\" \"%1\"");
    EXPECT_EQ(own.GetKeyValue(hkcr, "vexafile", ""), " ");  // empty text is one blank

    ASSERT_TRUE(own.SetKeyValue(hkcr, "vexafile", "", "Trelvo mod-pack"));
    EXPECT_EQ(own.GetKeyValue(hkcr, "vexafile", ""), "Trelvo mod-pack");
    const std::string text = ReadFile(dir / "user.reg");
    EXPECT_TRUE(text.starts_with("WINE REGISTRY Version 2\n")) << text;
    // The search text stops at the blank after the bracket, so whatever follows on that line is
    // not compared.
    EXPECT_NE(text.find("[Software\\\\Classes\\\\vexafile\\\\shell\\\\open\\\\command] "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("@=\"\\\"/opt/F\\xfcr\\\" \\\"%1\\\"\""), std::string::npos) << text;
}

TEST(SetKeyValueTest, OtherLinesStayByteForByte) {
    TempDir dir;
    WriteFile(dir / "system.reg", kSystemReg);
    const WineRegistry own(dir.path(), true);
    ASSERT_TRUE(own.SetKeyValue(kHklm, kGameKey, "raw", "plain"));  // replaces the wrapped hex
    ASSERT_TRUE(own.SetKeyValue(kHklm, kGameKey, "New", "n"));
    // The expected file is built from the original by two edits. The value keeps its stored
    // spelling Raw although the call said raw, and its two physical lines become one. New goes
    // directly after the section's last value, before the blank line. Everything else must match,
    // the section's time stamp included.
    std::string expected(kSystemReg);
    const std::string raw = "\"Raw\"=hex(2):25,00,41,00,\\\n  25,00,00,00\n";
    expected.replace(expected.find(raw), raw.size(), "\"Raw\"=\"plain\"\n");
    const std::string last = "\"Controls\"=\"tab\\there\"\n";
    expected.insert(expected.find(last) + last.size(), "\"New\"=\"n\"\n");
    EXPECT_EQ(ReadFile(dir / "system.reg"), expected);
    EXPECT_EQ(own.GetKeyValue(kHklm, kGameKey, "Count"), "");
    EXPECT_EQ(own.GetKeyValue(kHklm, kGameKey, "Umlaut"), "f\xfcr");
}

// Even a writable registry refuses a file that lacks the header, so that text of another kind is
// not overwritten.
TEST(SetKeyValueTest, ForeignFileIsLeftAlone) {
    TempDir dir;
    WriteFile(dir / "system.reg", "not a registry");
    EXPECT_FALSE(WineRegistry(dir.path(), true).SetKeyValue(kHklm, "K", "V", "x"));
    EXPECT_EQ(ReadFile(dir / "system.reg"), "not a registry");
}

}  // namespace
}  // namespace skav
