// Vector text comes from data files and the configuration: any bytes must parse or fail
// cleanly, and whatever parses must write back as text that reads to the same bits.
#include "engine/math/text/kqVectorText.h"

#include <cstdint>
#include <cstring>
#include <string>

using namespace Vyx::Math;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the shape; the rest is the text (up to its first NUL).
    const uint8_t shape = data[0];
    static const int kCounts[] = {1, 2, 3, 4, 16};
    static const int kSizes[] = {1, 2, 4, 8};
    const int count = kCounts[(shape >> 2) % 5];
    const int elementSize = kSizes[shape & 3];
    const int isFloat = (shape >> 5) & 1;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const char* c = text.c_str();

    unsigned char out[16 * 8];
    std::memset(out, 0xA5, sizeof(out));
    const int used = parseVectorText(c, out, count, elementSize, isFloat);
    if (used < 0 || size_t(used) > std::strlen(c))
        __builtin_trap();
    for (size_t i = size_t(count) * size_t(elementSize); i < sizeof(out); ++i)
        if (out[i] != 0xA5)
            __builtin_trap(); // never writes past its count

    const bool writable = (isFloat == 1 && (elementSize == 4 || elementSize == 8)) ||
                          (isFloat != 1 && (elementSize == 1 || elementSize == 4));
    if (used > 0 && writable)
    {
        char buffer[2048];
        if (formatVectorText(buffer, sizeof(buffer), out, count, elementSize, isFloat, 4) == 0)
            __builtin_trap();
        unsigned char back[16 * 8];
        if (parseVectorText(buffer, back, count, elementSize, isFloat) == 0)
            __builtin_trap();
        for (int i = 0; i < count; ++i)
        {
            const unsigned char* a = out + i * elementSize;
            const unsigned char* b = back + i * elementSize;
            if (std::memcmp(a, b, size_t(elementSize)) != 0)
            {
                // Only a NaN may come back with other payload bits.
                bool nan = false;
                if (isFloat == 1 && elementSize == 4)
                {
                    float f;
                    std::memcpy(&f, a, 4);
                    nan = f != f;
                }
                else if (isFloat == 1)
                {
                    double d;
                    std::memcpy(&d, a, 8);
                    nan = d != d;
                }
                if (!nan)
                    __builtin_trap();
            }
        }
    }
    return 0;
}
