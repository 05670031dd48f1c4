/*
 * Pins down how INI text is read and written, byte for byte, by tables of rules and then by random
 * files. ReadIniBytes is the yardstick: IniFile, parsed whole, and IniStream, parsed while bytes
 * arrive, must give the same answers. WriteIniBytes is checked against exact output and by reading
 * its result back. RandomIni draws files, names and values from fixed seeds, so a failure can be
 * repeated. The last tests do the same work on real files, including missing and unusable ones.
 */
#include "core/config/ini.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "support/temp_dir.h"

namespace skav {
namespace {

using namespace std::string_literals;

// `bytes` and `expected` are strings with a length, not C strings, because some cases hold NUL
// bytes.
struct ReadCase {
    const char* what;
    std::string bytes;
    std::string section;
    std::string key;
    std::string def;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failing case would be printed as raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.what;
}

class ReadIniTest : public ::testing::TestWithParam<ReadCase> {};

// Each rule is run through both readers, so they can't drift apart unnoticed.
TEST_P(ReadIniTest, GivesWhatWindowsGives) {
    const ReadCase& c = GetParam();
    EXPECT_EQ(ReadIniBytes(c.bytes, c.section, c.key, c.def), c.expected) << c.what;
    EXPECT_EQ(IniFile::Parse(c.bytes).Get(c.section, c.key, c.def), c.expected) << c.what;
}

// Longer than the 64999 bytes at which values and defaults are cut.
const std::string kLong(70000, 'x');

// Some rules build on each other. Blanks around a value go before one matching pair of quotes
// does, so blanks inside the quotes survive, and four double quotes leave two. Only the first
// section of a name is searched: with j in a second [a], asking for it gives the default. A
// default loses trailing blanks but keeps leading ones. Literals with \0 need the s suffix, since
// otherwise the string would end at the first NUL.
INSTANTIATE_TEST_SUITE_P(
    Rules, ReadIniTest,
    ::testing::Values(
        ReadCase{"plain", "[S]\r\nk=v\r\n", "S", "k", "d", "v"},
        ReadCase{"names ignore case", "[SeTTings]\r\nKEY=v", "settings", "kEy", "d", "v"},
        ReadCase{"cp1252 names ignore case", "[\xC4rger]\r\n\xD6l=1", "\xE4RGER", "\xF6L", "d",
                 "1"},
        ReadCase{"blanks around asked names", "[S]\r\nk=v", "  S\t", " k ", "d", "v"},
        ReadCase{"blanks in header, text after ]", "[ Sp ]x\r\nk=v", "Sp", "k", "d", "v"},
        ReadCase{"leading blanks on lines", "  [S]\r\n\t k =v", "S", "k", "d", "v"},
        ReadCase{"only the first section searched", "[A]\r\nk=1\r\n[a]\r\nj=2", "A", "j", "d", "d"},
        ReadCase{"first key wins", "[A]\r\nk=1\r\nK=2", "A", "k", "d", "1"},
        ReadCase{"first = splits", "[A]\r\nk==v", "A", "k", "d", "=v"},
        ReadCase{"empty value is not the default", "[A]\r\nk=", "A", "k", "d", ""},
        ReadCase{"line without = is no key", "[A]\r\nk\r\n", "A", "k", "d", "d"},
        ReadCase{"; lines are keys", "[A]\r\n;k=1", "A", ";k", "d", "1"},
        ReadCase{"# lines are keys", "[A]\r\n#k=1", "A", "#k", "d", "1"},
        ReadCase{"key before any section unused", "k=v\r\n[A]\r\n", "", "k", "d", "d"},
        ReadCase{"empty section name", "k=v\r\n[]\r\nk=w", "", "k", "d", "w"},
        ReadCase{"section ends at next header", "[A]\r\n[B]\r\nk=v", "A", "k", "d", "d"},
        ReadCase{"[ without ] is an ordinary line", "[A]\r\n[B\r\nk=v", "A", "k", "d", "v"},
        ReadCase{"missing section", "[A]\r\nk=v", "B", "k", "d", "d"},
        ReadCase{"blanks around value", "[A]\r\nk =  v w \t", "A", "k", "d", "v w"},
        ReadCase{"double quotes", "[A]\r\nk= \" v \" ", "A", "k", "d", " v "},
        ReadCase{"single quotes", "[A]\r\nk='v'", "A", "k", "d", "v"},
        ReadCase{"one pair only", "[A]\r\nk=\"\"\"\"", "A", "k", "d", "\"\""},
        ReadCase{"quote inside", "[A]\r\nk=\"a\"b\"", "A", "k", "d", "a\"b"},
        ReadCase{"mixed quotes stay", "[A]\r\nk=\"v'", "A", "k", "d", "\"v'"},
        ReadCase{"lone quote stays", "[A]\r\nk=\"", "A", "k", "d", "\""},
        ReadCase{"empty quotes", "[A]\r\nk=''", "A", "k", "d", ""},
        ReadCase{"default loses trailing blanks", "", "A", "k", "  d \t ", "  d"},
        ReadCase{"LF ends", "[A]\nj=1\nk=2\n", "A", "k", "d", "2"},
        ReadCase{"CR ends", "[A]\rj=1\rk=2", "A", "k", "d", "2"},
        ReadCase{"LF CR ends", "[A]\n\rj=1\n\rk=2", "A", "k", "d", "2"},
        ReadCase{"mixed ends", "[A]\r\n\n\r\rk=2\r\r\n", "A", "k", "d", "2"},
        ReadCase{"garbage after the last break", "[A]\r\nk=v\r\n\0\0\x1A\xFF[=]\r"s, "A", "k", "d",
                 "v"},
        ReadCase{"NUL is an ordinary byte", "[A]\r\nk=a\0b\r\n"s, "A", "k", "d", "a\0b"s},
        ReadCase{"value cut at 64999", "[A]\r\nk=" + kLong, "A", "k", "d", kLong.substr(0, 64999)},
        ReadCase{"default cut at 64999", "", "A", "k", kLong, kLong.substr(0, 64999)}));

// `before` without a value means there is no file yet, which is kept apart from an empty file.
struct WriteCase {
    const char* what;
    std::optional<std::string> before;
    std::string section;
    std::string key;
    std::string value;
    std::string after;
};

void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.what;
}

class WriteIniTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteIniTest, ChangesOnlyWhatItMust) {
    const WriteCase& c = GetParam();
    // The view points into the test parameter, which lives through the whole test, so nothing
    // dangles.
    const std::optional<std::string_view> before =
        c.before ? std::optional<std::string_view>(*c.before) : std::nullopt;
    EXPECT_EQ(WriteIniBytes(before, c.section, c.key, c.value), c.after) << c.what;
}

