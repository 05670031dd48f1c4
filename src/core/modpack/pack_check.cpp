/*
 * Checks the contents of a mod pack without installing it and returns a list of findings with
 * German texts in UTF-8. A Checker first indexes the archive entries, then loads the catalogue
 * with ReadCatalogue and examines sections, names, pictures and scripts, the mods' scripts in mod
 * order and EndScript after them. Script blocks pass through rules for argument counts, patterns,
 * packed names and labels. With a game folder view, line edits and archive changes are also
 * replayed on copies in memory, so later blocks and mods meet what earlier ones left. The order of
 * the steps therefore matters: the entry index, the used names and the simulated files build up
 * along the way. FindingsJson turns the list into a report.
 */
#include "core/modpack/pack_check.h"

#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "core/error.h"
#include "core/img/img_directory.h"
#include "core/modpack/mod_pack.h"
#include "core/platform/codepage.h"
#include "core/script/game_path.h"
#include "core/script/line_edit.h"
#include "core/script/line_matches.h"
#include "core/script/script_reader.h"

namespace skav {
namespace {

using Severity = FindingSeverity;

// Pack texts are cp1252 while the message literals here are UTF-8, so a pack text has to go
// through this or Q exactly once before it is joined with them.
std::string U(std::string_view cp1252) {
    return Cp1252ToUtf8(cp1252);
}

// „text“ in UTF-8, from cp1252.
std::string Q(std::string_view cp1252) {
    return "\xE2\x80\x9E" + U(cp1252) + "\xE2\x80\x9C";
}

std::string Num(std::size_t n) {
    return std::to_string(n);
}

std::string Opener(ScriptCommand c) {
    return std::string(CommandName(c)) + " {";
}

// CheckPackedNames uses this to sort the items of Copy and Move: "car.txd" is looked up in the
// pack, "data\car.txd" and "D:car.txd" are not. An empty text counts as plain, so the caller tests
// for it separately.
bool IsPlainName(std::string_view text) {
    return text.find_first_of("\\/:") == std::string_view::npos;
}

// The path relative to the game folder that a script path resolves to, as
// ResolveGamePath makes it; nothing for a path with a drive.
std::optional<std::string> GameRelative(std::string_view text) {
    // The appended backslash makes a bare "D:" contain ":\" and be refused like "D:\maps". It is
    // gone again after the trimming below, so "\data\gta.dat" comes out as "data\gta.dat".
    const std::string collapsed = CollapseDoubledBackslashes(std::string(text) + "\\");
    if (collapsed.find(":\\") != std::string::npos) {
        return std::nullopt;
    }
    // Separators are stripped at both ends. A text of separators alone ends up empty, which stands
    // for the game folder itself; Copy and Move accept that as a target without asking the view.
    std::string_view rel = collapsed;
    while (!rel.empty() && (rel.front() == '\\' || rel.front() == '/')) {
        rel.remove_prefix(1);
    }
    while (!rel.empty() && (rel.back() == '\\' || rel.back() == '/')) {
        rel.remove_suffix(1);
    }
    return std::string(rel);
}

// Key for texts_, archives_ and created_: lower case with backslashes only, so "Data/Maps" and
// "data\maps" share one simulated file. The game view is still asked with the path before this
// folding.
std::string PathKey(std::string_view rel) {
    std::string key = LowerCp1252(rel);
    for (char& c : key) {
        c = c == '/' ? '\\' : c;
    }
    return key;
}

// A text without a separator comes back whole, one that ends with a separator gives an empty name.
std::string LastComponent(std::string_view path) {
    const std::size_t cut = path.find_last_of("\\/");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// A "#" outside a list next to a letter, or at the start before a blank
// (the comment lines of the game's files): text that looks literal, where
// "#" stands for one digit.
bool HashNextToLiteral(std::string_view pattern) {
    // The cast is needed because char may be signed: an umlaut would then be negative and u >=
    // 0xC0 could not hold. From 0xC0 on cp1252 has its accented letters, apart from the two signs
    // at 0xD7 and 0xF7.
    const auto letter = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u >= 0xC0;
    };
    // Text between "[" and "]" is skipped, since a "#" in a list is already literal. A "[" that is
    // never closed hides the rest of the pattern from this test; PatternValid is what reports such
    // a pattern.
    bool inList = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (inList) {
            inList = c != ']';
            continue;
        }
        if (c == '[') {
            inList = true;
            continue;
        }
        if (c != '#') {
            continue;
        }
        const bool before = i > 0 && letter(pattern[i - 1]);
        const bool after = i + 1 < pattern.size() && letter(pattern[i + 1]);
        // Examples: "# peds", "#" and "car#" return true, "#5" and "1#5" return false, because a
        // digit on either side fits the reading of "#" as one more digit.
        const bool comment = i == 0 && (pattern.size() == 1 || pattern[1] == ' ');
        if (before || after || comment) {
            return true;
        }
    }
    return false;
}

// The pattern with every "#" outside a list written as the literal "[#]".
std::string HashesLiteral(std::string_view pattern) {
    // Lists already in the pattern are copied as they are: "a#[#]" becomes "a[#][#]". Running the
    // result through again changes nothing.
    std::string out;
    bool inList = false;
    for (const char c : pattern) {
        if (inList) {
            inList = c != ']';
        } else if (c == '[') {
            inList = true;
        } else if (c == '#') {
            out += "[#]";
            continue;
        }
        out += c;
    }
    return out;
}

bool PatternValid(std::string_view pattern) {
    return LinePattern(pattern).Valid();
}

// An invalid pattern counts as no match, and Matches is asked only once Valid holds. Callers can
// therefore try trimmed or rewritten patterns without testing them first.
bool MatchesSafely(std::string_view line, std::string_view pattern) {
    const LinePattern p(pattern);
    return p.Valid() && p.Matches(line);
}

// Blanks and tabs only; a text made of nothing else becomes empty. The result is a copy, so it
// does not depend on the text passed in.
std::string TrimRight(std::string_view s) {
    const std::size_t end = s.find_last_not_of(" \t");
    return std::string(end == std::string_view::npos ? std::string_view{} : s.substr(0, end + 1));
}

// Lines end at CR, and one LF right after it is taken along; a lone LF stays inside its line.
// "a\r\n" gives one line, not a second empty one. The views point into `content`, which must
// outlive them and stay unchanged.
std::vector<std::string_view> TextLines(std::string_view content) {
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < content.size()) {
        const std::size_t cr = content.find('\r', pos);
        const std::size_t end = cr == std::string_view::npos ? content.size() : cr;
        lines.push_back(content.substr(pos, end - pos));
        pos = end + 1;
        if (cr != std::string_view::npos && pos < content.size() && content[pos] == '\n') {
            ++pos;
        }
        if (cr == std::string_view::npos) {
            break;
        }
    }
    return lines;
}

// Why a pattern matches no line of a file, when the reason is a common one.
std::string WhyNoMatch(std::string_view content, std::string_view pattern) {
    bool loneLf = false;
    // An LF is lone when it is the first byte or follows something other than CR. One is enough to
    // end the search, so a file with mixed line ends gets this hint too, ahead of the others.
    for (std::size_t i = content.find('\n'); i != std::string_view::npos && !loneLf;
         i = content.find('\n', i + 1)) {
        loneLf = i == 0 || content[i - 1] != '\r';
    }
    if (loneLf) {
        return " Die Datei hat LF-Zeilenenden statt CR LF: sie wird als eine einzige Zeile "
               "gelesen. Speichern Sie sie mit CR LF.";
    }
    const std::vector<std::string_view> lines = TextLines(content);
    const std::string trimmed = TrimRight(pattern);
    for (std::string_view line : lines) {
        // The line has trailing blanks and would match without them, tried with the pattern as
        // written and with the pattern trimmed. Example: the line "end  " and the pattern "end"
        // lead to the suggestion "end*". The inequality keeps out lines without trailing blanks.
        if (TrimRight(line) != std::string(line) &&
            (MatchesSafely(TrimRight(line), pattern) || MatchesSafely(TrimRight(line), trimmed))) {
            return " Die Zeile " + Q(line) +
                   " endet mit Leerzeichen oder Tabulatoren, die das Muster nicht hat; "
                   "Leerzeichen am Zeilenende z\xC3\xA4hlen mit. Schreiben Sie z. B. " +
                   Q(trimmed + "*") + ".";
        }
        // The reverse case: the blanks are on the pattern. Both tests run line by line, so the
        // first line of the file that explains the failure is the one quoted.
        if (trimmed != pattern && MatchesSafely(line, trimmed)) {
            return " Das Muster endet mit Leerzeichen, die Zeile " + Q(line) +
                   " nicht. Entfernen Sie sie.";
        }
    }
    if (pattern.find('#') != std::string_view::npos) {
        // The pattern is tried again with each "#" taken literally. Example: "# ped*" finds no
        // line "# peds", because it asks for a digit in front; "[#] ped*" finds it and becomes the
        // suggestion.
        const std::string literal = HashesLiteral(pattern);
        for (std::string_view line : lines) {
            if (MatchesSafely(line, literal)) {
                return " Im Muster steht \xE2\x80\x9E#\xE2\x80\x9C f\xC3\xBCr eine Ziffer; die "
                       "Zeile " +
                       Q(line) + " hat dort ein \xE2\x80\x9E#\xE2\x80\x9C. Schreiben Sie " +
                       Q(literal) + ".";
            }
        }
    }
    // Callers append the result to a finished sentence. That is why the hints above begin with a
    // blank and why an empty string is right when none applies.
    return {};
}

