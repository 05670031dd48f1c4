/*
 * Converts text between cp1252, UTF-8 and UTF-16, and folds case by way of cp1252. UTF-8 input is
 * read through DecodeUtf8, whose return of 0 marks a malformed byte; the validity check then gives
 * up, while the other readers step on by one byte and copy, widen, skip or escape it. AppendUtf8
 * does the encoding to UTF-8. The table of the bytes 0x80-0x9F and the reverse map built from it
 * serve both directions, so the two always agree.
 */
#include "core/platform/codepage.h"

#include <array>
#include <cstdint>
#include <unordered_map>

namespace skav {
namespace {

// Code points of the bytes 0x80-0x9F; the rest of cp1252 equals Latin-1.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

// Defined for all 256 values: the bytes cp1252 leaves unassigned (81, 8D, 8F, 90, 9D) become the
// control code of the same number, so each byte survives a trip to UTF-8 and back.
char32_t CodePointOf(unsigned char b) {
    if (b >= 0x80 && b < 0xA0) {
        return kHighControls[b - 0x80];
    }
    return b;
}

}  // namespace

// Takes the shortest form that holds the code point and does not check it: surrogates and values
// above 0x10FFFF are for the caller to keep out. U+20AC takes the three-byte branch and gives E2
// 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

namespace {

// Decodes one UTF-8 sequence at `i`; returns its length, 0 when malformed.
size_t DecodeUtf8(std::string_view s, size_t i, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    size_t len = 0;
    char32_t min = 0;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        // min is the smallest code point that needs this length. C0 80 would decode to 0, below
        // 0x80, and is refused below as overlong.
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // Checked before the loop reads ahead, so a sequence cut off by the end of the text counts as
    // malformed.
    if (i + len > s.size()) {
        return 0;
    }
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms, values past the end of Unicode and surrogates are refused; ED A0 80, for
    // one, decodes to 0xD800. cp is already overwritten by then, so callers must look at the
    // length first.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return len;
}

const std::unordered_map<char32_t, unsigned char>& ReverseHighTable() {
    // Built once, on the first call; the static lives on, so the returned reference stays valid.
    static const auto table = [] {
        std::unordered_map<char32_t, unsigned char> t;
        for (unsigned b = 0x80; b < 0xA0; ++b) {
            t.emplace(kHighControls[b - 0x80], static_cast<unsigned char>(b));
        }
        return t;
    }();
    return table;
}

}  // namespace

char32_t Cp1252CodePoint(unsigned char byte) {
    return CodePointOf(byte);
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    // UTF-16 never needs more units than UTF-8 has bytes, so this is enough.
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        const size_t len = DecodeUtf8(utf8, i, cp);
        if (len == 0) {
            // The cast through unsigned char keeps the unit in 0x80-0xFF where char is signed: a
            // stray FF becomes U+00FF.
            out += static_cast<char16_t>(static_cast<unsigned char>(utf8[i]));
            ++i;
            continue;
        }
        i += len;
        if (cp >= 0x10000) {
            // Split into a surrogate pair: U+1F600 leaves 0xF600, whose upper bits 0x3D give D83D
            // and whose low ten bits 0x200 give DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        // Only a high half directly followed by a low half is joined, and the extra ++i skips that
        // low half.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // A lone half has no valid UTF-8 form, so it becomes the replacement character.
            cp = 0xFFFD;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

std::string Cp1252ToUtf8(std::string_view cp1252) {
    std::string out;
    out.reserve(cp1252.size() + cp1252.size() / 4);
    for (char c : cp1252) {
        AppendUtf8(out, CodePointOf(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string Utf8ToCp1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        const size_t len = DecodeUtf8(utf8, i, cp);
        if (len == 0) {
            // Kept as it is, so a lone cp1252 byte such as E4 before a space comes through
            // unchanged.
            out += utf8[i];
            ++i;
            continue;
        }
        i += len;
        // Here the code point equals the byte. The others need the reverse map: U+20AC becomes
        // 0x80, while U+0100 is not found and becomes '?'.
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out += static_cast<char>(cp);
        } else if (auto it = ReverseHighTable().find(cp); it != ReverseHighTable().end()) {
            out += static_cast<char>(it->second);
        } else {
            out += '?';
        }
    }
    return out;
}

std::optional<char32_t> FirstCharacterOutsideCp1252(std::string_view utf8) {
    for (size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        const size_t len = DecodeUtf8(utf8, i, cp);
        if (len == 0) {
            ++i;
            continue;
        }
        i += len;
        // The exact opposite of what Utf8ToCp1252 can map, so a result means that function would
        // put a '?' in this character's place. Keep the two conditions in step.
        if (cp >= 0x80 && (cp < 0xA0 || cp > 0xFF) && !ReverseHighTable().contains(cp)) {
            return cp;
        }
    }
    return std::nullopt;
}

std::string ControlBytesMasked(std::string_view bytes) {
    std::string out(bytes);
    for (char& c : out) {
        if (IsControlByte(static_cast<unsigned char>(c))) {
            c = '?';
        }
    }
    return out;
}

bool IsValidUtf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        char32_t cp = 0;
        const size_t len = DecodeUtf8(bytes, i, cp);
        if (len == 0) {
            return false;
        }
        i += len;
    }
    return true;
}

std::string EscapedUtf8(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        char32_t cp = 0;
        const size_t len = DecodeUtf8(bytes, i, cp);
        if (len == 0) {
            // Only the one byte is escaped and decoding resumes right after it: FF turns into the
            // four characters \xFF, and valid text behind it is still copied whole.
            const auto b = static_cast<unsigned char>(bytes[i++]);
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
        } else {
            out.append(bytes.substr(i, len));
            i += len;
        }
    }
    return out;
}

std::string LowerCp1252(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = LowerCp1252(c);
    }
    return out;
}

std::string UpperCp1252(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = UpperCp1252(c);
    }
    return out;
}

std::string FoldCaseUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        const size_t len = DecodeUtf8(utf8, i, cp);
        if (len == 0) {
            out += utf8[i++];
            continue;
        }
        i += len;
        if (cp <= 0xFF && !(cp >= 0x80 && cp < 0xA0)) {
            // The cast back to unsigned char matters where char is signed: a byte such as E4 would
            // otherwise widen to a huge code point.
            cp = static_cast<unsigned char>(LowerCp1252(static_cast<char>(cp)));
        } else if (auto it = ReverseHighTable().find(cp); it != ReverseHighTable().end()) {
            // Goes through the byte and back: U+0160 is looked up as 0x8A, lowered as a byte, and
            // CodePointOf turns the result into a code point again. Characters outside cp1252 stay
            // as they are.
            cp =
                CodePointOf(static_cast<unsigned char>(LowerCp1252(static_cast<char>(it->second))));
        }
        AppendUtf8(out, cp);
    }
    return out;
}

bool EqualsNoCaseCp1252(std::string_view a, std::string_view b) {
    // One byte is one character in cp1252, so texts of different length cannot match. UTF-8
    // arguments would be compared byte by byte, not by character.
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerCp1252(a[i]) != LowerCp1252(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace skav
