#pragma once
// The song clock every gameplay object reads: game timer 0 in whole milliseconds, less the
// intro time of the tuning values (negative while the highway comes in).
#include <cstdint>

namespace Vyx::Game::Data {
class SystemData;
}

namespace Vyx::Game {

// The tuning values in force (never null: the manager always holds a record).
const Data::SystemData& tuning();

// Game timer 0's elapsed seconds x 1000, truncated; 0 while there is no timer 0.
int32_t timerTimeMs();
// timerTimeMs() - _totalIntroTimeMs.
int32_t songTimeMs();

// The game clock's last step in milliseconds, truncated (0 before the clocks exist).
int32_t frameTimeMs();
// Whether the render device runs the shader path (it has no fixed-function pipeline).
bool isShaderPath();
// A device that draws the song as slides: fixed function, or the tuning's forced slide show.
// Camera and light cues are carried out kSlideDeviceLeadMs before their time on it.
bool isSlideDevice();
inline constexpr int32_t kSlideDeviceLeadMs = 3000;

// The song time the spawner hands on each frame (the sound manager's and the HUD's view).
void setGameSongTime(int32_t ms);
int32_t gameSongTime();

} // namespace Vyx::Game
