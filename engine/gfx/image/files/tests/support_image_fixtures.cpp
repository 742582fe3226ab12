/*
 * Builds small PNG, TGA, DDS and BMP files in memory from fixture descriptions, and decodes PNG
 * files with libpng alone, without the engine's reader. The PNG functions own the buffers and
 * libpng structs, and leave the calls that may fail to helpers that set the jump target; an empty
 * result means libpng gave up. The other formats are laid down field by field, low byte first
 * unless a DDS fixture asks for swapped words. Their header values are not checked against the
 * data, so files that contradict themselves or end early can be made as well.
 */
#include "engine/gfx/image/files/tests/support_image_fixtures.h"
#include <csetjmp>
#include <cstring>
#include <png.h>

namespace Vyx::Gfx::Test
{

namespace
{
void put16(Bytes& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
// 0x12345678 goes out as 78 56 34 12.
void put32(Bytes& b, uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
void appendBytes(png_structp png, png_bytep data, size_t size)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}
// A null flush function would make libpng use its own, which takes the I/O pointer for a FILE;
// here that pointer is a Bytes.
void noFlush(png_structp) {}

struct BareRead
{
    const Bytes* file;
    size_t at;
};
void readBytes(png_structp png, png_bytep data, size_t size)
{
    auto* r = static_cast<BareRead*>(png_get_io_ptr(png));
    // png_error does not return: it jumps back to the setjmp in readAll, so the copy below never
    // runs past the end of the file.
    if (r->at + size > r->file->size())
        png_error(png, "short");
    memcpy(data, r->file->data() + r->at, size);
    r->at += size;
}

// Plain setjmp frames: only pointers live here.
int writeAll(png_structp png, png_infop info, const PngFixture* f, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png)))
        return 0;
    // The header goes first because libpng checks the palette against the colour type and depth
    // set here.
    png_set_IHDR(png, info, f->width, f->height, f->depth, f->colourType,
                 f->interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color colours[256];
    // The palette holds three bytes per colour and must not exceed 256 colours, the room in the
    // array above.
    size_t n = f->palette.size() / 3;
    for (size_t i = 0; i < n; ++i)
        colours[i] = png_color{f->palette[3 * i], f->palette[3 * i + 1], f->palette[3 * i + 2]};
    if (n)
        png_set_PLTE(png, info, colours, int(n));
    if (!f->trnsAlpha.empty())
        png_set_tRNS(png, info, f->trnsAlpha.data(), int(f->trnsAlpha.size()), nullptr);
    if (f->trnsKey)
    {
        png_color_16 key{};
        key.gray = f->keyGray;
        key.red = f->keyRed;
        key.green = f->keyGreen;
        key.blue = f->keyBlue;
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    if (f->sbit)
    {
        // All five are filled in whatever the colour type; libpng writes only those that the type
        // has.
        png_color_8 s{};
        s.red = f->sbitRed;
        s.green = f->sbitGreen;
        s.blue = f->sbitBlue;
        s.gray = f->sbitGray;
        s.alpha = f->sbitAlpha;
        png_set_sBIT(png, info, &s);
    }
    png_write_info(png, info);
    // An interlaced image is written in several passes over the same rows, which is why the whole
    // row table is passed at once.
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return 1;
}

int readAll(png_structp png, png_infop info, png_uint_32* w, png_uint_32* h, int* channels,
            Bytes* out)
{
    if (setjmp(png_jmpbuf(png)))
        return 0;
    png_read_info(png, info);
    // Expanding turns palette and low-depth gray into 8-bit channels and transparency into alpha,
    // and stripping cuts 16 bits to 8. The sizes must be asked for after png_read_update_info, or
    // they would describe the file's rows: a palette image 5 wide with transparency gives 4
    // channels and 20 bytes a row.
    png_set_expand(png);
    png_set_strip_16(png);
    png_read_update_info(png, info);
    *w = png_get_image_width(png, info);
    *h = png_get_image_height(png, info);
    *channels = png_get_channels(png, info);
    size_t row = png_get_rowbytes(png, info);
    out->assign(row * *h, 0);
    for (png_uint_32 y = 0; y < *h; ++y)
        png_read_row(png, out->data() + row * y, nullptr);
    png_read_end(png, nullptr);
    return 1;
}
} // namespace

int pngChannels(int colourType)
{
    switch (colourType)
    {
    case PNG_COLOR_TYPE_RGB:
        return 3;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4;
    // Gray and palette images both have one sample per pixel.
    default:
        return 1;
    }
}

Bytes writePngFixture(const PngFixture& f)
{
    // Pack the samples into the file's rows.
    size_t perRow = size_t(f.width) * pngChannels(f.colourType);
    // Rounded up to whole bytes: ten 1-bit samples take (10 + 7) / 8 = 2 bytes. The samples must
    // number at least height x perRow.
    size_t rowBytes = (perRow * f.depth + 7) / 8;
    std::vector<Bytes> rows(f.height, Bytes(rowBytes, 0));
    for (uint32_t y = 0; y < f.height; ++y)
        for (size_t i = 0; i < perRow; ++i)
        {
            uint32_t v = f.samples[y * perRow + i];
            Bytes& r = rows[y];
            if (f.depth == 16)
            {
                r[2 * i] = uint8_t(v >> 8);
                r[2 * i + 1] = uint8_t(v);
            }
            else if (f.depth == 8)
                r[i] = uint8_t(v);
            else
            {
                // The leftmost sample takes the high bits. At depth 2, sample 5 starts at bit 10,
                // so it goes into byte 1 shifted left by 8 - 2 - 2 = 4. The row must start zeroed,
                // and a value wider than the depth would spill into its neighbours.
                size_t bit = i * f.depth;
                r[bit / 8] |= uint8_t(v << (8 - f.depth - bit % 8));
            }
        }
    std::vector<png_bytep> table;
    for (Bytes& r : rows)
        table.push_back(r.data());
    // The output and the rows live in this frame, not in writeAll, so a jump there skips no
    // destructor and the cleanup below runs either way.
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, appendBytes, noFlush);
    int ok = writeAll(png, info, &f, table.data());
    png_destroy_write_struct(&png, &info);
    if (!ok)
        out.clear();
    return out;
}

