/*
 * Edits single lines of text files, picked by a pattern, and tests files for a matching line.
 * HandleLineEdit calls ModifyLine for each edit of a block; ModifyLine finds the file, holds its
 * text in a PendingText and has EditTextInPlace change it there. FlushPendingText writes the text
 * back when another file's turn comes or the block ends, so successive edits of one file share one
 * read and one write. Failures come back as messages and the script goes on, except for an
 * AccessDenied met in ModifyLine, which is thrown on.
 */
#include "core/script/line_edit.h"

#include "core/platform/atomic_file.h"
#include "core/platform/codepage.h"
#include "core/script/commands.h"
#include "core/script/line_matches.h"
#include "core/script/script_host.h"

namespace skav {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCrLf = "\r\n";

bool EndsWithCrLf(std::string_view s) {
    return s.size() >= 2 && s.substr(s.size() - 2) == kCrLf;
}

struct Match {
    std::size_t lineLength;  // len(L)
    std::size_t after;       // P - 1: 0-based offset just after L's line break
    std::size_t start;       // 0-based offset of L's first character
};

// A pattern without wildcard characters matches exactly the lines equal to
// it ignoring case, so lines of another length need no test at all.
class LineTest {
public:
    // Keeps a view of the pattern, so the text behind it must outlive the test. "ab" is literal
    // and compared directly; "a?" goes to the compiled pattern.
    explicit LineTest(std::string_view pattern)
        : pattern_(pattern),
          literal_(pattern.find_first_of("?*#[") == std::string_view::npos),
          compiled_(pattern) {}
    bool Matches(std::string_view line) const {
        if (literal_) {
            return line.size() == pattern_.size() && EqualsNoCaseCp1252(line, pattern_);
        }
        return compiled_.Matches(line);
    }

private:
    std::string_view pattern_;
    bool literal_;
    LinePattern compiled_;
};

// Walks the lines of `content` as a text reader does: a line ends at CR, at
// CR LF, or at the end of the content (no empty line after a final break).
std::optional<Match> FindLine(std::string_view content, const LineTest& pattern) {
    // For "ab\r\ncd" the first round has start 0, length 2 and after 4, the second start 4, length
    // 2 and after 6. A lone LF does not end a line but stays part of it. Empty content has no
    // lines, so even an empty pattern finds nothing.
    std::size_t pos = 0;
    while (pos < content.size()) {
        const std::size_t cr = content.find('\r', pos);
        const std::size_t end = cr == std::string_view::npos ? content.size() : cr;
        std::size_t next = end;
        if (cr != std::string_view::npos) {
            next = cr + 1;
            if (next < content.size() && content[next] == '\n') {
                ++next;
            }
        }
        if (pattern.Matches(content.substr(pos, end - pos))) {
            return Match{end - pos, next, pos};
        }
        pos = next;
    }
    return std::nullopt;
}

// c = C[1..head] + mid + C[tail+1..] of the 1-based description (`head` a
// count, `tail` a 0-based offset, both clamped), made in place: a block of
// line edits works on one buffer instead of a fresh copy of the file per line.
void Splice(std::string& c, std::ptrdiff_t head, std::string_view mid, std::ptrdiff_t tail) {
    const std::size_t size = c.size();
    const std::size_t h = head <= 0 ? 0 : std::min(size, static_cast<std::size_t>(head));
    const std::size_t f = tail <= 0 ? 0 : static_cast<std::size_t>(tail);
    // No tail is left to keep. `mid` must not point into c, whose bytes may be cut off here before
    // they are copied.
    if (f >= size) {
        c.resize(h);
        c.append(mid);
    } else if (f >= h) {
        c.replace(h, f - h, mid);
    } else {
        // The tail starts inside the head, so the bytes from f to h appear twice, on both sides of
        // `mid`. With c "abcdef", head 4, mid "X" and tail 2, "Xcd" is inserted at 4, giving
        // "abcdXcdef".
        std::string inserted(mid);
        inserted.append(c, f, h - f);
        c.insert(h, inserted);
    }
}

}  // namespace

