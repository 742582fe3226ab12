// Lobby payloads come from the network: every reader must take any bytes. The first byte
// picks the read sequence; the rest is the payload.
#include <cstdint>
#include <cstring>

#include "online/zqCore/zqContainers/zqByteBuffer.h"
#include "online/zqCore/zqCore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = (zqCore::init(1), true);
    (void)started;
    // One byte is enough: it is the plan, and the empty payload skips the loop.
    if (size == 0 || size > 65536)
        return 0;
    const uint8_t plan = data[0];
    zqReference<zqByteBuffer> b = new zqByteBuffer(data + 1, uint32_t(size - 1));
    b->setTypeCheck((plan & 1) != 0);
    // A read that consumes nothing leaves the offset, and so the kind, unchanged; the limit of 64
    // steps ends such a repeat.
    for (int step = 0; step < 64 && b->getReadableBytes() > 0; ++step)
    {
        const uint8_t kind = uint8_t((b->getReadOffset() + plan) % 16);
        bool ok = true;
        switch (kind)
        {
        case 0: { bool v; ok = b->read(v); break; }
        case 1: { char v; ok = b->read(v); break; }
        case 2: { uint8_t v; ok = b->read(v); break; }
        case 3: { int16_t v; ok = b->read(v); break; }
        case 4: { uint16_t v; ok = b->read(v); break; }
        case 5: { int32_t v; ok = b->read(v); break; }
        case 6: { uint32_t v; ok = b->read(v); break; }
        case 7: { uint64_t v; ok = b->read(v); break; }
        case 8: { double v; ok = b->read(v); break; }
        // A longer string is cut to 15 characters and a terminator, so a successful read must
        // leave a zero within the 16 bytes.
        case 9: { char text[16]; ok = b->readString(text, sizeof text); if (ok && strlen(text) >= sizeof text) __builtin_trap(); break; }
        // Peeking leaves the read offset where it was; readByte() moves it on so that another kind
        // gets its turn.
        case 10: { uint32_t n = 0; ok = b->peekStringLength(&n); b->readByte(); break; }
        case 11: {
            uint8_t blob[32];
            uint32_t length = sizeof blob, stored = 0;
            ok = b->readBlob(blob, &length, &stored);
            // Only stored is held to the capacity. length comes back as the announced size, which
            // may be far above 32.
            if (stored > sizeof blob)
                __builtin_trap();
            break;
        }
        case 12: {
            uint32_t count = 0;
            ok = b->readArrayStart(zqBufferDataType(plan % 23), &count);
            // An element takes at least one byte, so a larger count could not be genuine and would
            // mislead a caller that loops or allocates by it.
            if (ok && count > b->getReadableBytes())
                __builtin_trap();
            // Called after a failed start too, as it ends the untagged stretch that
            // readArrayStart() opens.
            b->readArrayEnd();
            break;
        }
        case 13: ok = b->readNAN(); break;
        case 14: { float v; ok = b->read(v); break; }
        default: b->readByte(); break;
        }
        if (!ok && (plan & 2))
            break; // callers stop at the first failure; the other half reads on
    }
    return 0;
}
