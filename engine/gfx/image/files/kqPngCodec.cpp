/*
 * Decodes PNG data into an image sink and encodes pictures into a byte target, with libpng doing
 * the format work and a memory pool supplying its memory. Reading checks the signature, settles
 * the transformations from the header, picks an image format, then decodes through a table of row
 * addresses. Writing gathers palette and format first, then makes its libpng calls in one step.
 * Errors inside libpng jump back to a setjmp in one of three small functions, so those hold plain
 * data and report 0. Their callers own the libpng structures and destroy them on success and
 * failure alike. Rows in memory run bottom first, the reverse of the file.
 */
#include "engine/gfx/image/files/kqPngCodec.h"
#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/memory/kqMemoryPool.h"
#include <csetjmp>
#include <cstring>
#include <png.h>

namespace Vyx::Gfx
{

using Core::kqMemoryPool;

namespace
{

// ---- libpng callbacks: memory from the pool in libpng's memory pointer ---------------------

png_voidp pngAllocate(png_structp png, png_alloc_size_t size)
{
    return kqMemoryPool::allocate(static_cast<kqMemoryPool*>(png_get_mem_ptr(png)), size_t(size));
}

void pngFree(png_structp png, png_voidp block)
{
    kqMemoryPool::free(static_cast<kqMemoryPool*>(png_get_mem_ptr(png)), block);
}

// Must not return, since libpng's code relies on png_error not coming back. The jump lands in
// whichever step last called setjmp. The message is dropped, as the callers return their own fixed
// texts.
void pngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

// Keeps libpng from printing warnings to stderr, its default without a handler.
void pngWarning(png_structp, png_const_charp) {}

void pngRead(png_structp png, png_bytep data, size_t size)
{
    auto* source = static_cast<kqImageByteSource*>(png_get_io_ptr(png));
    // A short read becomes a libpng error, so the call leaves by the jump and libpng does not go
    // on to parse a partly filled buffer.
    if (source->read(data, int64_t(size)) != int64_t(size))
        png_error(png, "cut short");
}

void pngWrite(png_structp png, png_bytep data, size_t size)
{
    auto* target = static_cast<kqImageByteTarget*>(png_get_io_ptr(png));
    if (target->write(data, int64_t(size)) != int64_t(size))
        png_error(png, "short write");
}

// Supplied even though empty: with a null flush function libpng may fall back to one that treats
// the I/O pointer as a FILE, and here that pointer is a kqImageByteTarget.
void pngFlush(png_structp) {}

kqMemoryPool* poolOr(kqMemoryPool* pool)
{
    return pool ? pool : Core::kqGetMemoryPool(Core::kPoolTemporary);
}

// ---- reading: plain data only, shared by the two setjmp steps ------------------------------

struct PngRead
{
    png_structp png;
    png_infop info;
    // Receives the chunks that follow the pixel data.
    png_infop end;
    png_uint_32 width, height;
    int depth, colourType, interlace;
    bool hasSbit, hasTrns;
    png_color_8 sbit;
    // Borrowed from libpng, like trnsAlpha, and valid until the read struct is destroyed. The sBIT
    // values above are copied instead.
    png_colorp palette;
    int paletteCount;
    png_bytep trnsAlpha;
    int trnsCount;
};

// Header and transformations. No C++ object lives in this frame.
int pngReadHeader(PngRead* r)
{
    // Zero on the direct call; a libpng error below comes back here with 1 and the function
    // reports failure.
    if (setjmp(png_jmpbuf(r->png)))
        return 0;
    png_read_info(r->png, r->info);
    png_get_IHDR(r->png, r->info, &r->width, &r->height, &r->depth, &r->colourType, &r->interlace,
                 nullptr, nullptr);
    // Brings 16-bit channels down to 8, so the formats chosen later need 8-bit channels at most.
    // Transformations have to be requested before png_read_update_info.
    png_set_strip_16(r->png);
    if (r->depth < 8)
    {
        // Palette indices are spread to one a byte with their values kept, while gray is scaled to
        // the full range: a 1-bit gray 1 becomes 255.
        if (r->colourType == PNG_COLOR_TYPE_PALETTE)
            png_set_packing(r->png);
        else if (r->colourType == PNG_COLOR_TYPE_GRAY)
            png_set_expand(r->png);
    }
    // A single transparent colour becomes an alpha channel. Palette files are left out because
    // this would expand their indices to colours; their alphas go into the stored palette instead.
    if (png_get_valid(r->png, r->info, PNG_INFO_tRNS) &&
        (r->colourType == PNG_COLOR_TYPE_GRAY || r->colourType == PNG_COLOR_TYPE_RGB))
        png_set_tRNS_to_alpha(r->png);
    // Every interlaced file, the small palettes read row by row among them.
    if (r->interlace != PNG_INTERLACE_NONE)
        png_set_interlace_handling(r->png);
    png_read_update_info(r->png, r->info);
    // Asked again because the transformations may have changed the answer: gray with a transparent
    // colour now reports gray plus alpha. The format choice must rest on these values.
    png_get_IHDR(r->png, r->info, &r->width, &r->height, &r->depth, &r->colourType, &r->interlace,
                 nullptr, nullptr);
    png_color_8p sbit = nullptr;
    r->hasSbit = png_get_valid(r->png, r->info, PNG_INFO_sBIT) && png_get_sBIT(r->png, r->info, &sbit) && sbit;
    if (r->hasSbit)
        r->sbit = *sbit;
    r->paletteCount = 0;
    r->palette = nullptr;
    if (png_get_valid(r->png, r->info, PNG_INFO_PLTE))
        png_get_PLTE(r->png, r->info, &r->palette, &r->paletteCount);
    r->trnsCount = 0;
    r->trnsAlpha = nullptr;
    r->hasTrns = png_get_valid(r->png, r->info, PNG_INFO_tRNS) &&
                 png_get_tRNS(r->png, r->info, &r->trnsAlpha, &r->trnsCount, nullptr);
    return 1;
}

// The rows through a table of row addresses (which also undoes interlacing), then the end.
int pngReadRows(PngRead* r, png_bytepp rows)
{
    // Set anew because the frame of pngReadHeader is gone, and jumping into a function that has
    // returned is undefined.
    if (setjmp(png_jmpbuf(r->png)))
        return 0;
    png_read_image(r->png, rows);
    // Reads on to IEND, so damage after the last row also fails the load.
    png_read_end(r->png, r->end);
    return 1;
}

kqImageReadStatus fail(const char* problem, int64_t offset)
{
    kqImageReadStatus status;
    status.problem = problem;
    status.offset = offset;
    return status;
}

// Scratch memory from the pool, freed when it goes.
struct PoolBlock
{
    PoolBlock(kqMemoryPool* pool, size_t size) : pool(pool), data(kqMemoryPool::allocate(pool, size)) {}
    ~PoolBlock() { kqMemoryPool::free(pool, data); }
    // A copy would free the same block twice.
    PoolBlock(const PoolBlock&) = delete;
    PoolBlock& operator=(const PoolBlock&) = delete;
    kqMemoryPool* pool;
    void* data;
};

// The PoolBlocks live in this frame, above the two setjmp steps it calls. An error jump therefore
// ends below them, and their destructors run on the normal return.
kqImageReadStatus readPng(PngRead& r, kqImageByteSource& source, kqImageSink& sink, kqMemoryPool* pool)
{
    if (!pngReadHeader(&r))
        return fail("PNG header damaged or cut short", source.position());
    // The layout the pixels are stored in. "final" names a narrower format when the file's sBIT
    // chunk matches one, and stays null otherwise.
    const char* format = nullptr;
    const char* final = nullptr;
    const png_color_8& s = r.sbit;
    switch (r.colourType)
    {
    case PNG_COLOR_TYPE_GRAY:
        format = "l8";
        break;
    case PNG_COLOR_TYPE_RGB:
        format = "r8g8b8";
        // Example: 8-bit RGB marked as 5, 6 and 5 significant bits is stored as r8g8b8 and
        // reported with the final format r5g6b5.
        if (r.hasSbit && s.red == 5 && s.green == 6 && s.blue == 5)
            final = "r5g6b5";
        break;
    case PNG_COLOR_TYPE_PALETTE:
        format = r.paletteCount <= 16 ? "p4_r8g8b8a8" : "p8_r8g8b8a8";
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        format = "l8a8";
        if (r.hasSbit && s.gray == 4 && s.alpha == 4)
            final = "l4a4";
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        format = "r8g8b8a8";
        if (r.hasSbit && s.red == 4 && s.green == 4 && s.blue == 4 && s.alpha == 4)
            final = "r4g4b4a4";
        else if (r.hasSbit && s.red == 5 && s.green == 5 && s.blue == 5 && s.alpha == 1)
            final = "r5g5b5a1";
        break;
    default:
        // The colour type is byte 25 of a PNG: 8 of signature, 8 of IHDR length and type, 8 of
        // width and height, 1 of depth.
        return fail("PNG colour type not supported", 25);
    }
    if (r.width > 65535 || r.height > 65535)
        return fail("PNG width or height past 65535", 16);
    if (!sink.begin(format, r.width, r.height, 1, 1))
        return fail("PNG image could not be made", 16);
    bool small = r.colourType == PNG_COLOR_TYPE_PALETTE && r.paletteCount <= 16;
    if (r.colourType == PNG_COLOR_TYPE_PALETTE && r.paletteCount > 0)
    {
        size_t size = 0;
        uint8_t* palette = sink.overhead(size);
        // A 4-bit palette is filled to 16 entries: with 5 colours in the file, entries 5 to 15
        // become opaque black. A file of 200 colours writes 200 entries.
        int entries = small ? 16 : r.paletteCount < 256 ? r.paletteCount : 256;
        if (!palette || size < size_t(entries) * 4)
            return fail("PNG palette could not be stored", 33);
        for (int i = 0; i < entries; ++i)
        {
            uint8_t* p = palette + 4 * i;
            bool inFile = i < r.paletteCount;
            p[0] = inFile ? r.palette[i].red : 0;
            p[1] = inFile ? r.palette[i].green : 0;
            p[2] = inFile ? r.palette[i].blue : 0;
            // tRNS may be shorter than the palette; entries past its end are opaque.
            p[3] = r.hasTrns && i < r.trnsCount ? r.trnsAlpha[i] : 255;
        }
    }
    size_t size = 0, stride = 0;
    uint8_t* pixels = sink.level(0, 0, size, stride);
    if (!pixels || size < stride * r.height)
        return fail("PNG image could not be made", 16);

    PoolBlock table(pool, sizeof(png_bytep) * r.height);
    // Small palettes arrive one index a byte and are packed two a byte afterwards.
    PoolBlock indices(pool, small ? size_t(r.width) * r.height : 1);
    if (!table.data || !indices.data)
        return fail("PNG image could not be made", 16);
    auto** rows = static_cast<png_bytep*>(table.data);
    auto* unpacked = static_cast<uint8_t*>(indices.data);
    // File row k goes to memory row height - 1 - k: of 4 rows, the first lands in row 3. Small
    // palettes keep file order here and are flipped while packing. They need the whole picture
    // unpacked, since interlaced passes return to the same rows.
    for (png_uint_32 k = 0; k < r.height; ++k)
        rows[k] = small ? unpacked + size_t(k) * r.width : pixels + size_t(r.height - 1 - k) * stride;
    if (!pngReadRows(&r, rows))
        return fail("PNG pixel data damaged or cut short", source.position());
    if (small)
        for (png_uint_32 k = 0; k < r.height; ++k)
        {
            const uint8_t* in = rows[k];
            uint8_t* out = pixels + size_t(r.height - 1 - k) * stride;
            // The even pixel takes the low four bits, the odd one the high four: indices 3 and 10
            // give 0xA3. With an odd width the last high half is 0.
            for (png_uint_32 j = 0; j < r.width; j += 2)
                out[j / 2] = uint8_t((in[j] & 0x0F) | (j + 1 < r.width ? (in[j + 1] & 0x0F) << 4 : 0));
        }
    kqImageReadStatus status;
    status.finalFormat = final;
    return status;
}

} // namespace

kqImageReadStatus kqReadPngFrom(kqImageByteSource& source, kqImageSink& sink, kqMemoryPool* pool)
{
    pool = poolOr(pool);
    uint8_t signature[4];
    if (source.read(signature, 4) != 4 || png_sig_cmp(signature, 0, 4) != 0)
        return fail("not a PNG file (no PNG signature)", 0);
    PngRead r{};
    r.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning, pool,
                                     pngAllocate, pngFree);
    if (!r.png)
        return fail("PNG reader could not be made", 0);
    // libpng reads its "benign" errors as warnings, which report nothing here: a failed
    // Adler-32 after the last row or an IEND with data would read as a good file.
    png_set_benign_errors(r.png, 0);
    // Four signature bytes are already consumed; libpng reads and checks the other four itself.
    png_set_sig_bytes(r.png, 4);
    r.info = png_create_info_struct(r.png);
    r.end = png_create_info_struct(r.png);
    kqImageReadStatus status;
    if (!r.info || !r.end)
        status = fail("PNG reader could not be made", 0);
    else
    {
        png_set_read_fn(r.png, &source, pngRead);
        status = readPng(r, source, sink, pool);
    }
    // Also ends the borrowed palette pointers, whose contents readPng has copied into the sink by
    // now.
    png_destroy_read_struct(&r.png, r.info ? &r.info : nullptr, r.end ? &r.end : nullptr);
    return status;
}

