#include "core/script/unpack.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "core/img/img_tool.h"
#include "core/platform/codepage.h"
#include "core/script/decompressor.h"
#include "core/script/script_host.h"

namespace skav {
namespace fs = std::filesystem;

UnpackedFile::UnpackedFile(const ScriptEnvironment& env, std::string_view name)
    : name_(name), text_(Collapse(env.TempFolder + "\\" + std::string(name))), files_(&env.Fs()) {
    packed_ = env.ForChange(text_ + ".tmp");
    plain_ = env.ForChange(text_);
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
    const clsIMGtool& pack = *env.PackArchive;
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
    std::ofstream out(env.Fs().WriteTarget(packed_), std::ios::binary | std::ios::trunc);
    if (!out) {
        Fail("kann " + packed_.string() + " nicht schreiben");
    }
    in.seekg(static_cast<std::streamoff>(it->Offset));
    std::vector<char> buf(1 << 20);
    std::uint64_t left = it->Size;
    while (left > 0 && in) {
        const auto n = static_cast<std::streamsize>(std::min<std::uint64_t>(left, buf.size()));
        in.read(buf.data(), n);
        out.write(buf.data(), in.gcount());
        left -= static_cast<std::uint64_t>(in.gcount());
    }
    out.close();
    if (left > 0 || !out) {
        Fail("kann " + Cp1252ToUtf8(name_) + " nicht aus dem Modpack kopieren");
    }
}

void UnpackedFile::Inflate(ScriptEnvironment& env) {
    Decompressor zLib;
    zLib.InputFileName = env.Fs().Backing(packed_);
    zLib.OutputFileName = env.Fs().WriteTarget(plain_);
    zLib.OutputLimit = env.UnpackLimit;
    zLib.Progress = [&env](int percent) { env.Host->DecompressProgress(percent); };
    const int status = zLib.Decompress();
    if (status == Decompressor::kAborted) {
        Fail("Entpacken von " + Cp1252ToUtf8(name_) +
             " abgebrochen: die Datei wird zu gro\xC3\x9F f\xC3\xBCr die Grenze von " +
             std::to_string(env.UnpackLimit) + " Bytes oder den freien Platz");
    }
    if (status != Decompressor::kOk) {
        Fail("Entpacken von " + Cp1252ToUtf8(name_) + " fehlgeschlagen (Status " +
             std::to_string(status) + ")");
    }
}

void UnpackedFile::Delete(const fs::path& file) {
    std::error_code ec;
    if (!fs::remove(file, ec)) {
        Fail("kann " + file.string() + " nicht l\xC3\xB6schen" +
             (ec ? ": " + ec.message() : std::string()));
    }
}

}  // namespace skav
