#include "game/play/SongResult.h"

namespace Vyx::Game {

namespace {
PoolGlobal<SongResult> gResult;
}

SongResult* SongResult::create(GamePool* pool) { return gResult.create(pool); }

SongResult& SongResult::get()
{
    if (SongResult* result = gResult.get())
        return *result;
    // Even a failed heap allocation leaves a record to write into.
    static SongResult fallback{};
    SongResult* made = gResult.create(nullptr);
    return made ? *made : fallback;
}

void SongResult::destroy() { gResult.destroy(); }

} // namespace Vyx::Game
