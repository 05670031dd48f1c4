/*
 * Derives a category's tick state from the mods that share its TypeID, and sets the ticks of those
 * mods when the category is toggled.
 */
#include "core/modpack/mod_ticks.h"

namespace skav {

std::int16_t CountTickState(const ModPack& pack, std::int16_t typeId) {
    int total = 0;
    int ticked = 0;
    for (const ModEntry& mod : pack.Mods) {
        if (mod.TypeID == typeId) {
            ++total;
            ticked += mod.Selected ? 1 : 0;
        }
    }
    // An empty category has total 0 and ticked 0; without the first test the equality alone would
    // make it 1.
    if (total > 0 && ticked == total) {
        return 1;
    }
    return ticked > 0 ? 2 : 0;
}

void RecountCategoryTicks(ModPack& pack, std::int16_t typeId) {
    for (ModCategory& category : pack.Categories) {
        if (category.TypeID == typeId) {
            category.SelState = CountTickState(pack, typeId);
            return;
        }
    }
}

void ToggleCategoryTicks(ModPack& pack, int number) {
    ModCategory& category = pack.Category(number);
    category.SelState = category.SelState == 1 ? 0 : 1;
    for (ModEntry& mod : pack.Mods) {
        if (mod.TypeID == category.TypeID) {
            mod.Selected = category.SelState == 1;
        }
    }
}

}  // namespace skav
