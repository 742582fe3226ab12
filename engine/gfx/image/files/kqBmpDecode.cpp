// Uncompressed Windows bitmaps of 1, 4, 8, 24 and 32 bits a pixel.
#include "engine/gfx/image/files/kqImageDecode.h"
#include <cstring>
#include <vector>

namespace Vyx::Gfx
{

namespace
{
// Built from single bytes, so the value depends neither on the host's byte order nor on the
// alignment of p.
uint32_t le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t le32(const uint8_t* p) { return le16(p) | le16(p + 2) << 16; }

kqImageReadStatus fail(const char* problem, int64_t offset)
{
    kqImageReadStatus status;
    status.problem = problem;
    status.offset = offset;
    return status;
}
} // namespace

// Reads the source strictly forward: 54 header bytes, the colour table if the depth has one, then
// the rows. Each step relies on the checks before it, and the first failure returns at once, which
// can leave a picture already begun partly filled in the sink.
kqImageReadStatus kqReadBmp(kqImageByteSource& source, kqImageSink& sink)
{
    uint8_t header[54];
    if (source.read(header, 14) != 14 || source.read(header + 14, 40) != 40)
        return fail("BMP header cut short", source.position());
    if (le16(header) != 0x4D42)
        return fail("not a BMP file (no BM signature)", 0);
    // Width and height are signed in the file. A negative height survives the cast and later
    // selects the row order.
    int32_t width = int32_t(le32(header + 18));
    int32_t height = int32_t(le32(header + 22));
    int32_t bits = int16_t(le16(header + 28));
    if (le32(header + 30) != 0)
        return fail("BMP compression not supported", 30);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return fail("BMP bits a pixel not 1, 4, 8, 24 or 32", 28);
    // |INT32_MIN| does not fit in 32 bits.
    int64_t rows = height < 0 ? -int64_t(height) : int64_t(height);
    if (width < 1 || width > 65535)
        return fail("BMP width outside 1 to 65535", 18);
    if (rows < 1 || rows > 65535)
        return fail("BMP height outside 1 to 65535", 22);

    uint8_t table[1024];
    // Four bytes for each of 2^bits colours: 8 bytes at 1 bit, 64 at 4 and 1024 at 8, which just
    // fills table. The depth check above is what keeps the read inside the array.
    size_t tableSize = bits <= 8 ? size_t(4) << bits : 0;
    if (tableSize && source.read(table, int64_t(tableSize)) != int64_t(tableSize))
        return fail("BMP colour table cut short", source.position());

    // The 4- and 8-bit depths stay indexed; 1, 24 and 32 bits are all laid out as four bytes a
    // pixel.
    const char* format = bits == 4 ? "p4_r8g8b8a8" : bits == 8 ? "p8_r8g8b8a8" : "r8g8b8a8";
    if (!sink.begin(format, uint32_t(width), uint32_t(rows), 1, 1))
        return fail("BMP image could not be made", 18);
    if (bits == 4 || bits == 8)
    {
        size_t size = 0;
        uint8_t* palette = sink.overhead(size);
        size_t entries = size_t(1) << bits;
        if (!palette || size < entries * 4)
            return fail("BMP palette could not be stored", 54);
        for (size_t i = 0; i < entries; ++i)
        {
            // File entries are stored blue, green, red and a fourth byte; the palette is RGBA. Red
            // and blue change places and the fourth byte is replaced by full alpha.
            palette[4 * i] = table[4 * i + 2];
            palette[4 * i + 1] = table[4 * i + 1];
            palette[4 * i + 2] = table[4 * i];
            palette[4 * i + 3] = 255;
        }
    }
    size_t levelSize = 0, stride = 0;
    uint8_t* pixels = sink.level(0, 0, levelSize, stride);
    // 1- and 24-bit pixels count as 32 here because they are widened on the way in. A 4-bit row 3
    // pixels wide needs (12 + 7) / 8 = 2 bytes.
    if (!pixels || levelSize < stride * size_t(rows) || stride < (size_t(bits == 24 || bits == 1 ? 32 : bits) * size_t(width) + 7) / 8)
        return fail("BMP image could not be made", 18);

    // File rows are padded to a multiple of 4 bytes. Three 24-bit pixels take 72 bits, (72 + 31) /
    // 32 = 3 words, so 12 bytes are read and 9 used.
    size_t fileRow = 4 * ((size_t(bits) * size_t(width) + 31) / 32);
    std::vector<uint8_t> row(fileRow);
    for (int64_t y = 0; y < rows; ++y)
    {
        if (source.read(row.data(), int64_t(fileRow)) != int64_t(fileRow))
            return fail("BMP pixel rows cut short", source.position());
        // A negative height stores the top row first: place it the other way round.
        int64_t memoryRow = height < 0 ? rows - 1 - y : y;
        uint8_t* out = pixels + size_t(memoryRow) * stride;
        const uint8_t* in = row.data();
        switch (bits)
        {
        case 32:
            for (int32_t x = 0; x < width; ++x, in += 4, out += 4)
            {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
                out[3] = in[3];
            }
            break;
        case 24:
            for (int32_t x = 0; x < width; ++x, in += 3, out += 4)
            {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
                out[3] = 255;
            }
            break;
        case 8:
            // Copies width bytes, not fileRow: the padding has no place in the image row.
            memcpy(out, in, size_t(width));
            break;
        case 4:
            // The file keeps the left pixel in the high nibble, the image in the low one.
            for (size_t i = 0; i < (size_t(width) + 1) / 2; ++i)
                out[i] = uint8_t(in[i] >> 4 | in[i] << 4);
            break;
        default:
            for (int32_t x = 0; x < width; ++x, out += 4)
            {
                // The leftmost pixel is the highest bit. Pixel 10 is in byte 1, shifted down by 7
                // - 2 = 5; a set bit becomes white and a clear one black.
                uint8_t v = (in[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
                out[0] = out[1] = out[2] = v;
                out[3] = 255;
            }
            break;
        }
    }
    return kqImageReadStatus{};
}

} // namespace Vyx::Gfx
