#include "engine/audio/context/kqAudioKit.h"

#include <atomic>
#include <utility>

namespace Vyx::Audio
{

namespace
{

const char* const kCallNames[] = {
#define KQ_KIT_CALL_NAME(name) #name,
    KQ_AUDIO_KIT_CALLS(KQ_KIT_CALL_NAME)
#undef KQ_KIT_CALL_NAME
};

// One argument word as the layer's parameter type.
template <class P> P argAs(const kqKitArg& a)
{
    if constexpr (std::is_pointer_v<P> && std::is_function_v<std::remove_pointer_t<P>>)
        return reinterpret_cast<P>(a.p);
    else if constexpr (std::is_pointer_v<P>)
        return static_cast<P>(a.p);
    else if constexpr (std::is_floating_point_v<P>)
        return P(a.kind == kqKitArg::kFloat ? a.f : double(a.i));
    else if constexpr (std::is_same_v<P, bool>)
        return a.i != 0;
    else if constexpr (std::is_enum_v<P>)
        return P(a.i);
    else
    {
        static_assert(std::is_integral_v<P>);
        return a.kind == kqKitArg::kFloat ? P(a.f) : P(a.i);
    }
}

template <class... P, size_t... I>
int32_t invoke(vxa::Result (*fn)(P...), const kqKitArg* args, std::index_sequence<I...>)
{
    return fn(argAs<P>(args[I])...);
}

// A call whose argument count differs from the layer's is refused, never guessed at.
template <class... P> int32_t invoke(vxa::Result (*fn)(P...), const kqKitArg* args, int32_t count)
{
    if (count != int32_t(sizeof...(P)))
        return kKitInvalidParam;
    return invoke(fn, args, std::index_sequence_for<P...>{});
}

class kqLayerAudioKit final : public kqAudioKit
{
public:
    int32_t call(kqKitCall call, const kqKitArg* args, int32_t count) override
    {
        switch (call)
        {
#define KQ_KIT_CALL_CASE(name)                                                                               \
    case kqKitCall::name:                                                                                    \
        return invoke(&vxa::name, args, count);
            KQ_AUDIO_KIT_CALLS(KQ_KIT_CALL_CASE)
#undef KQ_KIT_CALL_CASE
        case kqKitCall::Count:
            break;
        }
        return kKitInvalidParam;
    }
};

std::atomic<kqAudioKit*> gInstalled{nullptr};
std::atomic<bool> gLive{false};

} // namespace

const char* kqGetKitCallName(kqKitCall call)
{
    const int32_t i = int32_t(call);
    return i >= 0 && i < int32_t(kqKitCall::Count) ? kCallNames[i] : nullptr;
}

kqAudioKit* kqGetLayerAudioKit()
{
    static kqLayerAudioKit kit;
    return &kit;
}

kqAudioKit* kqGetAudioKit()
{
    kqAudioKit* kit = gInstalled.load(std::memory_order_acquire);
    return kit ? kit : kqGetLayerAudioKit();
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
