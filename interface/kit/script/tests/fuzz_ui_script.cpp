// UI scripts are hand-written files: any bytes must parse or fail with a line-numbered error,
// and whatever parses must write back as lines that parse to the same commands.
#include <cstdint>
#include <string>

#include "interface/kit/script/UiScript.h"
#include "interface/kit/script/ViewDump.h"
#include "platform/text/vxt.h"

using namespace Vyx::Kit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    UiScript script;
    std::string error;
    if (!script.parse(text, error))
    {
        if (error.rfind("line ", 0) != 0 || !script.commands.empty())
            __builtin_trap();
    }
    else
    {
        std::string written;
        for (const UiCommand& c : script.commands)
        {
            if (c.line < 1)
                __builtin_trap();
            written += c.toText() + "\n";
        }
        UiScript back;
        if (!back.parse(written, error) || back.commands.size() != script.commands.size())
            __builtin_trap();
        for (size_t i = 0; i < back.commands.size(); ++i)
        {
            const UiCommand &a = script.commands[i], &b = back.commands[i];
            if (a.kind != b.kind || a.text != b.text || a.x1 != b.x1 || a.y1 != b.y1 || a.x2 != b.x2 ||
                a.y2 != b.y2 || a.ms != b.ms || a.key != b.key || a.lifecycle != b.lifecycle ||
                a.hasText != b.hasText || a.expectText != b.expectText || a.state != b.state || a.argv != b.argv ||
                a.nib != b.nib ||
                b.line != int32_t(i) + 1)
                __builtin_trap();
        }
    }
    // The same bytes as a dumped text: valid UTF-8 with no raw control character.
    const std::string json = jsonString(text);
    if (!vxt::isValidUtf8(json))
        __builtin_trap();
    for (char c : json)
        if (static_cast<unsigned char>(c) < 0x20)
            __builtin_trap();
    return 0;
}
