// The readers decode the project's own fixture files to exact bottom-row-first bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <png.h>
#include <zlib.h>

#include "engine/core/system/kqCore.h"
#include "engine/gfx/image/files/kqImageDecode.h"
#include "engine/gfx/image/files/kqPngCodec.h"
#include "engine/gfx/image/files/tests/support_image_fixtures.h"
#include "engine/core/system/tests/support_source_path.h"

using namespace Vyx::Gfx;
using namespace Vyx::Gfx::Test;

namespace
{

// Every test runs between a register and an unregister of the core, so no test body has to set it
// up and none may rely on core state left by an earlier one.
class ImageReaders : public ::testing::Test
{
protected:
    void SetUp() override { Vyx::Core::kqCoreRegister(Vyx::Core::kqCoreHeaderVersion); }
    void TearDown() override { Vyx::Core::kqCoreUnregister(); }
};

using Reader = kqImageReadStatus (*)(kqImageByteSource&, kqImageSink&);

// Runs one reader over a file held in memory. The source lives only for this call, so the tests
// judge a read by the returned status and by what the sink holds afterwards. Many tests pass the
// same sink again, so a read must replace the result of the one before it.
kqImageReadStatus readBytes(Reader reader, const Bytes& file, kqImageBufferSink& sink)
{
    kqMemoryByteSource source(file.data(), file.size());
    return reader(source, sink);
}

// ---- PNG ---------------------------------------------------------------------------------

struct PngCase
{
    // Used only to label a failure in the trace.
    const char* name;
    int colourType, depth;
    bool interlace;
    // For palette files this also caps the sample values, so it must be above 0 there; other
    // colour types leave it 0.
    int paletteSize;   // entries, palette files
    int transparent;   // palette alphas given; or 1: a colour key
    int sbit[5];       // red, green, blue, gray, alpha (all 0: none)
    // The format name the sink must be given for the stored pixels.
    const char* format;
    // The narrower format the status must name, or nullptr when it must name none. The stored
    // bytes stay in the first format either way.
    const char* finalFormat;
};

// Builds the picture from formulas alone, so expectedPng can work out the right answer from the
// same samples without asking libpng or the reader.
PngFixture pngFixtureOf(const PngCase& c)
{
    PngFixture f;
    f.colourType = c.colourType;
    f.depth = c.depth;
    f.interlace = c.interlace;
    uint32_t range = 1u << c.depth;
    if (c.colourType == PNG_COLOR_TYPE_PALETTE)
    {
        // No index may point past the palette. With 2 bits and 3 entries the range is 3 and not 4,
        // so the samples are 0 to 2.
        range = uint32_t(c.paletteSize) < range ? uint32_t(c.paletteSize) : range;
        // The three channels follow different formulas, so exchanged channels show up as a
        // mismatch. Entry 2 is 15, 198, 6; larger products wrap to 8 bits.
        for (int i = 0; i < c.paletteSize; ++i)
            f.palette.insert(f.palette.end(), {uint8_t(i * 7 + 1), uint8_t(200 - i), uint8_t(i * 3)});
        // May give fewer alphas than there are colours: 3 alphas for 9 entries are 0, 40 and 80,
        // and the other six entries count as opaque.
        for (int i = 0; i < c.transparent; ++i)
            f.trnsAlpha.push_back(uint8_t(i * 40));
    }
    // One sample for each channel of each pixel, interleaved, top row first.
    size_t count = size_t(f.width) * f.height * pngChannels(c.colourType);
    // The step 37 is odd, so at 8 bits the values 11, 48, 85, 122 and so on repeat only after 256
    // samples, and a shifted row or channel is noticed.
    for (size_t i = 0; i < count; ++i)
        f.samples.push_back(uint32_t((i * 37 + 11) % range));
    if (c.colourType != PNG_COLOR_TYPE_PALETTE && c.transparent)
    {
        // The key is the first pixel's colour, so some pixels match it.
        f.trnsKey = true;
        f.keyGray = uint16_t(f.samples[0]);
        f.keyRed = uint16_t(f.samples[0]);
        if (c.colourType == PNG_COLOR_TYPE_RGB)
        {
            f.keyGreen = uint16_t(f.samples[1]);
            f.keyBlue = uint16_t(f.samples[2]);
        }
    }
    // A sum of 0 means the case gives no significant bits, and the fixture then keeps its default
    // of writing none.
    if (c.sbit[0] + c.sbit[1] + c.sbit[2] + c.sbit[3] + c.sbit[4])
    {
        f.sbit = true;
        f.sbitRed = uint8_t(c.sbit[0]);
        f.sbitGreen = uint8_t(c.sbit[1]);
        f.sbitBlue = uint8_t(c.sbit[2]);
        f.sbitGray = uint8_t(c.sbit[3]);
        f.sbitAlpha = uint8_t(c.sbit[4]);
    }
    return f;
}

// What the reader should store, from the samples alone.
Bytes expectedPng(const PngFixture& f, int& paletteEntries, Bytes& palette)
{
    // The channels stored in the file. A colour key adds one more to the output row, so this is
    // the step through the samples and not the size of an output pixel.
    int channels = pngChannels(f.colourType);
    bool key = f.trnsKey;
    // The number of palette entries decides the packing, not the bit depth of the file: an 8-bit
    // file with 9 entries is still expected as 4-bit indices.
    bool small = f.colourType == PNG_COLOR_TYPE_PALETTE && f.palette.size() / 3 <= 16;
    // Brings a sample to 8 bits. 16-bit samples keep their high byte, without rounding; palette
    // indices are never scaled; shallower gray is stretched over the full range, so 2-bit values
    // 0, 1, 2, 3 become 0, 85, 170, 255.
    auto eight = [&](uint32_t v) {
        if (f.depth == 16)
            return uint8_t(v >> 8);
        if (f.colourType == PNG_COLOR_TYPE_PALETTE || f.depth == 8)
            return uint8_t(v);
        return uint8_t(v * 255 / ((1u << f.depth) - 1));
    };
    std::vector<Bytes> rows;
    for (uint32_t y = 0; y < f.height; ++y)
    {
        Bytes row;
        for (uint32_t x = 0; x < f.width; ++x)
        {
            const uint32_t* s = &f.samples[(size_t(y) * f.width + x) * channels];
            for (int c = 0; c < channels; ++c)
                row.push_back(eight(s[c]));
            if (key)
            {
                // The key is compared with the samples at the file's own depth, before the
                // reduction to 8 bits. In the 2-bit gray case the first sample is 11 % 4 = 3, so
                // each 3 is stored as 255 with alpha 0.
                bool match = f.colourType == PNG_COLOR_TYPE_GRAY
                                 ? s[0] == f.keyGray
                                 : s[0] == f.keyRed && s[1] == f.keyGreen && s[2] == f.keyBlue;
                row.push_back(match ? 0 : 255);
            }
        }
        if (small)
        {
            // Two indices share a byte, the left pixel in the low four bits, and an odd width
            // leaves the last high half 0. Indices 2, 0, 1 become 0x02, 0x01. Each row starts on a
            // byte of its own.
            Bytes packed((f.width + 1) / 2, 0);
            for (uint32_t x = 0; x < f.width; ++x)
                packed[x / 2] |= uint8_t(row[x] << (x % 2 ? 4 : 0));
            row = packed;
        }
        rows.push_back(row);
    }
    Bytes out;
    // The samples run from the top row down and the stored image from the bottom row up, so the
    // finished rows are joined in reverse.
    for (uint32_t r = 0; r < f.height; ++r)
        out.insert(out.end(), rows[f.height - 1 - r].begin(), rows[f.height - 1 - r].end());
    paletteEntries = 0;
    palette.clear();
    if (f.colourType == PNG_COLOR_TYPE_PALETTE)
    {
        int n = int(f.palette.size() / 3);
        // A small palette is always filled up to 16 entries; a larger one counts only the entries
        // the file has, while its table still has room for 256.
        paletteEntries = small ? 16 : n;
        palette.assign(small ? 64 : 1024, 0);
        for (int i = 0; i < paletteEntries; ++i)
        {
            // Only the small case gets past the file's colours. Those filler entries are black,
            // and since they have no alpha given either they end as 0, 0, 0, 255.
            bool in = i < n;
            palette[4 * i] = in ? f.palette[3 * i] : 0;
            palette[4 * i + 1] = in ? f.palette[3 * i + 1] : 0;
            palette[4 * i + 2] = in ? f.palette[3 * i + 2] : 0;
            palette[4 * i + 3] = i < int(f.trnsAlpha.size()) ? f.trnsAlpha[i] : 255;
        }
    }
    return out;
}

// Each case is encoded, read back and compared with expectedPng. The numeric colour types are
// PNG's own: 0 gray, 2 RGB, 3 palette, 4 gray with alpha, 6 RGBA. Significant bits must change
// only the final format, and 8 bits in each channel must name none.
TEST_F(ImageReaders, PngEveryColourTypeDepthTransparencySbitAndInterlace)
{
    const PngCase cases[] = {
        {"gray 1", 0, 1, false, 0, 0, {}, "l8", nullptr},
        {"gray 2", 0, 2, false, 0, 0, {}, "l8", nullptr},
        {"gray 4", 0, 4, false, 0, 0, {}, "l8", nullptr},
        {"gray 8", 0, 8, false, 0, 0, {}, "l8", nullptr},
        {"gray 16", 0, 16, false, 0, 0, {}, "l8", nullptr},
        {"gray 2 key", 0, 2, false, 0, 1, {}, "l8a8", nullptr},
        {"gray 8 key", 0, 8, false, 0, 1, {}, "l8a8", nullptr},
        {"rgb 8", 2, 8, false, 0, 0, {}, "r8g8b8", nullptr},
        {"rgb 16", 2, 16, false, 0, 0, {}, "r8g8b8", nullptr},
        {"rgb 8 key", 2, 8, false, 0, 1, {}, "r8g8b8a8", nullptr},
        {"rgb 565", 2, 8, false, 0, 0, {5, 6, 5, 0, 0}, "r8g8b8", "r5g6b5"},
        {"palette 1", 3, 1, false, 2, 0, {}, "p4_r8g8b8a8", nullptr},
        {"palette 2", 3, 2, false, 3, 0, {}, "p4_r8g8b8a8", nullptr},
        {"palette 4", 3, 4, false, 16, 0, {}, "p4_r8g8b8a8", nullptr},
        {"palette 8 small", 3, 8, false, 9, 3, {}, "p4_r8g8b8a8", nullptr},
        {"palette 8", 3, 8, false, 200, 5, {}, "p8_r8g8b8a8", nullptr},
        {"gray alpha 8", 4, 8, false, 0, 0, {}, "l8a8", nullptr},
        {"gray alpha 16", 4, 16, false, 0, 0, {}, "l8a8", nullptr},
        {"gray alpha 44", 4, 8, false, 0, 0, {0, 0, 0, 4, 4}, "l8a8", "l4a4"},
        {"rgba 8", 6, 8, false, 0, 0, {}, "r8g8b8a8", nullptr},
        {"rgba 16", 6, 16, false, 0, 0, {}, "r8g8b8a8", nullptr},
        {"rgba 4444", 6, 8, false, 0, 0, {4, 4, 4, 0, 4}, "r8g8b8a8", "r4g4b4a4"},
        {"rgba 5551", 6, 8, false, 0, 0, {5, 5, 5, 0, 1}, "r8g8b8a8", "r5g5b5a1"},
        {"rgba 8888 sbit", 6, 8, false, 0, 0, {8, 8, 8, 0, 8}, "r8g8b8a8", nullptr},
        {"interlaced gray 2", 0, 2, true, 0, 0, {}, "l8", nullptr},
        {"interlaced rgba 8", 6, 8, true, 0, 0, {}, "r8g8b8a8", nullptr},
        {"interlaced palette 4", 3, 4, true, 11, 2, {}, "p4_r8g8b8a8", nullptr},
        {"interlaced palette 8", 3, 8, true, 100, 0, {}, "p8_r8g8b8a8", nullptr},
    };
    for (const PngCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        PngFixture f = pngFixtureOf(c);
        Bytes file = writePngFixture(f);
        ASSERT_FALSE(file.empty());
        kqImageBufferSink sink;
        kqImageReadStatus status = readBytes(kqReadPng, file, sink);
        ASSERT_TRUE(status.ok()) << status.problem;
        EXPECT_STREQ(sink.format, c.format);
        // Both sides become strings so that the text is compared and not the pointers, and so that
        // a null name counts as empty; a std::string must not be built from null.
        EXPECT_EQ(status.finalFormat ? std::string(status.finalFormat) : std::string(),
                  c.finalFormat ? std::string(c.finalFormat) : std::string());
        int entries = 0;
        Bytes palette;
        Bytes expected = expectedPng(f, entries, palette);
        EXPECT_EQ(sink.data[0], expected);
        // expectedPng leaves the count at 0 for files without a palette, and the sink's palette is
        // then not looked at.
        if (entries)
        {
            // Entries past the file's palette are written only in the 16-entry case.
            palette.resize(sink.palette.size(), 0);
            EXPECT_EQ(sink.palette, palette);
        }
    }
}

// The sink is shared on purpose: only the status matters here, not what a refused file may have
// left behind.
TEST_F(ImageReaders, PngRefusesOtherSignaturesAndDamage)
{
    PngCase c{"rgba", 6, 8, false, 0, 0, {}, "r8g8b8a8", nullptr};
    Bytes file = writePngFixture(pngFixtureOf(c));
    kqImageBufferSink sink;
    Bytes notPng = {'G', 'I', 'F', '8', '9', 'a'};
    EXPECT_STREQ(readBytes(kqReadPng, notPng, sink).problem, "not a PNG file (no PNG signature)");
    // The signature takes 8 bytes and the IHDR chunk 25, so a cut at 40 leaves those whole and
    // ends 7 bytes into the next chunk.
    Bytes cut(file.begin(), file.begin() + 40);
    EXPECT_FALSE(readBytes(kqReadPng, cut, sink).ok());
    // Counted from the end, IEND takes 12 bytes and the CRC before it 4, so the byte 20 from the
    // end belongs to the data that CRC covers.
    Bytes damaged = file;
    damaged[damaged.size() - 20] ^= 0x55; // inside the image data: its checksum fails
    EXPECT_FALSE(readBytes(kqReadPng, damaged, sink).ok());
}

namespace
{
// Length and CRC are not kept, because pngFile works both out again from the data. A test can
// therefore change the data and still get a well-formed chunk.
struct PngChunk
{
    std::string type;
    Bytes data;
};

// The chunks after the signature, in file order.
std::vector<PngChunk> pngChunks(const Bytes& file)
{
    std::vector<PngChunk> chunks;
    // Starts after the 8-byte signature. Length, type and CRC take 12 bytes together, so a chunk
    // without data still fits when exactly 12 are left.
    for (size_t at = 8; at + 12 <= file.size();)
    {
        // PNG stores its lengths with the highest byte first.
        const uint32_t length = uint32_t(file[at]) << 24 | uint32_t(file[at + 1]) << 16 | uint32_t(file[at + 2]) << 8 |
                                uint32_t(file[at + 3]);
        // The loop condition has already made sure that 12 bytes remain, so the subtraction cannot
        // go below zero. A chunk that claims more data than the file holds ends the walk, and the
        // chunks before it are still returned.
        if (length > file.size() - at - 12)
            break;
        chunks.push_back({std::string(file.begin() + long(at) + 4, file.begin() + long(at) + 8),
                          Bytes(file.begin() + long(at) + 8, file.begin() + long(at) + 8 + long(length))});
        at += 12 + length;
    }
    return chunks;
}

// A file of these chunks, each with its right CRC.
Bytes pngFile(const std::vector<PngChunk>& chunks)
{
    Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const PngChunk& c : chunks)
    {
        const uint32_t length = uint32_t(c.data.size());
        for (int shift = 24; shift >= 0; shift -= 8)
            file.push_back(uint8_t(length >> shift));
        // The CRC covers the type and the data but not the length, so those two are joined here
        // and the length is written separately before them.
        Bytes body(c.type.begin(), c.type.end());
        body.insert(body.end(), c.data.begin(), c.data.end());
        const uint32_t crc = uint32_t(crc32(0, body.data(), uInt(body.size())));
        file.insert(file.end(), body.begin(), body.end());
        for (int shift = 24; shift >= 0; shift -= 8)
            file.push_back(uint8_t(crc >> shift));
    }
    return file;
}

// The file again with its image data stored (zlib level 0, so the last row needs the stream's
// last data bytes) in two chunks, the stream's Adler-32 alone in the second: the check is met
// only after the last row. flip: the check damaged. iendData: bytes the IEND chunk carries.
Bytes pngWithTail(const Bytes& file, bool flip, const Bytes& iendData)
{
    // The data of all IDAT chunks forms one zlib stream, so it must be joined before it can be
    // unpacked. The original chunks are not copied to the output.
    Bytes packed;
    std::vector<PngChunk> out;
    for (const PngChunk& c : pngChunks(file))
    {
        if (c.type == "IDAT")
            packed.insert(packed.end(), c.data.begin(), c.data.end());
        else if (c.type == "IEND")
        {
            // Reaching IEND means that all the image data has been collected. The 64 KiB buffer
            // limits the fixture: uncompress fails rather than write past it, and the expectation
            // reports that.
            Bytes rows(1 << 16);
            // Holds the room on entry and the bytes really written on return; the next call relies
            // on the second meaning.
            uLongf rowsSize = uLongf(rows.size());
            EXPECT_EQ(uncompress(rows.data(), &rowsSize, packed.data(), uLong(packed.size())), Z_OK);
            Bytes stream(compressBound(rowsSize));
            uLongf streamSize = uLongf(stream.size());
            EXPECT_EQ(compress2(stream.data(), &streamSize, rows.data(), rowsSize, 0), Z_OK);
            // The buffer was sized for the worst case. It must be cut to the real length, or the
            // last four bytes would not be the Adler-32.
            stream.resize(streamSize);
            // Done before the chunks are built, so pngFile gives the damaged bytes a matching CRC
            // and only the Adler-32 is left to reveal the change.
            if (flip)
                stream.back() ^= 0x01;
            out.push_back({"IDAT", Bytes(stream.begin(), stream.end() - 4)});
            out.push_back({"IDAT", Bytes(stream.end() - 4, stream.end())});
            out.push_back({"IEND", iendData});
        }
        else
            out.push_back(c);
    }
    return pngFile(out);
}
} // namespace