// Replacing changes only the bytes between "=" and the line break, so the spelling and indent of
// the key stay. A new key goes after the section's last line that isn't blank. Added lines end in
// CR LF even in an LF file, and a break missing before them is supplied. A key found only in a
// second section of the same name is added to the first, because reading searches only there.
// Asked names are trimmed, but the value is written as given.
INSTANTIATE_TEST_SUITE_P(
    Rules, WriteIniTest,
    ::testing::Values(
        WriteCase{"new file", std::nullopt, "S", "k", "v", "[S]\r\nk=v\r\n"},
        WriteCase{"empty file", "", "S", "k", "v", "[S]\r\nk=v\r\n"},
        WriteCase{"replace in place keeps key and other bytes", "; c\n[s]\r\n  KEY = old \r\nz=1",
                  "S", "key", "new", "; c\n[s]\r\n  KEY =new\r\nz=1"},
        WriteCase{"replace last line without break", "[A]\r\nk=1", "A", "k", "22", "[A]\r\nk=22"},
        WriteCase{"value written as given", "[A]\r\nk=1\r\n", "A", "k", " \"x\" ",
                  "[A]\r\nk= \"x\" \r\n"},
        WriteCase{"first of duplicate sections", "[A]\r\n[A]\r\nk=1\r\n", "a", "k", "2",
                  "[A]\r\nk=2\r\n[A]\r\nk=1\r\n"},
        WriteCase{"new key after section's last line", "[A]\r\na=1\r\n\r\n[B]\r\nb=2\r\n", "A", "k",
                  "v", "[A]\r\na=1\r\nk=v\r\n\r\n[B]\r\nb=2\r\n"},
        WriteCase{"new key after header only", "[A]\r\n[B]\r\n", "A", "k", "v",
                  "[A]\r\nk=v\r\n[B]\r\n"},
        WriteCase{"new key, last line lacks break", "[A]\r\na=1", "A", "k", "v",
                  "[A]\r\na=1\r\nk=v\r\n"},
        WriteCase{"new key, header lacks break", "[A]", "A", "k", "v", "[A]\r\nk=v\r\n"},
        WriteCase{"new key in LF file", "[A]\na=1\n", "A", "k", "v", "[A]\na=1\nk=v\r\n"},
        WriteCase{"new key trimmed", "[A]\r\n", " A ", " k ", "v", "[A]\r\nk=v\r\n"},
        WriteCase{"new section at the end", "[A]\r\na=1\r\n", "B", "k", "v",
                  "[A]\r\na=1\r\n[B]\r\nk=v\r\n"},
        WriteCase{"new section, last line lacks break", "[A]\r\na=1", "B", "k", "v",
                  "[A]\r\na=1\r\n[B]\r\nk=v\r\n"},
        WriteCase{"new section after a lone CR", "x=1\r", "B", "k", "v", "x=1\r[B]\r\nk=v\r\n"}));

