#pragma once
// One sound of the audio kit and the channel it last played on. A sub-sound holds a counted
// reference to the sound it came from, so its parent outlives it. Shutting the context down
// lets go of every kit sound (the kit's system takes them with it): later calls on a sound
// pass a null kit sound, which the kit answers with its invalid-handle code.
#include "engine/audio/context/kqAudioShapes.h"
#include "engine/audio/context/kqAudioEnums.h"
#include "engine/core/object/kqRegistration.h"

namespace Vyx::Audio
{

class kqSound : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqSound, Core::kqObject)
public:
    kqKitSound* _sound;       // null after release, shutdown or a failed creation
    kqChannelHandle _channel; // the channel of the latest play; kept after the channel ends
    kqSound* _parent;         // a sub-sound's parent, counted; null otherwise

    void userRelease() override;
    void userInstantiate(bool fromFile) override;

    Core::kqResult play(bool paused);
    Core::kqResult play(Core::kqResult* result, bool paused);
    kqSound* getSubSound(int32_t index);
    kqSound* getSubSound(kqSound** out, int32_t index);
    int32_t set3D(bool flag);
    int32_t setLinearRolloff();
    OpenState getOpenState();

#define KQ_AUDIO_STORAGE
#define KQ_AUDIO_ROWS "engine/audio/context/kqSoundWrappers.inl"
#include "engine/audio/context/kqAudioDeclareRows.inl"

    // Drops the kit sound of every live kqSound without calling the kit (the context's
    // shutdown: the kit released them with its system).
    static void forgetAllKitSounds();
    static int32_t getLiveCount();
};

} // namespace Vyx::Audio