// libpng takes both faults as benign, a warning on read: the reader must fail them.
TEST_F(ImageReaders, PngFailsAnAdlerCheckAfterTheLastRowAndAnIendWithData)
{
    struct Case
    {
        const char* name;
        bool flip;
        Bytes iendData;
        bool reads;
    };
    // The first case is the control: it shows that splitting the stream does no harm by itself, so
    // the second can fail only for the changed check value.
    const Case cases[] = {
        {"the check in a chunk of its own", false, {}, true},
        {"the check damaged", true, {}, false},
        {"IEND with data", false, {0, 0, 0, 0}, false},
    };
    PngCase c{"rgba", 6, 8, false, 0, 0, {}, "r8g8b8a8", nullptr};
    const Bytes file = writePngFixture(pngFixtureOf(c));
    // A usable file has at least IHDR, IDAT and IEND. With fewer chunks found, pngWithTail would
    // build a file that fails for some other reason.
    ASSERT_GT(pngChunks(file).size(), 2u);
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        kqImageBufferSink sink;
        kqImageReadStatus status = readBytes(kqReadPng, pngWithTail(file, k.flip, k.iendData), sink);
        // The check can also fail because a damaged file was read, when there may be no problem
        // text; streaming a null string must be avoided.
        EXPECT_EQ(status.ok(), k.reads) << (status.problem ? status.problem : "read");
        if (!k.reads)
        {
            EXPECT_STREQ(status.problem, "PNG pixel data damaged or cut short");
        }
    }
}