Bytes readPngBare(const Bytes& file, uint32_t& width, uint32_t& height, int& channels)
{
    BareRead source{&file, 0};
    Bytes out;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_read_fn(png, &source, readBytes);
    png_uint_32 w = 0, h = 0;
    int ok = readAll(png, info, &w, &h, &channels, &out);
    png_destroy_read_struct(&png, &info, nullptr);
    width = w;
    height = h;
    if (!ok)
        out.clear();
    return out;
}

Bytes writeTgaFixture(const TgaFixture& f, const Bytes& map, const Bytes& pixels)
{
    Bytes b = {f.idLength, f.mapType, f.type};
    put16(b, f.mapFirst);
    put16(b, f.mapLength);
    b.push_back(f.mapBits);
    put16(b, 0);
    put16(b, 0);
    put16(b, f.width);
    put16(b, f.height);
    b.push_back(f.depth);
    b.push_back(f.descriptor);
    // The filler is not zero, so a reader that fails to skip the identification sees its bytes as
    // data.
    b.insert(b.end(), f.idLength, uint8_t(0xEE));
    b.insert(b.end(), map.begin(), map.end());
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

uint32_t fourCC(const char* t)
{
    // "DXT1" gives 0x31545844, which put32 writes back as the same four characters in order.
    return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
           uint32_t(uint8_t(t[3])) << 24;
}

Bytes writeDdsFixture(const DdsFixture& f, const Bytes& data)
{
    // These 124 bytes follow the 4-byte mark, so the data starts at byte 128; words not set below
    // stay zero. Swapping covers the mark and these words only, and the data is appended as given.
    uint32_t words[31] = {};
    words[0] = f.headerSize;
    words[1] = f.flags;
    words[2] = f.height;
    words[3] = f.width;
    words[6] = f.mips;
    words[18] = 32;
    words[19] = f.pixelFlags;
    words[20] = f.fourCC;
    words[21] = f.rgbBits;
    words[26] = 0x1000;
    words[27] = f.caps2;
    Bytes b;
    if (f.swapped)
        b = {' ', 'S', 'D', 'D'};
    else
        b = {'D', 'D', 'S', ' '};
    for (uint32_t w : words)
        if (f.swapped)
        {
            b.push_back(uint8_t(w >> 24));
            b.push_back(uint8_t(w >> 16));
            b.push_back(uint8_t(w >> 8));
            b.push_back(uint8_t(w));
        }
        else
            put32(b, w);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

Bytes writeBmpFixture(int bits, int32_t width, int32_t height, const Bytes& colourTable,
                      const std::vector<Bytes>& rows, uint32_t compression)
{
    Bytes b = {'B', 'M'};
    put32(b, 0);
    put32(b, 0);
    // The pixel offset is the 14-byte file header plus the 40-byte info header, then the colour
    // table.
    put32(b, 54 + uint32_t(colourTable.size()));
    put32(b, 40);
    put32(b, uint32_t(width));
    put32(b, uint32_t(height));
    put16(b, 1);
    put16(b, uint32_t(bits));
    put32(b, compression);
    b.insert(b.end(), 20, uint8_t(0));
    b.insert(b.end(), colourTable.begin(), colourTable.end());
    for (const Bytes& r : rows)
    {
        b.insert(b.end(), r.begin(), r.end());
        // Rows are padded to a multiple of four: 3 bytes get 1 more, and the outer remainder keeps
        // a row of 4 from getting another 4. A 24-bit file of one pixel is thus 54 + 4 = 58 bytes.
        b.insert(b.end(), (4 - r.size() % 4) % 4, uint8_t(0));
    }
    return b;
}

} // namespace Vyx::Gfx::Test
