/*
 * Keeps the Display library's classes and enumerations in two fixed tables and registers the
 * library from them. Registration passes the class table to the core and then calls the
 * enumeration getters one after another. The accessors hand out the same tables, so a caller that
 * walks them sees the order registration uses.
 */
#include "engine/display/catalogue/kqDisplayRegistration.h"

#include "engine/display/input/kqInputContext.h"
#include "engine/display/input/kqInputDevice.h"
#include "engine/display/input/kqInputEnums.h"
#include "engine/display/window/kqWindow.h"

namespace Vyx::Display
{

namespace
{
// The order the library's registration ensures them in.
const Core::kqCoreClassPlace kPlaces[] = {
    {"kqZorvaController", &kqZorvaController::getClassMetaSafe},
    {"kqZorvaInputContext", &kqZorvaInputContext::getClassMetaSafe},
    {"kqInputDeviceList", &kqInputDeviceList::getClassMetaSafe},
    {"kqInputDevice", &kqInputDevice::getClassMetaSafe},
    {"kqZorvaWindow", &kqZorvaWindow::getClassMetaSafe},
    {"kqBaseInputDevice", &kqBaseInputDevice::getClassMetaSafe},
    {"kqController", &kqController::getClassMetaSafe},
    {"kqInputContext", &kqInputContext::getClassMetaSafe},
    {"kqInputCallbackArrayMetaField", &kqInputCallbackArrayMetaField::getClassMetaSafe},
    {"kqInputCallbackMetaField", &kqInputCallbackMetaField::getClassMetaSafe},
    {"kqKeyboardInputDevice", &kqKeyboardInputDevice::getClassMetaSafe},
    {"kqMouseDrag", &kqMouseDrag::getClassMetaSafe},
    {"kqMouseInput", &kqMouseInput::getClassMetaSafe},
    {"kqMouseInputDevice", &kqMouseInputDevice::getClassMetaSafe},
    {"kqWindow", &kqWindow::getClassMetaSafe},
};

// The position matters: the last getter here supplies the result of kqDisplayRegisterEnums.
const Core::kqMetaEnumGetter kEnumOrder[] = {&kqGetTouchSignalEnum, &kqGetButtonEnum, &kqGetKeyboardSignalEnum,
                                             &kqGetMouseSignalEnum};
} // namespace

const Core::kqCoreClassPlace* kqGetDisplayClassPlaces(int32_t* count)
{
    // Returns the table itself without a copy and stores the number of rows in count.
    return Core::kqCatalogueRows(kPlaces, count);
}

const Core::kqMetaEnumGetter* kqGetDisplayEnumOrder(int32_t* count)
{
    return Core::kqCatalogueRows(kEnumOrder, count);
}

Core::kqMetaEnum* kqDisplayRegisterEnums()
{
    Core::kqMetaEnum* last = nullptr;
    // Each getter is called for its effect as well; only the last answer is kept.
    for (Core::kqMetaEnumGetter getter : kEnumOrder)
        last = getter();
    return last;
}

void kqDisplayRegisterMetaObjects()
{
    Core::kqRegisterPlaces(kPlaces);
}

void kqDisplayRegister()
{
    // Classes come first and enumerations second, and neither result is passed on.
    kqDisplayRegisterMetaObjects();
    kqDisplayRegisterEnums();
}

} // namespace Vyx::Display