// Where a finding belongs. Mod is the 1-based number, 0 when the finding is not about a mod.
// Section stays in cp1252 until FindingsJson converts it, whereas ModName has to be UTF-8 already.
// An empty Place marks a finding about the pack as a whole.
struct Place {
    std::string Section;
    int Mod = 0;
    std::string ModName;
    std::string Key;
};

// The simulation only asks whether a name is present, so sizes and data are not kept. Callers must
// lower the case of a name before they look it up or insert it.
struct ArchiveState {
    std::set<std::string> Names;  // lower case
};

// Serves a single Run, which moves the findings out. It keeps a reference to the pack and a
// pointer to the game view, so both must outlive it. A null `game` means that no game folder is
// known.
class Checker {
public:
    Checker(const PackContents& pack, const GameFolderView* game) : pack_(pack), game_(game) {}

    std::vector<PackFinding> Run();

private:
    // `line` is the 1-based line within the script, or 0 when the finding has none. `text` must be
    // finished UTF-8, because nothing converts it later.
    void Add(const Place& at, std::string code, Severity severity, std::size_t line,
             std::string text) {
        out_.push_back({std::move(code), severity, at.Section, at.Mod, at.ModName, at.Key, line,
                        std::move(text)});
    }

    void CheckEncoding();
    void CheckSections(const ModPack& pack);
    void CheckNames(const ModPack& pack);
    void CheckEntries();
    void CheckPicture(const Place& at, const std::string& picture);
    void CheckScript(const Place& at, const std::string& script);
    void CheckBlock(const Place& at, const ScriptOutline& outline, const ScriptBlock& block);
    void CheckArgumentCount(const Place& at, const ScriptBlock& block);
    void CheckPatterns(const Place& at, const ScriptBlock& block);
    void CheckPattern(const Place& at, const ScriptArgument& arg, bool anchor);
    void CheckAnchorJumps(const Place& at, const ScriptBlock& block);
    void CheckPackedNames(const Place& at, const ScriptBlock& block);
    void CheckLabels(const Place& at, const ScriptOutline& outline, const ScriptBlock& block);
    void CheckAgainstGame(const Place& at, const ScriptBlock& block);
    void SimulateLineEdits(const Place& at, const ScriptBlock& block, const std::string& rel);
    void SimulateArchive(const Place& at, const ScriptBlock& block);
    std::string* GameText(const std::string& rel);
    ArchiveState* GameArchive(const std::string& rel);

    const PackContents& pack_;
    const GameFolderView* game_;
    std::vector<PackFinding> out_;
    // Filled by CheckEntries and pointing into pack_.Entries. Of entries with the same name the
    // first one stays. The keys keep their case, so a lookup succeeds only with the exact
    // spelling.
    std::map<std::string, const PackEntryInfo*> entries_;
    std::set<std::string> usedNames_;  // packed files named by scripts
    // The game folder as the checked scripts leave it: text files with their
    // edits, archives with their entries, and the paths the pack creates.
    std::map<std::string, std::optional<std::string>> texts_;
    // An empty optional records that the view had no such archive, so the view is asked just once
    // for a path.
    std::map<std::string, std::optional<ArchiveState>> archives_;
    // PathKey forms of the targets of Copy and Move. What those files contain is not known here,
    // so later checks stay silent about them instead of calling them missing.
    std::set<std::string> created_;
};

void Checker::CheckEncoding() {
    const std::string& c = pack_.Catalogue;
    std::size_t first = std::string::npos;
    for (std::size_t i = 0; i < c.size(); ++i) {
        if (static_cast<unsigned char>(c[i]) >= 0x80) {
            first = i;
            break;
        }
    }
    // Pure ASCII reads the same in both encodings and is not reported. Real cp1252 text normally
    // fails the UTF-8 test: an "ü" is the byte FC there, which is no valid UTF-8.
    if (first == std::string::npos || !IsValidUtf8(c)) {
        return;
    }
    // Takes the first multi-byte character as a sample, a lead byte and its continuation bytes
    // (10xxxxxx). For C3 BC the message shows "ü" as the intended text, and Q(seq), which reads
    // the same two bytes as cp1252, shows "Ã¼".
    std::size_t len = 1;
    while (first + len < c.size() && (static_cast<unsigned char>(c[first + len]) & 0xC0) == 0x80) {
        ++len;
    }
    const std::string_view seq = std::string_view(c).substr(first, len);
    Add({}, "catalogue-utf8", Severity::Warning, 0,
        "Der Katalog ist als UTF-8 gespeichert, SKAV liest ihn als Windows-1252 (cp1252): " +
            Q(Utf8ToCp1252(seq)) + " erscheint im Fenster und in " +
            "\xE2\x80\x9Epack show\xE2\x80\x9C als " + Q(seq) +
            ". Speichern Sie modpack.ini in der Kodierung Windows-1252.");
}

// The section names of an INI text as ini.h reads them: after leading blanks,
// "[" up to the first "]", trimmed.
std::vector<std::string> SectionNames(std::string_view text) {
    std::vector<std::string> names;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // CR and LF each end a line, so CR LF produces an extra empty line, which the test for "["
        // passes over.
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
        // "[ ]" gives an empty name, since nothing is left after trimming. Repeated names are
        // kept; CheckSections deals with them.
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
    // Example: "mod12" with the prefix "Mod" goes through 1 to 12. The limit is tested before each
    // multiplication, so n stays below about ten million and cannot overflow. "Mod0" gives 0 as
    // well, which matches no rule in CheckSections, where the numbers of interest start at 1.
    long n = 0;
    for (const char c : name.substr(prefix.size())) {
        if (c < '0' || c > '9' || n > 1000000) {
            return 0;
        }
        n = n * 10 + (c - '0');
    }
    return n;
}

void Checker::CheckSections(const ModPack& pack) {
    const std::vector<std::string> sections = SectionNames(pack_.Catalogue);
    for (const auto& [prefix, count] :
         {std::pair<std::string_view, std::size_t>{"Mod", pack.Mods.size()},
          {"Typ", pack.Categories.size()}}) {
        // A list ends at its first gap, so the number of loaded elements tells where reading
        // stopped. Example: with [Mod1], [Mod2] and [Mod4] two mods are loaded and `end` is 3, so
        // [Mod4] is reported as never read. If [Mod3] exists but has no TypeID, it is reported as
        // the end of the list, besides [Mod4].
        const long end = static_cast<long>(count) + 1;  // the first number not read
        // Keyed by number, not by name: "Mod4" and a later "mod04" are the same number and give
        // one finding.
        std::set<long> reported;
        const std::string list = prefix == "Mod" ? "der Mods" : "der Kategorien";
        for (const std::string& section : sections) {
            const long n = SectionNumber(section, prefix);
            // The section name is stored in cp1252 as it stands in the catalogue; only the message
            // text below uses the converted form.
            Place at{section, 0, {}, "TypeID"};
            if (n == end && reported.insert(n).second) {
                Add(at, "section-ends-list", Severity::Warning, 0,
                    "[" + U(section) + "] hat keine TypeID: die Liste " + list +
                        " endet davor, dieser und alle folgenden Abschnitte werden nie gelesen. "
                        "Geben Sie jedem Abschnitt eine TypeID.");
            } else if (n > end && reported.insert(n).second) {
                // The literals are split after a hex escape when the next letter is also a hex
                // digit. Without the split in "l\xC3\xBC" "ckenlos" the compiler would read the
                // "c" as part of the escape.
                Add(at, "section-never-read", Severity::Warning, 0,
                    "[" + U(section) + "] wird nie gelesen: die Nummerierung endet bei [" +
                        std::string(prefix) + std::to_string(end - 1) +
                        "]. Nummerieren Sie die Abschnitte l\xC3\xBC"
                        "ckenlos ab 1.");
            }
        }
    }
}