// ---- TGA ---------------------------------------------------------------------------------

struct TgaCase
{
    int kind;
    // The descriptor's bit 0x20 marks a file with its top row first. A mapBits of 0 means the file
    // has no colour map.
    uint8_t type, depth, mapBits, descriptor;
    const char* format;
};

// One pixel as the file holds it (depth / 8 bytes, 15 as 2).
Bytes tgaFilePixel(int i, uint8_t depth)
{
    Bytes p;
    // 15 / 8 would give one byte, so 15 bits need a case of their own.
    for (int b = 0; b < (depth == 15 ? 2 : depth / 8); ++b)
        p.push_back(uint8_t(i * 29 + b * 7 + 3));
    return p;
}

// The bytes the reader must store for one file pixel, written out apart from the reader so that
// the two can be compared.
Bytes tgaStored(const Bytes& file, uint8_t depth, bool indexed)
{
    // An index is stored as one byte even when the file gives it 16 bits: the low byte stays and
    // the high one is dropped.
    if (indexed || depth == 8)
        return {file[0]};
    // The pixel is little-endian, so 0x80 of the second byte is bit 15, which must come out
    // inverted. Pixel 0 is 3, 10 in the file and 3, 0x8A when stored.
    if (depth == 16 || depth == 15)
        return {file[0], uint8_t(file[1] ^ 0x80)};
    // The fourth byte does not come from the file and is filled with 255.
    if (depth == 24)
        return {file[0], file[1], file[2], 255};
    return file;
}

