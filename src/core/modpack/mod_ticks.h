#pragma once
// Which mods of a pack are ticked for installation, by category. A
// category's SelState sums up its mods' ticks: 1 when all are ticked (also
// when it has none), 2 when some are, 0 when none is.

#include <cstdint>

#include "core/modpack/mod_pack.h"

namespace skav {

// The tick state the mods with `typeId` add up to. A category without mods
// counts as not ticked (0).
std::int16_t CountTickState(const ModPack& pack, std::int16_t typeId);

// Recounts the SelState of the first category with `typeId` after a tick of
// one of its mods changed; other categories with the same TypeID keep theirs.
void RecountCategoryTicks(ModPack& pack, std::int16_t typeId);

// Ticks all mods of category `number` (1-based), or unticks them all when the
// category is fully ticked: a partly ticked category becomes fully ticked.
// Throws Error when the number is out of range.
void ToggleCategoryTicks(ModPack& pack, int number);

}  // namespace skav
