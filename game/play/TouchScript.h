#pragma once
// The headless runner's touch script (docs/formats/touch-script.md): timed touches in the
// five touch slots and the presses the HUD's buttons would post.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Vyx::Game {

struct TouchScriptEvent
{
    enum Kind : int32_t
    {
        kDown,
        kMove,
        kUp,
        kPause,
        kResume,
        kQuit,
        kStarPower,
        kTap, // down and lifted again at once: seen down for one frame
    };
    int32_t timeMs = 0; // run time less the intro: the song time until the first pause
    Kind kind = kDown;
    int32_t slot = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t line = 0;
};

struct TouchScript
{
    static constexpr int32_t kSlotCount = 5;
    // Screen points: the 320 x 480 portrait screen.
    static constexpr int32_t kScreenWidth = 320;
    static constexpr int32_t kScreenHeight = 480;

    std::vector<TouchScriptEvent> events; // in time order, file order within a time

    // False with "line N: problem" in error; nothing is kept of a refused script.
    bool parse(std::string_view text, std::string& error);
};

} // namespace Vyx::Game
