#pragma once
// Damaged archives the pack checks must refuse, made from a good one.
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/files/kqArchiveFormat.h"

namespace packcraft {

// The archive with its first compressed block's length prefix one byte past the block's
// extent: the tables stay whole and the file's size is unchanged. Empty when no block of it
// is compressed.
inline std::vector<uint8_t> blockLengthPastExtent(std::vector<uint8_t> bytes)
{
    using namespace Vyx::Core;
    uint32_t words[12] = {};
    bool swapped = false;
    const char* why = nullptr;
    if (bytes.size() < kqArchiveHeaderSize || !kqArchiveReadHeader(bytes.data(), bytes.size(), words, swapped, &why))
        return {};
    const uint32_t tocSize = words[kqArchiveWordTocSize];
    if (uint64_t(kqArchiveHeaderSize) + tocSize > bytes.size())
        return {};
    std::vector<uint32_t> toc((size_t(tocSize) + 3) / 4);
    std::memcpy(toc.data(), bytes.data() + kqArchiveHeaderSize, tocSize);
    kqArchiveIndex index;
    if (!kqArchiveLoadToc(toc.data(), words, swapped, bytes.size(), index, &why))
        return {};
    for (uint32_t i = 0; i < index.count; ++i)
    {
        const kqArchiveFileInfo& info = index.infos[i];
        if (info.firstEntry == kqArchiveStoredWhole)
            continue;
        for (uint32_t k = 0; k < kqArchiveBlockCount(info.size); ++k)
        {
            kqArchiveBlockPlace place;
            if (!index.block(info, k, place) || !place.compressed || place.stored < 2)
                continue;
            const size_t at = size_t(info.offset) + place.start;
            const uint32_t past = place.stored - 1; // two bytes of prefix: one past the extent
            bytes[at] = uint8_t(past >> 8);
            bytes[at + 1] = uint8_t(past);
            return bytes;
        }
    }
    return {};
}

} // namespace packcraft
