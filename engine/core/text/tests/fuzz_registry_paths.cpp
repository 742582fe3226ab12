// Arbitrary paths and values against a small configuration: reads, writes, counts and
// lists never crash, and the tree always prints to text that parses again.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/core/system/kqReportHandler.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/core/text/kqXmlOutput.h"


using namespace Vyx::Core;

namespace
{
int quiet(int, const char*)
{
    return 0;
}
const char kBase[] = "<Quorin v=\"1\"><Core a=\"1\" b=\"x\"><VirtualDevices d=\"host:/\"/></Core>"
                     "<List><Item>1</Item><!--c--><Item n=\"2\"/><Other/></List></Quorin>";
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kqReportHandler::setOutputFunction(&quiet);
    // Input: path NUL value NUL path NUL value ...
    char* copy = static_cast<char*>(malloc(size + 1));
    // The added zero ends the last string, since the input need not end in one.
    memcpy(copy, data, size);
    copy[size] = 0;

    kqRegistry registry;
    registry.loadText(kBase, strlen(kBase));
    size_t at = 0;
    for (int step = 0; at < size && step < 16; ++step)
    {
        const char* path = copy + at;
        at += strlen(path) + 1;
        // The position may already be past the end, and the value is then empty. Input a, NUL, b
        // has size 3: path a moves it to 2, value b moves it to 4, and the loop ends.
        const char* value = at < size ? copy + at : "";
        at += strlen(value) + 1;

        char text[64] = "default";
        // The low two bits of step drive the two flags, so steps 0 to 3 cover all four pairs.
        registry.getValueText(path, text, sizeof(text), (step & 1) != 0);
        int n = 3;
        registry.getIntByPath(path, n, (step & 2) != 0);
        bool flag = true;
        registry.getBool(path, flag);
        registry.exists(path);
        if (step < 4)
            registry.count(path);
        kqInterimStringList names;
        registry.getStringList(path, names);
        registry.setString(path, value);
        // Flattening happens once, at the eighth step, so the steps after it work on the changed
        // tree.
        if (step == 7)
            registry.flatten(value);
    }
    kqXmlMemoryOutput printed;
    if (registry.getDocument()->printTo(printed) != kSuccess)
        abort();
    kqXmlDocument again;
    // A wrong result crashes nothing by itself, so abort makes the fuzzer record it.
    if (again.readText(printed.getText(), printed.getSize(), "printed") != kSuccess)
        abort();
    free(copy);
    return 0;
}
