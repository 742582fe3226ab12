// Authentication replies, the lobby login and address forms are bit streams from the
// network: every reader must take any bits. The first byte picks the reads.
#include <cstdint>

#include "online/zqCore/zqContainers/zqBitBuffer.h"
#include "online/zqCore/zqCore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = (zqCore::init(1), true);
    (void)started;
    if (size < 2 || size > 8192)
        return 0;
    // Bit 0 of the plan sets type checking, bit 1 stops at the first failed read; the whole byte
    // also shifts the choice of reads.
    const uint8_t plan = data[0];
    zqReference<zqBitBuffer> b = new zqBitBuffer(data + 1, uint32_t((size - 1) * 8), (plan & 1) != 0);
    for (int step = 0; step < 64 && !b->hasFailed(); ++step)
    {
        // The kind follows the read position, so the widths consumed steer what comes next:
        // position 1 with plan 4 gives kind 5, a raw read.
        const uint32_t kind = (b->getReadPosition() + plan) % 8;
        bool ok = true;
        switch (kind)
        {
        case 0: { uint32_t v = 0; ok = b->readRangedUInt32(&v, 3, 1000, true); if (ok && (v < 3 || v > 1000)) __builtin_trap(); break; }
        case 1: { int32_t v = 0; ok = b->readRangedInt32(&v, -50, 50); if (ok && (v < -50 || v > 50)) __builtin_trap(); break; }
        case 2: { float v = 0; ok = b->readRangedFloat32(&v, 0.0f, 1.0f, 0.01f); if (ok && (v < 0.0f || v > 1.0f)) __builtin_trap(); break; }
        // 1e10 steps need more than 32 bits, so the float comes whole and may be any bit pattern;
        // hence no range trap.
        case 3: { float v = 0; ok = b->readRangedFloat32(&v, 0.0f, 1e10f, 1.0f); break; }
        case 4: ok = b->readDataType(zqBufferDataType(plan % 23)); break;
        // 1 to 128 bits, which at most fills the 16 bytes.
        case 5: { uint8_t bytes[16]; ok = b->readBits(bytes, (plan % 128) + 1); break; }
        case 6: b->readTypeTag(); break;
        default: { uint32_t v = 0; ok = b->readRangedUInt32(&v, 0, 0xFFFFFFFFu, false); break; }
        }
        if (!ok && (plan & 2))
            break;
    }
    // The copy takes the same checking mode, since append() refuses an unchecked source for a
    // checked target.
    zqReference<zqBitBuffer> copy = new zqBitBuffer(0, b->isTypeChecked());
    copy->append(*b);
    return 0;
}
