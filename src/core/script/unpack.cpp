#include "core/script/unpack.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <vector>

#include "core/img/img_tool.h"
#include "core/platform/codepage.h"
#include "core/script/decompressor.h"
#include "core/script/script_host.h"

namespace skav {
namespace fs = std::filesystem;

namespace {

// A pack entry's name becomes a file name in the temp folder, so it must be
// one: no folder parts, nothing a path would read as "here" or "up".
bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return c == '\\' || c == '/' || u < 0x20 || u == 0x7F;
    });
}

// The name for messages, control bytes shown as "?".
std::string Shown(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            c = '?';
        }
    }
    return Cp1252ToUtf8(out);
}

// Makes the scratch file anew: a leftover of that name is removed, and the
// file is created exclusively, so that a link there (or one put there in
// between) is never written through.
int CreateScratch(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(file, ec))) {
        fs::remove(file, ec);
    }
    return ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

}  // namespace

UnpackedFile::UnpackedFile(const ScriptEnvironment& env, std::string_view name)
    : name_(name), text_(Collapse(env.TempFolder + "\\" + std::string(name))), files_(&env.Fs()) {
    packed_ = env.ForChange(text_ + ".tmp");
    plain_ = env.ForChange(text_);
    if (!IsPlainFileName(name)) {
        Fail("kein einfacher Dateiname f\xC3\xBCr eine Datei aus dem Modpack: " + Shown(name));
    }
}

UnpackedFile::~UnpackedFile() {
    if (active_) {
        files_->DiscardFile(packed_);
        files_->DiscardFile(plain_);
    }
}

void UnpackedFile::Export(ScriptEnvironment& env) {
    if (env.PackArchive == nullptr) {
        Fail("kein Modpack geladen, " + Cp1252ToUtf8(name_) + " kann nicht entpackt werden");
    }
    // The pack's block of the first entry of exactly this name, padding
    // included, copied as it is. A scratch file in the temp folder: written
    // straight, not flushed to disk.
    const ImgArchive& pack = *env.PackArchive;
    const auto& entries = pack.Entries();
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [&](const ImgEntry& e) { return e.Name == name_; });
    if (pack.IMGFile().empty() || it == entries.end()) {
        Fail("Datei nicht im Modpack: " + Cp1252ToUtf8(name_));
    }
    std::ifstream in(pack.IMGFile(), std::ios::binary);
    std::error_code ec;
    const std::uint64_t packSize = fs::file_size(pack.IMGFile(), ec);
    if (!in || ec || it->Offset > packSize || it->Size > packSize - it->Offset) {
        Fail("Modpack " + pack.IMGFile().string() + ": Eintrag " + Cp1252ToUtf8(name_) +
             " liegt au\xC3\x9F"
             "erhalb der Datei (Offset " +
             std::to_string(it->Offset) + ")");
    }
    const int out = CreateScratch(env.Fs().WriteTarget(packed_));
    if (out < 0) {
        Fail("kann " + packed_.string() + " nicht schreiben");
    }
    in.seekg(static_cast<std::streamoff>(it->Offset));
    std::vector<char> buf(static_cast<std::size_t>(std::min<std::uint64_t>(it->Size, 1 << 20)));
    std::uint64_t left = it->Size;
    bool written = true;
    while (left > 0 && in && written) {
        const auto n = static_cast<std::streamsize>(std::min<std::uint64_t>(left, buf.size()));
        in.read(buf.data(), n);
        const auto got = static_cast<std::size_t>(in.gcount());
        for (std::size_t done = 0; done < got && written;) {
            const ssize_t w = ::write(out, buf.data() + done, got - done);
            if (w < 0 && errno == EINTR) {
                continue;
            }
            written = w > 0;
            done += written ? static_cast<std::size_t>(w) : 0;
        }
        left -= got;
    }
    written = ::close(out) == 0 && written;
    if (left > 0 || !written) {
        Fail("kann " + Cp1252ToUtf8(name_) + " nicht aus dem Modpack kopieren");
    }
}

void UnpackedFile::Inflate(ScriptEnvironment& env) {
    Decompressor zLib;
    zLib.InputFileName = env.Fs().Backing(packed_);
    zLib.OutputFileName = env.Fs().WriteTarget(plain_);
    zLib.OutputLimit = env.UnpackLimit;
    zLib.Name = Cp1252ToUtf8(name_);
    zLib.Progress = [&env](int percent) { env.Host->DecompressProgress(percent); };
    zLib.Decompress();
}

}  // namespace skav