// Types 1, 2 and 3 hold plain pixels and 9, 10 and 11 the same with run lengths. Both row orders
// appear among the plain and the packed cases. Kind 3 is listed twice, at 16 and at 15 bits, with
// the same result expected.
TEST_F(ImageReaders, TgaTwelveKindsRawAndRunLengthAcrossRowsWithBothOrientations)
{
    const TgaCase cases[] = {
        {1, 1, 8, 24, 0, "p8_r8g8b8a8"},     {2, 1, 16, 32, 0x20, "p8_r8g8b8a8"},
        {3, 2, 16, 0, 0, "b5g5r5a1_dx"},     {3, 2, 15, 0, 0x20, "b5g5r5a1_dx"},
        {4, 2, 24, 0, 0, "b8g8r8x8_dx"},     {5, 2, 32, 0, 0x20, "b8g8r8a8_dx"},
        {6, 3, 8, 0, 0, "l8"},               {7, 9, 8, 16, 0x20, "p8_r8g8b8a8"},
        {8, 9, 16, 24, 0, "p8_r8g8b8a8"},    {9, 10, 16, 0, 0x20, "b5g5r5a1_dx"},
        {10, 10, 24, 0, 0, "b8g8r8x8_dx"},   {11, 10, 32, 0, 0x20, "b8g8r8a8_dx"},
        {12, 11, 8, 0, 0, "l8"},
    };
    const uint16_t width = 3, height = 3;
    for (const TgaCase& c : cases)
    {
        SCOPED_TRACE(c.kind);
        bool indexed = c.type == 1 || c.type == 9;
        bool rle = c.type >= 9;
        // Pixels in file order; a run of 4 that passes the end of row 0, then raw packets.
        std::vector<Bytes> pixels;
        // The first four pixels are made equal so that one run packet can stand for them; the
        // plain types use the same picture.
        for (int i = 0; i < width * height; ++i)
            pixels.push_back(tgaFilePixel(i < 4 ? 0 : i, c.depth));
        // The colour map has three entries, so the low byte of each index is kept within 0 to 2.
        if (indexed)
            for (Bytes& p : pixels)
                p[0] %= 3;
        Bytes data;
        if (rle)
        {
            // The top bit marks a run and the low seven bits hold the count less one, so 0x83
            // repeats a pixel 4 times: all of row 0 and the first pixel of row 1.
            data.push_back(0x83);
            data.insert(data.end(), pixels[0].begin(), pixels[0].end());
            // Without the top bit the packet is raw: 0x04 is followed by 5 pixels, which with the
            // run of 4 makes up all 9.
            data.push_back(0x04);
            for (int i = 4; i < 9; ++i)
                data.insert(data.end(), pixels[i].begin(), pixels[i].end());
        }
        else
            for (const Bytes& p : pixels)
                data.insert(data.end(), p.begin(), p.end());
        TgaFixture f;
        f.type = c.type;
        f.depth = c.depth;
        f.width = width;
        f.height = height;
        f.descriptor = c.descriptor;
        // Places an ID field ahead of the colour map, so a reader that does not skip it would take
        // the map and the pixels from the wrong place.
        f.idLength = 3;
        Bytes map;
        if (c.mapBits)
        {
            f.mapType = 1;
            f.mapLength = 3;
            f.mapBits = c.mapBits;
            for (int i = 0; i < 3 * c.mapBits / 8; ++i)
                map.push_back(uint8_t(i * 31 + 5));
        }
        kqImageBufferSink sink;
        kqImageReadStatus status = readBytes(kqReadTga, writeTgaFixture(f, map, data), sink);
        ASSERT_TRUE(status.ok()) << status.problem;
        EXPECT_STREQ(sink.format, c.format);
        Bytes expected;
        for (int r = 0; r < height; ++r)
        {
            // Memory row r: file row r, or height - 1 - r for top-first files.
            int fileRow = c.descriptor & 0x20 ? height - 1 - r : r;
            // The order of the pixels within a row is the same in both orientations; only the rows
            // change places.
            for (int x = 0; x < width; ++x)
            {
                Bytes s = tgaStored(pixels[fileRow * width + x], c.depth, indexed);
                expected.insert(expected.end(), s.begin(), s.end());
            }
        }
        EXPECT_EQ(sink.data[0], expected);
        // 16-bit map entries need their own conversion and are checked in the next test.
        if (c.mapBits >= 24)
        {
            // Map entries lie in the file as blue, green, red and are stored as red, green, blue,
            // alpha. The first bytes 5, 36, 67, 98 give 67, 36, 5 with alpha 98 at 32 bits and 255
            // at 24 bits.
            Bytes first = {map[2], map[1], map[0], uint8_t(c.mapBits == 32 ? map[3] : 255)};
            EXPECT_EQ(Bytes(sink.palette.begin(), sink.palette.begin() + 4), first);
        }
    }
}