void Checker::CheckNames(const ModPack& pack) {
    std::map<std::string, int> mods;
    for (std::size_t i = 0; i < pack.Mods.size(); ++i) {
        const ModEntry& mod = pack.Mods[i];
        const int number = static_cast<int>(i + 1);
        // emplace leaves the first number in place on a repeat. If mods 2, 5 and 7 share a name,
        // the findings on 5 and 7 both point to 2. Names that differ only in case count as the
        // same, and so do empty ones.
        const auto [it, fresh] = mods.emplace(LowerCp1252(mod.Name), number);
        if (!fresh) {
            Add({"Mod" + Num(i + 1), number, U(mod.Name), "Name"}, "duplicate-mod-name",
                Severity::Warning, 0,
                "Mod " + Num(i + 1) + " hei\xC3\x9Ft wie Mod " + Num(it->second) + " (" +
                    Q(mod.Name) +
                    "): in der Liste, im Plan und in den Meldungen sind sie nicht zu "
                    "unterscheiden. Geben Sie jedem Mod einen eigenen Namen.");
        }
    }
    std::map<std::string, std::size_t> categories;
    for (std::size_t i = 0; i < pack.Categories.size(); ++i) {
        const ModCategory& category = pack.Categories[i];
        // Same rule for the categories. Mod stays 0 in the Place, because a category is not a mod.
        const auto [it, fresh] = categories.emplace(LowerCp1252(category.Name), i + 1);
        if (!fresh) {
            Add({"Typ" + Num(i + 1), 0, {}, "Name"}, "duplicate-category-name", Severity::Warning,
                0,
                "Kategorie " + Num(i + 1) + " hei\xC3\x9Ft wie Kategorie " + Num(it->second) +
                    " (" + Q(category.Name) + "). Geben Sie jeder Kategorie einen eigenen Namen.");
        }
    }
}

void Checker::CheckEntries() {
    // Starting with the catalogue's own name makes an entry called "modpack.ini" count as a
    // repeat, so it never gets into entries_.
    std::set<std::string> seen{std::string(kCatalogueEntry)};
    for (const PackEntryInfo& entry : pack_.Entries) {
        const Place at{{}, 0, {}, {}};
        // A repeated entry is reported and then left alone: its length, size and damage are not
        // looked at, and it does not replace the first one in entries_.
        if (!seen.insert(entry.Name).second) {
            Add(at, "entry-twice", Severity::Warning, 0,
                "Der Eintrag " + Q(entry.Name) +
                    " steht zweimal im Pack; gelesen wird nur der erste. Benennen Sie eine der "
                    "Dateien um.");
            continue;
        }
        entries_.emplace(entry.Name, &entry);
        // 25 bytes or more is an error, exactly 24 a warning, 23 or fewer is silent. The messages
        // spell these numbers out, so they have to change together with kImgNameSize.
        if (entry.Name.size() > kImgNameSize) {
            Add(at, "name-too-long", Severity::Error, 0,
                "Der Name " + Q(entry.Name) + " hat " + Num(entry.Name.size()) +
                    " Bytes; ein Archiveintrag hat h\xC3\xB6"
                    "chstens 24. K\xC3\xBCrzen Sie ihn.");
        } else if (entry.Name.size() == kImgNameSize) {
            Add(at, "name-24-bytes", Severity::Warning, 0,
                "Der Name " + Q(entry.Name) +
                    " f\xC3\xBCllt alle 24 Bytes eines Archiveintrags: RemoveIMG und ReplaceIMG "
                    "finden ihn sp\xC3\xA4ter nicht. K\xC3\xBCrzen Sie ihn auf 23 Bytes.");
        }
        // Only packed entries are held to the size limit. The message names the limit as 128 MiB
        // and must stay in step with kLargeFileSize.
        if (entry.Packed && entry.Size >= kLargeFileSize) {
            Add(at, "file-too-large", Severity::Warning, 0,
                "Die Datei " + Q(entry.Name) +
                    " ist 128 MiB oder gr\xC3\xB6\xC3\x9F"
                    "er: das Spiel kann einen so "
                    "gro\xC3\x9F"
                    "en Archiveintrag nicht laden. Teilen Sie sie auf.");
        }
        if (entry.Damaged) {
            Add(at, "packed-file-damaged", Severity::Error, 0,
                "Der Eintrag " + Q(entry.Name) +
                    " l\xC3\xA4sst sich nicht entpacken (kein g\xC3\xBCltiger zlib-Strom): "
                    "jeder Befehl, der ihn nennt, bricht das Skript ab. Packen Sie die Datei "
                    "neu.");
        }
    }
}

void Checker::CheckPicture(const Place& at, const std::string& picture) {
    // Without a known entry list, a picture that is absent cannot be told from one that was not
    // listed, so nothing is reported.
    if (picture.empty() || !pack_.EntriesKnown) {
        return;
    }
    // The lookup needs entries_ to be filled already, and it is case-sensitive: "Car.bmp" does not
    // find "car.bmp".
    const auto it = entries_.find(picture);
    if (it == entries_.end()) {
        Add(at, "picture-missing", Severity::Warning, 0,
            "Das Bild " + Q(picture) +
                " fehlt im Pack: das Fenster zeigt kein Bild. Legen Sie es unver\xC3\xA4ndert "
                "in das Pack (--store) oder l\xC3\xB6schen Sie den Eintrag Picture.");
    } else if (it->second->Packed) {
        Add(at, "picture-packed", Severity::Warning, 0,
            "Das Bild " + Q(picture) +
                " ist gepackt; Bilder m\xC3\xBCssen unver\xC3\xA4ndert im Pack liegen "
                "(--store), sonst zeigt das Fenster nichts.");
    }
}

std::vector<PackFinding> Checker::Run() {
    CheckEncoding();
    // Has to run before the pictures and scripts are checked, because CheckPicture and
    // CheckPackedNames look names up in entries_.
    CheckEntries();
    ModPack pack;
    OpenPackHooks hooks;
    std::string stoppedAt;
    // The section with the bad value reaches this function only through the warning text, as
    // whatever stands between the first "[" and the next "]". A later warning overwrites an
    // earlier one, and one without brackets changes nothing. If no section was caught, the message
    // below leaves it out.
    hooks.Warning = [&](const std::string& text) {
        const std::size_t open = text.find('[');
        const std::size_t close = text.find(']', open);
        if (open != std::string::npos && close != std::string::npos) {
            stoppedAt = text.substr(open + 1, close - open - 1);
        }
    };
    if (ReadCatalogue(pack_.Catalogue, pack, hooks) == PackOpenResult::kStopped) {
        Add({stoppedAt, 0, {}, {}}, "catalogue-stopped", Severity::Error, 0,
            "Das Lesen des Katalogs bricht " +
                (stoppedAt.empty() ? std::string("ab") : "bei [" + U(stoppedAt) + "] ab") +
                ": eine TypeID ist keine ganze Zahl von 0 bis 32767 (oder HTMLHeight keine von "
                "-32768 bis 32767). Alles danach fehlt im Fenster und bei der Installation. "
                "Schreiben Sie dort eine Zahl.");
        return std::move(out_);  // what follows the bad value is never read anyway
    }
    // A missing catalogue has no test of its own: it leaves an empty pack and is reported here.
    // The run goes on afterwards, so packed files that nothing names still get their note.
    if (pack.Title.empty() && pack.EndScript.empty() && pack.Mods.empty() &&
        pack.Categories.empty()) {
        Add({}, "catalogue-empty", Severity::Error, 0,
            "Der Katalog enth\xC3\xA4lt weder [Info] Title noch einen Mod oder eine Kategorie: "
            "das Pack zeigt nichts und installiert nichts (bei einem Pack: ein falsches "
            "Passwort?). Pr\xC3\xBC"
            "fen Sie die Datei "
            "(ein Abschnitt [Mod1] mit TypeID, Name und InstallScript).");
    }
    CheckSections(pack);
    CheckNames(pack);

    std::set<int> categoryIds;
    for (const ModCategory& category : pack.Categories) {
        categoryIds.insert(category.TypeID);
    }
    // Mods are checked in catalogue order whether or not they are ticked. The simulated game
    // folder carries over, so a file copied by Mod1 counts as present when Mod2 is checked.
    for (std::size_t i = 0; i < pack.Mods.size(); ++i) {
        const ModEntry& mod = pack.Mods[i];
        const int number = static_cast<int>(i + 1);
        const std::string section = "Mod" + Num(i + 1);
        // The mod is still checked further after this finding, because its script is installed
        // even when no category shows it.
        if (categoryIds.count(mod.TypeID) == 0) {
            Add({section, number, U(mod.Name), "TypeID"}, "mod-without-category", Severity::Warning,
                0,
                "TypeID " + std::to_string(mod.TypeID) +
                    " geh\xC3\xB6rt zu keiner Kategorie: der Mod wird installiert, aber nie "
                    "angezeigt. Legen Sie eine Kategorie [TypN] mit dieser TypeID an.");
        }
        CheckPicture({section, number, U(mod.Name), "Picture"}, mod.Picture);
        CheckScript({section, number, U(mod.Name), "InstallScript"}, mod.InstallScript);
    }
    // Comes after the mods' scripts, so it is checked against the game folder as they leave it.
    CheckScript({"Info", 0, {}, "EndScript"}, pack.EndScript);
    for (std::size_t i = 0; i < pack.Categories.size(); ++i) {
        CheckPicture({"Typ" + Num(i + 1), 0, {}, "Picture"}, pack.Categories[i].Picture);
    }
    // Must stay behind the script checks, since usedNames_ is complete only then. Stored entries
    // get no note, and a packed entry that a mod or category names as its picture counts as used,
    // even though CheckPicture warns about it.
    if (pack_.EntriesKnown) {
        for (const PackEntryInfo& entry : pack_.Entries) {
            bool picture = false;
            for (const ModEntry& mod : pack.Mods) {
                picture = picture || mod.Picture == entry.Name;
            }
            for (const ModCategory& category : pack.Categories) {
                picture = picture || category.Picture == entry.Name;
            }
            if (entry.Packed && !picture && usedNames_.count(entry.Name) == 0) {
                Add({}, "file-unused", Severity::Note, 0,
                    "Die Datei " + Q(entry.Name) + " nennt kein Skript und kein Bild.");
            }
        }
    }
    // out_ is a member, so a plain return would copy the list.
    return std::move(out_);
}

