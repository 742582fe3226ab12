// A touch script, whatever its bytes: it parses into events in time order with every slot and
// point in range, or is refused with one short printable line number and reason and keeps nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/play/TouchScript.h"

using namespace Vyx::Game;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TouchScript script;
    std::string error;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!script.parse(text, error))
    {
        if (error.rfind("line ", 0) != 0 || !script.events.empty() || error.size() > 160)
            std::abort();
        for (char c : error)
            if (c < 0x20 || c > 0x7e)
                std::abort();
        return 0;
    }
    for (size_t i = 0; i < script.events.size(); ++i)
    {
        const TouchScriptEvent& e = script.events[i];
        if (e.slot < 0 || e.slot >= TouchScript::kSlotCount || e.x < 0 || e.x >= TouchScript::kScreenWidth ||
            e.y < 0 || e.y >= TouchScript::kScreenHeight || (i && e.timeMs < script.events[i - 1].timeMs))
            std::abort();
    }
    return 0;
}
