/*
 * Maps cp1252 Windows-style paths to native UTF-8 ones. A lookup in PathMapper first picks a
 * starting folder: a registered root, else the drive's link in the Wine prefix, else "/" or the
 * working folder. What remains of the text is converted to UTF-8, split into components and walked
 * down from there by ResolveComponents, which asks a FileView for the names. Roots and prefix are
 * the mapper's only state, so they have to be set before the lookups that depend on them.
 */
#include "core/platform/winpath.h"

#include <algorithm>
#include <cctype>

#include "core/platform/codepage.h"
#include "core/platform/file_view.h"

namespace skav {
namespace fs = std::filesystem;

namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

bool IsDrivePath(std::string_view p) {
    const auto c = static_cast<unsigned char>(p.size() >= 2 ? p[0] : 0);
    return p.size() >= 2 && p[1] == ':' && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
}

}  // namespace

bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    return std::none_of(name.begin(), name.end(), [](char c) {
        return IsSeparator(c) || IsControlByte(static_cast<unsigned char>(c));
    });
}

std::vector<std::string> SplitWindowsPath(std::string_view path) {
    std::vector<std::string> parts;
    size_t start = 0;
    // Runs one past the last character so that the end of the text closes the final component:
    // "\a//b" gives "a" and "b".
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || IsSeparator(path[i])) {
            if (i > start) {
                parts.emplace_back(path.substr(start, i - start));
            }
            start = i + 1;
        }
    }
    return parts;
}

fs::path ResolveComponents(const fs::path& base, const std::vector<std::string>& components,
                           const FileView& view) {
    fs::path current = base;
    // While false, names are appended as written without asking the view.
    bool exists = true;
    for (const std::string& c : components) {
        if (c == ".") {
            continue;
        }
        if (c == "..") {
            if (current.has_relative_path()) {
                current = current.parent_path();
            }
            // Stepping back out of a missing folder can land in one that exists, so matching may
            // resume: with only "data" in /g, "new\..\DATA" still gives /g/data.
            exists = view.Status(current).type() != fs::file_type::not_found;
            continue;
        }
        if (exists) {
            if (auto found = view.FindName(current.empty() ? fs::path(".") : current, c)) {
                current /= *found;
                continue;
            }
            exists = false;
        }
        current /= c;
    }
    return current;
}

std::optional<fs::path> DriveRoot(const fs::path& prefix, char drive) {
    const fs::path devices = prefix / "dosdevices";
    const std::string want{static_cast<char>(LowerCp1252(drive)), ':'};
    if (auto found = RealFileView().FindName(devices, want)) {
        return devices / *found;
    }
    return std::nullopt;
}

std::optional<fs::path> FindWinePrefix(const fs::path& from) {
    std::error_code ec;
    // Made absolute so that climbing by parent_path reaches "/" instead of running out at the
    // start of a relative path.
    fs::path p = fs::absolute(from, ec);
    if (ec) {
        return std::nullopt;
    }
    while (true) {
        if (fs::is_directory(p / "dosdevices", ec)) {
            return p;
        }
        // Tested after the lookup, so "/" itself is also tried before giving up.
        if (!p.has_relative_path()) {
            return std::nullopt;
        }
        p = p.parent_path();
    }
}

void PathMapper::AddRoot(std::string winText, fs::path native) {
    // ToNative expects a separator or the end right after a root's text, so the stored text must
    // not end in one.
    while (!winText.empty() && IsSeparator(winText.back())) {
        winText.pop_back();
    }
    roots_.push_back({std::move(winText), std::move(native)});
    // Longest prefix first, so a folder inside another root wins.
    std::stable_sort(roots_.begin(), roots_.end(),
                     [](const Root& a, const Root& b) { return a.text.size() > b.text.size(); });
}

std::optional<fs::path> PathMapper::ToNative(std::string_view winPath, const FileView& view) const {
    for (const Root& root : roots_) {
        if (root.text.empty() || winPath.size() < root.text.size() ||
            !EqualsNoCaseCp1252(winPath.substr(0, root.text.size()), root.text)) {
            continue;
        }
        const std::string_view rest = winPath.substr(root.text.size());
        // The match must end at a component boundary: root "C:\Game" takes "C:\Game\x" but not
        // "C:\Games\x", which goes on to the next root.
        if (rest.empty() || IsSeparator(rest.front())) {
            return ResolveComponents(root.native, SplitWindowsPath(Cp1252ToUtf8(rest)), view);
        }
    }
    // Comes after the roots, so a drive path under a registered root maps even without a prefix.
    if (IsDrivePath(winPath)) {
        if (!prefix_) {
            return std::nullopt;
        }
        auto drive = DriveRoot(*prefix_, winPath[0]);
        if (!drive) {
            return std::nullopt;
        }
        return ResolveComponents(*drive, SplitWindowsPath(Cp1252ToUtf8(winPath.substr(2))), view);
    }
    const std::string utf8 = Cp1252ToUtf8(winPath);
    const fs::path base = (!utf8.empty() && IsSeparator(utf8.front())) ? fs::path("/") : fs::path();
    return ResolveComponents(base, SplitWindowsPath(utf8), view);
}

std::string NativePathsInText(std::string_view text, const PathMapper& paths) {
    const auto alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    const auto trailing = [](char c) {
        return std::string_view(" \t\r.,;:)'\"").find(c) != std::string_view::npos;
    };
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const bool start =
            i + 2 < text.size() && std::isalpha(static_cast<unsigned char>(text[i])) != 0 &&
            text[i + 1] == ':' && IsSeparator(text[i + 2]) && (i == 0 || !alnum(text[i - 1]));
        if (!start) {
            out += text[i++];
            continue;
        }
        std::size_t end = text.find('\n', i);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        // Stops at three characters so that a bare "C:\" stays whole.
        while (end > i + 3 && trailing(text[end - 1])) {
            --end;
        }
        const std::string_view written = text.substr(i, end - i);
        const std::optional<fs::path> native = paths.ToNative(written, RealFileView());
        out += native ? Utf8ToCp1252(native->string()) : std::string(written);
        // Resumes at the trimmed punctuation and line end, which are then copied unchanged.
        i = end;
    }
    return out;
}

}  // namespace skav
