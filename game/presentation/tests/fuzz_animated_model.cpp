// A model's files, whatever their bytes: the input is the model's text list, its XML object
// file and a platform animation file at once. The model loads them, plays every
// listed name and the file's animation on every channel (and on channels outside the nine),
// runs frames, locks a bone and goes, without crashing or leaking.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/anim/pools/kqAnimPools.h"
#include "engine/anim/system/kqAnimationSystem2.h"
#include "game/data/tests/support_fuzz_folder.h"
#include "game/presentation/AnimatedModel.h"

using Vyx::Game::AnimatedModel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::filesystem::path app = [] {
        std::filesystem::path folder = startFuzzAppFolder("fuzz_animated_model");
        std::filesystem::create_directories(folder / "Data/Models");
        std::filesystem::create_directories(folder / "Data/Animations");
        AnimatedModel::startUp();
        Vyx::Anim::kqAnimPools::createPools();
        return folder;
    }();
    putFuzzInput(app, "Models/fuzz.txt", data, size);
    putFuzzInput(app, "Models/fuzz.kqx", data, size);
    putFuzzInput(app, "Animations/move.kqz", data, size);
    // The first bytes pick the times and channels from data.
    const int32_t duration = size > 0 ? int32_t(int8_t(data[0])) : -1;
    const int32_t hold = size > 1 ? int32_t(int8_t(data[1])) * 1000 : -1;
    const int32_t stray = size > 2 ? int32_t(int8_t(data[2])) : 40;
    {
        AnimatedModel model(nullptr);
        model.load("Models/fuzz.kqx", true);
        model.loadAnimationList("Models/fuzz.kqz");
        model.loadAnimation("move", nullptr);
        for (int32_t c = -1; c <= AnimatedModel::kChannelCount; ++c)
            for (const AnimatedModel::ListNode* n = model.getAnimationList(); n; n = n->next)
                model.play(n->name, c & 3, (c & 1) != 0, c, hold, duration);
        model.play("move", 1, true, 1, hold, duration);
        model.play(nullptr, 0, true, 1, -1, duration);
        model.play("move", 0, false, stray, hold, duration);
        model.setChannelFractionTarget(1.0f, 2.0f, 3);
        for (int frame = 0; frame < 4; ++frame)
        {
            model.updateChannels(frame * 700, float(frame) * 0.7f);
            model.syncAnimationStates();
            if (Vyx::Anim::kqAnimationCombiner2* combiner = model.getCombiner())
                combiner->update(frame * 700);
            model.applyMovement();
            model.pruneBlendedStates();
        }
        Vyx::Anim::kqSkeleton2* rig = model.getCombiner() ? model.getCombiner()->_skeleton : nullptr;
        const Vyx::Anim::kqSkeletonBone* first = rig && rig->getBoneCount() > 1 ? rig->getBone(1) : nullptr;
        if (first)
        {
            const char* bone = first->_name.c_str();
            if (model.lockBone(bone ? bone : "", nullptr))
                model.relockBone(model.findBoneLockAnimation());
        }
        model.pruneChannelStates(1);
        model.finishAllChannels();
        model.unloadAnimation("MOVE");
    }
    return 0;
}
