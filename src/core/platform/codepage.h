#pragma once
// The 8-bit code page of the game's files and of install scripts: Windows-1252.
// Text inside the core is cp1252 bytes; it becomes UTF-8 only where a person or
// the file system sees it (terminal, GUI, native file names).

#include <string>
#include <string_view>

namespace skav {

// Every byte maps to one code point. The five bytes that cp1252 leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same value, as
// Windows does, so the conversion is lossless in both directions.
std::string Cp1252ToUtf8(std::string_view cp1252);

// Characters that cp1252 cannot hold become '?'. Invalid UTF-8 sequences are
// taken byte by byte as cp1252 (so text that already was cp1252 survives).
std::string Utf8ToCp1252(std::string_view utf8);

// True when `bytes` is well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);

// Case mapping of cp1252 as Windows' CharLower/CharUpper do it: A-Z, the Latin-1
// letters 0xC0-0xDE (not 0xD7) and the three extra pairs Š/š, Œ/œ, Ž/ž, Ÿ/ÿ.
char LowerCp1252(char c);
char UpperCp1252(char c);
std::string LowerCp1252(std::string_view text);
std::string UpperCp1252(std::string_view text);

// UTF-8 text with the same case folding applied to the characters that cp1252
// holds; other characters stay as they are. Used to compare native file names.
std::string FoldCaseUtf8(std::string_view utf8);

// Equality without regard to case, on cp1252 text.
bool EqualsNoCaseCp1252(std::string_view a, std::string_view b);

}  // namespace skav