// Random files built from the characters that matter to the parser, read
// through both ReadIni and IniFile, and written and read back.
class RandomIni {
public:
    explicit RandomIni(unsigned seed) : rng_(seed) {}

    // Joins 0 to 39 pieces, so empty files occur as well. Single brackets, quotes and breaks give
    // broken lines, while whole headers and "k=" make real hits frequent.
    std::string File() {
        static const char* const pieces[] = {"[",    "]",  "=", " ",   "\t",  "\r",    "\n", "\r\n",
                                             "\"",   "'",  "a", "A",   "b",   "k",     "K",  "\xC4",
                                             "\xE4", "\0", ";", "[a]", "[b]", "[ A ]", "k=", "a="};
        std::string out;
        const int n = Pick(40);
        for (int i = 0; i < n; ++i) {
            const char* p = pieces[Pick(std::size(pieces))];
            // As a C string the NUL piece is empty, so it would add nothing; one NUL byte is
            // appended in its place.
            out += *p == '\0' ? std::string(1, '\0') : std::string(p);
        }
        return out;
    }

    // Few names in several spellings, so that many questions hit. The padded one tests trimming,
    // C4 and E4 are one letter in two cases in Windows-1252, and the empty name is legal too.
    std::string Name() {
        static const char* const names[] = {"a", "A", " a ", "b", "k", "K", "\xC4", "\xE4", ""};
        return names[Pick(std::size(names))];
    }

    // None of these is empty, quoted or has blanks at its ends. Reading strips such things, so a
    // value with them wouldn't read back as written.
    std::string Value() {
        static const char* const values[] = {"1", "xyz", "C:\\Spiel", "\xE4"};
        return values[Pick(std::size(values))];
    }

private:
    // `n` must not be zero. The standard fixes the output of mt19937 but not that of its
    // distributions, so the plain remainder keeps the files the same on every platform.
    int Pick(std::size_t n) { return static_cast<int>(rng_() % n); }
    std::mt19937 rng_;
};

TEST(IniFileTest, AnswersLikeReadIniOnRandomFiles) {
    RandomIni gen(2024);
    for (int round = 0; round < 3000; ++round) {
        const std::string bytes = gen.File();
        const IniFile ini = IniFile::Parse(bytes);
        for (int q = 0; q < 6; ++q) {
            const std::string section = gen.Name();
            const std::string key = gen.Name();
            // No piece contains "?", so a default can't be mistaken for a value from the file.
            ASSERT_EQ(ini.Get(section, key, "?"), ReadIniBytes(bytes, section, key, "?"))
                << ::testing::PrintToString(bytes) << " [" << section << "] " << key;
        }
    }
}

