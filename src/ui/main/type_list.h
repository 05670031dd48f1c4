#pragma once
// picTypeList: the categories of the loaded pack, one 30-pixel row each with
// the name, "Anzahl Mods: " and the count, and a tick mark showing whether
// all (full mark), some (faded mark) or none of the category's mods are
// ticked. Pressing a row selects the category and lists its mods; a press in
// the tick column followed by its click ticks or unticks all of them.

#include "ui/main/list_context.h"
#include "ui/main/list_view.h"

namespace skav {
struct ModEntry;
}

namespace skav::ui {

class TypeList : public ListView {
    Q_OBJECT

public:
    TypeList(ListsContext& context, QWidget* parent = nullptr);

    // DrawTypeList: paints every row into the buffer, sizes the scroll bar
    // and presents the buffer. Does nothing while drawLists is false.
    void Draw() override;
    // ScrollTypeIntoView: scrolls so that row `pos` is fully visible.
    void ScrollIntoView(int pos);
    // Recomputes the SelState of the first category with the mod's TypeID
    // (1 all ticked, 2 some, 0 none) and repaints the list.
    void SetTypeSelection(const ModEntry& mod);

    // Button 0 is the simulated press of the keys and of pack opening: it
    // re-applies the selected category without changing it.
    void OnMouseDown(int button, int shift, int x, int y) override;
    void OnClick() override;
    void OnKeyDown(int keyCode, int shift) override;
    void OnMouseMove(int button, int shift, int x, int y, bool over) override;
    void OnGotFocus() override;
    // The conflict note of the category under the point.
    QString ToolTipAt(QPoint pos) const override;

private:
    ListsContext& ctx_;
};

}  // namespace skav::ui
