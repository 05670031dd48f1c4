#pragma once
// The 8-bit code page of the game's files and of install scripts: Windows-1252.
// Text inside the core is cp1252 bytes; it becomes UTF-8 only where a person or
// the file system sees it (terminal, GUI, native file names).

#include <optional>
#include <string>
#include <string_view>

namespace skav {

// Every byte maps to one code point. The five bytes that cp1252 leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same value, as
// Windows does, so the conversion is lossless in both directions.
std::string Cp1252ToUtf8(std::string_view cp1252);

// The code point of one cp1252 byte (always in the Basic Multilingual Plane,
// so it is also exactly one UTF-16 code unit).
char32_t Cp1252CodePoint(unsigned char byte);

// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string& out, char32_t codePoint);

// UTF-8 to UTF-16; bytes that are no valid UTF-8 count as Latin-1.
std::u16string Utf8ToUtf16(std::string_view utf8);
// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// Characters that cp1252 cannot hold become '?'. Invalid UTF-8 sequences are
// taken byte by byte as cp1252 (so text that already was cp1252 survives).
std::string Utf8ToCp1252(std::string_view utf8);

// The first character of `utf8` that cp1252 cannot hold (the one Utf8ToCp1252
// would turn into '?'), or nothing when every character has a cp1252 byte.
// Bytes that are no valid UTF-8 are skipped as Utf8ToCp1252 keeps them.
std::optional<char32_t> FirstCharacterOutsideCp1252(std::string_view utf8);

// The C0 controls and DEL: bytes that names, journal fields and shown text
// never carry as they are.
constexpr bool IsControlByte(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F;
}
// True when some byte of `bytes` is one.
constexpr bool HasControlBytes(std::string_view bytes) {
    for (const char c : bytes) {
        if (IsControlByte(static_cast<unsigned char>(c))) {
            return true;
        }
    }
    return false;
}
// `bytes` with each control byte written as "?", for messages.
std::string ControlBytesMasked(std::string_view bytes);

// True when `bytes` is well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);

// `bytes` as well-formed UTF-8: each byte that does not belong to a
// well-formed character (a native file name that is not UTF-8) is written as
// "\x" and two upper-case hex digits; everything else stays as it is.
std::string EscapedUtf8(std::string_view bytes);

// Case mapping of cp1252 as Windows' CharLower/CharUpper do it: A-Z, the Latin-1
// letters 0xC0-0xDE (not 0xD7) and the three extra pairs Š/š, Œ/œ, Ž/ž, Ÿ/ÿ.
namespace detail {
struct CaseTables {
    unsigned char lower[256];
    unsigned char upper[256];
};
constexpr CaseTables MakeCaseTables() {
    CaseTables t{};
    for (int b = 0; b < 256; ++b) {
        t.lower[b] = t.upper[b] = static_cast<unsigned char>(b);
    }
    for (int b = 0; b < 256; ++b) {
        const bool upper = (b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7);
        if (upper) {
            t.lower[b] = static_cast<unsigned char>(b + 0x20);
            t.upper[b + 0x20] = static_cast<unsigned char>(b);
        }
    }
    const int pairs[][2] = {{0x8A, 0x9A}, {0x8C, 0x9C}, {0x8E, 0x9E}, {0x9F, 0xFF}};  // Š Œ Ž Ÿ
    for (const auto& p : pairs) {
        t.lower[p[0]] = static_cast<unsigned char>(p[1]);
        t.upper[p[1]] = static_cast<unsigned char>(p[0]);
    }
    return t;
}
inline constexpr CaseTables kCaseTables = MakeCaseTables();
}  // namespace detail

inline char LowerCp1252(char c) {
    return static_cast<char>(detail::kCaseTables.lower[static_cast<unsigned char>(c)]);
}
inline char UpperCp1252(char c) {
    return static_cast<char>(detail::kCaseTables.upper[static_cast<unsigned char>(c)]);
}
std::string LowerCp1252(std::string_view text);
std::string UpperCp1252(std::string_view text);

// UTF-8 text with the same case folding applied to the characters that cp1252
// holds; other characters stay as they are. Used to compare native file names.
std::string FoldCaseUtf8(std::string_view utf8);

// Equality without regard to case, on cp1252 text.
bool EqualsNoCaseCp1252(std::string_view a, std::string_view b);

// The value of a hexadecimal digit of either case; -1 for any other character.
constexpr int HexDigitValue(char32_t c) {
    if (c >= '0' && c <= '9') {
        return static_cast<int>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<int>(c - 'a') + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<int>(c - 'A') + 10;
    }
    return -1;
}

}  // namespace skav
