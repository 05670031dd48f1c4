#include "core/script/unpack.h"

#include "core/img/img_tool.h"
#include "core/platform/codepage.h"
#include "core/script/decompressor.h"
#include "core/script/script_host.h"

namespace skav {
namespace fs = std::filesystem;

UnpackedFile::UnpackedFile(const ScriptEnvironment& env, std::string_view name)
    : name_(name), text_(Collapse(env.TempFolder + "\\" + std::string(name))) {
    packed_ = env.ForChange(text_ + ".tmp");
    plain_ = env.ForChange(text_);
}

UnpackedFile::~UnpackedFile() {
    if (active_) {
        std::error_code ec;
        fs::remove(packed_, ec);
        fs::remove(plain_, ec);
    }
}

void UnpackedFile::Export(ScriptEnvironment& env) {
    if (env.PackArchive == nullptr) {
        Fail("kein Modpack geladen, " + Cp1252ToUtf8(name_) + " kann nicht entpackt werden");
    }
    if (!env.PackArchive->Export(name_, packed_)) {
        Fail("Datei nicht im Modpack: " + Cp1252ToUtf8(name_));
    }
}

void UnpackedFile::Inflate(ScriptEnvironment& env) {
    Decompressor zLib;
    zLib.InputFileName = packed_;
    zLib.OutputFileName = plain_;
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
