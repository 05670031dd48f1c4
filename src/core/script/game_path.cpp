#include "core/script/game_path.h"

namespace skav {

std::string CollapseDoubledBackslashes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        out.push_back(text[i]);
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
            ++i;
        }
    }
    return out;
}

std::string ResolveGamePath(std::string_view path, std::string_view gameFolder) {
    // The collapsed copy with a backslash appended is only a test text: it lets
    // "C:" alone count as a drive path. A drive path comes back as written.
    const std::string test = CollapseDoubledBackslashes(std::string(path) + "\\");
    if (test.find(":\\") != std::string::npos) {
        return std::string(path);
    }
    return CollapseDoubledBackslashes(std::string(gameFolder) + "\\" + std::string(path));
}

}  // namespace skav
