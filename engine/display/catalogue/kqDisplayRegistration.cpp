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
    if (count)
        *count = int32_t(sizeof(kPlaces) / sizeof(kPlaces[0]));
    return kPlaces;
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
    for (const Core::kqCoreClassPlace& place : kPlaces)
        if (place.getClassMetaSafe)
            place.getClassMetaSafe();
}

} // namespace Vyx::Display
