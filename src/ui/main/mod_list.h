#pragma once
// picModList: the mods of the selected category in catalogue order, one
// 30-pixel row each with the name, the one-line description and the tick
// mark of the mod's Selected flag. A list without rows shows "Keine Mods in
// dieser Kategorie gefunden." while a pack is open, and how to open one while
// none is; both are printed once into pictures the list's background takes.

#include <QImage>
#include <QStringList>

#include "ui/main/list_context.h"
#include "ui/main/list_view.h"

namespace skav::ui {

class ModList : public ListView {
    Q_OBJECT

public:
    ModList(ListsContext& context, QWidget* parent = nullptr);

    // DrawModList: paints the visible rows of the selected category's mods,
    // sizes the scroll bar from all of them and presents the buffer. Does
    // nothing while drawLists is false.
    void Draw() override;
    // Clears the list to its background (the empty-list message) and shows it.
    void ClearList();
    // ScrollModIntoView: scrolls so that row `pos` is fully visible.
    void ScrollIntoView(int pos);

    // Catalogue index (1-based) of the mod at position `pos` of the selected
    // category; 0 when there is none.
    int ModIndexAt(int pos) const;
    // The number of mods of the selected category; 0 when none is selected.
    int RowCount() const;

    // Button 0 is the simulated press of the keys: it shows the selected mod
    // without moving the selection.
    void OnMouseDown(int button, int shift, int x, int y) override;
    void OnClick() override;
    void OnKeyDown(int keyCode, int shift) override;
    void OnMouseMove(int button, int shift, int x, int y, bool over) override;
    void OnGotFocus() override;
    // The conflict note of the mod under the point.
    QString ToolTipAt(QPoint pos) const override;

    static const char* EmptyListMessage() { return "Keine Mods in dieser Kategorie gefunden."; }
    // The lines shown while no pack (no category) is loaded.
    static const char* const* NoPackMessage();

private:
    QImage PrintMessage(const QStringList& lines) const;
    void ShowBackgroundMessage();

    ListsContext& ctx_;
    QImage emptyCategory_;
    QImage noPack_;
};

}  // namespace skav::ui