void Checker::CheckScript(const Place& at, const std::string& script) {
    if (script.empty()) {
        return;
    }
    const ScriptOutline outline = ReadScript(script);
    const std::string commands =
        " Befehle sind: AddLine, RemoveLine, ReplaceLine, AddIMG, RemoveIMG, ReplaceIMG, "
        "RebuildIMG, Copy, Move, Delete, Rename, CreateFolder, RemoveFolder, ShellExecute, "
        "IfExistGoto, Goto.";
    // Builds the last sentence of an unknown-command message: the probable command when
    // ProbableCommand has a guess, otherwise the whole list of commands.
    const auto meantText = [&](std::string_view line) {
        const ScriptCommand meant = ProbableCommand(line);
        return meant == ScriptCommand::None
                   ? commands
                   : " Gemeint ist wohl " + Q(Opener(meant)) +
                         " (genau so, ohne Leerzeichen davor oder danach).";
    };
    // The lines the install skips as unknown commands, found as the
    // interpreter finds them.
    UnknownCommands unknown;
    bool blockOpen = false;
    std::size_t number = 0;
    for (const std::string_view line : SplitScriptLines(script)) {
        // Counts skipped and ordinary lines alike from 1, so the number is the line's position in
        // the script.
        ++number;
        const ScriptCommand opened = OpenerOf(line);
        const bool closer = line == "}";
        // A closer or an opener carries no argument text. The label test further down dereferences
        // this value and relies on IsUnknown answering true only for lines that have one.
        const std::optional<std::string_view> argument =
            closer || opened != ScriptCommand::None ? std::nullopt : ArgumentTextOf(line);
        // Called for each line in script order, with blockOpen as the previous line left it. The
        // update has to follow the call, or an opener would already be judged as standing inside
        // its own block.
        const bool skipped = unknown.IsUnknown(line, opened, argument, blockOpen);
        // An opener sets the flag even if a block is still open, and "}" clears it. For an opener,
        // a text line and "}" the values are true, true, false.
        blockOpen = opened != ScriptCommand::None || (blockOpen && !closer);
        if (!skipped) {
            continue;
        }
        // A line that looks like an opener is an error, because the argument lines below it are
        // lost as well. The two other cases lose a single line and are warnings.
        if (LooksLikeOpener(line)) {
            Add(at, "unknown-command", Severity::Error, number,
                "Unbekannter Befehl " + Q(line) +
                    ": die Zeile und ihre Argumentzeilen bis zum n\xC3\xA4"
                    "chsten "
                    "\xE2\x80\x9E}\xE2\x80\x9C werden \xC3\xBC"
                    "bersprungen." +
                    meantText(line));
        } else if (!argument->empty() && argument->front() == ':') {
            Add(at, "label-with-blanks", Severity::Warning, number,
                "Die Sprungmarke " + Q(line) +
                    " hat Leerzeichen oder Tabulatoren davor: ein Sprung findet sie nie, die "
                    "Installation \xC3\xBC"
                    "berspringt sie als unbekannten Befehl. Schreiben "
                    "Sie sie ab dem Zeilenanfang.");
        } else {
            Add(at, "unknown-command", Severity::Warning, number,
                "Die Zeile " + Q(line) +
                    " steht au\xC3\x9F"
                    "erhalb eines Blocks: sie ist kein Befehl und wird "
                    "\xC3\xBC"
                    "bersprungen. Steht dar\xC3\xBC"
                    "ber ein Block, fehlt vielleicht "
                    "dessen \xE2\x80\x9E{\xE2\x80\x9C-Zeile, oder ein \xE2\x80\x9E}\xE2\x80\x9C "
                    "steht zu fr\xC3\xBCh.");
        }
    }
    // A lookalike inside a block is an argument of it: maybe meant as text.
    for (const ScriptLineRef& line : outline.UnknownOpeners) {
        // UnknownOpeners may also hold lines outside a block, which the loop above has dealt with.
        // Only a line that is also listed among a block's arguments is reported here, which keeps
        // one line from being reported twice.
        bool inside = false;
        for (const ScriptBlock& b : outline.Blocks) {
            for (const ScriptArgument& arg : b.Arguments) {
                inside = inside || arg.Line == line.Line;
            }
        }
        if (inside) {
            Add(at, "unknown-command", Severity::Warning, line.Line,
                "Die Zeile " + Q(line.Text) +
                    " sieht aus wie ein Befehl, ist aber keiner: im offenen Block ist sie ein "
                    "Argument." +
                    meantText(line.Text));
        }
    }
    // Blocks are checked from top to bottom and jumps are not followed, so with a game folder the
    // edits of both branches of an IfExistGoto change the simulated files.
    for (const ScriptBlock& block : outline.Blocks) {
        CheckBlock(at, outline, block);
    }
}

void Checker::CheckBlock(const Place& at, const ScriptOutline& outline, const ScriptBlock& block) {
    const std::string opener = Q(Opener(block.Command));
    if (block.CloseLine == 0) {
        // Finds the opening line of the following block. Taking the first hit relies on
        // outline.Blocks being in script order; 0 means that the unclosed block runs to the end of
        // the script.
        std::size_t next = 0;
        for (const ScriptBlock& b : outline.Blocks) {
            if (b.OpenLine > block.OpenLine && next == 0) {
                next = b.OpenLine;
            }
        }
        Add(at, "block-unclosed", Severity::Warning, block.OpenLine,
            "Der Block " + opener + " hat kein \xE2\x80\x9E}\xE2\x80\x9C: " +
                (next != 0 ? "er endet erst mit dem n\xC3\xA4"
                             "chsten Befehl in Zeile " +
                                 Num(next)
                           : std::string("er reicht bis zum Ende des Skripts")) +
                ", Zeilen dazwischen (auch Sprungmarken) sind seine Argumente. Schlie\xC3\x9F"
                "en Sie ihn mit einer Zeile \xE2\x80\x9E}\xE2\x80\x9C.");
    }
    // In a line edit the skipped line may well have been meant as text for the game file, hence
    // the higher severity there. For other commands a comment between the arguments is only worth
    // a note.
    const bool lineEdit = block.Command == ScriptCommand::AddLine ||
                          block.Command == ScriptCommand::RemoveLine ||
                          block.Command == ScriptCommand::ReplaceLine;
    for (const ScriptLineRef& comment : block.Comments) {
        Add(at, "comment-argument", lineEdit ? Severity::Warning : Severity::Note, comment.Line,
            "Die Zeile " + Q(comment.Text) + " beginnt mit \xE2\x80\x9E" +
                std::string(1, comment.Text[comment.Text.find_first_not_of(' ')]) +
                "\xE2\x80\x9C und ist ein Kommentar: sie wird \xC3\xBC"
                "bersprungen und "
                "z\xC3\xA4hlt nicht als Argument. Soll sie ein Argument sein, setzen Sie einen "
                "Tabulator davor (der Tabulator geh\xC3\xB6rt nicht zum Text).");
    }
    // A "}" alone on its line closes the block and does not become an argument. An argument with
    // just this text must therefore have had blanks or tabs around it.
    for (const ScriptArgument& arg : block.Arguments) {
        if (arg.Text == "}") {
            Add(at, "brace-as-argument", Severity::Warning, arg.Line,
                "Die Zeile \xE2\x80\x9E}\xE2\x80\x9C hat Leerzeichen oder Tabulatoren und "
                "schlie\xC3\x9Ft den Block nicht: sie ist ein Argument. Schreiben Sie "
                "\xE2\x80\x9E}\xE2\x80\x9C allein in die Zeile.");
        }
    }
    CheckArgumentCount(at, block);
    CheckPatterns(at, block);
    CheckPackedNames(at, block);
    CheckLabels(at, outline, block);
    // The simulation is the only step that needs the game folder. CheckPatterns knows about it as
    // well and leaves the search for jumping anchors to it where it can.
    if (game_ != nullptr) {
        CheckAgainstGame(at, block);
    }
}

