/*
 * Builds packs from short specs and sets up the two lists for the tests, with helpers to check
 * painted pixels. Open() keeps the pack in the fixture, connects the lists to a host that only
 * records calls, gives both lists a fixed size and draws them. Tests then act on the lists and
 * read the result from the shared state, the pack, the record or the paint buffer.
 */
#include "list_fixture.h"

namespace skav::test {

ModPack MakePack(const std::vector<CategorySpec>& categories, const std::vector<ModSpec>& mods) {
    ModPack pack;
    for (const ModSpec& m : mods) {
        ModEntry mod;
        mod.TypeID = m.typeId;
        mod.Name = m.name;
        mod.Description = "line of " + m.name;
        mod.Readme = "readme " + m.name;
        mod.Picture = m.name + ".png";
        pack.Mods.push_back(mod);
    }
    for (const CategorySpec& c : categories) {
        ModCategory category;
        category.TypeID = c.typeId;
        category.Name = c.name;
        category.Description = "about " + c.name;
        category.Picture = c.name + ".png";
        for (const ModSpec& m : mods) {
            // Counts by TypeID, so two categories with the same TypeID both count the same mods,
            // and a mod with an unknown TypeID is counted nowhere.
            category.ModCount += m.typeId == c.typeId ? 1 : 0;
        }
        pack.Categories.push_back(category);
    }
    return pack;
}

void ListsTest::Open(ModPack p, int height) {
    // Moved into the member first, because the lists get its address below and work on it for the
    // rest of the test.
    pack = std::move(p);
    window = std::make_unique<QWidget>();
    ui::ListsHost h;
    h.PlayClick = [this] { ++host.clicks; };
    h.ShowDescription = [this](const std::string& text) { host.description = text; };
    h.SetPicture = [this](const std::string& name) { host.pictures.push_back(name); };
    lists = new ui::MainLists(window.get(), h);
    lists->SetPack(&pack);
    lists->picTypeList()->setGeometry(0, 0, 200, height);
    lists->picModList()->setGeometry(210, 0, 200, height);
    lists->RedrawLists(true);
}

bool HasColor(const QImage& image, const QRect& area, ui::OleColor color) {
    const QRgb want = ui::ToQColor(color).rgb();
    // QRect's bottom() and right() are the last row and column inside the area, hence <=.
    // QRect(185, 31, 10, 28) covers x 185 to 194 and y 31 to 58.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixel(x, y) == want) {
                return true;
            }
        }
    }
    return false;
}

// One differing pixel ends the search. An empty area counts as true, while HasColor gives false
// for it.
bool AllColor(const QImage& image, const QRect& area, ui::OleColor color) {
    const QRgb want = ui::ToQColor(color).rgb();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixel(x, y) != want) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace skav::test
