/*
 * Turns a PlanReport into a flat list of rows that a view can draw from top to bottom. The report
 * is only read; the builders append to an output vector passed along by reference, so the order of
 * the calls is the order on screen, and nesting exists only as a row's indent. PreviewRows joins
 * the findings with the changes of the steps, and both halves name places through PathRow, which
 * leaves the path work to ShownPath. Strings go to Qt as UTF-8, so step names, which are held in
 * code page 1252, are converted first.
 */
#include "ui/forms/preview_content.h"

#include <QLocale>
#include <filesystem>
#include <map>
#include <tuple>

#include "core/platform/codepage.h"
#include "ui/controls/german_ui.h"

namespace skav::ui {
namespace fs = std::filesystem;

namespace {

using Tone = PreviewRow::Tone;

QString U(std::string_view utf8) {
    // The length is passed along because a string_view need not end in a zero byte; DiffRows hands
    // in slices from the middle of a longer string.
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Just 1 takes the singular, so 0 reads as a plural: "0 Zeilen", "1 Zeile", "28 Zeilen".
QString Count(std::size_t n, const char* one, const char* many) {
    return QString::number(n) + ' ' + QString::fromUtf8(n == 1 ? one : many);
}

// The German locale groups digits with dots whatever the system's language is: 1234567 becomes
// "1.234.567 Bytes".
QString Bytes(std::uint64_t n) {
    return QLocale(QLocale::German).toString(static_cast<qulonglong>(n)) +
           QString::fromUtf8(n == 1 ? " Byte" : " Bytes");
}

// A row naming one place of the report.
PreviewRow PathRow(const PlanReport& r, int indent, const QString& text, std::string_view rel,
                   const QString& tail = {}, Tone tone = Tone::kNormal) {
    PreviewRow row;
    row.tone = tone;
    row.indent = indent;
    row.text = text;
    // One call fills two fields: the short path is returned and the whole native path is written
    // into the tooltip.
    row.path = ShownPath(r, rel, &row.tooltip);
    row.tail = tail;
    return row;
}

PreviewRow TextRow(int indent, const QString& text, Tone tone = Tone::kNormal) {
    PreviewRow row;
    row.tone = tone;
    row.indent = indent;
    row.text = text;
    return row;
}

// A script's error, "Zeile 12 (AddIMG): ...", with its Wine paths shown
// natively.
QString ErrorText(const ScriptError& e, const PathMapper& paths) {
    // The path replacement works on code page 1252 text, hence the way there and back to UTF-8.
    // The qualified name calls the core's function with one argument, not this one.
    return U(Cp1252ToUtf8(NativePathsInText(Utf8ToCp1252(skav::ErrorText(e)), paths)));
}

// The error a stopped step stopped on: its last one (the script is abandoned
// there).
const ScriptError* StopError(const PlanStep& step) {
    // The result points into step.Errors, so it is valid only while the step lives and that vector
    // is unchanged. Null means the step did not stop, or its last error is not one that stops a
    // script.
    return step.Stopped && !step.Errors.empty() && step.Errors.back().StopsScript()
               ? &step.Errors.back()
               : nullptr;
}

QString StepTitle(const PlanStep& step) {
    const QString name = U(Cp1252ToUtf8(step.Name));
    // The number is filled in before the name. A mod name that itself contains something like "%1"
    // therefore stays as it is, since no later arg call would replace it. Steps numbered 0 or
    // below show their bare name.
    return step.Number > 0 ? QStringLiteral("Mod %1: %2").arg(step.Number).arg(name) : name;
}

void StoppingRows(const PlanReport& r, const PathMapper& paths, std::vector<PreviewRow>& out) {
    for (const auto& [step, changes] : r.Steps) {
        if (const ScriptError* e = StopError(step)) {
            out.push_back(TextRow(0,
                                  U(Cp1252ToUtf8(step.Name)) + QString::fromUtf8(" bricht ab: ") +
                                      ErrorText(*e, paths),
                                  Tone::kWarning));
        }
    }
}

struct KindWords {
    const char* one;
    const char* many;
};

// The kinds are matched by their exact spelling; whatever is not an entry, a line or a folder is
// worded as a file.
KindWords WordsOf(const std::string& kind) {
    if (kind == "entry") {
        return {"Eintrag", "Einträge"};
    }
    if (kind == "line") {
        return {"Zeile", "Zeilen"};
    }
    if (kind == "folder") {
        return {"Ordner", "Ordner"};
    }
    return {"Datei", "Dateien"};
}

// Conflicts of one kind in one file between the same mods with the same
// winner make one group; files and folders group by mods and winner alone.
void ConflictRows(const PlanReport& r, std::vector<PreviewRow>& out) {
    using Key = std::tuple<std::string, std::string, std::vector<std::string>, std::string>;
    // The map sorts by key, so this list remembers the order in which the groups first appeared in
    // the report, and the rows follow that order.
    std::vector<Key> order;
    std::map<Key, std::vector<const PlanConflict*>> groups;
    for (const PlanConflict& c : r.Conflicts) {
        const bool inFile = c.Kind == "entry" || c.Kind == "line";
        // The file is left empty in the key for files and folders. With it, two files contested by
        // the same mods would have different keys and never share a group.
        Key key{c.Kind, inFile ? c.File : std::string(), c.Steps, c.Final};
        auto [it, fresh] = groups.try_emplace(key);
        if (fresh) {
            order.push_back(key);
        }
        it->second.push_back(&c);
    }
    for (const Key& key : order) {
        const auto& [kind, file, steps, final] = key;
        const std::vector<const PlanConflict*>& members = groups[key];
        const KindWords words = WordsOf(kind);
        // The mods and the winner go into the row's tail, after the path, so they stay readable
        // when the view shortens a long path.
        const QString who = QStringLiteral(": ") + JoinNames(steps) +
                            QString::fromUtf8(" \u2013 es gilt ") + U(final);
        const bool inFile = kind == "entry" || kind == "line";
        if (inFile) {
            out.push_back(PathRow(r, 0, Count(members.size(), words.one, words.many) + " in ", file,
                                  who, Tone::kWarning));
            // The items are listed even when there is just one, because the row above names the
            // file but not the entry or line.
            for (const PlanConflict* c : members) {
                out.push_back(TextRow(
                    1, kind == "line" ? QString::fromUtf8("„") + U(c->Item) + QString::fromUtf8("“")
                                      : U(c->Item)));
            }
        } else if (members.size() == 1) {
            // A lone file or folder fits into one row with its path, such as "Datei a.txt: A und B
            // – es gilt B". From two on, a counted row comes first and the paths follow one level
            // deeper.
            out.push_back(PathRow(r, 0, U(words.one) + ' ', members[0]->File, who, Tone::kWarning));
        } else {
            out.push_back(
                TextRow(0, Count(members.size(), words.one, words.many) + who, Tone::kWarning));
            for (const PlanConflict* c : members) {
                out.push_back(PathRow(r, 1, {}, c->File));
            }
        }
    }
}

void EarlierRunRows(const PlanReport& r, std::vector<PreviewRow>& out) {
    std::vector<std::string> order;
    std::map<std::string, std::vector<const EarlierRunConflict*>> runs;
    for (const EarlierRunConflict& e : r.EarlierRuns) {
        auto [it, fresh] = runs.try_emplace(e.Run);
        if (fresh) {
            order.push_back(e.Run);
        }
        it->second.push_back(&e);
    }
    for (const std::string& id : order) {
        const std::vector<const EarlierRunConflict*>& places = runs[id];
        // Time and pack come from the first place of the group, which relies on all places with
        // the same run id carrying the same values.
        const QString run = QString::fromUtf8("Die Installation vom ") +
                            GermanDateTime(places[0]->Time) + QString::fromUtf8(" („") +
                            U(places[0]->Pack) + QString::fromUtf8("“) änderte auch ");
        if (places.size() == 1) {
            out.push_back(PathRow(r, 0, run, places[0]->Place, {}, Tone::kWarning));
            continue;
        }
        out.push_back(
            TextRow(0, run + Count(places.size(), "Stelle:", "Stellen:"), Tone::kWarning));
        for (const EarlierRunConflict* e : places) {
            out.push_back(PathRow(r, 1, {}, e->Place));
        }
    }
}

void ListRows(const PlanReport& r, const std::vector<std::string>& items, const char* what,
              std::vector<PreviewRow>& out) {
    for (const std::string& rel : items) {
        out.push_back(PathRow(r, 1, QString::fromUtf8(what), rel));
    }
}

void MoveRows(const PlanReport& r, const std::vector<MoveSummary>& moves, const char* what,
              std::vector<PreviewRow>& out) {
    for (const MoveSummary& m : moves) {
        PreviewRow row = PathRow(r, 1, QString::fromUtf8(what), m.From);
        QString to;
        // The target's whole path goes into a variable of its own, because ShownPath overwrites
        // what it is given and the tooltip already holds the source. Path and tooltip both end up
        // as "source → target".
        row.path += QString::fromUtf8(" \u2192 ") + ShownPath(r, m.To, &to);
        row.tooltip += QString::fromUtf8(" \u2192 ") + to;
        out.push_back(std::move(row));
    }
}

// Splits the diff at line feeds. A last line without one still gets its row, and a final line feed
// adds no empty row, since the loop ends once the position reaches the size.
void DiffRows(const std::string& diff, std::vector<PreviewRow>& out) {
    std::size_t at = 0;
    while (at < diff.size()) {
        std::size_t end = diff.find('\n', at);
        if (end == std::string::npos) {
            end = diff.size();
        }
        const std::string_view line(diff.data() + at, end - at);
        at = end + 1;
        // The file names above the hunks are in the row before.
        if (line.starts_with("--- ") || line.starts_with("+++ ")) {
            continue;
        }
        PreviewRow row = TextRow(2, U(line));
        row.mono = true;
        row.tone = line.starts_with('+')    ? Tone::kAdded
                   : line.starts_with('-')  ? Tone::kRemoved
                   : line.starts_with("@@") ? Tone::kHunk
                                            : Tone::kNormal;
        out.push_back(std::move(row));
    }
}

void TextRows(const PlanReport& r, const std::vector<TextSummary>& texts,
              std::vector<PreviewRow>& out) {
    for (const TextSummary& t : texts) {
        const QString counts = QStringLiteral(": %1 hinzugefügt, %2 entfernt, %3 ersetzt")
                                   .arg(t.Added)
                                   .arg(t.Removed)
                                   .arg(t.Replaced);
        out.push_back(PathRow(r, 1, QString::fromUtf8("Textdatei "), t.File, counts));
        DiffRows(t.Diff, out);
    }
}

void ArchiveRows(const PlanReport& r, const std::vector<ArchiveSummary>& archives,
                 std::vector<PreviewRow>& out) {
    for (const ArchiveSummary& a : archives) {
        QString counts = QStringLiteral(": %1 neu, %2 ersetzt, %3 entfernt")
                             .arg(a.Added.size())
                             .arg(a.Replaced.size())
                             .arg(a.Removed.size());
        // The sizes are added for rebuilt archives alone, giving for example ": 2 neu, 0 ersetzt,
        // 1 entfernt, neu aufgebaut (900 Bytes → 950 Bytes)".
        if (a.Rebuilt) {
            counts += QString::fromUtf8(", neu aufgebaut (") + Bytes(a.SizeBefore) +
                      QString::fromUtf8(" \u2192 ") + Bytes(a.SizeAfter) + ')';
        }
        out.push_back(PathRow(r, 1, QString::fromUtf8("Archiv "), a.File, counts));
        const auto entries = [&](const std::vector<EntrySummary>& list, const char* what,
                                 Tone tone) {
            for (const EntrySummary& e : list) {
                out.push_back(TextRow(
                    2, QString::fromUtf8(what) + U(e.Name) + " (" + Bytes(e.Size) + ')', tone));
            }
        };
        entries(a.Added, "neu: ", Tone::kAdded);
        entries(a.Replaced, "ersetzt: ", Tone::kNormal);
        entries(a.Removed, "entfernt: ", Tone::kRemoved);
    }
}

void StepRows(const PlanReport& r, const PlanStep& step, const ChangeSummary& s,
              const PathMapper& paths, std::vector<PreviewRow>& out) {
    out.push_back(TextRow(0, StepTitle(step), Tone::kStep));
    // Remembers the length right after the title. If it is unchanged at the end, no builder added
    // a row and the step is reported as changing nothing; an error row counts as content too.
    const std::size_t first = out.size();
    ListRows(r, s.Created, "Neue Datei: ", out);
    ListRows(r, s.Overwritten, "Überschreibt: ", out);
    ListRows(r, s.Deleted, "Löscht: ", out);
    MoveRows(r, s.Moved, "Verschiebt: ", out);
    MoveRows(r, s.Renamed, "Benennt um: ", out);
    ListRows(r, s.FoldersCreated, "Neuer Ordner: ", out);
    ListRows(r, s.FoldersRemoved, "Entfernt den Ordner: ", out);
    TextRows(r, s.Texts, out);
    ArchiveRows(r, s.Archives, out);
    for (const PlanOpen& o : s.Opens) {
        PreviewRow row = TextRow(1, QString::fromUtf8(o.Program ? "Möchte ein Programm starten "
                                                                  "(es wird gefragt): "
                                                                : "Öffnet: "));
        // The target is shown as the report gives it, without ShownPath, so it is not made
        // relative to the game folder.
        row.path = U(o.Target);
        row.tooltip = row.path;
        out.push_back(std::move(row));
    }
    const ScriptError* stop = StopError(step);
    for (const ScriptError& e : s.Errors) {
        out.push_back(TextRow(
            1, QString::fromUtf8(&e == stop ? "Bricht ab: " : "Fehler: ") + ErrorText(e, paths),
            Tone::kWarning));
    }
    if (out.size() == first) {
        out.push_back(TextRow(1, QString::fromUtf8("ändert nichts")));
    }
}

}  // namespace

QString JoinNames(const std::vector<std::string>& names) {
    QString out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            // The separator is chosen before each name but the first. With three names, index 1
            // gets a comma and index 2, the last, gets " und "; an empty list gives an empty
            // string.
            out += i + 1 == names.size() ? QStringLiteral(" und ") : QStringLiteral(", ");
        }
        out += U(names[i]);
    }
    return out;
}