TEST_F(ImageReaders, TgaSixteenBitMapEntriesAndLongMaps)
{
    TgaFixture f;
    f.type = 1;
    f.depth = 8;
    f.width = 1;
    f.height = 1;
    f.mapType = 1;
    // More entries than one byte can index. The reader must still step over all 600 bytes: the
    // single pixel is 1 and the map's tail is 0, so stopping short at 256 entries would give 0.
    f.mapLength = 300;
    f.mapBits = 16;
    Bytes map(600, 0);
    map[0] = 0x00; // 0x7C00: red
    map[1] = 0x7C;
    // Five bits are widened by 255 / 31 without rounding: 4 * 255 / 31 is 32.9, stored as 32. The
    // top bit is clear in both entries, yet their alpha must be 255.
    map[2] = 0x04; // blue 4: the table truncates to 32
    kqImageBufferSink sink;
    ASSERT_TRUE(readBytes(kqReadTga, writeTgaFixture(f, map, {1}), sink).ok());
    EXPECT_EQ(Bytes(sink.palette.begin(), sink.palette.begin() + 8), (Bytes{255, 0, 0, 255, 0, 0, 32, 255}));
    EXPECT_EQ(sink.data[0], Bytes{1});
}

TEST_F(ImageReaders, TgaShortHeaderAndUnknownKindsFail)
{
    kqImageBufferSink sink;
    // Fault: the header was used without its byte count; a 10-byte file read stale bytes.
    Bytes shortFile = writeTgaFixture(TgaFixture{}, {}, {});
    shortFile.resize(10);
    EXPECT_STREQ(readBytes(kqReadTga, shortFile, sink).problem, "TGA header cut short");
    // Three ways to be unknown: a colour-mapped file with 24-bit indices, a type that is not
    // handled, and a depth that is not handled. Each has some pixel bytes, so a plain lack of data
    // is not what is tested.
    for (auto [type, depth] : {std::pair<uint8_t, uint8_t>{1, 24}, {12, 8}, {2, 12}})
    {
        TgaFixture f;
        f.type = type;
        f.depth = depth;
        EXPECT_FALSE(readBytes(kqReadTga, writeTgaFixture(f, {}, Bytes(16, 0)), sink).ok());
    }
}

