// The binding of the kit calls to our audio-kit layer: each call goes to the layer function of
// the same name, its argument words converted to that function's parameter types.
#include "engine/audio/layer/kqLayerAudioKit.h"

#include <atomic>
#include <mutex>
#include <string>
#include <utility>

namespace Vyx::Audio
{

namespace
{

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
        // The sink is chosen on the system between the event system's creation and its start.
        if (call == kqKitCall::eventSystemInit && system)
        {
            std::lock_guard<std::mutex> guard(lock);
            if (const vxa::Result r = vxa::systemSetOutput(system, sink.type); r != vxa::kOk)
                return r;
            if (!sink.file.empty())
                if (const vxa::Result r = vxa::systemSetOutputFile(system, sink.file.c_str()); r != vxa::kOk)
                    return r;
        }
        const int32_t result = dispatch(call, args, count);
        if (call == kqKitCall::eventSystemGetSystemObject && result == vxa::kOk && count == 2 && args[1].p)
            system = *args[1].as<vxa::System*>();
        else if (call == kqKitCall::eventSystemRelease)
            system = nullptr;
        return result;
    }

    std::mutex lock;
    kqLayerSink sink;
    std::atomic<vxa::System*> system{nullptr};

private:
    static int32_t dispatch(kqKitCall call, const kqKitArg* args, int32_t count)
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

kqLayerAudioKit& layerKit()
{
    static kqLayerAudioKit kit;
    return kit;
}

} // namespace

kqAudioKit* kqGetLayerAudioKit()
{
    return &layerKit();
}

void kqSetLayerSink(vxa::OutputType type, const char* file)
{
    std::lock_guard<std::mutex> guard(layerKit().lock);
    layerKit().sink.type = type;
    layerKit().sink.file = file ? file : "";
}

vxa::System* kqGetLayerSystem()
{
    return layerKit().system.load();
}

void kqUseLayerAudioKit()
{
    kqSetAudioKit(kqGetLayerAudioKit());
}

} // namespace Vyx::Audio
