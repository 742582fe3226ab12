#pragma once
// PNG through libpng, memory from an engine pool handed to libpng as its memory pointer (so
// loads and saves on several threads never share a pool variable). Each setjmp sits in a plain
// function with no C++ object alive across it.
#include "engine/gfx/image/files/kqImageDecode.h"

namespace Vyx::Core
{
class kqMemoryPool;
}

namespace Vyx::Gfx
{

// The reader with the pool libpng allocates from (null: the "Temporary" pool).
kqImageReadStatus kqReadPngFrom(kqImageByteSource& source, kqImageSink& sink, Core::kqMemoryPool* pool);

// Where a writer puts its bytes; write answers the count taken.
class kqImageByteTarget
{
public:
    virtual ~kqImageByteTarget() = default;
    virtual int64_t write(const void* data, int64_t size) = 0;
};

class kqBufferByteTarget final : public kqImageByteTarget
{
public:
    int64_t write(const void* data, int64_t size) override;
    std::vector<uint8_t> bytes;
};

// A picture to write: one of r8g8b8a8, r8g8b8x8, r8g8b8, p8_r8g8b8a8, l8, l8a8, rows bottom
// first, stride bytes apart; the palette (256 RGBA entries) for p8; sBIT from the channel bits.
struct kqPngPicture
{
    const char* format = nullptr;
    uint32_t width = 0, height = 0;
    const uint8_t* palette = nullptr;
    const uint8_t* pixels = nullptr;
    size_t stride = 0;
    uint8_t bitsRed = 8, bitsGreen = 8, bitsBlue = 8, bitsAlpha = 8, bitsLuminance = 8;
};

// The PNG colour type a format is written as, or -1 when it is not written as it is.
int kqPngColourTypeOf(const char* format);

// Null when written; else the problem (an unwritable format, libpng's refusal, a short write).
const char* kqWritePng(const kqPngPicture& picture, kqImageByteTarget& target, Core::kqMemoryPool* pool);

} // namespace Vyx::Gfx
