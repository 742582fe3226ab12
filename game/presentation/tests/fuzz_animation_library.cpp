// The animation catalogue, whatever its bytes: the input is "Kqx/AnimationData.kqx" and the
// default avatar's file at once. Every lookup with entries, sets, zones and keys in and out of
// range, and a performer of each gender taken through its states and cues, without crashing
// or leaking.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/anim/pools/kqAnimPools.h"
#include "game/core/ObjectMessenger.h"
#include "game/data/AnimationData.h"
#include "game/data/ChartData.h"
#include "game/data/tests/support_fuzz_folder.h"
#include "game/play/PlayerState.h"
#include "game/presentation/AnimatedModel.h"
#include "game/presentation/AnimationLibrary.h"
#include "game/presentation/PerformerEntity.h"
#include "game/presentation/SceneEntity.h"
#include "game/presentation/SceneEntityFactory.h"

using namespace Vyx::Game;

namespace {

// Results are thrown away: a lookup passes by returning at all, whatever the loaded catalogue
// holds or lacks.
void askEverything(AnimationLibrary& lib)
{
    for (int32_t instrument = -1; instrument <= 2; ++instrument)
        for (int32_t tempo = -1; tempo <= 3; ++tempo)
        {
            lib.getDefaultAnimation(AnimationLibrary::tempoEntry(instrument, tempo));
            lib.getIntroAnimation(AnimationLibrary::tempoEntry(instrument, tempo));
            // The tempo counter is reused to spread the result argument wider: -1 to 3 becomes -3,
            // 0, 3, 6 and 9.
            lib.getSongOverAnimation(AnimationLibrary::resultEntry(instrument, tempo * 3));
            for (int32_t n = -1; n <= 3; ++n)
                lib.getStarPowerSlideAnimation(instrument, n, tempo);
            lib.pickStarPowerIntro(instrument, tempo);
        }
    for (int32_t i = -1; i <= 4; ++i)
    {
        lib.getRandomStrumAnimation(i);
        lib.getRandomFacialAnimation(i);
    }
    // The steps of 5 end exactly on 255, the largest byte. The counter is wider than the uint8_t
    // it is cast to, because a byte would wrap from 255 to 4 and the loop would never end.
    for (int32_t key = 0; key < 256; key += 5)
    {
        lib.getFretPosition(uint8_t(key));
        lib.getRandomFingerAnimation(uint8_t(key));
    }
    lib.getNeckArmAnimation();
    lib.findAnimation("idle");
    lib.makeEventDatum("idle", 100);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Runs once per process, on the first input; later inputs reuse the folder and pools and
    // rewrite just the two files.
    static const std::filesystem::path app = [] {
        std::filesystem::path folder = startFuzzAppFolder("fuzz_animation_library");
        std::filesystem::create_directories(folder / "Data/Avatars");
        AnimatedModel::startUp();
        Vyx::Anim::kqAnimPools::createPools();
        EntityPool::init();
        return folder;
    }();
    putFuzzInput(app, AnimationLibrary::kCatalogue, data, size);
    putFuzzInput(app, "Avatars/DefaultAvatar.kqx", data, size);
    {
        AnimationLibrary& lib = *AnimationLibrary::getInstance();
        askEverything(lib);
        // Performers get this by address, so it is declared outside the loop and outlives both of
        // them.
        RockMeterState rock;
        Data::Beat* beat = Data::Beat::instantiateFromPool(nullptr);
        for (int32_t gender : {0, 1})
        {
            const int32_t at[3] = {0, 0, 0};
            PerformerEntity performer(0, gender, 1, at, defaultAvatarModelInfo(), &rock, nullptr, "", 2, "player",
                                      nullptr);
            // Each state gets an update before the next replaces it, so its per-frame work runs
            // too.
            for (int32_t s = 0; s <= 6; ++s)
            {
                performer.setState(s);
                performer.update();
            }
            for (uint8_t gems : {uint8_t(0), uint8_t(1), uint8_t(15), uint8_t(255)})
            {
                if (beat)
                    beat->mGems = gems;
                // Cue 0 carries an event datum, cues 1 to 4 the beat, or null if the pool gave
                // none. The cast to void* gives both branches of the conditional a common type.
                for (int32_t cue = 0; cue <= 4; ++cue)
                    performer.receive({25, cue, cue == 0 ? static_cast<void*>(lib.makeEventDatum("idle", 10)) : beat});
            }
            for (int32_t zone : {-1, 0, 3, 4})
                performer.receive(ObjectMessage::withNumber(14, 0, zone));
            for (int32_t v : {8, 11, 12})
                performer.receive(ObjectMessage::withNumber(13, v, 1));
            performer.receive(ObjectMessage::withNumber(17, 1, 99));
            performer.receive({21, 0, nullptr});
            // A last frame after all the messages, so that whatever state they left is both
            // advanced and drawn.
            performer.update();
            performer.draw();
        }
        // Both performers were handed this beat as a raw pointer, so it is released after the loop
        // has destroyed them.
        if (beat)
            beat->release();
        // Leaves lib dangling, so it comes last; the next input's getInstance() then starts from
        // the newly written files.
        AnimationLibrary::destroyInstance();
    }
    return 0;
}
