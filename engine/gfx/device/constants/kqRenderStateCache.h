#pragma once
// The caching steps the render-state setters share (internal to the device's setters).
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/gfx/device/constants/kqShaderConstantHelper.h"

namespace Vyx::Gfx::RenderStates
{

inline uint32_t floatWord(float v)
{
    uint32_t w;
    std::memcpy(&w, &v, 4);
    return w;
}
inline float wordFloat(uint32_t w)
{
    float v;
    std::memcpy(&v, &w, 4);
    return v;
}

// Scalar: stores the word and queues the record when it differs; answers whether it did.
bool setWord(kqBaseVisualContext& device, void* field, uint32_t word);
// Packed: the same over 16 bytes.
bool setPacked(kqBaseVisualContext& device, void* field, const void* value);
// The stored word, or otherwise when the record has no one-word value.
uint32_t word(const void* field, uint32_t otherwise);
Math::kqVec4f vec4f(const void* field);
// Per stage: queues the record (no comparison) and answers the stage's element, or null
// (reported) for a stage past the per-stage vector.
void* setStage(kqBaseVisualContext& device, void* field, Core::kqVectorValue& vector, int32_t stage,
               uint32_t elementBytes, const char* what);
// One report per bit for the process.
void reportOnce(std::atomic<uint32_t>& reported, uint32_t bit, const char* format, ...) KQ_PRINTF_FORMAT(3, 4);

} // namespace Vyx::Gfx::RenderStates