// What the argument lines of a block hold, as the count rules read them.
struct ArgumentShape {
    std::size_t Actions = 0;  // arguments from index 2 on
    // Index is the slot an argument fills, not its position in the list. Rules for commands with a
    // target expect the items below it from index 2 on, directly after index 0, so they do not ask
    // for HasSecond. In a line edit index 1 is the pattern.
    bool HasFirst = false;
    bool HasSecond = false;
};

ArgumentShape ShapeOf(const ScriptBlock& block) {
    ArgumentShape shape;
    for (const ScriptArgument& arg : block.Arguments) {
        shape.Actions += arg.Index >= 2 ? 1 : 0;
        shape.HasFirst = shape.HasFirst || arg.Index == 0;
        shape.HasSecond = shape.HasSecond || arg.Index == 1;
    }
    return shape;
}

// A finding of the count rules; the checker adds where the block stands.
struct CountFinding {
    std::string Code;
    Severity Level = Severity::Error;
    std::size_t Line = 0;
    std::string Text;
};

using CountResult = std::optional<CountFinding>;

// "Der Block „X {“ ...", on the block's opening line.
CountFinding BlockLacks(const ScriptBlock& block, const std::string& text) {
    return {"argument-count", Severity::Error, block.OpenLine,
            "Der Block " + Q(Opener(block.Command)) + " " + text};
}

// Only a warning, because the command does its work with the lines it reads and ignores the rest.
CountFinding Surplus(std::size_t line, std::string text) {
    return {"argument-surplus", Severity::Warning, line, std::move(text)};
}

CountResult CountLineEdit(const ScriptBlock& block, const ArgumentShape& shape) {
    // File and pattern are tested before the text lines, so an empty block gives one finding
    // instead of two.
    if (!shape.HasFirst || !shape.HasSecond) {
        return BlockLacks(
            block, "braucht die Datei, das Muster und mindestens eine Textzeile; er hat " +
                       Num(block.Arguments.size()) + " Argumentzeile(n) und \xC3\xA4ndert nichts.");
    }
    if (shape.Actions == 0) {
        return BlockLacks(block, block.Command == ScriptCommand::AddLine
                                     ? "hat nur die Datei und den Anker: er f\xC3\xBCgt nichts "
                                       "hinzu. Schreiben Sie die neuen Zeilen darunter."
                                     : "hat nur die Datei und das Muster: er ersetzt nichts. "
                                       "Schreiben Sie den neuen Text darunter.");
    }
    return std::nullopt;
}

CountResult CountRemoveLine(const ScriptBlock& block, const ArgumentShape& shape) {
    if (!shape.HasFirst || !shape.HasSecond) {
        return BlockLacks(block,
                          "braucht die Datei, das Muster und je Zeile, die fallen soll, eine "
                          "weitere Argumentzeile; er entfernt nichts.");
    }
    // Has its own code because the block looks complete with a file and a pattern. The further
    // lines act as a counter: two of them remove two matching lines, none removes nothing.
    if (shape.Actions == 0) {
        return CountFinding{"removeline-no-trigger", Severity::Error, block.OpenLine,
                            "Der Block " + Q(Opener(block.Command)) +
                                " hat nur die Datei und das Muster: er entfernt nichts. "
                                "RemoveLine entfernt f\xC3\xBCr jede weitere Argumentzeile eine "
                                "passende Zeile; schreiben Sie darunter eine Zeile (z. B. "
                                "\xE2\x80\x9E"
                                "entfernen\xE2\x80\x9C)."};
    }
    return std::nullopt;
}

// What the first argument line of a command with a target names.
std::string TargetName(ScriptCommand command) {
    if (command == ScriptCommand::Copy || command == ScriptCommand::Move) {
        return "den Zielordner";
    }
    if (command == ScriptCommand::CreateFolder) {
        return "den \xC3\xBC"
               "bergeordneten Ordner";
    }
    return "das Archiv";
}

// A target on the first line and at least one item below it.
CountResult CountTargetAndItems(const ScriptBlock& block, const ArgumentShape& shape) {
    // A lone target and a block without any line get the same message, since neither has an
    // effect.
    if (!shape.HasFirst || shape.Actions == 0) {
        return BlockLacks(block, "braucht in der ersten Zeile " + TargetName(block.Command) +
                                     " und darunter mindestens eine Zeile; so bewirkt er nichts.");
    }
    return std::nullopt;
}

CountResult CountFirstLine(const ScriptBlock& block, const ArgumentShape& shape) {
    if (!shape.HasFirst) {
        return BlockLacks(block, "ist leer und bewirkt nichts.");
    }
    return std::nullopt;
}

CountResult CountDelete(const ScriptBlock& block, const ArgumentShape& shape) {
    // Delete has no target line: its lines count as actions from the first one on, so HasFirst is
    // not asked.
    if (shape.Actions == 0) {
        return BlockLacks(block, "ist leer und l\xC3\xB6scht nichts.");
    }
    return std::nullopt;
}

// Rename and RemoveFolder: the first line and exactly one line below it.
CountResult CountOneItem(const ScriptBlock& block, const ArgumentShape& shape) {
    const bool rename = block.Command == ScriptCommand::Rename;
    if (!shape.HasFirst || shape.Actions == 0) {
        return BlockLacks(block, rename ? "braucht den alten Namen und darunter genau einen "
                                          "neuen; so benennt er nichts um."
                                        : "braucht den Ordner und darunter genau eine Zeile, die "
                                          "das Entfernen ausl\xC3\xB6st; so entfernt er nichts.");
    }
    // An error and not a surplus warning: the first action already renames or removes the path, so
    // the second one fails and ends the script.
    if (shape.Actions > 1) {
        return BlockLacks(block, "hat " + Num(shape.Actions) +
                                     " Zeilen unter der ersten: schon die zweite findet " +
                                     (rename ? "den alten Namen" : "den Ordner") +
                                     " nicht mehr und bricht das Skript ab. Schreiben Sie je "
                                     "einen Block.");
    }
    return std::nullopt;
}

CountResult CountGoto(const ScriptBlock& block, const ArgumentShape& shape) {
    if (!shape.HasFirst) {
        return BlockLacks(block, "nennt keine Sprungmarke und springt nicht.");
    }
    if (block.Arguments.size() > 1) {
        return Surplus(block.Arguments[1].Line,
                       "Goto liest nur die erste Zeile (die Sprungmarke); diese Zeile wird "
                       "nicht beachtet.");
    }
    return std::nullopt;
}

// IfExistGoto reads the kind, the path, (for img and line) the entry or the
// pattern, then the labels for yes and no.
CountResult CountIfExistGoto(const ScriptBlock& block, const ArgumentShape& shape) {
    if (!shape.HasFirst) {
        return BlockLacks(block, "ist leer und springt nicht.");
    }
    // HasFirst guarantees that the list is not empty, which front() needs.
    const ScriptArgument& first = block.Arguments.front();
    const std::string kind = LowerCp1252(first.Text);
    if (kind != "file" && kind != "img" && kind != "line") {
        return CountFinding{"argument-count", Severity::Error, first.Line,
                            "Die Art " + Q(first.Text) +
                                " gibt es nicht: der Block springt nie. Erlaubt sind file, img "
                                "und line."};
    }
    // "file" takes kind, path and two labels, which makes 4. "img" and "line" have an entry or a
    // pattern in between, which makes 5. CheckLabels assumes the same layout when it picks the
    // labels by index, so the two must change together.
    const std::size_t wanted = kind == "file" ? 4 : 5;
    if (block.Arguments.size() < wanted) {
        return BlockLacks(block, "der Art " + kind + " braucht " + Num(wanted) +
                                     " Zeilen (Art, Pfad, " +
                                     (kind == "file"  ? ""
                                      : kind == "img" ? "Eintrag, "
                                                      : "Muster, ") +
                                     "Marke f\xC3\xBCr ja, Marke f\xC3\xBCr nein), er hat " +
                                     Num(block.Arguments.size()) +
                                     ". Ohne Marke sucht der Sprung eine Zeile \xE2\x80\x9E:"
                                     "\xE2\x80\x9C und \xC3\xBC"
                                     "berspringt sonst den ganzen Rest des Skripts.");
    }
    if (block.Arguments.size() > wanted) {
        // `wanted` used as an index is the first line beyond those read: for "file" it is 4, the
        // fifth line.
        return Surplus(block.Arguments[wanted].Line,
                       "IfExistGoto der Art " + kind + " liest " + Num(wanted) +
                           " Zeilen; diese und die folgenden werden nicht beachtet.");
    }
    return std::nullopt;
}

