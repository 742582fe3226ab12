/*
 * Turns the timers' float seconds into the whole milliseconds that gameplay reads and tells which
 * drawing path the device takes; the one value stored here is the song time passed to
 * setGameSongTime().
 */
#include "game/play/SongClock.h"

#include "game/core/GameTimer.h"
#include "game/core/GameServices.h"
#include "game/data/SystemData.h"
#include "game/data/TextData.h"

namespace Vyx::Game {

namespace {
int32_t gSongTime = 0;
}

const Data::SystemData& tuning() { return *Data::SystemDataManager::get()->getData(); }

int32_t timerTimeMs()
{
    const GameTimer* timer = GameTimer::get(0);
    // The cast drops the fraction, so 1.2349 s reads as 1234 ms.
    return timer ? int32_t(timer->getElapsed() * 1000.0f) : 0;
}

int32_t songTimeMs() { return timerTimeMs() - tuning()._totalIntroTimeMs; }

int32_t frameTimeMs()
{
    const Data::GameTime* time = Core::kqTSingleton<Data::GameTime>::getInstanceIfCreated();
    return time ? int32_t(time->getDeltaTime() * 1000.0f) : 0;
}

bool isShaderPath() { return !gameServices().render->hasFixedFunction(); }

bool isSlideDevice() { return !gameServices().render->isProgrammablePipeline() || tuning()._forceSlideShowEnable; }

void setGameSongTime(int32_t ms) { gSongTime = ms; }
int32_t gameSongTime() { return gSongTime; }

} // namespace Vyx::Game
