// Feeds mutated image files to the PNG, TGA, DDS and BMP readers: a bad file may fail,
// never crash, read out of bounds or leak.
#include <cstddef>
#include <cstdint>

#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/gfx/image/files/kqImageDecode.h"

using namespace Vyx;
using namespace Vyx::Gfx;

namespace
{
int quietReports(int, const char*)
{
    return 0;
}
bool start()
{
    Core::kqCoreRegister(Core::kqCoreHeaderVersion);
    Core::kqReportHandler::setOutputFunction(&quietReports);
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = start();
    (void)started;
    // Every reader sees every input; small limits keep a run's memory bounded.
    for (auto reader : {kqReadPng, kqReadTga, kqReadDds, kqReadBmp})
    {
        kqMemoryByteSource source(data, size);
        kqImageBufferSink sink(uint64_t(1) << 24);
        reader(source, sink);
    }
    return 0;
}
