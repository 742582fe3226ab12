#pragma once
// Small writers of the test pictures: PNG through bare libpng (every colour type and depth,
// tRNS, sBIT, interlace), TGA, DDS and BMP by hand. Samples are given top row first.
#include <cstdint>
#include <string>
#include <vector>

namespace Vyx::Gfx::Test
{

using Bytes = std::vector<uint8_t>;

struct PngFixture
{
    uint32_t width = 5, height = 3;
    int colourType = 0; // PNG colour type
    int depth = 8;
    bool interlace = false;
    // One value a sample, top row first, in the file's depth (0 .. 2^depth - 1).
    std::vector<uint32_t> samples;
    std::vector<uint8_t> palette;   // RGB triples
    std::vector<uint8_t> trnsAlpha; // palette alphas
    bool trnsKey = false;           // gray or RGB transparent colour
    uint16_t keyGray = 0, keyRed = 0, keyGreen = 0, keyBlue = 0;
    bool sbit = false;
    uint8_t sbitRed = 0, sbitGreen = 0, sbitBlue = 0, sbitGray = 0, sbitAlpha = 0;
};
Bytes writePngFixture(const PngFixture& f);
int pngChannels(int colourType);

// Bare libpng's reading of a file: 8-bit samples, top row first, palettes expanded to RGBA.
Bytes readPngBare(const Bytes& file, uint32_t& width, uint32_t& height, int& channels);

struct TgaFixture
{
    uint8_t idLength = 0, mapType = 0, type = 2;
    uint16_t mapFirst = 0, mapLength = 0;
    uint8_t mapBits = 0;
    uint16_t width = 2, height = 2;
    uint8_t depth = 32, descriptor = 0;
};
// Header, identification bytes (idLength of 0xEE), the map bytes and the pixel bytes.
Bytes writeTgaFixture(const TgaFixture& f, const Bytes& map, const Bytes& pixels);

struct DdsFixture
{
    uint32_t flags = 1 | 2 | 4 | 4096;
    uint32_t headerSize = 124;
    uint32_t width = 4, height = 4, mips = 0;
    uint32_t pixelFlags = 4, fourCC = 0, rgbBits = 0;
    uint32_t caps2 = 0;
    bool swapped = false; // magic and header words in the other byte order
};
uint32_t fourCC(const char* text);
Bytes writeDdsFixture(const DdsFixture& f, const Bytes& data);

// Rows as the file holds them (each padded here to 4 bytes), first file row first.
Bytes writeBmpFixture(int bits, int32_t width, int32_t height, const Bytes& colourTable,
                      const std::vector<Bytes>& rows, uint32_t compression = 0);

} // namespace Vyx::Gfx::Test
