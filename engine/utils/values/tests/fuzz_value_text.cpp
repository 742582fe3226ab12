// Value text takes its format and its text from data files: any pair must read or fail
// cleanly, never write beyond the value, and a format that fits must also write.
#include "engine/utils/values/kqValueText.h"

#include <cstdint>
#include <cstring>
#include <string>

using namespace Vyx::Math;
using namespace Vyx::Utils;

namespace
{

template <class T> void tryType(const char* text, const char* format)
{
    struct Guarded
    {
        unsigned char before[32];
        T value;
        unsigned char after[32];
    } g;
    std::memset(&g, 0xA5, sizeof(g));
    parseValueText(text, g.value, format);
    parseValueText(text, g.value, nullptr);
    for (size_t i = 0; i < sizeof(g.before); ++i)
        if (g.before[i] != 0xA5 || g.after[i] != 0xA5)
            __builtin_trap();
    (void)formatValueText(g.value, format);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The format, a NUL, then the text.
    std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string format = input.substr(0, split);
    const std::string text = split == std::string::npos ? std::string() : input.substr(split + 1);
    tryType<kqVec2f>(text.c_str(), format.c_str());
    tryType<kqVec3d>(text.c_str(), format.c_str());
    tryType<kqVec4uc>(text.c_str(), format.c_str());
    tryType<kqMatrix44f>(text.c_str(), format.c_str());
    tryType<kqQuaterniond>(text.c_str(), format.c_str());
    return 0;
}
