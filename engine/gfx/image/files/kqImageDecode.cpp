/*
 * Supplies the byte sources that the image readers pull from, a table of pixel formats by name,
 * and a sink that keeps the picture in plain vectors. Both sources count delivered bytes in _at,
 * which a reader reports as the place of a problem. The sink takes its sizes from the format
 * table, so begin must succeed before level or overhead gives out memory.
 */
#include "engine/gfx/image/files/kqImageDecode.h"
#include "engine/core/files/kqFile.h"
#include <cstring>

namespace Vyx::Gfx
{

int64_t kqMemoryByteSource::read(void* buffer, int64_t size)
{
    if (size <= 0)
        return 0;
    // _at never passes _size, so the subtraction cannot wrap. With 10 bytes left, a request for 16
    // delivers 10 and the next one 0.
    size_t count = _size - _at < uint64_t(size) ? _size - _at : size_t(size);
    if (count)
        memcpy(buffer, _data + _at, count);
    _at += count;
    return int64_t(count);
}

bool kqMemoryByteSource::skip(int64_t count)
{
    if (count < 0 || uint64_t(count) > _size - _at)
    {
        // A skip past the end uses up the data, so later reads deliver nothing.
        _at = _size;
        return false;
    }
    _at += size_t(count);
    return true;
}

int64_t kqFileByteSource::read(void* buffer, int64_t size)
{
    if (size <= 0)
        return 0;
    int64_t count = _file->read(buffer, size);
    // An error from the file counts as no bytes delivered, which keeps the promise that read is
    // never negative and stops _at from moving back.
    if (count < 0)
        count = 0;
    _at += count;
    return count;
}

bool kqFileByteSource::skip(int64_t count)
{
    if (count < 0)
        return false;
    int64_t size = _file->getSize();
    // Refused before the seek, leaving file and _at where they were. A negative size skips this
    // test and leaves the decision to the seek.
    if (size >= 0 && _at + count > size)
        return false;
    if (_file->seek(count, Core::kqFile::kSeekCur) != Core::kSuccess)
        return false;
    _at += count;
    return true;
}

namespace
{
struct FormatBits
{
    const char* name;
    uint32_t bits;
    bool block;
};
constexpr FormatBits kFormats[] = {
    {"l8", 8, false},
    {"l8a8", 16, false},
    {"r8g8b8", 24, false},
    {"r8g8b8a8", 32, false},
    {"p4_r8g8b8a8", 4, false},
    {"p8_r8g8b8a8", 8, false},
    {"b5g5r5a1_dx", 16, false},
    {"b8g8r8x8_dx", 32, false},
    {"b8g8r8a8_dx", 32, false},
    {"b8g8r8", 24, false},
    {"r16_float", 16, false},
    {"r16g16_float", 32, false},
    {"r16g16b16a16_float", 64, false},
    {"r32_float", 32, false},
    {"r32g32_float", 64, false},
    {"r32g32b32a32_float", 128, false},
    {"dxt1", 4, true},
    {"dxt3", 8, true},
    {"dxt5", 8, true},
    {"dxn", 8, true},
};

const FormatBits* findFormat(const char* name)
{
    if (!name)
        return nullptr;
    for (const FormatBits& f : kFormats)
        if (strcmp(f.name, name) == 0)
            return &f;
    return nullptr;
}
} // namespace

uint32_t kqReaderFormatBits(const char* format)
{
    const FormatBits* f = findFormat(format);
    // Zero doubles as the sign of an unknown name; begin refuses a picture on it.
    return f ? f->bits : 0;
}

bool kqReaderFormatIsBlock(const char* format)
{
    const FormatBits* f = findFormat(format);
    return f && f->block;
}

uint64_t kqImageBufferSink::rowBytes(const char* format, uint32_t width)
{
    uint64_t bits = kqReaderFormatBits(format);
    // A dxt1 row 5 pixels wide has (5 + 3) / 4 = 2 blocks of 4 x 2 = 8 bytes, 16 in all.
    if (kqReaderFormatIsBlock(format))
        return (uint64_t(width) + 3) / 4 * bits * 2; // bits x 16 / 8 a block
    return (bits * width + 7) / 8;
}

uint64_t kqImageBufferSink::levelBytes(const char* format, uint32_t width, uint32_t height)
{
    uint64_t rows = kqReaderFormatIsBlock(format) ? (uint64_t(height) + 3) / 4 : height;
    return rowBytes(format, width) * rows;
}

bool kqImageBufferSink::begin(const char* f, uint32_t w, uint32_t h, uint32_t l, uint32_t n)
{
    if (!kqReaderFormatBits(f) || w == 0 || h == 0 || w > 65535 || h > 65535 || l == 0 ||
        l > 17 || n == 0 || n > 6)
        return false;
    uint64_t total = 0;
    for (uint32_t m = 0; m < l; ++m)
    {
        uint32_t lw = w >> m ? w >> m : 1, lh = h >> m ? h >> m : 1;
        // The whole size is summed in 64 bits before anything is stored, so a refused picture
        // neither allocates nor changes the sink.
        total += levelBytes(f, lw, lh) * n;
    }
    uint64_t paletteSize = strncmp(f, "p4_", 3) == 0 ? 64 : strncmp(f, "p8_", 3) == 0 ? 1024 : 0;
    if (total + paletteSize > _limit)
        return false;
    format = f;
    width = w;
    height = h;
    levels = l;
    images = n;
    palette.assign(paletteSize, 0);
    data.clear();
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t m = 0; m < l; ++m)
        {
            uint32_t lw = w >> m ? w >> m : 1, lh = h >> m ? h >> m : 1;
            data.emplace_back(levelBytes(f, lw, lh), uint8_t(0));
        }
    return true;
}

uint8_t* kqImageBufferSink::overhead(size_t& size)
{
    size = palette.size();
    return palette.empty() ? nullptr : palette.data();
}

uint8_t* kqImageBufferSink::level(uint32_t image, uint32_t m, size_t& size, size_t& stride)
{
    if (image >= images || m >= levels)
        return nullptr;
    // With 3 levels an image, level 2 of image 1 is data[1 * 3 + 2], the sixth block.
    std::vector<uint8_t>& block = data[size_t(image) * levels + m];
    uint32_t lw = width >> m ? width >> m : 1;
    size = block.size();
    stride = size_t(rowBytes(format, lw));
    return block.data();
}

} // namespace Vyx::Gfx