bool EditTextInPlace(std::string& c, std::string_view pattern, std::string_view text, EditMode mode,
                     std::optional<std::string>* matched) {
    std::optional<Match> m;
    // An empty pattern counts as no match: Add then appends at the end, Remove and Replace return
    // false.
    if (!pattern.empty()) {
        m = FindLine(c, LineTest(pattern));
    }
    if (matched != nullptr) {
        // Copied out before the splice, which may move or overwrite the line.
        if (m) {
            *matched = std::string(std::string_view(c).substr(m->start, m->lineLength));
        } else {
            matched->reset();
        }
    }
    if (!m) {
        if (mode != EditMode::Add) {
            return false;
        }
        // Puts the new text on a line of its own: "a" and "X" give "a\r\nX", with no break after
        // it. Empty content gets the break too and becomes "\r\nX".
        if (!EndsWithCrLf(c)) {
            c.append(kCrLf);
        }
        c.append(text);
        return true;
    }
    // 1-based P = m->after + 1; S = P - len(L) - 2.
    const auto p = static_cast<std::ptrdiff_t>(m->after) + 1;
    // For "ab\r\ncd\r\n" and the match "ab", after is 4, so p is 5 and s is 1: s - 1 is the start
    // of the line, p - 3 its end and p - 1 the start of the next.
    const std::ptrdiff_t s = p - static_cast<std::ptrdiff_t>(m->lineLength) - 2;
    switch (mode) {
        case EditMode::Add:
            // Head 4 and tail 2 overlap in the CR LF, which thus also ends the new line:
            // "ab\r\nX\r\ncd\r\n".
            Splice(c, p - 1, text, p - 3);
            return true;
        case EditMode::Remove:
            // Head 0 and tail 4 drop the line together with its break, leaving "cd\r\n".
            Splice(c, s - 1, {}, p - 1);
            return true;
        case EditMode::Replace:
            // Head 0 and tail 2 keep the old break behind the new text: "X\r\ncd\r\n".
            Splice(c, s - 1, text, p - 3);
            return true;
    }
    return false;
}

// The result is a 0-based line number: in "a\r\nb\r\nc" the line "c" starts at offset 6 with two
// CRs before it, which gives 2.
std::optional<std::size_t> FirstMatchingLine(std::string_view content, std::string_view pattern) {
    const LineTest test(pattern);
    const std::optional<Match> m = FindLine(content, test);
    if (!m) {
        return std::nullopt;
    }
    std::size_t lines = 0;
    for (std::size_t i = 0; i < m->start; ++i) {
        // Every line before the match ends at a CR (CR LF counts once).
        lines += content[i] == '\r' ? 1 : 0;
    }
    return lines;
}

std::optional<std::string> EditText(std::string_view c, std::string_view pattern,
                                    std::string_view text, EditMode mode,
                                    std::optional<std::string>* matched) {
    std::string edited(c);
    if (!EditTextInPlace(edited, pattern, text, mode, matched)) {
        return std::nullopt;
    }
    return edited;
}

bool ExistsInFile(const fs::path& file, std::string_view pattern, const ScriptFiles& files) {
    // A missing file is an error, not the answer false. Unlike in EditTextInPlace, an empty
    // pattern is searched for below and finds an empty line.
    if (!files.IsRegularFile(file)) {
        Fail("Datei nicht gefunden: " + file.string());
    }
    const std::string content = files.ReadAll(file);
    return FindLine(content, LineTest(pattern)).has_value();
}

namespace {

void WriteBack(ScriptEnvironment& env, const PendingText& p) {
    env.Fs().ReplaceFile(p.File, p.Content);
}

std::optional<std::string> Trapped(const std::exception& e) {
    return std::string(e.what());
}

}  // namespace

std::optional<std::string> FlushPendingText(ScriptEnvironment& env,
                                            std::optional<PendingText>& pending) {
    std::optional<PendingText> p = std::move(pending);
    // A moved-from optional still holds a value, so it is reset by hand. Doing this before the
    // write means a failed write is not tried again by a later flush.
    pending.reset();
    if (!p || !p->Changed) {
        return std::nullopt;
    }
    try {
        WriteBack(env, *p);
        return std::nullopt;
    } catch (const std::exception& e) {
        return Trapped(e);
    }
}