kqImageReadStatus kqReadPng(kqImageByteSource& source, kqImageSink& sink)
{
    // The null pool selects the temporary one. This two-argument form fits the loaders' Reader
    // type.
    return kqReadPngFrom(source, sink, nullptr);
}

// ---- writing ---------------------------------------------------------------------------------

int64_t kqBufferByteTarget::write(const void* data, int64_t size)
{
    if (size <= 0)
        return 0;
    const auto* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
    return size;
}

// Doubles as the test for what can be written: null or an unlisted format gives -1. That includes
// p4_r8g8b8a8, though the reader produces it.
int kqPngColourTypeOf(const char* format)
{
    static const struct
    {
        const char* name;
        int type;
    } kTypes[] = {{"r8g8b8a8", PNG_COLOR_TYPE_RGB_ALPHA}, {"r8g8b8x8", PNG_COLOR_TYPE_RGB},
                  {"r8g8b8", PNG_COLOR_TYPE_RGB},         {"p8_r8g8b8a8", PNG_COLOR_TYPE_PALETTE},
                  {"l8", PNG_COLOR_TYPE_GRAY},            {"l8a8", PNG_COLOR_TYPE_GRAY_ALPHA}};
    if (format)
        for (const auto& t : kTypes)
            if (strcmp(t.name, format) == 0)
                return t.type;
    return -1;
}

