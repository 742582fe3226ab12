// Text forms read from data files and command lines: base64, time of day, argument text and
// numbers. None may crash or read past its input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/strings/kqStringHelpers.h"
#include "engine/core/system/kqBinaryEncoder.h"
#include "engine/core/system/kqCommandLine.h"
#include "engine/core/system/kqTimeOfDay.h"

using namespace Vyx::Core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // "-h" and "-v" end the program by design; here they only return.
    static const bool ready = (kqCommandLine::setExitFunction([](int) {}), true);
    (void)ready;
    std::string text(reinterpret_cast<const char*>(data), size);
    const char* c = text.c_str(); // stops at the first NUL

    int decoded = kqBinaryEncoder::getDecodedSize(c);
    std::vector<unsigned char> out(size_t(decoded) + 1);
    kqBinaryEncoder::decode(out.data(), decoded, c);
    kqBinaryEncoder encoder;
    encoder._lineLength = 64;
    char line[64];
    encoder.encode(line, data, int(size));

    kqTimeOfDay record;
    kqTimeOfDayFromText(c, record);
    char written[kTimeOfDayTextSize];
    kqTimeOfDayToText(&record, written);

    bool ok;
    kqStringToInt(c, 0, &ok);
    kqStringToFloat(c, 1, &ok);
    kqStringToBool(c, 0, &ok);
    kqUtf8Length(c);
    for (int i = 0; c[i]; i = kqUtf8NextIndex(c, i))
        kqUtf8Decode(c, i);

    kqCommandLineOption options[2] = {{"-o", "--output", "", "", 1, nullptr, ""},
                                      {nullptr, "--fast", "", "", 0, nullptr, ""}};
    char loose[64];
    kqCommandLine line2("p", "", "", "", options, 2, loose, sizeof loose);
    std::string mutableText = c;
    line2.parseCommandLineText(mutableText.data(), 0);
    return 0;
}
