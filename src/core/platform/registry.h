#pragma once
// Registry text values, read from the registry files of a Wine prefix.
//
// Wine keeps a prefix's registry in text files: system.reg holds
// HKEY_LOCAL_MACHINE, user.reg HKEY_CURRENT_USER; HKEY_CLASSES_ROOT is
// Software\Classes of user.reg, then of system.reg. Their shape:
//
//   WINE REGISTRY Version 2
//   ;; All keys relative to \\Machine
//   #arch=win64
//
//   [Software\\Rockstar Games\\GTA San Andreas\\Installation] 1700000000
//   #time=1da0c2f3e4b5a60
//   "ExePath"="\"C:\\Games\\GTA San Andreas\\gta_sa.exe\""
//   @="the key's default value"
//   "Path"=str(2):"%ProgramFiles%\\x"          REG_EXPAND_SZ (any type N: str(N))
//   "Flags"=dword:00000001
//   "Blob"=hex:01,02,\                        REG_BINARY, continued lines
//     03
//   "Raw"=hex(2):25,00,00,00                  type N as UTF-16LE bytes
//
// Key and value names compare without regard to case. In names and strings a
// backslash escapes the next character; \a \b \e \f \n \r \t \v are controls,
// \x followed by up to four hex digits is one UTF-16 unit (Wine writes four
// digits only when a hex digit follows, so "f\xfcr" is "für" and "X\x00fc1"
// is "Xü1"), \ and up to three octal digits another.
//
// A 32-bit program's HKEY_LOCAL_MACHINE\Software key sits under
// Software\Wow6432Node in a 64-bit prefix; reads look there first and then at
// the plain key.
//
// Writing: wineserver holds a running prefix's registry in memory and writes
// these files back itself, so an outside edit is lost or clobbers its own. A
// prefix's files are therefore only read: SetKeyValue on a prefix returns
// false. A registry folder of the program's own (opened as writable) takes
// writes in the same format, each file replaced atomically. The desktop's file
// type registration does not go through here (see desktop_integration.h).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skav {

enum class RegistryRoot { kClassesRoot, kCurrentUser, kLocalMachine };

// Values larger than this (in the 8-bit code page, with the terminating NUL)
// read as empty text.
inline constexpr std::size_t kRegistryValueBuffer = 1024;

inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;

struct RegistryValue {
    std::uint32_t type = kRegSz;
    // String forms ("..." and str(N):"...") as UTF-16 units, without the
    // terminator Wine leaves out of the file.
    std::u16string text;
    bool isText = false;
    std::string bytes;  // hex forms and dword (little-endian)
};

// One registry file parsed for lookups.
class RegistryHive {
public:
    // Nothing when the bytes are not a Wine registry file (no header).
    static std::optional<RegistryHive> Parse(std::string_view bytes);
    // Nothing when the file is missing, unreadable or not a registry file.
    static std::optional<RegistryHive> Load(const std::filesystem::path& file);

    // `keyPath` and `valueName` are UTF-8; "" names the default value ("@").
    const RegistryValue* Find(std::string_view keyPath, std::string_view valueName) const;

private:
    struct Key {
        std::string folded;  // case-folded UTF-8 path, single backslashes
        std::vector<std::pair<std::string, RegistryValue>> values;  // folded names
    };
    std::vector<Key> keys_;
};

class WineRegistry {
public:
    // The registry files in `folder` (a prefix, or a folder of our own). Only a
    // writable registry takes SetKeyValue.
    explicit WineRegistry(std::filesystem::path folder, bool writable = false);

    // The text of a REG_SZ or REG_EXPAND_SZ value (also in hex(1)/hex(2) form),
    // cp1252, up to the first NUL, environment references left as they are.
    // Empty when the file, the key or the value is missing, the value has
    // another type, or it does not fit into kRegistryValueBuffer bytes.
    // `subKey` and `valueName` are cp1252 (`subKey` with single backslashes).
    std::string GetKeyValue(RegistryRoot root, std::string_view subKey,
                            std::string_view valueName) const;

    // Writes `text` (cp1252; empty text is written as one blank) as REG_SZ under
    // `valueName` ("" for the default value), creating the key. False for a
    // prefix's registry and when the file cannot be read or written; an existing
    // file that is no registry file is left alone.
    bool SetKeyValue(RegistryRoot root, std::string_view subKey, std::string_view valueName,
                     std::string_view text) const;

    const std::filesystem::path& Folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    bool writable_;
};

// Registry file syntax, for writers and tests: a name or string escaped as
// Wine writes it (`quote` is '"' for value names and strings, ']' for keys).
std::string EscapeRegistryText(const std::u16string& text, char quote);

}  // namespace skav
