// DirectDraw surfaces: DXT1/3/5 and ATI2 blocks, float layouts, 24- and 32-bit RGB, mip chains
// and cube maps. Every level is turned upside down, the rows inside each block too.
#include "engine/gfx/image/files/kqImageDecode.h"
#include <cstring>
#include <vector>

namespace Vyx::Gfx
{

namespace
{
kqImageReadStatus fail(const char* problem, int64_t offset)
{
    kqImageReadStatus status;
    status.problem = problem;
    status.offset = offset;
    return status;
}

uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

constexpr uint32_t fourCC(const char (&t)[5])
{
    return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
           uint32_t(uint8_t(t[3])) << 24;
}

struct Layout
{
    uint32_t code;
    const char* format;
};
constexpr Layout kFourCCs[] = {
    {111, "r16_float"},        {112, "r16g16_float"}, {113, "r16g16b16a16_float"},
    {114, "r32_float"},        {115, "r32g32_float"}, {116, "r32g32b32a32_float"},
    {fourCC("DXT1"), "dxt1"}, {fourCC("DXT3"), "dxt3"}, {fourCC("DXT5"), "dxt5"},
    {fourCC("ATI2"), "dxn"},
};

void reverse(uint8_t* p, size_t n)
{
    for (size_t i = 0; i < n / 2; ++i)
    {
        uint8_t t = p[i];
        p[i] = p[n - 1 - i];
        p[n - 1 - i] = t;
    }
}

// Four rows of 3-bit indices, 12 bits a row, in six little-endian bytes: rows in reverse order.
void flipIndexRows48(uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 5; i >= 0; --i)
        v = v << 8 | p[i];
    uint64_t out = 0;
    for (int r = 0; r < 4; ++r)
        out |= ((v >> (12 * r)) & 0xFFF) << (12 * (3 - r));
    for (int i = 0; i < 6; ++i)
        p[i] = uint8_t(out >> (8 * i));
}

void flipBlock(const char* format, uint8_t* b)
{
    if (strcmp(format, "dxt1") == 0)
        reverse(b + 4, 4);
    else if (strcmp(format, "dxt3") == 0)
    {
        for (int r = 0; r < 2; ++r)
            for (int k = 0; k < 2; ++k)
            {
                uint8_t t = b[2 * r + k];
                b[2 * r + k] = b[2 * (3 - r) + k];
                b[2 * (3 - r) + k] = t;
            }
        reverse(b + 12, 4);
    }
    else if (strcmp(format, "dxt5") == 0)
    {
        flipIndexRows48(b + 2);
        reverse(b + 12, 4);
    }
    else if (strcmp(format, "dxn") == 0)
    {
        // Red and green are each an alpha-style block: their index rows turn like dxt5's.
        flipIndexRows48(b + 2);
        flipIndexRows48(b + 10);
    }
}
} // namespace

kqImageReadStatus kqReadDds(kqImageByteSource& source, kqImageSink& sink)
{
    uint8_t magic[4];
    uint8_t h[124];
    if (source.read(magic, 4) != 4 || source.read(h, 124) != 124)
        return fail("DDS header cut short", source.position());
    if (memcmp(magic, " SDD", 4) == 0)
        for (int w = 0; w < 31; ++w)
            reverse(h + 4 * w, 4);
    // Offsets below are of the file (the header starts at 4).
    auto word = [&](int fileOffset) { return le32(h + fileOffset - 4); };
    uint32_t flags = word(8);
    constexpr uint32_t kAnyShape = 1 | 2 | 4 | 4096 | 524288;
    if (!(word(4) == 124 || (flags & kAnyShape)) || (flags & 8))
        return fail("DDS header flags not supported", 8);
    uint32_t height = word(12) & 0xFFFF, width = word(16) & 0xFFFF;
    uint32_t mips = word(28);
    uint32_t pfFlags = word(80), code = word(84), rgbBits = word(88);

    const char* format = nullptr;
    if (pfFlags & 4)
    {
        for (const Layout& l : kFourCCs)
            if (l.code == code)
                format = l.format;
    }
    else if (pfFlags == 0x40 && rgbBits == 24)
        format = "b8g8r8";
    else if (pfFlags == 0x41 && rgbBits == 32)
        format = "b8g8r8a8_dx";
    if (!format)
        return fail("DDS pixel format not supported", 80);

    uint32_t levels = mips ? mips : 1;
    // Past 16 bits, or more levels than the largest side halves to 1 in.
    uint32_t chain = 1;
    for (uint32_t side = width > height ? width : height; side > 1; side >>= 1)
        ++chain;
    if (mips > 65535 || levels > chain)
        return fail("DDS mip-map count past the full chain", 28);
    uint32_t images = (word(112) & 0xFE00) ? 6 : 1;
    if (!sink.begin(format, width, height, levels, images))
        return fail("DDS image could not be made", 12);

    bool block = kqReaderFormatIsBlock(format);
    uint32_t unit = block ? kqReaderFormatBits(format) * 2 : kqReaderFormatBits(format) / 8;
    std::vector<uint8_t> row;
    for (uint32_t face = 0; face < images; ++face)
    {
        // Each face is turned upside down, so +Y and -Y change places.
        uint32_t image = face == 2 ? 3 : face == 3 ? 2 : face;
        for (uint32_t m = 0; m < levels; ++m)
        {
            uint32_t lw = width >> m ? width >> m : 1, lh = height >> m ? height >> m : 1;
            uint32_t columns = block ? (lw + 3) / 4 : lw, rows = block ? (lh + 3) / 4 : lh;
            size_t size = 0, stride = 0;
            uint8_t* level = sink.level(image, m, size, stride);
            size_t rowSize = size_t(columns) * unit;
            if (!level || stride < rowSize || size < stride * rows)
                return fail("DDS image could not be made", 12);
            row.resize(rowSize);
            for (uint32_t r = 0; r < rows; ++r)
            {
                // Data missing at the end of the file reads as zero bytes.
                int64_t got = source.read(row.data(), int64_t(rowSize));
                if (got < int64_t(rowSize))
                    memset(row.data() + (got > 0 ? got : 0), 0, rowSize - size_t(got > 0 ? got : 0));
                if (block)
                    for (uint32_t c = 0; c < columns; ++c)
                        flipBlock(format, row.data() + size_t(c) * unit);
                memcpy(level + size_t(rows - 1 - r) * stride, row.data(), rowSize);
            }
        }
    }
    kqImageReadStatus status;
    if (strcmp(format, "b8g8r8") == 0)
        status.finalFormat = "b8g8r8x8_dx";
    return status;
}

} // namespace Vyx::Gfx
