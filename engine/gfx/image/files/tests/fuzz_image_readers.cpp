// Feeds mutated image files to the PNG, TGA, DDS and BMP readers: a bad file may fail,
// never crash, read out of bounds or leak. Each input is read into plain memory, then, as a
// file on the memory device, through kqLoadImageFile into a kqImage2 (configure, pixel
// memory, the final-format and platform conversions) and written back as PNG and TGA.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/core/files/kqFile.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/gfx/image/files/kqImageDecode.h"
#include "engine/gfx/image/files/kqImageFiles.h"
#include "engine/gfx/image/files/kqPngCodec.h"
#include "engine/gfx/image/kqImage2.h"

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
    kqGfxRegister();
    // Registration's tables live until the Core goes; the leak check at exit comes after.
    std::atexit([] { Core::kqCoreUnregister(); });
    return true;
}

// The plain-memory sink, noting whether it refused the picture's shape or size.
class Bounded final : public kqImageSink
{
public:
    bool begin(const char* format, uint32_t w, uint32_t h, uint32_t levels, uint32_t images) override
    {
        refused = !_sink.begin(format, w, h, levels, images);
        return !refused;
    }
    uint8_t* overhead(size_t& size) override { return _sink.overhead(size); }
    uint8_t* level(uint32_t image, uint32_t level, size_t& size, size_t& stride) override
    {
        return _sink.level(image, level, size, stride);
    }
    bool refused = false;

private:
    // Small limits keep a run's memory bounded.
    kqImageBufferSink _sink{uint64_t(1) << 24};
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = start();
    (void)started;
    static const struct
    {
        kqImageLoader::Reader reader;
        const char* path;
    } kReaders[] = {{kqReadPng, "ram:/fuzz.png"},
                    {kqReadTga, "ram:/fuzz.tga"},
                    {kqReadDds, "ram:/fuzz.dds"},
                    {kqReadBmp, "ram:/fuzz.bmp"}};
    for (const auto& r : kReaders)
    {
        kqMemoryByteSource source(data, size);
        Bounded sink;
        r.reader(source, sink);
        // Only pictures the plain-memory run kept small go on into a kqImage2.
        if (sink.refused)
            continue;
        Core::kqFile file;
        if (file.open(r.path, Core::kqFile::kModeWrite) != Core::kSuccess)
            continue;
        bool whole = file.write(data, int64_t(size)) == int64_t(size);
        file.close();
        kqImage2* image = whole ? kqImage2::instantiateFromPool(nullptr) : nullptr;
        if (!image)
            continue;
        if (kqLoadImageFile(r.path, image, (size & 1) != 0) == Core::kSuccess)
            for (const char* extension : {"png", "tga"})
            {
                kqBufferByteTarget written;
                kqEncodeImage(extension, image, written);
            }
        image->release();
    }
    return 0;
}
