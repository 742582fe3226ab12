/*
 * Keeps the process-wide kit pointer and a separate live flag, both atomic so one thread may set
 * them while others read.
 */
#include "engine/audio/context/kqAudioKit.h"

#include <atomic>

namespace Vyx::Audio
{

namespace
{

// Indexed by the call's number, so kqKitCall must keep the order of KQ_AUDIO_KIT_CALLS.
const char* const kCallNames[] = {
#define KQ_KIT_CALL_NAME(name) #name,
    KQ_AUDIO_KIT_CALLS(KQ_KIT_CALL_NAME)
#undef KQ_KIT_CALL_NAME
};

// Without an installed kit every call answers that the kit is not there.
class kqAbsentAudioKit final : public kqAudioKit
{
public:
    int32_t call(kqKitCall, const kqKitArg*, int32_t) override { return vxa::kErrUninitialized; }
};

std::atomic<kqAudioKit*> gInstalled{nullptr};
std::atomic<bool> gLive{false};

} // namespace

const char* kqGetKitCallName(kqKitCall call)
{
    const int32_t i = int32_t(call);
    return i >= 0 && i < int32_t(kqKitCall::Count) ? kCallNames[i] : nullptr;
}

// Never answers null: after kqSetAudioKit(nullptr) callers reach the absent kit again. The acquire
// load pairs with the setter's release store, so a kit set up before installing is seen complete.
kqAudioKit* kqGetAudioKit()
{
    kqAudioKit* kit = gInstalled.load(std::memory_order_acquire);
    static kqAbsentAudioKit absent;
    return kit ? kit : &absent;
}

void kqSetAudioKit(kqAudioKit* kit)
{
    gInstalled.store(kit, std::memory_order_release);
}

bool kqIsAudioKitLive()
{
    return gLive.load(std::memory_order_acquire);
}

void kqSetAudioKitLive(bool live)
{
    gLive.store(live, std::memory_order_release);
}

} // namespace Vyx::Audio
