// Handle and handle-name texts come from data files: every reader must take any bytes.
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/core/strings/kqObjectHandleManager.h"

using namespace Vyx::Core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static kqObjectHandleManager* manager = new kqObjectHandleManager(64);
    std::string text(reinterpret_cast<const char*>(data), size);
    const char* c = text.c_str(); // stops at the first NUL, as a file reader would
    kqHandle h;
    size_t read = h.setFromText(c);
    if (read != strlen(c))
        __builtin_trap();
    kqStringRef written = h.getText();
    kqHandle back;
    back.setFromText(written);
    if (back != h)
        __builtin_trap(); // the text form reads back to the same handle
    kqHandleName name;
    name.setFromText(c);
    kqStringRef nameText = name.getText();
    kqHandle byText = manager->getHandle(c);
    (void)kqIsHandleNameText(c);
    (void)nameText;
    (void)byText;
    return 0;
}
