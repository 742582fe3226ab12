#pragma once
// Pieces of the services' wire forms shared by their operations and records.
//
// A result record's Blob into a field of fixed capacity: the record keeps the bytes it holds
// and the size the reply announced apart, and the rest of a longer Blob is passed over so
// the next field (or the next record of the reply) reads from where it starts.
#include <cstdint>

#include "online/zqCore/zqContainers/zqByteBuffer.h"

// A null field stores nothing and passes over the whole Blob. On failure both sizes are 0.
inline bool zqReadCappedBlob(zqByteBuffer& b, void* into, uint32_t capacity, uint32_t* stored,
                             uint32_t* announced = nullptr)
{
    uint32_t length = into ? capacity : 0;
    uint32_t held = 0;
    const bool read = b.readBlob(into, &length, &held);
    if (stored)
        *stored = read && into ? held : 0;
    if (announced)
        *announced = read ? length : 0;
    if (!read)
        return false;
    const uint32_t rest = length - (into ? held : 0);
    return rest == 0 || b.read(nullptr, rest);
}

// Repeated UInt64 values (each tagged, no array header), as the ID lists of most operations go.
inline bool zqWriteRepeatedIDs(zqByteBuffer& b, const uint64_t* ids, uint32_t count)
{
    if (count && !ids)
        return false;
    for (uint32_t i = 0; i < count; ++i)
        if (!b.write(ids[i]))
            return false;
    return true;
}
