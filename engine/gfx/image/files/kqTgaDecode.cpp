// Truevision TGA: colour-mapped, true-colour and gray, raw or run-length encoded.
#include "engine/gfx/image/files/kqImageDecode.h"
#include <cstring>
#include <vector>

namespace Vyx::Gfx
{

namespace
{
// The offset is a place in the file: the source's position when data is cut short, or the header
// byte concerned, such as 2 for the image type or 12 for the width.
kqImageReadStatus fail(const char* problem, int64_t offset)
{
    kqImageReadStatus status;
    status.problem = problem;
    status.offset = offset;
    return status;
}

// floor(v x 255 / 31): truncated, so 4 gives 32.
constexpr uint8_t kFiveToEight[32] = {0,   8,   16,  24,  32,  41,  49,  57,  65,  74,  82,
                                      90,  98,  106, 115, 123, 131, 139, 148, 156, 164, 172,
                                      180, 189, 197, 205, 213, 222, 230, 238, 246, 255};

// A header is looked up by type and depth together, and the entry's index plus one becomes its
// kind, so 0 can mean no match. The table's order matters: kqReadTga tests kinds by number, taking
// 7 and up as run-length and 1, 2, 7 and 8 as indexed.
struct Kind
{
    uint8_t type;
    uint8_t depth;
    const char* format;
};
// Kinds 1 to 12 in order; the run-length ones are the raw ones with type + 8.
constexpr Kind kKinds[] = {
    {1, 8, "p8_r8g8b8a8"},   {1, 16, "p8_r8g8b8a8"},  {2, 16, "b5g5r5a1_dx"},
    {2, 24, "b8g8r8x8_dx"},  {2, 32, "b8g8r8a8_dx"},  {3, 8, "l8"},
    {9, 8, "p8_r8g8b8a8"},   {9, 16, "p8_r8g8b8a8"},  {10, 16, "b5g5r5a1_dx"},
    {10, 24, "b8g8r8x8_dx"}, {10, 32, "b8g8r8a8_dx"}, {11, 8, "l8"},
};

// The run-length byte stream with its 1024-byte read-ahead; past the end bytes read 0xFF.
class RunReader
{
public:
    RunReader(kqImageByteSource& source, uint32_t pixelSize) : _source(source), _size(pixelSize) {}
    uint8_t byte()
    {
        if (_next >= _limit)
        {
            int64_t count = _source.read(_buffer, sizeof _buffer);
            // The buffer positions stay as they are here, so a later call asks the source again.
            // As a packet head, 0xFF means a run of 128 pixels, so a run-length file that is cut
            // short still fills the image instead of failing.
            if (count <= 0)
                return 0xFF;
            _next = 0;
            _limit = uint32_t(count);
        }
        return _buffer[_next++];
    }
    // The next pixel's file bytes (up to 4).
    const uint8_t* pixel()
    {
        // _count includes the pixel last handed out, so a new packet head is due when it drops to
        // 0. A head of 0x82 sets it to 3: this call and the next two return the same _value, and
        // the fourth call reads a new head. A head of 0x02 also covers three pixels, but reads
        // fresh bytes for each. The count outlives a row, so packets may cross row ends.
        if (--_count <= 0)
        {
            uint8_t h = byte();
            _run = (h & 0x80) != 0;
            _count = (h & 0x7F) + 1;
            if (_run)
                for (uint32_t i = 0; i < _size; ++i)
                    _value[i] = byte();
        }
        if (!_run)
            for (uint32_t i = 0; i < _size; ++i)
                _value[i] = byte();
        return _value;
    }

private:
    kqImageByteSource& _source;
    uint32_t _size;
    uint8_t _buffer[1024];
    uint32_t _next = 0, _limit = 0;
    int32_t _count = 0;
    bool _run = false;
    uint8_t _value[4] = {};
};

// One file pixel into the image: palette index, 16-bit word with bit 15 inverted, 24-bit
// colour with opaque alpha, or as stored.
void putPixel(uint8_t* out, const uint8_t* in, uint32_t depth, bool indexed)
{
    // The indexed test has to come first: a colour-mapped image may have 16-bit pixels, which must
    // not reach the colour branch below.
    if (indexed || depth == 8)
        out[0] = in[0];
    else if (depth == 16)
    {
        // The file bytes FF 7F, the word 0x7FFF, are stored as FF FF.
        out[0] = in[0];
        out[1] = uint8_t(in[1] ^ 0x80);
    }
    else if (depth == 24)
    {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        out[3] = 255;
    }
    else
        memcpy(out, in, 4);
}
} // namespace

kqImageReadStatus kqReadTga(kqImageByteSource& source, kqImageSink& sink)
{
    uint8_t h[18];
    if (source.read(h, 18) != 18)
        return fail("TGA header cut short", source.position());
    uint32_t idLength = h[0], mapType = h[1], type = h[2];
    uint32_t mapFirst = uint32_t(h[3]) | uint32_t(h[4]) << 8;
    uint32_t mapLength = uint32_t(h[5]) | uint32_t(h[6]) << 8;
    uint32_t mapBits = h[7];
    uint32_t width = uint32_t(h[12]) | uint32_t(h[13]) << 8;
    uint32_t height = uint32_t(h[14]) | uint32_t(h[15]) << 8;
    // 15-bit pixels take two bytes in the file; as 16 they match the table and give a pixelSize of
    // 2, where 15 / 8 would give 1.
    uint32_t depth = h[16] == 15 ? 16 : h[16];
    bool topFirst = (h[17] & 0x20) != 0;

    int kind = 0;
    for (int k = 0; k < 12; ++k)
        if (kKinds[k].type == type && kKinds[k].depth == depth)
            kind = k + 1;
    if (!kind)
        return fail("TGA image type and pixel depth not supported", 2);
    bool indexed = kind == 1 || kind == 2 || kind == 7 || kind == 8;
    bool runLength = kind >= 7;
    uint32_t pixelSize = depth / 8;
    const char* format = kKinds[kind - 1].format;
    uint32_t outSize = kqReaderFormatBits(format) / 8;

    if (!source.skip(idLength))
        return fail("TGA identification cut short", source.position());
    if (!sink.begin(format, width, height, 1, 1))
        return fail("TGA image could not be made", 12);
    size_t levelSize = 0, stride = 0;
    // This pointer is kept across the sink.overhead call below, so a sink must not move its level
    // memory when the palette is asked for. The check after it ensures that each row has room for
    // width converted pixels and that all rows fit in the level.
    uint8_t* pixels = sink.level(0, 0, levelSize, stride);
    if (!pixels || levelSize < stride * height || stride < size_t(width) * outSize)
        return fail("TGA image could not be made", 12);

    // A colour map is read even when the pixels don't use it, because the pixel data follows it
    // and the source only moves forward here.
    if (mapType && mapLength)
    {
        uint32_t entry = mapBits / 8;
        if (mapFirst && !source.skip(mapFirst))
            return fail("TGA colour map cut short", source.position());
        std::vector<uint8_t> map(size_t(mapLength) * entry);
        if (source.read(map.data(), int64_t(map.size())) != int64_t(map.size()))
            return fail("TGA colour map cut short", source.position());
        if (indexed)
        {
            if (entry < 2 || entry > 4)
                return fail("TGA colour-map entry size not 16, 24 or 32 bits", 7);
            size_t size = 0;
            uint8_t* palette = sink.overhead(size);
            if (!palette)
                return fail("TGA palette could not be stored", 7);
            uint32_t stored = mapLength < 256 ? mapLength : 256;
            // Both limits are needed: entries past 256 are read from the file but not stored, and
            // a smaller palette block from the sink ends the copy early.
            for (uint32_t i = 0; i < stored && 4 * i + 3 < size; ++i)
            {
                const uint8_t* e = map.data() + size_t(i) * entry;
                uint8_t* p = palette + 4 * i;
                if (entry == 2)
                {
                    // Red is in bits 10 to 14, so the bytes 00 7C give v = 0x7C00 and the palette
                    // entry 255, 0, 0, 255. Bit 15 is ignored and the entry is opaque.
                    uint32_t v = uint32_t(e[0]) | uint32_t(e[1]) << 8;
                    p[0] = kFiveToEight[(v >> 10) & 31];
                    p[1] = kFiveToEight[(v >> 5) & 31];
                    p[2] = kFiveToEight[v & 31];
                    p[3] = 255;
                }
                else
                {
                    p[0] = e[2];
                    p[1] = e[1];
                    p[2] = e[0];
                    p[3] = entry == 4 ? e[3] : 255;
                }
            }
        }
    }

    // Top-first files are placed the other way round as they are read.
    auto rowAt = [&](uint32_t y) { return pixels + size_t(topFirst ? height - 1 - y : y) * stride; };
    if (runLength)
    {
        // One reader serves the whole image, since both its read-ahead and an open packet carry
        // over from row to row.
        RunReader reader(source, pixelSize);
        for (uint32_t y = 0; y < height; ++y)
        {
            uint8_t* out = rowAt(y);
            for (uint32_t x = 0; x < width; ++x, out += outSize)
                putPixel(out, reader.pixel(), depth, indexed);
        }
    }
    else
    {
        // A short read of raw pixels keeps the zeroed memory the image started with.
        std::vector<uint8_t> row(size_t(width) * pixelSize);
        for (uint32_t y = 0; y < height; ++y)
        {
            int64_t got = source.read(row.data(), int64_t(row.size()));
            if (got < int64_t(row.size()))
                memset(row.data() + (got > 0 ? got : 0), 0, row.size() - size_t(got > 0 ? got : 0));
            uint8_t* out = rowAt(y);
            const uint8_t* in = row.data();
            for (uint32_t x = 0; x < width; ++x, in += pixelSize, out += outSize)
                putPixel(out, in, depth, indexed);
            // With a width of 4 and 3-byte pixels, a read of 7 bytes gives whole = 2: two pixels
            // are kept, and the partly read third and the fourth are cleared. Without this,
            // putPixel would have left 0x80 in the high byte of 16-bit pixels and 255 in the alpha
            // of 24-bit ones. The remaining rows are cleared in file order through rowAt, and the
            // read still counts as a success.
            if (got < int64_t(row.size()))
            {
                // Pixels the file did not deliver stay zero, not the conversion of zero bytes.
                size_t whole = size_t(got > 0 ? got : 0) / pixelSize;
                memset(rowAt(y) + whole * outSize, 0, (width - whole) * outSize);
                for (uint32_t r = y + 1; r < height; ++r)
                    memset(rowAt(r), 0, size_t(width) * outSize);
                break;
            }
        }
    }
    kqImageReadStatus status;
    // True colour ends in the canonical form of its read format.
    status.finalFormat = kind == 3 || kind == 9    ? "r5g5b5a1"
                         : kind == 4 || kind == 10 ? "r8g8b8x8"
                         : kind == 5 || kind == 11 ? "r8g8b8a8"
                                                   : nullptr;
    return status;
}

} // namespace Vyx::Gfx
