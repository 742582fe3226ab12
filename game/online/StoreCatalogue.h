#pragma once
// The store catalogue as the online objects reach it: the login monitor refreshes it on
// connecting. The store fills it in; until then the null catalogue does nothing.
namespace Vyx::Game {

class StoreCatalogueService
{
public:
    virtual ~StoreCatalogueService() = default;
    virtual void refresh() {}
};

// The catalogue in force (the null one unless set).
StoreCatalogueService& storeCatalogue();
// Null puts the null catalogue back.
void setStoreCatalogue(StoreCatalogueService* catalogue);

} // namespace Vyx::Game