// The bytes arrive a few at a time; those not yet arrived hold line breaks,
// brackets and "=" signs, so a parser that read ahead would answer wrongly.
// Lookups come while the bytes arrive, then on the finished file.
TEST(IniStreamTest, BytesParsedAsTheyArriveAnswerLikeParsingThemWhole) {
    RandomIni gen(99);
    std::mt19937 rng(5);
    for (int round = 0; round < 3000; ++round) {
        const std::string bytes = gen.File();
        // The buffer has its full size from the start, so its bytes don't move while the stream
        // reads and `arrive` fills them.
        auto buffer = std::make_shared<std::string>(bytes.size(), '\0');
        for (std::size_t i = 0; i < buffer->size(); ++i) {
            (*buffer)[i] = "\r\n[]=a"[i % 6];
        }
        std::size_t arrived = 0;
        // The stream passes the number of bytes it has and gets the new total back. The check
        // makes sure it neither loses count nor skips a step. The lambda holds references to
        // locals, so these are declared before the stream.
        const auto arrive = [&](std::size_t have) {
            EXPECT_EQ(have, arrived);
            // Each call brings 1 to 4 bytes, but never goes past the end: with 8 of 10 there, a
            // step of 4 gives 10. Once all have arrived, the total stays the same.
            const std::size_t upTo = std::min(bytes.size(), arrived + 1 + rng() % 4);
            std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(arrived),
                      bytes.begin() + static_cast<std::ptrdiff_t>(upTo),
                      buffer->begin() + static_cast<std::ptrdiff_t>(arrived));
            arrived = upTo;
            return arrived;
        };
        IniStream stream(buffer, arrive);
        for (int q = 0; q < 3; ++q) {
            const std::string section = gen.Name();
            const std::string key = gen.Name();
            // The answer is compared with that for the complete bytes, so the stream may not
            // return the default while a matching key could still arrive.
            ASSERT_EQ(stream.Get(section, key, "?"), ReadIniBytes(bytes, section, key, "?"))
                << ::testing::PrintToString(bytes) << " [" << section << "] " << key;
        }
        // Takes in whatever the lookups left unread, so the resulting file must answer for all
        // bytes.
        const IniFile ini = stream.Finish();
        for (int q = 0; q < 3; ++q) {
            const std::string section = gen.Name();
            const std::string key = gen.Name();
            ASSERT_EQ(ini.Get(section, key, "?"), ReadIniBytes(bytes, section, key, "?"))
                << ::testing::PrintToString(bytes) << " [" << section << "] " << key;
        }
    }
}

// The files hold duplicate sections, unclosed headers and stray breaks, so this shows that writing
// picks the very line that reading finds.
TEST(WriteIniTest, ValueReadsBackOnRandomFiles) {
    RandomIni gen(7);
    for (int round = 0; round < 3000; ++round) {
        const std::string bytes = gen.File();
        const std::string section = gen.Name();
        const std::string key = gen.Name();
        const std::string value = gen.Value();
        const std::string written = WriteIniBytes(bytes, section, key, value);
        ASSERT_EQ(ReadIniBytes(written, section, key, "?"), value)
            << ::testing::PrintToString(bytes) << " [" << section << "] " << key;
    }
}

TEST(IniFileTest, MissingFileGivesDefaults) {
    test::TempDir dir;
    // The default loses its trailing blank even when there is no file to read.
    EXPECT_EQ(IniFile::Load(dir / "none.ini").Get("A", "k", "d "), "d");
    EXPECT_EQ(ReadIni(dir / "none.ini", "A", "k", "d "), "d");
}

TEST(WriteIniFileTest, CreatesUpdatesAndReadsBack) {
    test::TempDir dir;
    const auto file = dir / "skav.ini";
    ASSERT_TRUE(WriteIni(file, "Settings", "PlayMusic", "1"));
    ASSERT_TRUE(WriteIni(file, "Settings", "SA_InstallDir", "C:\\Spiele\\GTA \xC4"));
    // The names differ in case from those in the file, so the existing line must be changed in
    // place, with its old spelling, and no second one added.
    ASSERT_TRUE(WriteIni(file, "settings", "playmusic", "0"));
    EXPECT_EQ(test::ReadFile(file),
              "[Settings]\r\nPlayMusic=0\r\nSA_InstallDir=C:\\Spiele\\GTA \xC4\r\n");
    EXPECT_EQ(ReadIni(file, "Settings", "SA_InstallDir", ""), "C:\\Spiele\\GTA \xC4");
    EXPECT_EQ(IniFile::Load(file).Get("SETTINGS", "PLAYMUSIC", ""), "0");
}

TEST(WriteIniFileTest, FailsWithoutTouchingAnything) {
    test::TempDir dir;
    // A missing parent folder is a failure and isn't created on the way.
    EXPECT_FALSE(WriteIni(dir / "missing" / "skav.ini", "S", "k", "v"));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));

    // Something that is not a readable file is never replaced.
    std::filesystem::create_directory(dir / "folder.ini");
    EXPECT_FALSE(WriteIni(dir / "folder.ini", "S", "k", "v"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.ini"));
    // Reading something that is no file gives the default, as a missing file does.
    EXPECT_EQ(ReadIni(dir / "folder.ini", "S", "k", "d"), "d");
}

}  // namespace
}  // namespace skav