// Makes one edit and writes it at once, through a PendingText of its own. If the edit fails, its
// message is returned and the outcome of the flush is dropped.
std::optional<std::string> ModifyLine(ScriptEnvironment& env, std::string path,
                                      std::string_view pattern, std::string_view text,
                                      EditMode mode) {
    std::optional<PendingText> pending;
    if (auto failed = ModifyLine(env, pending, std::move(path), pattern, text, mode)) {
        FlushPendingText(env, pending);  // the final CR LF that was added stays
        return failed;
    }
    return FlushPendingText(env, pending);
}

std::optional<std::string> ModifyLine(ScriptEnvironment& env, std::optional<PendingText>& pending,
                                      std::string path, std::string_view pattern,
                                      std::string_view text, EditMode mode) {
    try {
        if (!env.OrdinaryFileAsWritten(path)) {
            path = env.ResolveGamePath(path);
        }
        const auto found = env.Native(path);
        if (!found || !env.Fs().IsRegularFile(*found)) {
            Fail("Datei nicht gefunden: " + env.Shown(path));
        }
        const fs::path file = env.ForChange(path, ChangeOf::Content);
        // The buffer holds one file at a time. If writing the earlier file fails, that message is
        // returned and the edit of the new file is not made.
        if (pending && pending->File != file) {
            if (auto failed = FlushPendingText(env, pending)) {
                return failed;
            }
        }
        if (!pending) {
            pending = PendingText{file, env.Fs().ReadAll(file), false};
        }
        PendingText& p = *pending;
        // The offsets in EditTextInPlace count on a break of two characters, so the last line gets
        // one before the search. Changed is set at once because this addition is written even if
        // no line matches.
        if (!EndsWithCrLf(p.Content)) {
            p.Content += kCrLf;
            p.Changed = true;
        }
        std::optional<std::string> matched;
        // Only Remove and Replace can fail here, as Add appends when nothing matches.
        if (!EditTextInPlace(p.Content, pattern, text, mode, &matched)) {
            Fail("keine passende Zeile in " + file.string() + ": " + Cp1252ToUtf8(pattern));
        }
        if (matched) {
            env.Fs().LineMatched(file, *matched);
        }
        p.Changed = true;
        return std::nullopt;
    } catch (const AccessDenied&) {
        throw;
    } catch (const std::exception& e) {
        return Trapped(e);
    }
}

// AddLine, RemoveLine, ReplaceLine: argument 0 the file, 1 the pattern (kept
// by the interpreter in SecondArg), each further one an edit.
void HandleLineEdit(ScriptState& s, ScriptEnvironment& env, std::int64_t index,
                    const std::string& text) {
    if (index == 0) {
        s.FirstArg = env.ResolveGamePath(text);
        return;
    }
    std::optional<std::string> failed;
    switch (s.Command) {
        case ScriptCommand::AddLine:
            env.Host->SetStatus("F\xFCge Zeile hinzu..." +
                                FileNameOf(env.Native(s.FirstArg), env.Fs()));
            env.Host->Repaint();
            failed = ModifyLine(env, s.PendingEdit, s.FirstArg, s.SecondArg, text, EditMode::Add);
            // The added line is the pattern for the next one, which keeps the order: pattern A
            // with the texts X and Y gives A, X, Y.
            s.SecondArg = text;
            break;
        case ScriptCommand::RemoveLine:
            env.Host->SetStatus("L\xF6sche Zeile..." +
                                FileNameOf(env.Native(s.FirstArg), env.Fs()));
            env.Host->Repaint();
            // The argument's own text is not used; each such argument removes the first line that
            // still matches SecondArg.
            failed = ModifyLine(env, s.PendingEdit, s.FirstArg, s.SecondArg, {}, EditMode::Remove);
            break;
        default:
            // Each argument replaces the first line matching at that moment, so once a replaced
            // line no longer matches, the next matching one is taken.
            failed =
                ModifyLine(env, s.PendingEdit, s.FirstArg, s.SecondArg, text, EditMode::Replace);
            break;
    }
    if (failed) {
        // Charged to the argument line, whereas a write that fails at the end of the block is
        // charged to its opener.
        ReportContinuing(s, env, {ScriptErrorGrade::EditFailed, s.Line, s.Command, *failed});
    }
}

}  // namespace skav
