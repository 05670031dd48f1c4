#include "core/plan/text_diff.h"

#include <algorithm>
#include <cstdint>
#include <span>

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

namespace {

using Lines = std::span<const std::string_view>;

// Myers' greedy forward pass over two texts with no common first or last
// line: row d holds the furthest x on each diagonal k (-d..d) before step d;
// the last row is that of the step that reaches both ends.
std::vector<std::vector<long>> ForwardTrace(Lines a, Lines b) {
    const auto n = static_cast<long>(a.size());
    const auto m = static_cast<long>(b.size());
    const long max = n + m;
    std::vector<long> v(static_cast<std::size_t>(2 * max + 2), 0);
    const auto V = [&](long k) -> long& { return v[static_cast<std::size_t>(max + k)]; };
    std::vector<std::vector<long>> trace;
    for (long d = 0; d <= max; ++d) {
        trace.emplace_back(v.begin() + (max - d), v.begin() + (max + d + 1));
        for (long k = -d; k <= d; k += 2) {
            long x = k == -d || (k != d && V(k - 1) < V(k + 1)) ? V(k + 1) : V(k - 1) + 1;
            long y = x - k;
            while (x < n && y < m &&
                   a[static_cast<std::size_t>(x)] == b[static_cast<std::size_t>(y)]) {
                ++x;
                ++y;
            }
            V(k) = x;
            if (x >= n && y >= m) {
                return trace;
            }
        }
    }
    return trace;
}

// The edit script from (0, 0) to (n, m), walked back through the saved rows.
std::vector<LineOp> WalkBack(const std::vector<std::vector<long>>& trace, long n, long m) {
    std::vector<LineOp> script;
    long x = n;
    long y = m;
    for (auto d = static_cast<long>(trace.size()) - 1; d > 0; --d) {
        const std::vector<long>& row = trace[static_cast<std::size_t>(d)];
        const auto at = [&](long k) { return row[static_cast<std::size_t>(k + d)]; };
        const long k = x - y;
        const long prevK = k == -d || (k != d && at(k - 1) < at(k + 1)) ? k + 1 : k - 1;
        const long prevX = at(prevK);
        const long prevY = prevX - prevK;
        while (x > prevX && y > prevY) {
            script.push_back(LineOp::Keep);
            --x;
            --y;
        }
        if (x == prevX) {
            script.push_back(LineOp::Ins);
            --y;
        } else {
            script.push_back(LineOp::Del);
            --x;
        }
    }
    while (x > 0 && y > 0) {
        script.push_back(LineOp::Keep);
        --x;
        --y;
    }
    std::reverse(script.begin(), script.end());
    return script;
}

}  // namespace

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
    const std::size_t n = a.size() - head - tail;
    const std::size_t m = b.size() - head - tail;
    std::vector<LineOp> middle;
    if (n == 0 || m == 0) {
        middle.assign(n, LineOp::Del);
        middle.insert(middle.end(), m, LineOp::Ins);
    } else {
        const Lines middleA = Lines(a).subspan(head, n);
        const Lines middleB = Lines(b).subspan(head, m);
        middle =
            WalkBack(ForwardTrace(middleA, middleB), static_cast<long>(n), static_cast<long>(m));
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

// Each run of changes counts its deleted and inserted lines in pairs as
// replaced, the rest as removed or added.
void CountRuns(const std::vector<LineOp>& ops, TextDiff& d) {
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
}

// Where a walk along an edit script stands: the op, and the line of each text.
struct Walk {
    std::size_t Op = 0;
    std::size_t A = 0;
    std::size_t B = 0;
};

// The last change of the hunk whose first change is ops[first]: changes with
// up to 2 * context kept lines between them share a hunk.
std::size_t LastChangeOfHunk(const std::vector<LineOp>& ops, std::size_t first, std::size_t ctx) {
    std::size_t keptRun = 0;
    std::size_t last = first;
    for (std::size_t end = first; end < ops.size(); ++end) {
        if (ops[end] == LineOp::Keep) {
            ++keptRun;
            if (keptRun > 2 * ctx) {
                break;
            }
        } else {
            keptRun = 0;
            last = end;
        }
    }
    return last;
}

// One hunk, "@@ -a,n +b,m @@" and its lines, from `at` up to the op `stop`;
// `at` ends at `stop`. `offset` is the number of lines before `a` and `b`.
std::string HunkText(const std::vector<LineOp>& ops, Lines a, Lines b, Walk& at, std::size_t stop,
                     std::size_t offset) {
    const std::size_t a0 = at.A;
    const std::size_t b0 = at.B;
    std::string body;
    std::size_t ac = 0;
    std::size_t bc = 0;
    for (; at.Op < stop; ++at.Op) {
        if (ops[at.Op] == LineOp::Keep) {
            body += " " + Cp1252ToUtf8(std::string(a[at.A++])) + "\n";
            ++at.B;
            ++ac;
            ++bc;
        } else if (ops[at.Op] == LineOp::Del) {
            body += "-" + Cp1252ToUtf8(std::string(a[at.A++])) + "\n";
            ++ac;
        } else {
            body += "+" + Cp1252ToUtf8(std::string(b[at.B++])) + "\n";
            ++bc;
        }
    }
    return "@@ -" + Range(offset + a0, ac) + " +" + Range(offset + b0, bc) + " @@\n" + body;
}

// The hunks of a unified diff with `ctx` lines of context.
std::string UnifiedHunks(const std::vector<LineOp>& ops, Lines a, Lines b, std::size_t ctx,
                         std::size_t offset) {
    std::string out;
    Walk at;
    while (at.Op < ops.size()) {
        if (ops[at.Op] == LineOp::Keep) {
            ++at.Op;
            ++at.A;
            ++at.B;
            continue;
        }
        // A hunk starts `ctx` lines before this change.
        const std::size_t lead = std::min(ctx, std::min(at.A, at.Op));
        const std::size_t stop = std::min(ops.size(), LastChangeOfHunk(ops, at.Op, ctx) + 1 + ctx);
        at = Walk{at.Op - lead, at.A - lead, at.B - lead};
        out += HunkText(ops, a, b, at, stop, offset);
    }
    return out;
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
    CountRuns(ops, d);
    if (!unified || d.Added + d.Removed + d.Replaced == 0) {
        return d;
    }
    d.Unified = "--- a/" + name + "\n+++ b/" + name + "\n" + UnifiedHunks(ops, a, b, ctx, offset);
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
