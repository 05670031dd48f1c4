/*
 * Encrypts a file or a UTF-16 string by XOR with a byte stream derived from a password. The stream
 * depends on the password and the position, not on the data, so a second pass with the same
 * password restores the input. Each call builds its own PackCipher, because Apply uses up the key
 * as it goes. Failures are passed to OnError as cp1252 text and end the call with false or an
 * empty string.
 */
#include "core/modpack/catalogue_cipher.h"

#include <fstream>
#include <optional>

#include "core/error.h"
#include "core/platform/atomic_file.h"
#include "core/platform/codepage.h"

namespace skav {
namespace fs = std::filesystem;

namespace {

std::string PathText(const fs::path& path) {
    return Utf8ToCp1252(path.string());
}

// `why` is UTF-8.
std::string OutputFailure(std::string_view why) {
    return "Das Ergebnis kann nicht geschrieben werden: " + Utf8ToCp1252(why);
}

}  // namespace

// Spreads each character over two key bytes, low byte first: "A" gives 41 00, and the euro sign
// (0x80, U+20AC) gives AC 20. The cast to unsigned char keeps bytes from 0x80 up from turning
// negative.
std::vector<std::uint8_t> PackKeyBytes(std::string_view cp1252Password) {
    std::vector<std::uint8_t> key;
    key.reserve(cp1252Password.size() * 2);
    for (const char c : cp1252Password) {
        const auto unit = static_cast<char16_t>(Cp1252CodePoint(static_cast<unsigned char>(c)));
        key.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        key.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return key;
}

PackCipher::PackCipher(std::string_view cp1252Password) {
    // Apply relies on this: an empty key would make its size() - 1 wrap around.
    if (cp1252Password.empty()) {
        throw InputError("the pack password is empty");
    }
    if (cp1252Password.size() > kMaxPasswordLength) {
        throw InputError("the pack password is longer than 64 characters");
    }
    key_ = PackKeyBytes(cp1252Password);
}

// One step per byte, K the key bytes, p the position, L = K.size():
//   b ^= K[p]; b ^= K[p] * p (mod 256);
//   then K[p] += K[p + 1] and p + 1, or at the last index K[p] += K[1] and
//   p back to 1 (K[0] takes part in the very first byte only).
void PackCipher::Apply(char* data, std::size_t size) {
    // The key is changed in place and pos_ carries over, so data may be split between calls at any
    // point. With "AB" the key is 41 00 42 00 and the first four bytes are XORed with 41, 00, C6
    // (42 ^ 84) and 00.
    std::uint8_t* key = key_.data();
    const std::size_t last = key_.size() - 1;
    std::size_t p = pos_;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t k = key[p];
        const auto mixed = static_cast<std::uint8_t>(k ^ static_cast<std::uint8_t>(k * p));
        data[i] = static_cast<char>(static_cast<std::uint8_t>(data[i]) ^ mixed);
        if (p < last) {
            key[p] = static_cast<std::uint8_t>(k + key[p + 1]);
            ++p;
        } else {
            key[p] = static_cast<std::uint8_t>(key[1] + k);
            p = 1;
        }
    }
    pos_ = p;
}

void CatalogueCipher::Report(const std::string& text) const {
    if (OnError) {
        OnError(std::string(kCipherErrorTitle), text);
    }
}

// Checks the same limits as the PackCipher constructor beforehand, so a bad password is reported
// instead of thrown.
std::optional<PackCipher> CatalogueCipher::StartCipher() const {
    if (Password.empty()) {
        Report("Das Passwort des Modpacks ist leer.");
        return std::nullopt;
    }
    if (Password.size() > PackCipher::kMaxPasswordLength) {
        Report("Das Passwort des Modpacks ist l\xE4nger als " +
               std::to_string(PackCipher::kMaxPasswordLength) + " Zeichen.");
        return std::nullopt;
    }
    return PackCipher(Password);
}

bool CatalogueCipher::EncryptFile() {
    std::optional<PackCipher> cipher = StartCipher();
    if (!cipher) {
        return false;
    }

    std::error_code ec;
    if (!fs::is_regular_file(InputFileName, ec)) {
        Report("Die Datei fehlt: " + PathText(InputFileName));
        return false;
    }
    std::ifstream in(InputFileName, std::ios::binary);
    const std::uintmax_t length = fs::file_size(InputFileName, ec);
    if (!in || ec) {
        // The literal is split because the f after \xF6 is a hex digit and would be read as part
        // of the escape.
        Report(
            "Die Datei kann nicht ge\xF6"
            "ffnet werden: " +
            PathText(InputFileName));
        return false;
    }

    std::optional<AtomicFile> out;
    try {
        out.emplace(OutputFileName);
    } catch (const Error& e) {
        Report(OutputFailure(e.what()));
        return false;
    }

    if (FileProgress) {
        FileProgress(0.0f);
    }
    // A block is at most kBlockSize bytes, except that a remainder of exactly
    // kBlockSize + 1 bytes is taken as one block.
    std::string block;
    std::uintmax_t done = 0;
    while (done < length) {
        const std::uintmax_t left = length - done;
        // With kBlockSize + 2 bytes left, this takes kBlockSize and then 2.
        const std::size_t want =
            left <= kBlockSize + 1 ? static_cast<std::size_t>(left) : kBlockSize;
        block.resize(want);
        in.read(block.data(), static_cast<std::streamsize>(want));
        if (in.gcount() != static_cast<std::streamsize>(want)) {
            Report("Die Datei kann nicht gelesen werden: " + PathText(InputFileName));
            return false;
        }
        cipher->Apply(block);
        try {
            out->Write(block);
        } catch (const Error& e) {
            Report(OutputFailure(e.what()));
            return false;
        }
        done += want;
        if (FileProgress) {
            FileProgress(static_cast<float>(done) / static_cast<float>(length));
        }
    }
    try {
        // Reached only after every block was written. An empty file skips the loop and is
        // committed empty.
        out->Commit();
    } catch (const Error& e) {
        Report(OutputFailure(e.what()));
        return false;
    }
    return true;
}

// The result can hold any 16-bit value, zero included, so go by its length.
std::u16string CatalogueCipher::EncryptString(std::u16string_view text) {
    std::optional<PackCipher> cipher = StartCipher();
    if (!cipher) {
        return {};
    }
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    cipher->Apply(bytes);
    std::u16string result(text.size(), u'\0');
    for (std::size_t i = 0; i < result.size(); ++i) {
        // Without the unsigned casts, a low byte of 0x80 or more would sign-extend and overwrite
        // the high byte.
        result[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                          (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    }
    return result;
}

}  // namespace skav