namespace
{
struct PngWrite
{
    png_structp png;
    png_infop info;
    const kqPngPicture* picture;
    int colourType;
    png_color colours[256];
    png_byte alphas[256];
    // Index of the last palette entry whose alpha is not 255, or -1 when all are opaque.
    int lastTranslucent;
};

// Everything libpng does for a save. No C++ object lives in this frame.
int pngWriteAll(PngWrite* w)
{
    if (setjmp(png_jmpbuf(w->png)))
        return 0;
    const kqPngPicture& p = *w->picture;
    png_set_IHDR(w->png, w->info, p.width, p.height, 8, w->colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (w->colourType == PNG_COLOR_TYPE_PALETTE)
    {
        png_set_PLTE(w->png, w->info, w->colours, 256);
        // Stops at the last translucent entry, as readers take missing ones as opaque. If entry 3
        // is the last, 4 alphas are written; with none there is no chunk.
        if (w->lastTranslucent >= 0)
            png_set_tRNS(w->png, w->info, w->alphas, w->lastTranslucent + 1, nullptr);
    }
    else
    {
        // Records how many bits of each channel are meaningful. This is what lets readPng name a
        // final format such as r5g6b5 or l4a4 when the file is loaded again.
        png_color_8 sbit{};
        bool gray = w->colourType == PNG_COLOR_TYPE_GRAY || w->colourType == PNG_COLOR_TYPE_GRAY_ALPHA;
        if (gray)
            sbit.gray = p.bitsLuminance;
        else
        {
            sbit.red = p.bitsRed;
            sbit.green = p.bitsGreen;
            sbit.blue = p.bitsBlue;
        }
        if (w->colourType & PNG_COLOR_MASK_ALPHA)
            sbit.alpha = p.bitsAlpha;
        png_set_sBIT(w->png, w->info, &sbit);
    }
    png_write_info(w->png, w->info);
    // These rows hold four bytes a pixel but the file three, so libpng drops the byte after each
    // colour. It must follow png_write_info, or the header would be affected.
    if (strcmp(p.format, "r8g8b8x8") == 0)
        png_set_filler(w->png, 0, PNG_FILLER_AFTER);
    // The top of the picture, the last row in memory, comes first in the file.
    for (uint32_t k = 0; k < p.height; ++k)
        png_write_row(w->png, p.pixels + size_t(p.height - 1 - k) * p.stride);
    png_write_end(w->png, nullptr);
    return 1;
}
} // namespace

const char* kqWritePng(const kqPngPicture& picture, kqImageByteTarget& target, kqMemoryPool* pool)
{
    pool = poolOr(pool);
    PngWrite w{};
    w.picture = &picture;
    w.colourType = kqPngColourTypeOf(picture.format);
    if (w.colourType < 0)
        return "format not written as PNG";
    // The same size limit as the reader's, so a picture written here is not refused for its size
    // on loading.
    if (!picture.pixels || picture.width == 0 || picture.height == 0 || picture.width > 65535 ||
        picture.height > 65535)
        return "no picture to write";
    w.lastTranslucent = -1;
    if (w.colourType == PNG_COLOR_TYPE_PALETTE)
    {
        if (!picture.palette)
            return "no palette to write";
        // Takes 256 entries of four bytes whatever the picture uses, so the palette must span 1024
        // bytes.
        for (int i = 0; i < 256; ++i)
        {
            const uint8_t* e = picture.palette + 4 * i;
            w.colours[i] = png_color{e[0], e[1], e[2]};
            w.alphas[i] = e[3];
            if (e[3] != 255)
                w.lastTranslucent = i;
        }
    }
    w.png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning, pool,
                                      pngAllocate, pngFree);
    if (!w.png)
        return "PNG writer could not be made";
    w.info = png_create_info_struct(w.png);
    const char* problem = nullptr;
    if (!w.info)
        problem = "PNG writer could not be made";
    else
    {
        png_set_write_fn(w.png, &target, pngWrite, pngFlush);
        // On failure the target may already hold part of a file; the caller has to discard it.
        if (!pngWriteAll(&w))
            problem = "PNG could not be written (short write or refused)";
    }
    png_destroy_write_struct(&w.png, w.info ? &w.info : nullptr);
    return problem;
}

} // namespace Vyx::Gfx
