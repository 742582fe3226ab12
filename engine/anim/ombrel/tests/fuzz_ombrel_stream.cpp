// Ombrel streams come from animation files: any bytes must be refused or decode without
// reading outside the stream, forward, backward and after jumps.
#include "engine/anim/ombrel/PgOmbrelDecoder.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace Vyx::Anim;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy exactly as long as the input, so that any read past it is caught.
    std::vector<uint8_t> stream(data, data + size);
    OmbrelStreamHeader h;
    if (!readOmbrelHeader(stream.data(), stream.size(), h))
        return 0;
    const uint32_t capacity = h.boneCount > 0 && h.boneCount <= 512 ? uint32_t(h.boneCount) : 4;
    std::vector<uint8_t> block(getOmbrelContextSize(capacity) + 16);
    auto* ctx = reinterpret_cast<PgAnimationContext*>((reinterpret_cast<uintptr_t>(block.data()) + 15) &
                                                      ~uintptr_t(15));
    initOmbrelContext(ctx, capacity);
    if (!initOmbrelDecoderState(ctx, stream.data(), stream.size()))
        return 0;
    const float p = ctx->frameDuration;
    const int frames = int(std::fmin(ctx->duration / p + 2.0f, 200.0f));
    for (int f = 0; f <= frames; ++f)
        if (!decodeOmbrelFrame(ctx, float(f) * p))
            return 0;
    for (int f = frames; f >= 0; --f)
        if (!decodeOmbrelFrame(ctx, (float(f) - 0.5f) * p))
            return 0;
    uint32_t x = uint32_t(size) * 2654435761u;
    for (int i = 0; i < 32; ++i)
    {
        x = x * 1664525u + 1013904223u;
        if (!decodeOmbrelFrame(ctx, float(x % uint32_t(frames + 1)) * p))
            return 0;
    }
    for (int32_t b = 0; b < ctx->boneCount; ++b)
        if (!ombrelOlderKey(ctx, b) || !ombrelNewerKey(ctx, b))
            __builtin_trap();
    if (ombrelOlderKey(ctx, ctx->boneCount))
        __builtin_trap();
    return 0;
}