using CountRule = CountResult (*)(const ScriptBlock&, const ArgumentShape&);

// The argument lines each command needs; a command not listed needs none.
constexpr std::pair<ScriptCommand, CountRule> kCountRules[] = {
    {ScriptCommand::AddLine, CountLineEdit},
    {ScriptCommand::ReplaceLine, CountLineEdit},
    {ScriptCommand::RemoveLine, CountRemoveLine},
    {ScriptCommand::AddIMG, CountTargetAndItems},
    {ScriptCommand::RemoveIMG, CountTargetAndItems},
    {ScriptCommand::ReplaceIMG, CountTargetAndItems},
    {ScriptCommand::Copy, CountTargetAndItems},
    {ScriptCommand::Move, CountTargetAndItems},
    {ScriptCommand::CreateFolder, CountTargetAndItems},
    {ScriptCommand::RebuildIMG, CountFirstLine},
    {ScriptCommand::ShellExecute, CountFirstLine},
    {ScriptCommand::Delete, CountDelete},
    {ScriptCommand::Rename, CountOneItem},
    {ScriptCommand::RemoveFolder, CountOneItem},
    {ScriptCommand::Goto, CountGoto},
    {ScriptCommand::IfExistGoto, CountIfExistGoto},
};

void Checker::CheckArgumentCount(const Place& at, const ScriptBlock& block) {
    // The first row for the command decides and ends the search, so a second row for it would have
    // no effect. A rule returns at most one finding, its most basic one, and a command without a
    // row passes.
    for (const auto& [command, rule] : kCountRules) {
        if (command != block.Command) {
            continue;
        }
        if (CountResult found = rule(block, ShapeOf(block))) {
            Add(at, std::move(found->Code), found->Level, found->Line, std::move(found->Text));
        }
        return;
    }
}

// `anchor` is true for a line written as a pattern. It is false for an added text line that merely
// serves as the next anchor: there a "#" is usually meant as text, so only an invalid pattern is
// reported.
void Checker::CheckPattern(const Place& at, const ScriptArgument& arg, bool anchor) {
    if (!PatternValid(arg.Text)) {
        Add(at, "invalid-pattern", Severity::Error, arg.Line,
            "Das Muster " + Q(arg.Text) +
                " ist ung\xC3\xBCltig (eine \xE2\x80\x9E[\xE2\x80\x9C ohne "
                "\xE2\x80\x9E]\xE2\x80\x9C "
                "oder ein absteigender Bereich): jede Bearbeitung damit schl\xC3\xA4gt fehl. "
                "Schreiben Sie \xE2\x80\x9E[[]\xE2\x80\x9C f\xC3\xBCr eine eckige Klammer.");
        // The hint about "#" would be pointless on a pattern that cannot be used at all.
        return;
    }
    if (anchor && HashNextToLiteral(arg.Text)) {
        Add(at, "hash-in-pattern", Severity::Warning, arg.Line,
            "Im Muster " + Q(arg.Text) +
                " steht \xE2\x80\x9E#\xE2\x80\x9C f\xC3\xBCr eine Ziffer (0-9), nicht "
                "f\xC3\xBCr "
                "das Zeichen #; nur eine Zeile, die genau so lautet, passt trotzdem. "
                "F\xC3\xBCr ein # schreiben Sie \xE2\x80\x9E[#]\xE2\x80\x9C, also " +
                Q(HashesLiteral(arg.Text)) + ".");
    }
}

void Checker::CheckPatterns(const Place& at, const ScriptBlock& block) {
    const bool lineEdit = block.Command == ScriptCommand::AddLine ||
                          block.Command == ScriptCommand::RemoveLine ||
                          block.Command == ScriptCommand::ReplaceLine;
    if (lineEdit) {
        for (const ScriptArgument& arg : block.Arguments) {
            if (arg.Index == 1) {
                CheckPattern(at, arg, true);
            }
        }
    }
    // Only the kind "line" has a pattern, and it is the third argument. With "file" index 2
    // already holds a label, which must not be tested as a pattern.
    if (block.Command == ScriptCommand::IfExistGoto && !block.Arguments.empty() &&
        LowerCp1252(block.Arguments.front().Text) == "line") {
        for (const ScriptArgument& arg : block.Arguments) {
            if (arg.Index == 2) {
                CheckPattern(at, arg, true);
            }
        }
    }
    if (block.Command == ScriptCommand::AddLine) {
        CheckAnchorJumps(at, block);
    }
}

// The anchor or an earlier added line that `text` (a pattern) matches.
const ScriptArgument* EarlierMatch(const ScriptArgument& anchor,
                                   const std::vector<const ScriptArgument*>& texts, std::size_t k) {
    // Without the file the line that the anchor will hit is not known, so the anchor's own text
    // stands in for it and its wildcards are compared as plain characters. It comes before the
    // added lines because it stands above them in the file.
    if (MatchesSafely(anchor.Text, texts[k]->Text)) {
        return &anchor;
    }
    for (std::size_t j = 0; j < k; ++j) {
        if (MatchesSafely(texts[j]->Text, texts[k]->Text)) {
            return texts[j];
        }
    }
    return nullptr;
}

// Each added line is the anchor of the next, searched from the top of
// the file: when it also matches the anchor or an earlier added line, the
// lines after it land up there.
void Checker::CheckAnchorJumps(const Place& at, const ScriptBlock& block) {
    std::vector<const ScriptArgument*> texts;
    const ScriptArgument* anchor = nullptr;
    for (const ScriptArgument& arg : block.Arguments) {
        if (arg.Index == 1) {
            anchor = &arg;
        } else if (arg.Index >= 2) {
            texts.push_back(&arg);
        }
    }
    // A path with a drive is not simulated even when a game folder is given, so this check on the
    // texts alone still applies to it. front() is valid because an anchor was found in the list.
    if (anchor == nullptr || (game_ != nullptr && GameRelative(block.Arguments.front().Text))) {
        return;  // with a game folder the edits themselves show it
    }
    // The last text is no anchor for anything, so the loop ends one short; written as k + 1, the
    // test also holds for an empty list. Example: for the anchor "a" and the texts "x", "b", "x",
    // "c" the third text matches the first, and the finding is put on the line of "c".
    for (std::size_t k = 0; k + 1 < texts.size(); ++k) {
        const ScriptArgument& t = *texts[k];
        if (!PatternValid(t.Text)) {
            CheckPattern(at, t, false);
            continue;
        }
        if (const ScriptArgument* earlier = EarlierMatch(*anchor, texts, k)) {
            Add(at, "anchor-jumps-back", Severity::Warning, texts[k + 1]->Line,
                "Der Anker dieser Zeile ist die Zeile davor, " + Q(t.Text) +
                    ", von oben gesucht; sie passt schon auf " + Q(earlier->Text) + " (Zeile " +
                    Num(earlier->Line) +
                    "), also landet diese Zeile und jede weitere dort statt unter der Zeile "
                    "davor. Teilen Sie den Block: ein neuer AddLine-Block mit einem Anker, der "
                    "nur einmal passt.");
            // One finding is enough: once a line has jumped, the ones after it land in the wrong
            // place too.
            return;
        }
    }
}

void Checker::CheckPackedNames(const Place& at, const ScriptBlock& block) {
    const bool archive =
        block.Command == ScriptCommand::AddIMG || block.Command == ScriptCommand::ReplaceIMG;
    const bool copy = block.Command == ScriptCommand::Copy || block.Command == ScriptCommand::Move;
    if (!archive && !copy) {
        return;
    }
    for (const ScriptArgument& arg : block.Arguments) {
        // For AddIMG and ReplaceIMG an item is looked up in the pack whatever it looks like. For
        // Copy and Move this holds only for a plain name, as an item with a separator or a colon
        // is a path.
        if (arg.Index < 2 || arg.Text.empty() || (copy && !IsPlainName(arg.Text))) {
            continue;
        }
        // Collected for the file-unused note at the end of Run, which is why it comes before the
        // tests that may skip or reject the name.
        usedNames_.insert(arg.Text);
        if (archive && arg.Text.size() > kImgNameSize) {
            Add(at, "name-too-long", Severity::Error, arg.Line,
                "Der Name " + Q(arg.Text) + " hat " + Num(arg.Text.size()) +
                    " Bytes; ein Archiveintrag hat h\xC3\xB6"
                    "chstens 24. K\xC3\xBCrzen Sie ihn.");
        }
        if (!pack_.EntriesKnown) {
            continue;
        }
        const auto it = entries_.find(arg.Text);
        if (it == entries_.end()) {
            std::string hint = " Legen Sie die Datei gepackt ins Pack.";
            // The exact lookup has failed, so a name that differs only in case is the likeliest
            // cause. If several do, the last one in map order ends up in the hint.
            for (const auto& [name, entry] : entries_) {
                if (EqualsNoCaseCp1252(name, arg.Text)) {
                    hint = " Im Pack hei\xC3\x9Ft sie " + Q(name) +
                           "; die Gro\xC3\x9F-/Kleinschreibung muss stimmen.";
                }
            }
            Add(at, "packed-file-missing", Severity::Error, arg.Line,
                std::string(archive ? "Der Archiveintrag " : "Die Datei ") + Q(arg.Text) +
                    " fehlt im Pack: die Installation bricht das Skript hier ab." + hint);
        } else if (!it->second->Packed) {
            Add(at, "packed-file-stored", Severity::Error, arg.Line,
                "Die Datei " + Q(arg.Text) +
                    " liegt ungepackt im Pack; Skripte entpacken ihre Dateien und brechen hier "
                    "ab. Packen Sie sie (ohne --store).");
        }
    }
}

