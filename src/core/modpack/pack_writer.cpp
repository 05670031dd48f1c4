#include "core/modpack/pack_writer.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cstdlib>
#include <map>
#include <set>
#include <system_error>

#include "core/error.h"
#include "core/img/img_tool.h"
#include "core/modpack/catalogue_cipher.h"
#include "core/modpack/mod_pack.h"
#include "core/platform/atomic_file.h"
#include "core/platform/codepage.h"

namespace skav {
namespace fs = std::filesystem;

namespace {

// A name of 24 bytes fills the directory field without a terminator; the
// archive commands cannot remove such an entry, so 23 is the safe length.
constexpr std::size_t kSafeNameLength = kImgNameSize - 1;

// The section names of an INI text, in file order, read as ini.h describes:
// after leading blanks, "[" up to the first "]", trimmed.
std::vector<std::string> SectionNames(std::string_view text) {
    std::vector<std::string> names;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        const std::size_t first = line.find_first_not_of(" \t\v\f");
        if (first == std::string_view::npos || line[first] != '[') {
            continue;
        }
        const std::size_t close = line.find(']', first);
        if (close == std::string_view::npos) {
            continue;
        }
        std::string_view name = line.substr(first + 1, close - first - 1);
        const std::size_t a = name.find_first_not_of(" \t\v\f");
        const std::size_t b = name.find_last_not_of(" \t\v\f");
        names.emplace_back(a == std::string_view::npos ? std::string_view{}
                                                       : name.substr(a, b - a + 1));
    }
    return names;
}

// The number of a section named `prefix` + digits (any case), or 0.
long SectionNumber(std::string_view name, std::string_view prefix) {
    if (name.size() <= prefix.size() ||
        !EqualsNoCaseCp1252(name.substr(0, prefix.size()), prefix)) {
        return 0;
    }
    long n = 0;
    for (const char c : name.substr(prefix.size())) {
        if (c < '0' || c > '9' || n > 1000000) {
            return 0;
        }
        n = n * 10 + (c - '0');
    }
    return n;
}

// The names of packed files an install script uses: the action lines of
// AddIMG and ReplaceIMG, and those of Copy and Move that are plain names (a
// path is a file on disk).
std::vector<std::string> ScriptFileNames(std::string_view script) {
    enum class Kind { kNone, kPackedAlways, kPackedIfPlain, kOther };
    static const std::array<std::pair<std::string_view, Kind>, 16> kOpeners = {{
        {"AddLine {", Kind::kOther},
        {"RemoveLine {", Kind::kOther},
        {"ReplaceLine {", Kind::kOther},
        {"AddIMG {", Kind::kPackedAlways},
        {"RemoveIMG {", Kind::kOther},
        {"ReplaceIMG {", Kind::kPackedAlways},
        {"RebuildIMG {", Kind::kOther},
        {"Copy {", Kind::kPackedIfPlain},
        {"Move {", Kind::kPackedIfPlain},
        {"Delete {", Kind::kOther},
        {"Rename {", Kind::kOther},
        {"CreateFolder {", Kind::kOther},
        {"RemoveFolder {", Kind::kOther},
        {"ShellExecute {", Kind::kOther},
        {"IfExistGoto {", Kind::kOther},
        {"Goto {", Kind::kOther},
    }};
    std::vector<std::string> names;
    Kind kind = Kind::kNone;
    int arg = 0;
    std::size_t pos = 0;
    while (pos <= script.size()) {
        std::size_t end = script.find("\r\n", pos);
        if (end == std::string_view::npos) {
            end = script.size();
        }
        const std::string_view line = script.substr(pos, end - pos);
        pos = end + 2;

        bool opener = false;
        for (const auto& [text, k] : kOpeners) {
            if (EqualsNoCaseCp1252(line, text)) {
                kind = k;
                arg = 0;
                opener = true;
            }
        }
        if (opener) {
            continue;
        }
        if (line == "}") {
            kind = Kind::kNone;
            arg = 0;
            continue;
        }
        std::string_view text = line;
        while (!text.empty() && text.front() == ' ') {
            text.remove_prefix(1);
        }
        while (!text.empty() && text.back() == ' ') {
            text.remove_suffix(1);
        }
        if (text.empty() || text.front() == '#' || text.front() == ';') {
            continue;
        }
        while (!text.empty() && text.front() == '\t') {
            text.remove_prefix(1);
        }
        const bool plain = text.find_first_of("\\/:") == std::string_view::npos;
        if (arg >= 2 && !text.empty() &&
            (kind == Kind::kPackedAlways || (kind == Kind::kPackedIfPlain && plain))) {
            names.emplace_back(text);
        }
        // These commands go from argument 0 straight to argument 2.
        arg += (arg == 0 && (kind == Kind::kPackedAlways || kind == Kind::kPackedIfPlain)) ? 2 : 1;
    }
    return names;
}

class ScratchFolder {
public:
    explicit ScratchFolder(const fs::path& beside) {
        fs::path dir = beside.parent_path();
        if (dir.empty()) {
            dir = ".";
        }
        std::string pattern = (dir / ("." + beside.filename().string() + ".skav-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            Fail("cannot create a work folder beside " + beside.string());
        }
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

}  // namespace

std::string PackEntryName(const fs::path& source) {
    return Utf8ToCp1252(source.filename().string());
}

std::vector<std::string> CheckPack(std::string_view catalogue, const std::vector<PackFile>& files) {
    std::vector<std::string> problems;

    // Entry names: the catalogue comes first, so a file of that name is never read.
    std::map<std::string, bool> packed;  // entry name -> is a zlib stream
    std::set<std::string> seen{std::string(kCatalogueEntry)};
    for (const PackFile& file : files) {
        const std::string name = PackEntryName(file.Source);
        if (!seen.insert(name).second) {
            problems.push_back("the entry name \"" + name +
                               "\" is used twice; only the first is ever read");
            continue;
        }
        if (name.size() > kSafeNameLength) {
            problems.push_back("the entry name \"" + name + "\" is longer than 23 bytes");
        }
        packed[name] = file.Packed;
    }

    ModPack pack;
    OpenPackHooks hooks;
    hooks.Warning = [&](const std::string& text) { problems.push_back(text); };
    if (ReadCatalogue(std::string(catalogue), pack, hooks) == PackOpenResult::kStopped) {
        return problems;  // what follows the bad value is never read anyway
    }

    // Sections a list never reaches.
    const std::vector<std::string> sections = SectionNames(catalogue);
    for (const auto& [prefix, count] :
         {std::pair<std::string_view, std::size_t>{"Mod", pack.Mods.size()},
          {"Typ", pack.Categories.size()}}) {
        const long end = static_cast<long>(count) + 1;  // the first number not read
        std::set<long> reported;
        for (const std::string& section : sections) {
            const long n = SectionNumber(section, prefix);
            if (n == end && reported.insert(n).second) {
                problems.push_back("[" + section + "] has no TypeID, so the " +
                                   std::string(prefix) + " list stops there");
            } else if (n > end && reported.insert(n).second) {
                problems.push_back("[" + section + "] is never read: the numbering stops at " +
                                   std::string(prefix) + std::to_string(end));
            }
        }
    }

    std::set<int> categoryIds;
    for (const ModCategory& category : pack.Categories) {
        categoryIds.insert(category.TypeID);
    }
    auto checkPicture = [&](const std::string& owner, const std::string& picture) {
        if (picture.empty()) {
            return;
        }
        const auto it = packed.find(picture);
        if (it == packed.end()) {
            problems.push_back(owner + ": the picture \"" + picture + "\" is not in the pack");
        } else if (it->second) {
            problems.push_back(owner + ": the picture \"" + picture +
                               "\" is packed; pictures must be stored unchanged (--store)");
        }
    };
    auto checkScript = [&](const std::string& owner, const std::string& script) {
        for (const std::string& name : ScriptFileNames(script)) {
            const auto it = packed.find(name);
            if (it == packed.end()) {
                problems.push_back(owner + ": the script's file \"" + name +
                                   "\" is not in the pack");
            } else if (!it->second) {
                problems.push_back(owner + ": the script's file \"" + name +
                                   "\" is stored unchanged; install scripts need it packed");
            }
        }
    };
    for (std::size_t i = 0; i < pack.Categories.size(); ++i) {
        checkPicture("[Typ" + std::to_string(i + 1) + "]", pack.Categories[i].Picture);
    }
    for (std::size_t i = 0; i < pack.Mods.size(); ++i) {
        const ModEntry& mod = pack.Mods[i];
        const std::string owner = "[Mod" + std::to_string(i + 1) + "]";
        if (categoryIds.count(mod.TypeID) == 0) {
            problems.push_back(owner + ": TypeID " + std::to_string(mod.TypeID) +
                               " matches no category; the mod is installed but never shown");
        }
        checkPicture(owner, mod.Picture);
        checkScript(owner, mod.InstallScript);
    }
    checkScript("[Info] EndScript", pack.EndScript);
    return problems;
}

std::string CompressZlib(std::string_view bytes) {
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(size, '\0');
    const int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                             reinterpret_cast<const Bytef*>(bytes.data()),
                             static_cast<uLong>(bytes.size()), Z_BEST_COMPRESSION);
    if (rc != Z_OK) {
        Fail("zlib cannot compress (code " + std::to_string(rc) + ")");
    }
    out.resize(size);
    return out;
}

void WritePack(const fs::path& out, std::string_view catalogue, std::string_view password,
               const std::vector<PackFile>& files) {
    for (const PackFile& file : files) {
        const std::string name = PackEntryName(file.Source);
        if (name.empty() || name.size() > kImgNameSize) {
            throw InputError("cannot store " + file.Source.string() +
                             ": an entry name has 1 to 24 bytes");
        }
    }
    PackCipher cipher(password);

    // Everything is built in a folder beside `out` and renamed over it at the end.
    const ScratchFolder work(out);
    const fs::path archivePath = work.path() / "pack.vexa";
    ImgArchive::CreateEmpty(archivePath);
    ImgArchive archive;
    archive.Load(archivePath);

    std::string enciphered(catalogue);
    if (enciphered.empty() || (enciphered.back() != '\n' && enciphered.back() != '\r')) {
        enciphered += "\r\n";
    }
    cipher.Apply(enciphered);
    const fs::path cataloguePath = work.path() / std::string(kCatalogueEntry);
    WriteScratchFile(cataloguePath, enciphered);
    archive.AddFile(cataloguePath);

    const fs::path packedDir = work.path() / "packed";
    fs::create_directory(packedDir);
    for (const PackFile& file : files) {
        std::error_code ec;
        if (!fs::is_regular_file(file.Source, ec)) {
            throw InputError("no such file: " + file.Source.string());
        }
        if (!file.Packed) {
            archive.AddFile(file.Source);
            continue;
        }
        std::string bytes;
        try {
            bytes = ReadFileBytes(file.Source);
        } catch (const Error& e) {
            throw InputError(e.what());
        }
        const fs::path temp = packedDir / file.Source.filename();
        WriteScratchFile(temp, CompressZlib(bytes));
        archive.AddFile(temp);
        fs::remove(temp);
    }

    PosixFile::Open(archivePath, O_RDONLY).Flush();
    std::error_code ec;
    fs::rename(archivePath, out, ec);
    if (ec) {
        Fail("cannot write " + out.string() + ": " + ec.message());
    }
    SyncDirectory(FolderOf(out));
}

}  // namespace skav