TEST_F(ImageReaders, TgaShortPixelDataGivesZeroesAndTruncatedRunsReadAsFF)
{
    TgaFixture f;
    f.type = 2;
    f.depth = 32;
    f.width = 2;
    f.height = 2;
    kqImageBufferSink sink;
    // Four pixels need 16 bytes and only 6 are given. Bytes 5 and 6 are part of a second pixel,
    // which counts as missing as a whole and reads as zero.
    ASSERT_TRUE(readBytes(kqReadTga, writeTgaFixture(f, {}, {1, 2, 3, 4, 5, 6}), sink).ok());
    EXPECT_EQ(sink.data[0], (Bytes{1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    f.type = 11;
    f.depth = 8;
    // One raw packet gives the pixel 7, then the data ends. The remaining three pixels read as
    // 0xFF, unlike the zeroes of the plain type above.
    ASSERT_TRUE(readBytes(kqReadTga, writeTgaFixture(f, {}, {0x00, 7}), sink).ok());
    EXPECT_EQ(sink.data[0], (Bytes{7, 0xFF, 0xFF, 0xFF}));
}

// ---- DDS ---------------------------------------------------------------------------------

Bytes sequence(size_t n, uint8_t start = 1)
{
    // The step 13 is odd, so no value repeats within 256 bytes and a moved byte is noticed in
    // short data.
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(start + i * 13);
    return b;
}

// Turning a compressed image over takes two steps, and each case checks both: the order of the
// block rows is reversed, and so are the pixel rows inside each block. Colours and end values stay
// where they are.
TEST_F(ImageReaders, DdsBlockFlipsAndBlockRowsTurned)
{
    // DXT1 indices, DXT3 alpha rows, DXT5 12-bit rows, ATI2's two index blocks.
    struct Case
    {
        const char* code;
        // In DXT1 each of the last four bytes is one pixel row, so they simply reverse. DXT3 alpha
        // has two bytes for each row, and these move as pairs.
        Bytes block, flipped;
    } cases[] = {
        {"DXT1", {1, 2, 3, 4, 0x00, 0x55, 0xAA, 0xFF}, {1, 2, 3, 4, 0xFF, 0xAA, 0x55, 0x00}},
        {"DXT3",
         {0x11, 0x11, 0x22, 0x22, 0x33, 0x33, 0x44, 0x44, 1, 2, 3, 4, 5, 6, 7, 8},
         {0x44, 0x44, 0x33, 0x33, 0x22, 0x22, 0x11, 0x11, 1, 2, 3, 4, 8, 7, 6, 5}},
        // rows 0x123, 0x456, 0x789, 0xABC as 0xABC789456123 little-endian
        {"DXT5",
         {9, 8, 0x23, 0x61, 0x45, 0x89, 0xC7, 0xAB, 1, 2, 3, 4, 5, 6, 7, 8},
         {9, 8, 0xBC, 0x9A, 0x78, 0x56, 0x34, 0x12, 1, 2, 3, 4, 8, 7, 6, 5}},
        {"ATI2",
         {9, 8, 0x23, 0x61, 0x45, 0x89, 0xC7, 0xAB, 7, 6, 0x23, 0x61, 0x45, 0x89, 0xC7, 0xAB},
         {9, 8, 0xBC, 0x9A, 0x78, 0x56, 0x34, 0x12, 7, 6, 0xBC, 0x9A, 0x78, 0x56, 0x34, 0x12}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        DdsFixture f;
        f.fourCC = fourCC(c.code);
        f.width = 4;
        f.height = 8; // two block rows: the file's first is the last in memory
        // A marker in a byte no flip moves tells the two block rows apart.
        size_t mark = c.block.size() == 16 ? 8 : 0;
        Bytes second = c.block;
        second[mark] ^= 0x80;
        Bytes data = c.block;
        data.insert(data.end(), second.begin(), second.end());
        kqImageBufferSink sink;
        ASSERT_TRUE(readBytes(kqReadDds, writeDdsFixture(f, data), sink).ok());
        // The marked byte is not moved by the flip, so the same change made to the flipped block
        // gives the right answer for the second one.
        Bytes secondFlipped = c.flipped;
        secondFlipped[mark] ^= 0x80;
        Bytes expected = secondFlipped;
        expected.insert(expected.end(), c.flipped.begin(), c.flipped.end());
        EXPECT_EQ(sink.data[0], expected);
    }
}

TEST_F(ImageReaders, DdsMipChainsCubesFloatsAndSwappedMagic)
{
    // A 256 x 256 DXT1 file with 9 levels: level 8 is one block.
    DdsFixture f;
    f.fourCC = fourCC("DXT1");
    f.width = f.height = 256;
    f.mips = 9;
    f.flags |= 131072;
    // Adds up whole blocks of 8 bytes for each level from 256 down to 1. Sides of 4, 2 and 1 all
    // take one block, so the sum is 5463 blocks or 43704 bytes.
    size_t total = 0;
    for (uint32_t s = 256; s; s /= 2)
        total += size_t((s + 3) / 4) * ((s + 3) / 4) * 8;
    kqImageBufferSink sink;
    ASSERT_TRUE(readBytes(kqReadDds, writeDdsFixture(f, sequence(total)), sink).ok());
    EXPECT_EQ(sink.levels, 9u);
    EXPECT_EQ(sink.data[8].size(), 8u);

    // A cube of r32_float 1 x 2 faces: rows turned, file faces 2 and 3 exchanged.
    DdsFixture cube;
    cube.fourCC = 114;
    cube.width = 1;
    cube.height = 2;
    cube.caps2 = 0xFE00;
    // Each face is two rows of one 4-byte pixel, 8 bytes in all, and the faces follow one another.
    Bytes faces = sequence(6 * 8);
    ASSERT_TRUE(readBytes(kqReadDds, writeDdsFixture(cube, faces), sink).ok());
    ASSERT_EQ(sink.images, 6u);
    // Indexed by the face's place in the file, giving the sink's image number: file face 2 arrives
    // as image 3 and face 3 as image 2.
    const int image[6] = {0, 1, 3, 2, 4, 5};
    for (int face = 0; face < 6; ++face)
    {
        Bytes expected(faces.begin() + face * 8 + 4, faces.begin() + face * 8 + 8);
        expected.insert(expected.end(), faces.begin() + face * 8, faces.begin() + face * 8 + 4);
        EXPECT_EQ(sink.data[size_t(image[face])], expected) << face;
    }

    // Swapped magic: the header words are byte-reversed before use.
    DdsFixture swapped;
    swapped.swapped = true;
    swapped.fourCC = 116;
    swapped.width = 1;
    swapped.height = 1;
    Bytes pixel = sequence(16);
    ASSERT_TRUE(readBytes(kqReadDds, writeDdsFixture(swapped, pixel), sink).ok());
    EXPECT_STREQ(sink.format, "r32g32b32a32_float");
    // Only the header is reversed; the pixel bytes must arrive as they stand in the file.
    EXPECT_EQ(sink.data[0], pixel);

    // Every float layout and the two RGB ones.
    const struct
    {
        uint32_t flags, code, bits;
        const char* format;
        const char* finalFormat;
    } layouts[] = {{4, 111, 0, "r16_float", nullptr},         {4, 112, 0, "r16g16_float", nullptr},
                   {4, 113, 0, "r16g16b16a16_float", nullptr}, {4, 115, 0, "r32g32_float", nullptr},
                   {0x40, 0, 24, "b8g8r8", "b8g8r8x8_dx"},     {0x41, 0, 32, "b8g8r8a8_dx", nullptr}};
    for (const auto& l : layouts)
    {
        SCOPED_TRACE(l.format);
        DdsFixture d;
        d.pixelFlags = l.flags;
        d.fourCC = l.code;
        d.rgbBits = l.bits;
        d.width = 3;
        d.height = 2;
        // Whole bytes for each pixel, so 3 * unit below is the length of one row.
        size_t unit = kqReaderFormatBits(l.format) / 8;
        Bytes data = sequence(6 * unit);
        kqImageReadStatus status = readBytes(kqReadDds, writeDdsFixture(d, data), sink);
        ASSERT_TRUE(status.ok());
        EXPECT_STREQ(sink.format, l.format);
        Bytes expected(data.begin() + 3 * unit, data.end());
        expected.insert(expected.end(), data.begin(), data.begin() + 3 * unit);
        EXPECT_EQ(sink.data[0], expected);
        // The 24-bit layout is stored with three bytes a pixel, and only its final format has a
        // fourth.
        EXPECT_EQ(status.finalFormat ? std::string(status.finalFormat) : "", l.finalFormat ? l.finalFormat : "");
    }
}

TEST_F(ImageReaders, DdsSidesNotMultiplesOfFourUseWholeBlocks)
{
    // Fault: w / 4 and h / 4 placed a 5 x 6 image's blocks as one column and one row.
    DdsFixture f;
    f.fourCC = fourCC("DXT1");
    f.width = 5;
    f.height = 6;
    // Rounded up, 5 x 6 pixels cover 2 x 2 blocks of 8 bytes, which is 32 bytes.
    Bytes data = sequence(4 * 8);
    kqImageBufferSink sink;
    ASSERT_TRUE(readBytes(kqReadDds, writeDdsFixture(f, data), sink).ok());
    ASSERT_EQ(sink.data[0].size(), 32u);
    // Block row 1 of the file (blocks 2 and 3) comes first in memory.
    EXPECT_EQ(Bytes(sink.data[0].begin(), sink.data[0].begin() + 4), Bytes(data.begin() + 16, data.begin() + 20));
    // Only the first four bytes of a block are compared, because those are its colours; the index
    // bytes after them are reversed by the flip.
    EXPECT_EQ(Bytes(sink.data[0].begin() + 16, sink.data[0].begin() + 20), Bytes(data.begin(), data.begin() + 4));
}

TEST_F(ImageReaders, DdsRefusesShortHeadersBadFlagsAndImpossibleMipCounts)
{
    kqImageBufferSink sink;
    DdsFixture f;
    f.fourCC = fourCC("DXT1");
    Bytes file = writeDdsFixture(f, Bytes(8, 0));
    // Fault: the header was used without its byte count.
    EXPECT_STREQ(readBytes(kqReadDds, Bytes(file.begin(), file.begin() + 100), sink).problem,
                 "DDS header cut short");
    DdsFixture pitch = f;
    pitch.flags |= 8;
    EXPECT_FALSE(readBytes(kqReadDds, writeDdsFixture(pitch, Bytes(8, 0)), sink).ok());
    // These two codes must be refused outright and not be read as their neighbours DXT3 and DXT5.
    for (const char* code : {"DXT2", "DXT4"})
    {
        DdsFixture other = f;
        other.fourCC = fourCC(code);
        EXPECT_FALSE(readBytes(kqReadDds, writeDdsFixture(other, Bytes(8, 0)), sink).ok());
    }
    DdsFixture rgb16 = f;
    rgb16.pixelFlags = 0x40;
    rgb16.rgbBits = 16;
    EXPECT_FALSE(readBytes(kqReadDds, writeDdsFixture(rgb16, Bytes(32, 0)), sink).ok());
    // Fault: mip counts were cut to 16 bits and never held against the chain.
    for (uint32_t mips : {4u, 65536u + 1u, 0xFFFFFFFFu})
    {
        // Cut to 16 bits, 65537 would look like a valid count of 1, so the full value has to be
        // checked.
        DdsFixture many = f;
        many.mips = mips;
        EXPECT_STREQ(readBytes(kqReadDds, writeDdsFixture(many, Bytes(64, 0)), sink).problem,
                     "DDS mip-map count past the full chain")
            << mips;
    }
    // A file cut inside the pixel data reads the missing units as zero.
    DdsFixture two = f;
    // Twice the width needs two blocks, but only one is supplied. The missing unit is a whole
    // block, and the 0x77 bytes look the same after the flip inside the block.
    two.width = 8;
    Bytes cut = writeDdsFixture(two, Bytes(8, 0x77));
    ASSERT_TRUE(readBytes(kqReadDds, cut, sink).ok());
    EXPECT_EQ(sink.data[0], (Bytes{0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// ---- BMP ---------------------------------------------------------------------------------

Bytes colourTable(int entries)
{
    // Entries are blue, green, red and a fourth byte. 0x99 is put there so that a reader taking it
    // for alpha is caught, since the tests expect 255.
    Bytes t;
    for (int i = 0; i < entries; ++i)
        t.insert(t.end(), {uint8_t(i), uint8_t(i * 2), uint8_t(i * 3), 0x99});
    return t;
}

TEST_F(ImageReaders, BmpEveryDepthBothOrientationsAndOddWidths)
{
    kqImageBufferSink sink;
    // 24 bits, 3 x 2: rows of 9 bytes padded to 12.
    Bytes file = writeBmpFixture(24, 3, 2, {}, {{0x10, 0x20, 0x30, 1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12, 13, 14, 15}});
    ASSERT_TRUE(readBytes(kqReadBmp, file, sink).ok());
    EXPECT_STREQ(sink.format, "r8g8b8a8");
    // The file has its bottom row first already, so the rows keep their order. Blue and red change
    // places, and the padding must not show up as pixels.
    EXPECT_EQ(sink.data[0], (Bytes{0x30, 0x20, 0x10, 255, 3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 255, 12, 11, 10, 255,
                                   15, 14, 13, 255}));
    // 32 bits, height -2: the file's first row (the top) ends as memory row 1; alpha 0 kept.
    file = writeBmpFixture(32, 1, -2, {}, {{1, 2, 3, 0}, {4, 5, 6, 0}});
    ASSERT_TRUE(readBytes(kqReadBmp, file, sink).ok());
    EXPECT_EQ(sink.data[0], (Bytes{6, 5, 4, 0, 3, 2, 1, 0}));
    // 8 bits, 5 wide: a 256-entry palette with alpha 255.
    file = writeBmpFixture(8, 5, 1, colourTable(256), {{1, 2, 3, 4, 255}});
    ASSERT_TRUE(readBytes(kqReadBmp, file, sink).ok());
    EXPECT_STREQ(sink.format, "p8_r8g8b8a8");
    EXPECT_EQ(sink.data[0], (Bytes{1, 2, 3, 4, 255}));
    // The table's values wrap to 8 bits: entry 255 is 255, 254, 253 in the file and so 253, 254,
    // 255 when stored.
    EXPECT_EQ(Bytes(sink.palette.begin() + 4 * 255, sink.palette.end()), (Bytes{253, 254, 255, 255}));
    // 4 bits, 9 wide (rows of 8 bytes), odd width keeps its last pixel, -2 high.
    file = writeBmpFixture(4, 9, -2, colourTable(16), {{0x12, 0x34, 0x56, 0x78, 0x90}, {0xAB, 0xCD, 0xEF, 0x01, 0x20}});
    // 54 bytes of headers, 16 entries of 4 bytes, and two rows of 8: nine 4-bit pixels need 5
    // bytes, padded to a multiple of 4.
    ASSERT_EQ(file.size(), 54u + 64u + 16u);
    ASSERT_TRUE(readBytes(kqReadBmp, file, sink).ok());
    EXPECT_STREQ(sink.format, "p4_r8g8b8a8");
    // BMP keeps the left pixel in the high four bits and the stored form in the low four, so 0xAB
    // becomes 0xBA. The negative height puts the file's second row first. Each row is 5 bytes, the
    // ninth pixel alone in the last.
    EXPECT_EQ(sink.data[0], (Bytes{0xBA, 0xDC, 0xFE, 0x10, 0x02, 0x21, 0x43, 0x65, 0x87, 0x09}));
    EXPECT_EQ(Bytes(sink.palette.begin() + 4, sink.palette.begin() + 8), (Bytes{3, 2, 1, 255}));
    // 1 bit, 33 wide: rows of 8 bytes; 0x80 makes pixel 0 white and 1 to 7 black.
    file = writeBmpFixture(1, 33, 1, colourTable(2), {{0x80, 0, 0, 0, 0x80}});
    ASSERT_EQ(file.size(), 54u + 8u + 8u);
    ASSERT_TRUE(readBytes(kqReadBmp, file, sink).ok());
    // 1-bit files are widened to four bytes a pixel. The result is plain black and white, although
    // the second entry of the file's table is not white.
    ASSERT_EQ(sink.data[0].size(), 33u * 4);
    for (int x = 0; x < 33; ++x)
    {
        // Pixel 32 is the top bit of the fifth byte, so it proves that the reader goes on past the
        // first 32 bits of the row.
        uint8_t v = x == 0 || x == 32 ? 255 : 0;
        EXPECT_EQ(Bytes(sink.data[0].begin() + 4 * x, sink.data[0].begin() + 4 * x + 4), (Bytes{v, v, v, 255})) << x;
    }
}

TEST_F(ImageReaders, BmpRefusesWhatItCannotRead)
{
    kqImageBufferSink sink;
    Bytes good = writeBmpFixture(24, 1, 1, {}, {{1, 2, 3}});
    Bytes notBmp = good;
    notBmp[0] = 'X';
    EXPECT_STREQ(readBytes(kqReadBmp, notBmp, sink).problem, "not a BMP file (no BM signature)");
    EXPECT_FALSE(readBytes(kqReadBmp, writeBmpFixture(24, 1, 1, {}, {{1, 2, 3}}, 1), sink).ok());
    EXPECT_FALSE(readBytes(kqReadBmp, writeBmpFixture(16, 1, 1, {}, {{1, 2}}), sink).ok());
    EXPECT_STREQ(readBytes(kqReadBmp, Bytes(good.begin(), good.begin() + 30), sink).problem, "BMP header cut short");
    // A 1-pixel row is 3 bytes and 1 of padding, so the byte taken away is only padding, and the
    // read must still fail. The TGA and DDS tests accept short pixel data; BMP does not.
    EXPECT_STREQ(readBytes(kqReadBmp, Bytes(good.begin(), good.end() - 1), sink).problem, "BMP pixel rows cut short");
    // Fault: |INT32_MIN| overflowed 32 bits. The wrapped value fails the height check too, so
    // the sanitizer run is what sees it: UBSan (no recovery) stops at the 32-bit negation.
    EXPECT_STREQ(readBytes(kqReadBmp, writeBmpFixture(24, 1, INT32_MIN, {}, {}), sink).problem,
                 "BMP height outside 1 to 65535");
    EXPECT_FALSE(readBytes(kqReadBmp, writeBmpFixture(24, 0, 1, {}, {}), sink).ok());
    // One past the largest height allowed.
    EXPECT_FALSE(readBytes(kqReadBmp, writeBmpFixture(24, 1, 65536, {}, {}), sink).ok());
}

// ---- PNG writer ----------------------------------------------------------------------------

TEST_F(ImageReaders, PngWriterRoundTripsThroughTheReaderAndBareLibpng)
{
    const uint32_t w = 5, h = 3;
    const struct
    {
        const char* format;
        int bytes;
    } formats[] = {{"r8g8b8a8", 4}, {"r8g8b8", 3}, {"p8_r8g8b8a8", 1}, {"l8", 1}, {"l8a8", 2}};
    for (const auto& f : formats)
    {
        SCOPED_TRACE(f.format);
        // The pixels are made bottom row first, as the readers store them, so the read result can
        // be compared directly.
        Bytes pixels = sequence(size_t(w) * h * f.bytes, 9);
        Bytes palette = sequence(1024, 3);
        palette[4 * 7 + 3] = 100; // entry 7 translucent: 8 transparency values
        kqPngPicture picture;
        picture.format = f.format;
        picture.width = w;
        picture.height = h;
        picture.pixels = pixels.data();
        picture.stride = size_t(w) * f.bytes;
        picture.palette = palette.data();
        kqBufferByteTarget target;
        // The writer returns the problem as text, or nullptr when it succeeds.
        ASSERT_EQ(kqWritePng(picture, target, nullptr), nullptr);
        kqImageBufferSink sink;
        ASSERT_TRUE(readBytes(kqReadPng, target.bytes, sink).ok());
        EXPECT_STREQ(sink.format, f.format);
        EXPECT_EQ(sink.data[0], pixels);
        uint32_t bw = 0, bh = 0;
        int channels = 0;
        // The second check does not use the project's reader. If the writer and the reader made
        // the same mistake, such as both leaving the rows unturned, the round trip alone would
        // still pass.
        Bytes bare = readPngBare(target.bytes, bw, bh, channels);
        ASSERT_EQ(bw, w);
        ASSERT_EQ(bh, h);
        // Bare libpng gives the top row first, palettes expanded.
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
            {
                // Row y from the top is row h - 1 - y in the bottom-first pixels: with 3 rows, y =
                // 0 takes row 2.
                const uint8_t* mine = pixels.data() + ((h - 1 - y) * w + x) * f.bytes;
                const uint8_t* theirs = bare.data() + (y * w + x) * channels;
                // Palette files come back as colours, so the index is looked up and all four
                // bytes, alpha included, must agree with the palette entry.
                if (strcmp(f.format, "p8_r8g8b8a8") == 0)
                {
                    ASSERT_EQ(channels, 4);
                    EXPECT_EQ(0, memcmp(theirs, palette.data() + 4 * mine[0], 4));
                }
                else
                    EXPECT_EQ(0, memcmp(theirs, mine, size_t(f.bytes)));
            }
    }
}

// Takes one byte less than asked, but takes single bytes in full. It never reports an error, so
// the writer can notice the loss only by comparing the returned count with the size.
class ShortTarget final : public kqImageByteTarget
{
public:
    int64_t write(const void*, int64_t size) override { return size > 1 ? size - 1 : size; }
};

TEST_F(ImageReaders, PngWriterFailsOnShortWritesAndUnwrittenFormats)
{
    // Fault: the writer answered true whatever the file's writes did.
    Bytes pixels(16, 1);
    kqPngPicture picture;
    picture.format = "r8g8b8a8";
    picture.width = 2;
    picture.height = 2;
    picture.pixels = pixels.data();
    picture.stride = 8;
    ShortTarget target;
    EXPECT_NE(kqWritePng(picture, target, nullptr), nullptr);
    picture.format = "r5g6b5";
    // This target takes everything, so the refusal can come only from the format.
    kqBufferByteTarget buffer;
    EXPECT_STREQ(kqWritePng(picture, buffer, nullptr), "format not written as PNG");
}

} // namespace

namespace
{

// Keeps the fuzz seeds useful: a seed that its reader refused would exercise little beyond the
// first checks.
TEST_F(ImageReaders, EverySeedOfTheFuzzCorpusReadsWithItsReader)
{
    std::string self = Vyx::Core::Test::kqTestSourcePath(__FILE__);
    // The corpus lies beside this source file, so it is found from the source path and not from
    // the working directory.
    std::string folder = self.substr(0, self.find_last_of('/')) + "/corpus/fuzz_image_readers";
    const struct
    {
        const char* extension;
        Reader reader;
    } readers[] = {{".png", kqReadPng}, {".tga", kqReadTga}, {".dds", kqReadDds}, {".bmp", kqReadBmp}};
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        std::ifstream in(entry.path(), std::ios::binary);
        Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The extension picks the reader, and files with any other extension are passed over
        // without being counted.
        for (const auto& r : readers)
            if (entry.path().extension() == r.extension)
            {
                kqImageBufferSink sink;
                kqImageReadStatus status = readBytes(r.reader, file, sink);
                EXPECT_TRUE(status.ok()) << entry.path() << ": " << status.problem;
                ++seeds;
            }
    }
    // Without a lower limit the test would pass on an empty folder, or if no extension matched.
    EXPECT_GE(seeds, 20);
}

} // namespace
