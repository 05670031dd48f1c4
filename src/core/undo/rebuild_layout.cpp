/*
 * Turns the plan of an archive rebuild into tab-separated text and back. The version line comes
 * first, then the blocks, then the gaps, and the reader gathers the numbers of each line before it
 * looks at the word. Anything it does not know ends in an error naming the file, so a caller never
 * gets part of a plan.
 */
#include "core/undo/rebuild_layout.h"

#include <charconv>

#include "core/error.h"
#include "core/platform/atomic_file.h"

namespace skav::undo {
namespace fs = std::filesystem;

std::string LayoutText(const ImgRebuildLayout& plan) {
    std::string text = "plan\t1\n";
    for (const ImgBlockMove& b : plan.Blocks) {
        text += "block\t" + std::to_string(b.OldOffset) + '\t' + std::to_string(b.NewOffset) +
                '\t' + std::to_string(b.Length) + '\n';
    }
    for (const ImgByteRange& r : plan.Unreferenced) {
        text += "gap\t" + std::to_string(r.Offset) + '\t' + std::to_string(r.Length) + '\n';
    }
    return text;
}

ImgRebuildLayout ReadLayout(const fs::path& file) {
    const std::string text = ReadFileBytes(file);
    ImgRebuildLayout plan;
    std::size_t start = 0;
    bool first = true;
    while (start < text.size()) {
        std::size_t lf = text.find('\n', start);
        if (lf == std::string::npos) {
            // A last line without its LF is read like the others; start then lands past the end
            // and stops the loop.
            lf = text.size();
        }
        const std::string_view line(text.data() + start, lf - start);
        start = lf + 1;
        std::vector<std::uint64_t> n;
        std::string_view word = line.substr(0, line.find('\t'));
        // Each round takes the field between two tabs. In "gap\t5\t9" the tabs at 3 and 5 give
        // "5", then "9", and npos ends the loop. An empty field fails as a bad number.
        for (std::size_t at = line.find('\t'); at != std::string_view::npos;) {
            const std::size_t next = line.find('\t', at + 1);
            const std::string_view field =
                line.substr(at + 1, (next == std::string_view::npos ? line.size() : next) - at - 1);
            std::uint64_t v = 0;
            const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
            if (ec != std::errc() || end != field.data() + field.size()) {
                Fail("undo journal " + file.string() + ": a bad number");
            }
            n.push_back(v);
            at = next;
        }
        // The version line is accepted only in first place; a second "plan" line falls through to
        // the bad-line error.
        if (first) {
            if (word != "plan" || n.size() != 1 || n[0] != 1) {
                Fail("undo journal " + file.string() + ": not a rebuild plan of version 1");
            }
            first = false;
        } else if (word == "block" && n.size() == 3) {
            plan.Blocks.push_back({n[0], n[1], n[2]});
        } else if (word == "gap" && n.size() == 2) {
            plan.Unreferenced.push_back({n[0], n[1]});
        } else {
            Fail("undo journal " + file.string() + ": a bad plan line");
        }
    }
    // Reached only with an empty file, since a first line either clears the flag or fails.
    if (first) {
        Fail("undo journal " + file.string() + ": an empty rebuild plan");
    }
    return plan;
}

}  // namespace skav::undo
