// Random patterns against random texts: compile, size, global match, groups and replace
// must neither crash nor hang. Input: pattern, a NUL byte, text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/core/text/kqRegexEngine.h"
#include "engine/core/text/kqRegularExpression.h"

using namespace Vyx::Core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A static initializer runs once per process, so the silent handler is installed on the first
    // input only.
    static const bool silenced = (regsethandler(&kqRegexSilentHandler), true);
    (void)silenced;
    const size_t kMaxPattern = 200, kMaxText = 2000;
    const char* bytes = reinterpret_cast<const char*>(data);
    const void* split = memchr(bytes, '\0', size);
    size_t patternLength = split ? size_t(static_cast<const char*>(split) - bytes) : size;
    // A pattern longer than 200 is cut, but the text still starts behind the uncut pattern's NUL.
    // Input a+, NUL, baa gives pattern a+ and text baa; input without a NUL is all pattern.
    std::string pattern(bytes, patternLength < kMaxPattern ? patternLength : kMaxPattern);
    std::string text;
    if (split && patternLength + 1 < size)
    {
        text.assign(bytes + patternLength + 1, size - patternLength - 1);
        // Cut at the first NUL or at 2000 characters, so the string ends where readers of C
        // strings stop.
        text = text.substr(0, strnlen(text.c_str(), kMaxText));
    }

    size_t sized = regcompsize(pattern.c_str());
    kqRegularExpression re;
    kqRegexProgram* program = re.compile(pattern.c_str());
    if ((sized == 0) != (program == nullptr))
        __builtin_trap(); // the sizing and emit passes must agree
    re._global = true;
    re.match(text.c_str());
    char buffer[64];
    // Eight matches bound the work per input. Matches longer than the 64-byte buffer also try
    // copies that do not fit.
    for (int m = 0; m < re.getMatchCount() && m < 8; ++m)
    {
        re.getMatch(buffer, text.c_str(), sizeof buffer, m);
        for (int g = 0; g < kqRegularExpression::kGroupsPerMatch; ++g)
            re.getSubmatch(buffer, text.c_str(), sizeof buffer, m, g);
    }
    char out[256];
    re.replace(out, text.c_str(), sizeof out, "<\\1\\0\\9\\>");
    re._global = false;
    re.test(text.c_str());
    return 0;
}