void Checker::CheckLabels(const Place& at, const ScriptOutline& outline, const ScriptBlock& block) {
    std::vector<const ScriptArgument*> labels;
    if (block.Command == ScriptCommand::Goto) {
        if (!block.Arguments.empty()) {
            labels.push_back(&block.Arguments.front());
        }
    } else if (block.Command == ScriptCommand::IfExistGoto && !block.Arguments.empty()) {
        const std::string kind = LowerCp1252(block.Arguments.front().Text);
        // Index of the first label; the second follows directly. An unknown kind gives -1 and so
        // no labels, because CountIfExistGoto already reports that the block never jumps.
        const std::int64_t first = kind == "file" ? 2 : kind == "img" || kind == "line" ? 3 : -1;
        for (const ScriptArgument& arg : block.Arguments) {
            if (first >= 0 && (arg.Index == first || arg.Index == first + 1)) {
                labels.push_back(&arg);
            }
        }
    }
    // Last line that belongs to the block: the closing line, or for an unclosed block its last
    // argument, or the opener if it has none. A label counts as reachable only below this line.
    const std::size_t end = block.CloseLine != 0      ? block.CloseLine
                            : block.Arguments.empty() ? block.OpenLine
                                                      : block.Arguments.back().Line;
    for (const ScriptArgument* label : labels) {
        bool found = false;
        bool above = false;
        // Jumps go forward only. A label above the block does not satisfy the jump and merely
        // changes the wording of the message. If the name occurs both above and below, the one
        // below is enough.
        for (const ScriptLineRef& l : outline.Labels) {
            if (EqualsNoCaseCp1252(l.Text, label->Text)) {
                (l.Line > end ? found : above) = true;
            }
        }
        if (!found) {
            Add(at, "label-missing", Severity::Error, label->Line,
                "Die Sprungmarke " + Q(":" + label->Text) +
                    (above ? " steht \xC3\xBC"
                             "ber dem Sprung; Spr\xC3\xBCnge gehen nur "
                             "vorw\xC3\xA4rts"
                           : " steht nirgends unter dem Sprung") +
                    ": springt er dorthin, wird der ganze Rest des Skripts \xC3\xBC"
                    "bersprungen. Schreiben Sie die Zeile " +
                    Q(":" + label->Text) +
                    " (ab dem Zeilenanfang, au\xC3\x9F"
                    "erhalb eines Blocks) unter den Block.");
        }
    }
}

// Reads a file through the view on first use and afterwards returns the cached copy, which
// SimulateLineEdits changes in place. A file that is not there is cached too and gives null. The
// pointer lasts until the entry is erased, which Copy and Move do. game_ must not be null here.
std::string* Checker::GameText(const std::string& rel) {
    const std::string key = PathKey(rel);
    auto it = texts_.find(key);
    if (it == texts_.end()) {
        it = texts_.emplace(key, game_->ReadFile(rel)).first;
    }
    return it->second ? &*it->second : nullptr;
}

// Works like GameText, but keeps only the entry names in lower case, so the simulation ignores
// case. Null means that the view returned no entry list for the path.
ArchiveState* Checker::GameArchive(const std::string& rel) {
    const std::string key = PathKey(rel);
    auto it = archives_.find(key);
    if (it == archives_.end()) {
        std::optional<ArchiveState> state;
        if (auto names = game_->ArchiveEntries(rel)) {
            state.emplace();
            for (const std::string& name : *names) {
                state->Names.insert(LowerCp1252(name));
            }
        }
        it = archives_.emplace(key, std::move(state)).first;
    }
    return it->second ? &*it->second : nullptr;
}

void Checker::SimulateLineEdits(const Place& at, const ScriptBlock& block, const std::string& rel) {
    std::string* content = GameText(rel);
    if (content == nullptr) {
        return;
    }
    const EditMode mode = block.Command == ScriptCommand::AddLine      ? EditMode::Add
                          : block.Command == ScriptCommand::RemoveLine ? EditMode::Remove
                                                                       : EditMode::Replace;
    std::string pattern;
    std::size_t patternLine = 0;
    // Both this and the result of FirstMatchingLine count lines from 0; the messages add 1.
    std::optional<std::size_t> expected;  // AddLine: where the next anchor should be
    bool jumpReported = false;
    for (const ScriptArgument& arg : block.Arguments) {
        if (arg.Index == 1) {
            pattern = arg.Text;
            patternLine = arg.Line;
            continue;
        }
        // Index 0 is the file, which the caller has resolved, and from 2 on each argument is one
        // edit. An edit whose pattern is invalid is skipped, since neither the search nor the
        // replay could use it.
        if (arg.Index < 2 || !PatternValid(pattern)) {
            continue;
        }
        // The length is tested first because size() - 2 would wrap around for a text of fewer than
        // two bytes.
        if (content->size() < 2 || content->substr(content->size() - 2) != "\r\n") {
            *content += "\r\n";  // as each edit of the install makes it first
        }
        const std::optional<std::size_t> match = FirstMatchingLine(*content, pattern);
        if (!match) {
            // Has to be worked out before EditTextInPlace runs, as the edit changes the lines that
            // the hint quotes.
            const std::string why = WhyNoMatch(*content, pattern);
            // AddLine still puts its text at the end of the file, so a missed anchor is a warning
            // on the line the anchor came from. Remove and Replace do nothing without a match, so
            // that is an error on the line asking for the edit.
            if (mode == EditMode::Add) {
                Add(at, "pattern-no-match", Severity::Warning, patternLine,
                    "Der Anker " + Q(pattern) + " passt auf keine Zeile von " + Q(rel) +
                        ": die Zeile " + Q(arg.Text) +
                        " wird als letzte Zeile ohne abschlie\xC3\x9F"
                        "endes CR LF angeh\xC3\xA4ngt." +
                        why);
            } else {
                Add(at, "pattern-no-match", Severity::Error, arg.Line,
                    "Das Muster " + Q(pattern) + " passt auf keine Zeile von " + Q(rel) +
                        (mode == EditMode::Remove ? " (mehr)" : "") +
                        ": diese Bearbeitung schl\xC3\xA4gt fehl." + why);
            }
        } else if (mode == EditMode::Add && expected && *match < *expected && !jumpReported) {
            // Example: the anchor is at 4, so the added line goes to 5 and `expected` is 5. If the
            // next search stops at 2, the added text matched a line further up. Only the first
            // jump in a block is reported, because the later ones follow from it.
            jumpReported = true;
            Add(at, "anchor-jumps-back", Severity::Warning, arg.Line,
                "Der Anker dieser Zeile ist die Zeile davor, " + Q(pattern) +
                    ", von oben gesucht: sie passt schon auf Zeile " + Num(*match + 1) + " von " +
                    Q(rel) + ", nicht erst auf die eben eingef\xC3\xBCgte Zeile " +
                    Num(*expected + 1) +
                    ". Diese und die folgenden Zeilen landen dort. Teilen Sie den Block: ein "
                    "neuer AddLine-Block mit einem Anker, der nur einmal passt.");
        }
        // Applied even after a failed match, so that the following lines and blocks see the text
        // as the install would leave it.
        EditTextInPlace(*content, pattern, arg.Text, mode);
        if (mode == EditMode::Add) {
            // After a failed match the text went to the end of the file and there is no position
            // to compare with, so the next line is not judged as a jump.
            expected = match ? std::optional<std::size_t>(*match + 1) : std::nullopt;
            // The added text becomes the pattern for the next line, and a "#" in it then stands
            // for a digit. Remove and Replace keep the pattern of index 1 for all their lines.
            pattern = arg.Text;
            patternLine = arg.Line;
        }
    }
}

