// Outside blocks the kit reads: the first byte picks the reader (geometry block, sound
// from memory as a sample, as a stream, event project; bit 2 makes the sound loop), the
// rest is the block.
#include "platform/audio/vxaKit.h"

#include <cstddef>
#include <cstdint>

namespace
{
// Both are made on the first input and kept for the whole run, so later inputs meet a system that
// earlier ones have used.
vxa::System* gSystem = nullptr;
vxa::EventSystem* gEvents = nullptr;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!gSystem)
    {
        vxa::eventSystemCreate(&gEvents);
        vxa::eventSystemGetSystemObject(gEvents, &gSystem);
        vxa::systemSetOutput(gSystem, vxa::OutputType::kNoSoundManual);
        vxa::systemSetDSPBufferSize(gSystem, 256, 2);
        vxa::eventSystemInit(gEvents, 4, vxa::kInitStreamFromUpdate, nullptr, 0);
    }
    if (size < 1 || size > (1u << 20))
        return 0;
    // A first byte of 6 gives kind 2 (6 % 4) with bit 2 set: a looping stream.
    const std::uint8_t kind = data[0] % 4;
    const bool loop = (data[0] & 4) != 0;
    ++data;
    --size;
    // An empty block still goes to the geometry reader; the other kinds skip it.
    if (kind == 0)
    {
        vxa::Geometry* g = nullptr;
        if (vxa::systemLoadGeometry(gSystem, data, int(size), &g) == vxa::kOk)
        {
            // A line query walks the loaded geometry, so bad contents that passed the load get
            // used too; the results are ignored.
            vxa::Vector a{0, 0, 0}, b{1, 2, 3};
            float d, r;
            vxa::systemGetGeometryOcclusion(gSystem, &a, &b, &d, &r);
            vxa::geometryRelease(g);
        }
        return 0;
    }
    if (kind == 3)
    {
        vxa::EventLoadInfo info{};
        info.size = sizeof info;
        // The name argument carries the block itself, so its length has to be given here.
        info.loadFromMemoryLength = unsigned(size);
        vxa::EventProject* p = nullptr;
        if (size)
            vxa::eventSystemLoad(gEvents, reinterpret_cast<const char*>(data), &info, &p);
        return 0;
    }
    if (size == 0)
        return 0;
    vxa::CreateSoundExInfo ex{};
    ex.cbSize = sizeof ex;
    // The block has no terminator; this length is what tells the kit where it ends.
    ex.length = unsigned(size);
    vxa::Mode mode = vxa::kModeOpenMemory | (kind == 2 ? vxa::kModeCreateStream : 0) |
                     (loop ? vxa::kModeLoopNormal : 0);
    vxa::Sound* s = nullptr;
    if (vxa::systemCreateSound(gSystem, reinterpret_cast<const char*>(data), mode, &ex, &s) == vxa::kOk)
    {
        vxa::Channel ch = 0;
        if (vxa::systemPlaySound(gSystem, vxa::kChannelFree, s, false, &ch) == vxa::kOk)
            vxa::systemPumpBlocks(gSystem, 4);
        // Released even if playing failed, and before returning, since libFuzzer's data is valid
        // only during this call.
        vxa::soundRelease(s);
    }
    return 0;
}
