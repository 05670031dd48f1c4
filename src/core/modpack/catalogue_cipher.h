#pragma once
// The catalogue cipher of mod packs: a byte-wise XOR with a keystream that is
// derived from a password and changes with every byte. The keystream depends
// only on the password and on how many bytes were processed, never on the
// data, so the same operation enciphers and deciphers.
//
// Key bytes: the password's characters as UTF-16 code units, low byte first,
// so n characters give 2n key bytes. The password is cp1252 text; each byte is
// taken as the Unicode character cp1252 gives it (0x80 is U+20AC, 0xA7 is
// U+00A7, ...; the five bytes cp1252 leaves undefined are the C1 controls of
// the same value), which is always one UTF-16 code unit. A password of 1 to 64
// characters is accepted.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skav {

// The running keystream of one operation.
class PackCipher {
public:
    // Throws InputError when the password is empty or longer than 64 characters.
    explicit PackCipher(std::string_view cp1252Password);

    // Enciphers (or deciphers) `size` bytes in place, continuing the keystream.
    void Apply(char* data, std::size_t size);
    void Apply(std::string& bytes) { Apply(bytes.data(), bytes.size()); }

    static constexpr std::size_t kMaxPasswordLength = 64;

private:
    std::vector<std::uint8_t> key_;
    std::size_t pos_ = 0;
};

// What the cipher reports: `title` is kCipherErrorTitle, `text` says in
// German what failed, naming the file. Both cp1252. The window shows a message
// box, the command line prints it on stderr.
using CipherErrorHandler = std::function<void(const std::string& title, const std::string& text)>;

inline constexpr std::string_view kCipherErrorTitle = "Modpack-Verschl\xFCsselung";

class CatalogueCipher {
public:
    std::filesystem::path InputFileName;
    std::filesystem::path OutputFileName;
    std::string Password;  // cp1252

    // Raised by EncryptFile with 0 before the first block, then after each
    // block with the share of the input done so far.
    std::function<void(float)> FileProgress;
    // Where errors go; without a handler they are dropped.
    CipherErrorHandler OnError;

    // Reads InputFileName, runs every byte through the cipher and replaces
    // OutputFileName with the result, block by block (at most 32,767 bytes,
    // or all remaining bytes when exactly 32,768 remain). The output replaces
    // OutputFileName atomically, flushed to disk, once every byte is written.
    // Returns false after reporting an error.
    bool EncryptFile();

    // Runs the UTF-16LE bytes of `text` through the cipher and returns them
    // read back as UTF-16 code units. Reports an error and returns the empty
    // text when the password is unusable.
    std::u16string EncryptString(std::u16string_view text);

    // The keystream for Password, for a caller that runs the bytes itself;
    // nothing after reporting an unusable password.
    std::optional<PackCipher> StartCipher() const;

    // Reports an error through OnError as this cipher's own (see above);
    // `text` is cp1252.
    void Report(const std::string& text) const;

    static constexpr std::size_t kBlockSize = 32767;
};

// The key bytes for `cp1252Password`, as described above (no length check).
std::vector<std::uint8_t> PackKeyBytes(std::string_view cp1252Password);

}  // namespace skav
