#include "core/plan/text_diff.h"

#include <algorithm>
#include <cstdint>

#include "core/platform/codepage.h"

namespace skav {

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t cr = text.find("\r\n", pos);
        if (cr == std::string_view::npos) {
            lines.push_back(text.substr(pos));
            break;
        }
        lines.push_back(text.substr(pos, cr - pos));
        pos = cr + 2;
    }
    return lines;
}

std::vector<LineOp> EditScript(const std::vector<std::string_view>& a,
                               const std::vector<std::string_view>& b) {
    std::size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) {
        ++head;
    }
    std::size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head &&
           a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) {
        ++tail;
    }
    const auto n = static_cast<long>(a.size() - head - tail);
    const auto m = static_cast<long>(b.size() - head - tail);
    std::vector<LineOp> middle;
    if (n == 0 || m == 0) {
        middle.assign(static_cast<std::size_t>(n), LineOp::Del);
        middle.insert(middle.end(), static_cast<std::size_t>(m), LineOp::Ins);
    } else {
        const long max = n + m;
        std::vector<long> v(static_cast<std::size_t>(2 * max + 2), 0);
        std::vector<std::vector<long>> trace;
        const auto A = [&](long i) { return a[head + static_cast<std::size_t>(i)]; };
        const auto B = [&](long j) { return b[head + static_cast<std::size_t>(j)]; };
        long found = -1;
        for (long d = 0; d <= max && found < 0; ++d) {
            trace.emplace_back(v.begin() + (max - d), v.begin() + (max + d + 1));
            for (long k = -d; k <= d; k += 2) {
                long x;
                if (k == -d || (k != d && v[static_cast<std::size_t>(max + k - 1)] <
                                              v[static_cast<std::size_t>(max + k + 1)])) {
                    x = v[static_cast<std::size_t>(max + k + 1)];
                } else {
                    x = v[static_cast<std::size_t>(max + k - 1)] + 1;
                }
                long y = x - k;
                while (x < n && y < m && A(x) == B(y)) {
                    ++x;
                    ++y;
                }
                v[static_cast<std::size_t>(max + k)] = x;
                if (x >= n && y >= m) {
                    found = d;
                    break;
                }
            }
        }
        // Walk back through the saved rows (row d holds v before step d).
        long x = n;
        long y = m;
        for (long d = found; d > 0; --d) {
            const std::vector<long>& row = trace[static_cast<std::size_t>(d)];
            const auto at = [&](long k) { return row[static_cast<std::size_t>(k + d)]; };
            const long k = x - y;
            long prevK;
            if (k == -d || (k != d && at(k - 1) < at(k + 1))) {
                prevK = k + 1;
            } else {
                prevK = k - 1;
            }
            const long prevX = at(prevK);
            const long prevY = prevX - prevK;
            while (x > prevX && y > prevY) {
                middle.push_back(LineOp::Keep);
                --x;
                --y;
            }
            if (x == prevX) {
                middle.push_back(LineOp::Ins);
                --y;
            } else {
                middle.push_back(LineOp::Del);
                --x;
            }
        }
        while (x > 0 && y > 0) {
            middle.push_back(LineOp::Keep);
            --x;
            --y;
        }
        std::reverse(middle.begin(), middle.end());
    }
    std::vector<LineOp> ops(head, LineOp::Keep);
    ops.insert(ops.end(), middle.begin(), middle.end());
    ops.insert(ops.end(), tail, LineOp::Keep);
    return ops;
}

namespace {

std::string Range(std::size_t start, std::size_t count) {
    // Unified diff: a range of no lines names the line before it.
    const std::size_t first = count == 0 ? start : start + 1;
    return count == 1 ? std::to_string(first) : std::to_string(first) + "," + std::to_string(count);
}

}  // namespace

TextDiff DiffTexts(const std::string& before, const std::string& after, const std::string& name,
                   int context) {
    const std::vector<std::string_view> a = SplitLines(before);
    const std::vector<std::string_view> b = SplitLines(after);
    const std::vector<LineOp> ops = EditScript(a, b);
    TextDiff d;
    // Counts per run of changes.
    std::size_t dels = 0;
    std::size_t ins = 0;
    const auto close = [&] {
        const std::size_t r = std::min(dels, ins);
        d.Replaced += r;
        d.Removed += dels - r;
        d.Added += ins - r;
        dels = ins = 0;
    };
    for (const LineOp op : ops) {
        if (op == LineOp::Keep) {
            close();
        } else if (op == LineOp::Del) {
            ++dels;
        } else {
            ++ins;
        }
    }
    close();
    if (d.Added + d.Removed + d.Replaced == 0) {
        return d;
    }
    // Hunks: changes with up to 2 * context kept lines between them.
    const auto ctx = static_cast<std::size_t>(context);
    d.Unified = "--- a/" + name + "\n+++ b/" + name + "\n";
    std::size_t k = 0;
    std::size_t ai = 0;
    std::size_t bi = 0;
    while (k < ops.size()) {
        if (ops[k] == LineOp::Keep) {
            ++k;
            ++ai;
            ++bi;
            continue;
        }
        // A hunk starts `ctx` lines before this change.
        const std::size_t lead = std::min(ctx, std::min(ai, k));
        std::size_t end = k;
        std::size_t keptRun = 0;
        std::size_t last = k;
        while (end < ops.size()) {
            if (ops[end] == LineOp::Keep) {
                ++keptRun;
                if (keptRun > 2 * ctx) {
                    break;
                }
            } else {
                keptRun = 0;
                last = end;
            }
            ++end;
        }
        const std::size_t stop = std::min(ops.size(), last + 1 + ctx);
        std::size_t a0 = ai - lead;
        std::size_t b0 = bi - lead;
        std::string body;
        std::size_t ac = 0;
        std::size_t bc = 0;
        std::size_t x = a0;
        std::size_t y = b0;
        for (std::size_t t = k - lead; t < stop; ++t) {
            if (ops[t] == LineOp::Keep) {
                body += " " + Cp1252ToUtf8(std::string(a[x++])) + "\n";
                ++y;
                ++ac;
                ++bc;
            } else if (ops[t] == LineOp::Del) {
                body += "-" + Cp1252ToUtf8(std::string(a[x++])) + "\n";
                ++ac;
            } else {
                body += "+" + Cp1252ToUtf8(std::string(b[y++])) + "\n";
                ++bc;
            }
        }
        d.Unified += "@@ -" + Range(a0, ac) + " +" + Range(b0, bc) + " @@\n" + body;
        ai = x;
        bi = y;
        k = stop;
    }
    return d;
}

}  // namespace skav
