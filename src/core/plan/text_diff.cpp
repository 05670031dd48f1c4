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

constexpr std::string_view kCrLf = "\r\n";

std::size_t CountLineBreaks(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t pos = s.find(kCrLf); pos != std::string_view::npos;
         pos = s.find(kCrLf, pos + 2)) {
        ++n;
    }
    return n;
}

// Two texts as a common head of whole lines, the differing middles and a
// common tail of whole lines: the lines of each text are the head's, its
// middle's and the tail's.
struct Trimmed {
    std::size_t Head = 0;  // bytes
    std::size_t Tail = 0;  // bytes
};

Trimmed Trim(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    const std::size_t p = static_cast<std::size_t>(
        std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n), b.begin()).first -
        a.begin());
    Trimmed t;
    const std::size_t lastBreak = a.substr(0, p).rfind(kCrLf);
    t.Head = lastBreak == std::string_view::npos ? 0 : lastBreak + 2;
    std::size_t q = 0;
    const std::size_t max = n - t.Head;
    while (q < max && a[a.size() - 1 - q] == b[b.size() - 1 - q]) {
        ++q;
    }
    // The tail starts after a line break that lies wholly inside it.
    const std::string_view common = a.substr(a.size() - q);
    const std::size_t cut = common.find(kCrLf);
    t.Tail = cut == std::string_view::npos ? 0 : common.size() - cut - 2;
    return t;
}

// The start of the last `count` lines of `head` (whole lines), and how many
// there are.
std::pair<std::size_t, std::size_t> LastLines(std::string_view head, std::size_t count) {
    std::size_t start = head.size();
    std::size_t taken = 0;
    while (taken < count && start > 0) {
        const std::size_t prev =
            start >= 2 ? head.substr(0, start - 2).rfind(kCrLf) : std::string_view::npos;
        start = prev == std::string_view::npos ? 0 : prev + 2;
        ++taken;
    }
    return {start, taken};
}

// The length of the first `count` lines of `tail`.
std::size_t FirstLines(std::string_view tail, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t taken = 0; taken < count && end < tail.size(); ++taken) {
        const std::size_t next = tail.find(kCrLf, end);
        end = next == std::string_view::npos ? tail.size() : next + 2;
    }
    return end;
}

std::string Range(std::size_t start, std::size_t count) {
    // Unified diff: a range of no lines names the line before it.
    const std::size_t first = count == 0 ? start : start + 1;
    return count == 1 ? std::to_string(first) : std::to_string(first) + "," + std::to_string(count);
}

}  // namespace

TextDiff DiffTexts(std::string_view before, std::string_view after, const std::string& name,
                   int context, bool unified) {
    // Only the middles and `context` lines on either side are split.
    const auto ctx = static_cast<std::size_t>(context);
    const Trimmed t = Trim(before, after);
    const std::size_t from = LastLines(before.substr(0, t.Head), ctx).first;
    const std::size_t offset = CountLineBreaks(before.substr(0, from));
    const std::size_t follow = FirstLines(before.substr(before.size() - t.Tail), ctx);
    const std::size_t cutA = before.size() - t.Tail + follow;
    const std::size_t cutB = after.size() - t.Tail + follow;
    const std::vector<std::string_view> a = SplitLines(before.substr(from, cutA - from));
    const std::vector<std::string_view> b = SplitLines(after.substr(from, cutB - from));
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
    if (!unified || d.Added + d.Removed + d.Replaced == 0) {
        return d;
    }
    // Hunks: changes with up to 2 * context kept lines between them.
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
        d.Unified +=
            "@@ -" + Range(offset + a0, ac) + " +" + Range(offset + b0, bc) + " @@\n" + body;
        ai = x;
        bi = y;
        k = stop;
    }
    return d;
}

LineEdits DiffLines(std::string_view before, std::string_view after) {
    const Trimmed t = Trim(before, after);
    const std::size_t head = CountLineBreaks(before.substr(0, t.Head));
    const std::vector<std::string_view> a =
        SplitLines(before.substr(t.Head, before.size() - t.Head - t.Tail));
    const std::vector<std::string_view> b =
        SplitLines(after.substr(t.Head, after.size() - t.Head - t.Tail));
    const std::string_view tailText = before.substr(before.size() - t.Tail);
    const std::size_t tail =
        CountLineBreaks(tailText) + (!tailText.empty() && !tailText.ends_with(kCrLf) ? 1 : 0);
    LineEdits e;
    e.LinesBefore = head + a.size() + tail;
    e.LinesAfter = head + b.size() + tail;
    std::size_t i = 0;
    std::size_t j = 0;
    LineHunk* open = nullptr;
    for (const LineOp op : EditScript(a, b)) {
        if (op == LineOp::Keep) {
            open = nullptr;
            ++i;
            ++j;
            continue;
        }
        if (open == nullptr) {
            e.Hunks.push_back({head + i, {}, {}});
            open = &e.Hunks.back();
        }
        if (op == LineOp::Del) {
            open->Removed.emplace_back(a[i++]);
        } else {
            open->Added.emplace_back(b[j++]);
        }
    }
    return e;
}

}  // namespace skav
