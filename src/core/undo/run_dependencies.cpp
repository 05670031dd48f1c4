/*
 * Works out which runs have to be undone along with an earlier one, by comparing the paths they
 * touched. The direct test looks only at runs further on in the list, so the list must be ordered
 * oldest first; the full set repeats that test for each run found.
 */
#include "core/undo/run_dependencies.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <set>

namespace skav::undo {

namespace {

// The slash test keeps mere name prefixes apart: "data/a" is inside "data", "database" is not.
bool Inside(std::string_view inner, std::string_view outer) {
    return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
           inner[outer.size()] == '/';
}

bool Touches(const RunInfo& a, const RunInfo& b) {
    for (const std::string& p : a.Touched) {
        for (const std::string& q : b.Touched) {
            if (PathsOverlap(p, q)) {
                return true;
            }
        }
    }
    return false;
}

std::optional<unsigned long long> Number(std::string_view text) {
    unsigned long long n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // The whole text must be digits, so "3x" gives no number.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return n;
}

}  // namespace

bool PathsOverlap(std::string_view a, std::string_view b) {
    return a == b || Inside(a, b) || Inside(b, a);
}

std::vector<std::size_t> LaterDependents(const std::vector<RunInfo>& runs, std::size_t index) {
    std::vector<std::size_t> later;
    for (std::size_t i = index + 1; i < runs.size(); ++i) {
        if (runs[i].Undone) {
            continue;
        }
        if (!runs[i].Problem.empty() || Touches(runs[index], runs[i])) {
            later.push_back(i);
        }
    }
    return later;
}

std::vector<std::size_t> AllLaterDependents(const std::vector<RunInfo>& runs, std::size_t index) {
    std::set<std::size_t> all;
    std::vector<std::size_t> todo{index};
    while (!todo.empty()) {
        const std::size_t at = todo.back();
        todo.pop_back();
        for (std::size_t d : LaterDependents(runs, at)) {
            // A run reached by two ways is queued once. The set also returns the indexes in
            // ascending order.
            if (all.insert(d).second) {
                todo.push_back(d);
            }
        }
    }
    return {all.begin(), all.end()};
}

std::size_t FindRun(const std::vector<RunInfo>& runs, std::string_view id) {
    const std::optional<unsigned long long> wanted = Number(id);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        // Compares as text or as number, so "3" finds "000003". Without the check on wanted, two
        // ids that are not numbers would match as equal empties.
        if (runs[i].Id == id || (wanted && Number(runs[i].Id) == wanted)) {
            return i;
        }
    }
    return runs.size();
}

}  // namespace skav::undo