QString ShownPath(const PlanReport& r, std::string_view relative, QString* whole) {
    // Both paths are normalised as text, without touching the disk, so places that do not exist
    // yet work and symbolic links are not followed. With the game in /g/sa, "data/../x.img"
    // becomes "x.img", while "../b.txt" becomes "/g/b.txt".
    const fs::path game = fs::path(r.GameFolder).lexically_normal();
    const fs::path native = (game / fs::path(relative)).lexically_normal();
    const fs::path inside = native.lexically_relative(game);
    // An empty result means no relative path could be formed, and it must be tested before the
    // first component is read. A leading ".." means the place lies outside the game folder.
    const bool within = !inside.empty() && *inside.begin() != "..";
    if (whole != nullptr) {
        *whole = QString::fromStdString(native.string());
    }
    return QString::fromStdString(within ? inside.string() : native.string());
}

// An empty result means there is nothing to report; PreviewRows relies on this to leave out the
// heading.
std::vector<PreviewRow> FindingRows(const PlanReport& report, const PathMapper& paths) {
    std::vector<PreviewRow> out;
    StoppingRows(report, paths, out);
    ConflictRows(report, out);
    EarlierRunRows(report, out);
    return out;
}

std::vector<PreviewRow> ChangeRows(const PlanReport& report, const PathMapper& paths) {
    std::vector<PreviewRow> out;
    for (const auto& [step, changes] : report.Steps) {
        StepRows(report, step, changes, paths, out);
    }
    return out;
}

std::vector<PreviewRow> PreviewRows(const PlanReport& report, const PathMapper& paths) {
    std::vector<PreviewRow> out;
    std::vector<PreviewRow> findings = FindingRows(report, paths);
    if (!findings.empty()) {
        out.push_back(TextRow(0, QString::fromUtf8("Die Prüfung hat gefunden:"), Tone::kHeading));
        out.insert(out.end(), findings.begin(), findings.end());
        // An empty row separates the findings from the changes, so it is added only when there are
        // findings.
        out.push_back(TextRow(0, {}));
    }
    // This heading is added even for a report without steps, so the result is never empty.
    out.push_back(TextRow(0, QString::fromUtf8("Was die Installation ändert:"), Tone::kHeading));
    std::vector<PreviewRow> changes = ChangeRows(report, paths);
    out.insert(out.end(), changes.begin(), changes.end());
    return out;
}

}  // namespace skav::ui
