/*
 * Shows the mods of the selected category as rows, and handles selecting, ticking, hovering and
 * key moves on them. No rows are stored: a row is a 1-based position among the pack's mods whose
 * TypeID matches the category, and painting, counting and lookup each walk the pack's catalogue
 * for it. Selection, hover, scroll offset and the tick flag live in the shared list context. A
 * mouse press selects the row and may set the tick flag, and the click that follows acts on both,
 * so the press has to come first.
 */
#include "ui/main/mod_list.h"

#include <QPainter>
#include <algorithm>

#include "core/modpack/mod_pack.h"
#include "core/platform/codepage.h"
#include "ui/controls/device_image.h"
#include "ui/controls/key_codes.h"
#include "ui/main/list_style.h"
#include "ui/main/type_list.h"

namespace skav::ui {

namespace {

// The pack's texts are Windows-1252, while QString::fromStdString reads UTF-8, so they are
// converted first; without that, umlauts would come out garbled.
QString ToQString(const std::string& cp1252) {
    return QString::fromStdString(Cp1252ToUtf8(cp1252));
}

// Offsets of the message text inside its picture; PrintMessage also adds them to the picture's
// size.
constexpr int kMessageLeft = 15;
constexpr int kMessageTop = 10;

}  // namespace

// Both messages are painted once here and kept, so a later draw only chooses between two finished
// pictures.
ModList::ModList(ListsContext& context, QWidget* parent)
    : ListView(parent),
      ctx_(context),
      emptyCategory_(PrintMessage({QString::fromUtf8(EmptyListMessage())})) {
    QStringList lines;
    for (const char* const* line = NoPackMessage(); *line != nullptr; ++line) {
        lines << QString::fromUtf8(*line);
    }
    noPack_ = PrintMessage(lines);
    ctx_.mods = this;
    ScrollRows(ctx_.state.modOffset);
    ShowBackgroundMessage();
    Clear();
}

// The array ends with nullptr, which is where the constructor's loop stops; a new line of text has
// to go before it.
const char* const* ModList::NoPackMessage() {
    static const char* const kLines[] = {
        "Kein Modpack geöffnet.",
        "Öffne eines unter \"Optionen\" mit \"Modpack öffnen...\"",
        "oder mit einem Doppelklick auf eine .vexa-Datei.",
        nullptr,
    };
    return kLines;
}

// The widest line sets the width and the tallest the spacing of all lines. Three lines of height
// 13.5 give 10 + 40 + 2 = 52 pixels; the last starts at 37 and ends at 50.5, so the extra 2 covers
// the fraction lost in the cast.
QImage ModList::PrintMessage(const QStringList& lines) const {
    const QFont& font = Fonts().secondLine;
    double width = 0;
    double lineHeight = 0;
    for (const QString& line : lines) {
        const QSizeF size = TextSize(font, line);
        width = std::max(width, size.width());
        lineHeight = std::max(lineHeight, size.height());
    }
    QImage picture =
        DeviceImage(*this, QSize(kMessageLeft + static_cast<int>(width) + 2,
                                 kMessageTop + static_cast<int>(lineHeight * lines.size()) + 2));
    picture.fill(ToQColor(kListBackground));
    QPainter painter(&picture);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        DrawText(painter, QPointF(kMessageLeft, kMessageTop + lineHeight * i), lines[i], font,
                 ToQColor(kMutedText));
    }
    return picture;
}

void ModList::ShowBackgroundMessage() {
    SetBackgroundPicture(ctx_.CategoryCount() == 0 ? noPack_ : emptyCategory_);
}