void Checker::SimulateArchive(const Place& at, const ScriptBlock& block) {
    const std::optional<std::string> rel = GameRelative(block.Arguments.front().Text);
    if (!rel) {
        return;
    }
    ArchiveState* archive = GameArchive(*rel);
    if (archive == nullptr) {
        // An archive that a Copy or Move put there has unknown entries: it is not reported as
        // missing, but its block cannot be simulated either.
        if (created_.count(PathKey(*rel)) == 0) {
            Add(at, "game-archive-missing", Severity::Error, block.Arguments.front().Line,
                "Das Archiv " + Q(*rel) +
                    " fehlt im Spielordner (oder ist kein VER2-Archiv): das Skript bricht hier "
                    "ab. Pr\xC3\xBC"
                    "fen Sie den Pfad (relativ zum Spielordner).");
        }
        return;
    }
    for (const ScriptArgument& arg : block.Arguments) {
        if (arg.Index < 2) {
            continue;
        }
        const std::string name = LowerCp1252(arg.Text);
        // Taken before the set is changed below, so the finding describes the archive as this line
        // meets it, including what earlier lines of the same block did.
        const bool present = archive->Names.count(name) != 0;
        if (block.Command == ScriptCommand::RemoveIMG) {
            // Only a note, since the script goes on: removing an absent entry has no effect, just
            // as the erase below has none.
            if (!present) {
                Add(at, "entry-not-in-archive", Severity::Note, arg.Line,
                    Q(arg.Text) + " steht nicht in " + Q(*rel) + ": RemoveIMG entfernt nichts.");
            }
            archive->Names.erase(name);
        } else if (block.Command == ScriptCommand::ReplaceIMG) {
            if (!present) {
                Add(at, "entry-not-in-archive", Severity::Note, arg.Line,
                    Q(arg.Text) + " steht nicht in " + Q(*rel) +
                        ": ReplaceIMG f\xC3\xBCgt die Datei nur hinzu.");
            }
            archive->Names.insert(name);
        } else if (block.Command == ScriptCommand::AddIMG) {
            archive->Names.insert(name);
        } else if (block.Command == ScriptCommand::RebuildIMG) {
            // The lines of RebuildIMG name further archives rather than entries, so `name` and
            // `present` play no part here. The first archive was handled above through front(); a
            // path with a drive is passed over.
            if (auto other = GameRelative(arg.Text);
                other && GameArchive(*other) == nullptr && created_.count(PathKey(*other)) == 0) {
                Add(at, "game-archive-missing", Severity::Error, arg.Line,
                    "Das Archiv " + Q(*other) +
                        " fehlt im Spielordner (oder ist kein VER2-Archiv): das Skript bricht "
                        "hier ab.");
            }
        }
    }
}

void Checker::CheckAgainstGame(const Place& at, const ScriptBlock& block) {
    // The cases below take the first argument as the file, archive, kind or target folder, which
    // only index 0 can be. A block without it is left to the count rules.
    if (block.Arguments.empty() || block.Arguments.front().Index != 0) {
        return;
    }
    const ScriptArgument& first = block.Arguments.front();
    switch (block.Command) {
        case ScriptCommand::AddLine:
        case ScriptCommand::RemoveLine:
        case ScriptCommand::ReplaceLine: {
            const std::optional<std::string> rel = GameRelative(first.Text);
            // A path with a drive lies outside the view, and the text of a file put there by Copy
            // or Move is unknown, so neither can be replayed.
            if (!rel || created_.count(PathKey(*rel)) != 0) {
                return;
            }
            // One finding stands for the whole block; replaying it would have to report each edit
            // as failed.
            if (GameText(*rel) == nullptr) {
                Add(at, "game-file-missing", Severity::Error, first.Line,
                    "Die Datei " + Q(*rel) +
                        " fehlt im Spielordner: jede Bearbeitung dieses Blocks schl\xC3\xA4gt "
                        "fehl. Pr\xC3\xBC"
                        "fen Sie den Pfad (relativ zum Spielordner).");
                return;
            }
            SimulateLineEdits(at, block, *rel);
            return;
        }
        case ScriptCommand::IfExistGoto: {
            // For "file" and "img" absence is simply one of the answers the test can give. Only
            // "line" has to read the file and ends the script when it is not there.
            if (LowerCp1252(first.Text) != "line" || block.Arguments.size() < 2) {
                return;
            }
            const std::optional<std::string> rel = GameRelative(block.Arguments[1].Text);
            if (rel && created_.count(PathKey(*rel)) == 0 && GameText(*rel) == nullptr) {
                Add(at, "game-file-missing", Severity::Error, block.Arguments[1].Line,
                    "Die Datei " + Q(*rel) +
                        " fehlt im Spielordner: der Test der Art line bricht das Skript ab.");
            }
            return;
        }
        case ScriptCommand::AddIMG:
        case ScriptCommand::RemoveIMG:
        case ScriptCommand::ReplaceIMG:
        case ScriptCommand::RebuildIMG:
            SimulateArchive(at, block);
            return;
        case ScriptCommand::Copy:
        case ScriptCommand::Move: {
            const std::optional<std::string> rel = GameRelative(first.Text);
            if (!rel) {
                return;
            }
            // An empty path is the game folder itself and needs no lookup.
            if (!rel->empty() && !game_->IsFolder(*rel) && created_.count(PathKey(*rel)) == 0) {
                Add(at, "game-folder-missing", Severity::Error, first.Line,
                    "Der Zielordner " + Q(*rel) +
                        " fehlt im Spielordner: das Kopieren bricht das Skript ab. Legen Sie "
                        "ihn vorher an oder pr\xC3\xBC"
                        "fen Sie den Pfad.");
                return;
            }
            for (const ScriptArgument& arg : block.Arguments) {
                if (arg.Index >= 2 && !arg.Text.empty()) {
                    // Only the last part of the item is kept: "src\gta.dat" copied to "data"
                    // becomes "data\gta.dat". For the game folder itself no separator is put in
                    // front, so the key equals the one GameRelative and PathKey produce for the
                    // same file.
                    const std::string target =
                        (rel->empty() ? std::string() : *rel + "\\") + LastComponent(arg.Text);
                    created_.insert(PathKey(target));
                    // A copy read earlier no longer shows what is at that path. Together with the
                    // mark in created_ this keeps later line edits from being replayed on the old
                    // text.
                    texts_.erase(PathKey(target));
                }
            }
            return;
        }
        default:
            return;
    }
}

}  // namespace

std::string_view SeverityName(FindingSeverity severity) {
    // There is no default case, so a compiler can warn when a severity is added but not named
    // here. The return after the switch serves values outside the listed ones.
    switch (severity) {
        case FindingSeverity::Error:
            return "error";
        case FindingSeverity::Warning:
            return "warning";
        case FindingSeverity::Note:
            return "note";
    }
    return "error";
}

// `game` may be null, and the checks against the game folder are then left out. The Checker exists
// only during this call, so the returned findings do not depend on `pack` or `game` living on.
std::vector<PackFinding> CheckPackContents(const PackContents& pack, const GameFolderView* game) {
    return Checker(pack, game).Run();
}

std::string FindingsJson(std::string_view source, std::string_view game,
                         const std::vector<PackFinding>& findings) {
    // ordered_json keeps the keys in the order they are set, so the layout of the report follows
    // the statements below.
    nlohmann::ordered_json doc;
    doc["source"] = std::string(source);
    // Null tells a reader that no game folder was used, which an empty string would leave open.
    // The 0 values of Mod and Line become null for the same reason.
    doc["game"] =
        game.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(std::string(game));
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const PackFinding& f : findings) {
        nlohmann::ordered_json item;
        item["code"] = f.Code;
        item["severity"] = std::string(SeverityName(f.Severity));
        // Section is still in cp1252 and is converted here. ModName and Text were converted when
        // the finding was made, and a second conversion would garble their umlauts.
        item["section"] = Cp1252ToUtf8(f.Section);
        item["mod"] = f.Mod == 0 ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(f.Mod);
        item["modName"] = f.ModName;
        item["key"] = f.Key;
        item["line"] =
            f.Line == 0 ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(f.Line);
        item["text"] = f.Text;
        list.push_back(std::move(item));
    }
    doc["findings"] = std::move(list);
    const FindingCounts counts = CountFindings(findings);
    // nlohmann::json turns a list whose elements are all pairs starting with a string into an
    // object, so this yields {"errors": ...} and not an array.
    doc["counts"] = {
        {"errors", counts.Errors}, {"warnings", counts.Warnings}, {"notes", counts.Notes}};
    // Names from a pack may hold bytes that are no UTF-8; they become U+FFFD.
    return doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

FindingCounts CountFindings(const std::vector<PackFinding>& findings) {
    // The loop only adds, so the result relies on the members of FindingCounts starting at zero;
    // an empty list of findings returns them unchanged.
    FindingCounts counts;
    for (const PackFinding& f : findings) {
        switch (f.Severity) {
            case FindingSeverity::Error:
                ++counts.Errors;
                break;
            case FindingSeverity::Warning:
                ++counts.Warnings;
                break;
            case FindingSeverity::Note:
                ++counts.Notes;
                break;
        }
    }
    return counts;
}

}  // namespace skav
