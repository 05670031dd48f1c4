#include "core/script/unpack.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "core/img/img_tool.h"
#include "core/platform/codepage.h"
#include "core/platform/posix_file.h"
#include "core/platform/winpath.h"
#include "core/script/decompressor.h"
#include "core/script/script_host.h"

namespace skav {
namespace fs = std::filesystem;

namespace {

// The name for messages, control bytes shown as "?".
std::string Shown(std::string_view name) {
    return Cp1252ToUtf8(ControlBytesMasked(name));
}

// Makes the scratch file anew: a leftover of that name is removed, and the
// file is created exclusively, so that a link there (or one put there in
// between) is never written through.
PosixFile CreateScratch(const fs::path& file) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(file, ec);
    if (st.type() != fs::file_type::not_found && !fs::is_directory(st)) {
        fs::remove(file, ec);
    }
    return PosixFile(file, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
}

}  // namespace

UnpackedFile::UnpackedFile(const ScriptEnvironment& env, std::string_view name)
    : UnpackedFile(env, name, env.ResolvedRoots()) {}

UnpackedFile::UnpackedFile(const ScriptEnvironment& env, std::string_view name,
                           const ChangeRoots& roots)
    : name_(name), text_(Collapse(env.TempFolder + "\\" + std::string(name))), files_(&env.Fs()) {
    packed_ = env.ForChange(text_ + ".tmp", ChangeOf::Item, roots);
    plain_ = env.ForChange(text_, ChangeOf::Item, roots);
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
    const ImgEntry* it = pack.FindExact(name_);
    if (pack.IMGFile().empty() || it == nullptr) {
        Fail("Datei nicht im Modpack: " + Cp1252ToUtf8(name_));
    }
    // The size of the file opened, which the copy reads: a regular file's,
    // as file_size would report it.
    const PosixFile in(pack.IMGFile(), O_RDONLY);
    struct stat st {};
    const bool sized = in.IsOpen() && ::fstat(in.fd(), &st) == 0 && S_ISREG(st.st_mode);
    const std::uint64_t packSize = sized ? static_cast<std::uint64_t>(st.st_size) : 0;
    if (!sized || it->Offset > packSize || it->Size > packSize - it->Offset) {
        Fail("Modpack " + pack.IMGFile().string() + ": Eintrag " + Cp1252ToUtf8(name_) +
             " liegt au\xC3\x9F"
             "erhalb der Datei (Offset " +
             std::to_string(it->Offset) + ")");
    }
    // Without a copy only when nothing stands at name.tmp: whatever does is
    // replaced or refused exactly as the copy would do it.
    if (!env.Fs().CopiesPackedFiles() &&
        env.Fs().SymlinkStatus(packed_).type() == fs::file_type::not_found) {
        pack_ = pack.IMGFile();
        offset_ = it->Offset;
        size_ = it->Size;
        return;
    }
    PosixFile out = CreateScratch(env.Fs().WriteTarget(packed_));
    exported_ = true;
    if (!out.IsOpen()) {
        Fail("kann " + packed_.string() + " nicht schreiben");
    }
    bool copied = false;
    try {
        copied = CopyRange(in, it->Offset, out, 0, it->Size) == it->Size;
        out.Close();
    } catch (const Error&) {
        copied = false;
    }
    if (!copied) {
        Fail("kann " + Cp1252ToUtf8(name_) + " nicht aus dem Modpack kopieren");
    }
}

void UnpackedFile::Inflate(ScriptEnvironment& env) {
    Decompressor zLib;
    if (exported_) {
        zLib.InputFileName = env.Fs().Backing(packed_);
    } else {
        zLib.InputFileName = pack_;
        zLib.InputOffset = offset_;
        zLib.InputLength = size_;
    }
    zLib.OutputLimit = env.UnpackLimit;
    zLib.Name = Cp1252ToUtf8(name_);
    zLib.Progress = [&env](int percent) { env.Host->DecompressProgress(percent); };
    env.Fs().InflateFile(plain_, zLib);
}

void UnpackedFile::DeletePacked(ScriptEnvironment& env) {
    if (exported_) {
        env.Fs().DeleteFile(packed_);
    }
}

}  // namespace skav