// Turns a row position into a 1-based index into Mods, or 0 for none. With TypeIDs 5, 7, 5 and
// category 5 selected, position 2 gives index 3.
int ModList::ModIndexAt(int pos) const {
    const ListState& s = ctx_.state;
    if (pos < 1 || s.selectedType < 1 || s.selectedType > ctx_.CategoryCount()) {
        return 0;
    }
    // selectedType is a position in the category list, not a TypeID, so it is range-checked above
    // before this lookup.
    const std::int16_t typeId = ctx_.pack->Category(s.selectedType).TypeID;
    int p = 0;
    for (std::size_t i = 0; i < ctx_.pack->Mods.size(); ++i) {
        if (ctx_.pack->Mods[i].TypeID == typeId && ++p == pos) {
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

int ModList::RowCount() const {
    const ListState& s = ctx_.state;
    if (s.selectedType < 1 || s.selectedType > ctx_.CategoryCount()) {
        return 0;
    }
    const std::int16_t typeId = ctx_.pack->Category(s.selectedType).TypeID;
    return static_cast<int>(
        std::count_if(ctx_.pack->Mods.begin(), ctx_.pack->Mods.end(),
                      [typeId](const ModEntry& m) { return m.TypeID == typeId; }));
}

void ModList::Draw() {
    const ListState& s = ctx_.state;
    if (!s.drawLists) {
        if (ctx_.CategoryCount() == 0) {
            ClearList();  // nothing else paints the list until a pack is open
        }
        return;
    }
    ShowBackgroundMessage();
    Clear();
    // The range tests stand first so that Category is not asked for a position outside the list.
    if (s.selectedType < 1 || s.selectedType > ctx_.CategoryCount() ||
        ctx_.pack->Category(s.selectedType).ModCount < 1) {
        Present();  // the empty-list message; the bar stays as it is
        return;
    }
    const std::int16_t typeId = ctx_.pack->Category(s.selectedType).TypeID;
    const int height = InnerHeight();
    int p = 0;
    if (!Canvas().isNull()) {  // a list of no size paints nothing but still sizes its bar
        QPainter painter(&Canvas());
        // Walks the whole catalogue to size the bar; paints only what shows.
        for (const ModEntry& mod : ctx_.pack->Mods) {
            if (mod.TypeID != typeId) {
                continue;
            }
            // Counted before the visibility test: the total, including rows out of view, sizes the
            // bar below.
            ++p;
            const int top = RowTop(p, s.modOffset);
            if (top > height || top + kRowHeight < 0) {
                continue;
            }
            // The mark is looked up by catalogue index, worked out from the entry's address: the
            // third entry gives 2 + 1 = 3. This needs the loop variable to stay a reference into
            // Mods, not a copy.
            const RowContent content{
                ToQString(mod.Name),
                ToQString(mod.Description),
                2,
                mod.Selected ? TickMark::kFull : TickMark::kNone,
                MarkLeft(),
                !ctx_.marks.Mod(static_cast<int>(&mod - ctx_.pack->Mods.data()) + 1).isEmpty()};
            PaintRow(painter, top, InnerWidth(),
                     ModRowColors(PickRowLook(p, s.selectedModPos, s.hoverModPos)), content);
        }
    }
    ScrollBar()->SetMax(ListMax(p, height));
    ScrollBar()->SetShown(ScrollBar()->Max() != 0);
    Present();
}

void ModList::ClearList() {
    ShowBackgroundMessage();
    Clear();
    Present();
}

void ModList::ScrollIntoView(int pos) {
    ScrollRowIntoView(pos, ctx_.state.modOffset);
}

// Button 1 picks the row under the mouse. Button 0 comes from OnKeyDown, which has already set the
// selection and drawn it, so only the sound, description and picture are left to do.
void ModList::OnMouseDown(int button, int /*shift*/, int x, int y) {
    ctx_.PlayClick();
    ListState& s = ctx_.state;
    if (button == 1) {
        s.selectedModPos = RowAt(y, s.modOffset);
    }
    if (button != 0) {
        s.selectedModIndex = ModIndexAt(s.selectedModPos);
        Draw();
    }
    if (x < kTickColumnWidth) {
        s.tickClick = true;
    }
    if (s.selectedModIndex < 1 || ctx_.pack == nullptr ||
        s.selectedModIndex > static_cast<int>(ctx_.pack->Mods.size())) {
        return;  // below the last row: the pane keeps its content
    }
    const ModEntry& mod = ctx_.pack->Mod(s.selectedModIndex);
    if (ctx_.host.ShowDescription) {
        ctx_.host.ShowDescription(mod.Readme);
    }
    if (ctx_.host.SetPicture) {
        ctx_.host.SetPicture(mod.Picture);
    }
}

// Toggles the mod only if the press fell in the tick column. The toggle comes before
// SetTypeSelection and TicksChanged, so both work with the new tick.
void ModList::OnClick() {
    ListState& s = ctx_.state;
    const TickClickConsumed consumed{s.tickClick};
    if (s.selectedModIndex < 1 || ctx_.pack == nullptr ||
        s.selectedModIndex > static_cast<int>(ctx_.pack->Mods.size())) {
        return;
    }
    ModEntry& mod = ctx_.pack->Mod(s.selectedModIndex);
    if (s.tickClick) {
        mod.Selected = !mod.Selected;
        Draw();
    }
    ctx_.types->SetTypeSelection(mod);
    if (s.tickClick && ctx_.host.TicksChanged) {
        ctx_.host.TicksChanged();
    }
}

void ModList::OnKeyDown(int keyCode, int shift) {
    ListState& s = ctx_.state;
    // Without a selection the keys move nothing; the page keys' steps are
    // highlight-only (shift 1) but the last, so the description follows only
    // where the page ends.
    ctx_.SelectionKey(*this, keyCode, s.selectedModPos, RowCount(), false, 1);
    if (s.selectedModPos < 1) {
        return;
    }
    s.selectedModIndex = ModIndexAt(s.selectedModPos);
    // Scrolling comes before Draw, which places the rows by the scroll offset.
    ScrollIntoView(s.selectedModPos);
    Draw();
    // Shift alone moves the highlight without the click or the description.
    if (shift != 1) {
        // The x just past the tick column keeps this call from setting the tick flag; y is not
        // read for button 0.
        OnMouseDown(0, 0, kTickColumnWidth + 1, 0);
    }
}

void ModList::OnMouseMove(int /*button*/, int /*shift*/, int /*x*/, int y, bool over) {
    ListState& s = ctx_.state;
    ctx_.TrackHover(*this, s.hoverModPos, s.lastHoverModPos, s.modOffset, y, over);
}

QString ModList::ToolTipAt(QPoint pos) const {
    return ctx_.marks.Mod(ModIndexAt(RowAt(pos.y(), ctx_.state.modOffset)));
}

// OnMouseDown sets the flag but does not clear it, so one left over from a press without a click
// is dropped here, before it can make a later click toggle a mod.
void ModList::OnGotFocus() {
    ctx_.state.tickClick = false;
}

}  // namespace skav::ui
