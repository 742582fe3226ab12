// The context's one-call rows (kqAudioWrappers.inl) as definitions.
#include "engine/audio/context/kqAudioContext.h"

namespace Vyx::Audio
{

namespace
{

int32_t kqEventMode(bool infoOnly, bool nonBlocking)
{
    return kqAudioContext::getKitEventMode(infoOnly, nonBlocking);
}

int32_t kqKitSpeaker(int32_t speaker)
{
    return kqAudioContext::getKitSpeaker(speaker);
}

// Sound-group behaviours beyond the kit's three become the first.
int32_t kqBehavior(int32_t behavior)
{
    return behavior >= 0 && behavior <= 2 ? behavior : 0;
}

// An out-word the kit may leave untouched starts cleared.
uint32_t* kqCleared(uint32_t* value)
{
    if (value)
        *value = 0;
    return value;
}

} // namespace

#define KQ_AUDIO_OWNER kqAudioContext
#define KQ_AUDIO_ROWS "engine/audio/context/kqAudioWrappers.inl"
#include "engine/audio/context/kqAudioDefineRows.inl"

} // namespace Vyx::Audio
