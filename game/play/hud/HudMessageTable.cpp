/*
 * Holds the banner messages and builds their text. A literal wins, then a format filled with the
 * argument, then the argument looked up as a string key.
 */
#include "game/play/hud/HudMessageTable.h"

#include <string>

#include "game/play/HudText.h"

namespace Vyx::Game {

HudMessageTable& HudMessageTable::getInstance()
{
    static HudMessageTable table;
    return table;
}

void HudMessageTable::reset()
{
    // Whole entries are replaced, which also drops the challenge pointer and argument set during a
    // song.
    _entries[0] = {4000, 7, "HUD_CHALLENGE_COMPLETE", "", nullptr, 320, 480, 200, nullptr};
    _entries[1] = {1, 1, nullptr, "", nullptr, 320, 480, 1, nullptr};
    _entries[2] = {5000, 4, nullptr, "HUD_LOW_MEMORY", nullptr, 320, 480, 200, nullptr};
}

HudMessageEntry* HudMessageTable::entry(int32_t index)
{
    return index >= 0 && index < kEntries ? &_entries[size_t(index)] : nullptr;
}

std::string HudMessageTable::textOf(int32_t index)
{
    const HudMessageEntry* e = entry(index);
    if (!e)
        return "";
    if (e->literal)
        return e->literal;
    if (e->formatKey)
    {
        // Entry 0 has no argument after a reset, so it gives no text until a challenge fills it
        // in.
        if (e->argument.empty())
            return "";
        // An argument that is no string key is shown as it stands.
        const char* arg = hudLocalizedString(e->argument.c_str());
        char line[256];
        hudFormatText(line, sizeof line, hudLocalizedString(e->formatKey), "%s", arg ? arg : e->argument.c_str(),
                      e->formatKey);
        return line;
    }
    const char* s = hudLocalizedString(e->argument.c_str());
    return s ? s : "";
}

} // namespace Vyx::Game
