/*
 * Reads environment variables through the C library and computes CRC-32 checksums from a 256-entry
 * table that the first checksum builds.
 */
#include "engine/core/system/kqEnvironment.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/object/kqFieldRegistrar.h"

namespace Vyx::Core
{

KQ_IMPLEMENT_ABSTRACT_CLASS(kqEnvironment)
KQ_NO_FIELDS(kqEnvironment)

KQ_IMPLEMENT_CLASS(kqCRC)
KQ_NO_FIELDS(kqCRC)

const char* kqEnvironment::getVariable(const char* name)
{
    return name && *name ? getenv(name) : nullptr;
}

// A value too long for text still gives true: with capacity 4, "quick" arrives as "qui" and the
// terminator.
bool kqEnvironment::getVariable(const char* name, char* text, size_t capacity)
{
    const char* value = getVariable(name);
    if (!value || !text || capacity == 0)
        return false;
    snprintf(text, capacity, "%s", value);
    return true;
}

namespace
{
struct CrcTable
{
    uint32_t entries[256];
    CrcTable()
    {
        for (uint32_t i = 0; i < 256; ++i)
        {
            uint32_t c = i;
            // One shift per bit: for i = 128 the set bit reaches bit 0 after seven, so the eighth
            // makes the entry 0xEDB88320.
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[i] = c;
        }
    }
};
} // namespace

uint32_t kqCRC::compute32(const void* data, size_t size, uint32_t start)
{
    static const CrcTable table;
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Undoes the final inversion of an earlier call, so chunks chain; null data returns start
    // unchanged.
    uint32_t crc = ~start;
    for (size_t i = 0; bytes && i < size; ++i)
        crc = table.entries[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

} // namespace Vyx::Core
