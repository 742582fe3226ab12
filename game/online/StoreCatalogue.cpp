/*
 * Holds the pointer to the store catalogue in force, which is never null because a do-nothing
 * catalogue stands in.
 */
#include "game/online/StoreCatalogue.h"

namespace Vyx::Game {

namespace {
StoreCatalogueService gNullCatalogue;
StoreCatalogueService* gCatalogue = &gNullCatalogue;
} // namespace

StoreCatalogueService& storeCatalogue() { return *gCatalogue; }

void setStoreCatalogue(StoreCatalogueService* catalogue) { gCatalogue = catalogue ? catalogue : &gNullCatalogue; }

} // namespace Vyx::Game
