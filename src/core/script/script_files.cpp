#include "core/script/script_files.h"

#include <fstream>
#include <vector>

#include "core/error.h"
#include "core/img/img_tool.h"
#include "core/platform/atomic_file.h"

namespace skav {
namespace fs = std::filesystem;

std::string ScriptFiles::ReadAll(const fs::path& file) const {
    return ReadFileBytes(file);
}

void ScriptFiles::ReplaceFile(const fs::path& file, std::string_view bytes) {
    ReplaceFileAtomically(file, bytes);
}

void ScriptFiles::CopyFile(const fs::path& source, const fs::path& target) {
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) {
        Fail("Datei nicht gefunden: " + source.string());
    }
    if (fs::is_directory(target, ec)) {
        Fail("Ziel ist ein Ordner: " + target.string());
    }
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        Fail("kann " + source.string() + " nicht lesen");
    }
    AtomicFile out(target);
    std::vector<char> buf(1 << 20);
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        const auto n = in.gcount();
        if (n > 0) {
            out.Write(std::string_view(buf.data(), static_cast<std::size_t>(n)));
        }
    }
    if (in.bad()) {
        Fail("kann " + source.string() + " nicht lesen");
    }
    out.Commit();
}

void ScriptFiles::DeleteFile(const fs::path& file) {
    std::error_code ec;
    if (!fs::remove(file, ec)) {
        Fail("kann " + file.string() + " nicht l\xC3\xB6schen" +
             (ec ? ": " + ec.message() : std::string()));
    }
}

void ScriptFiles::DiscardFile(const fs::path& file) {
    std::error_code ec;
    fs::remove(file, ec);
}

void ScriptFiles::Rename(const fs::path& from, const fs::path& to, std::error_code& ec) {
    fs::rename(from, to, ec);
}

bool ScriptFiles::CreateFolder(const fs::path& folder, std::error_code& ec) {
    return fs::create_directory(folder, ec);
}

bool ScriptFiles::RemoveFolder(const fs::path& folder, std::error_code& ec) {
    return fs::remove(folder, ec);
}

bool ScriptFiles::IsEmptyFolder(const fs::path& folder) const {
    std::error_code ec;
    const bool empty = fs::is_empty(folder, ec);
    return empty && !ec;
}

bool ScriptFiles::IsArchive(const fs::path& file) const {
    return ImgArchive::IsArchive(file);
}

void ScriptFiles::LoadArchive(ImgArchive& img, const fs::path& file) {
    img.Load(file);
}

bool ScriptFiles::ArchiveHasEntry(const ImgArchive& img, std::string_view name) const {
    return img.ExistsInIMG(name);
}

void ScriptFiles::EditArchive(ImgArchive& img, const std::vector<ImgArchive::ImgEditItem>& items) {
    img.Edit(items);
}

void ScriptFiles::RebuildArchive(ImgArchive& img, const fs::path& file) {
    img.RebuildIMG(file);
}

ScriptFiles& RealScriptFiles() {
    static ScriptFiles real;
    return real;
}

}  // namespace skav
