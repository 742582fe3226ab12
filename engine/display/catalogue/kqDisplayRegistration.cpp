#include "engine/display/catalogue/kqDisplayRegistration.h"

#include "engine/display/window/kqWindow.h"

namespace Vyx::Display
{

namespace
{
const Core::kqCoreClassPlace kPlaces[] = {
    {"kqWindow", &kqWindow::getClassMetaSafe},
};
} // namespace

const Core::kqCoreClassPlace* kqGetDisplayClassPlaces(int32_t* count)
{
    return Core::kqCatalogueRows(kPlaces, count);
}

const Core::kqMetaEnumGetter* kqGetDisplayEnumOrder(int32_t* count)
{
    if (count)
        *count = 0;
    return nullptr;
}

Core::kqMetaEnum* kqDisplayRegisterEnums()
{
    return nullptr;
}

void kqDisplayRegisterMetaObjects()
{
    Core::kqRegisterPlaces(kPlaces);
}

} // namespace Vyx::Display
