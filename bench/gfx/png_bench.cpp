// The PNG reader against bare libpng on the same 1024 x 1024 RGBA file held in memory: the
// reader's own work (formats, palette, row order, the engine's pools) should cost at most a
// tenth more than libpng's decoding alone.
#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstring>
#include <png.h>
#include <vector>

#include "bench/gfx/bench_gfx.h"
#include "engine/gfx/image/files/kqImageDecode.h"
#include "engine/gfx/image/files/kqImageFiles.h"
#include "engine/gfx/image/files/kqPngCodec.h"

using namespace Vyx::Gfx;

namespace
{

const std::vector<uint8_t>& pngFile()
{
    static const std::vector<uint8_t> file = []
    {
        vyxBenchStartGfx();
        const uint32_t side = 1024;
        std::vector<uint8_t> pixels(size_t(side) * side * 4);
        uint32_t noise = 12345;
        for (size_t i = 0; i < pixels.size(); ++i)
        {
            noise = noise * 1103515245u + 12345u;
            // A gradient with a little noise: compresses like a photograph's texture.
            pixels[i] = uint8_t((i / 4 % side + i / 4 / side) / 8 + (noise >> 28));
        }
        kqPngPicture picture;
        picture.format = "r8g8b8a8";
        picture.width = side;
        picture.height = side;
        picture.pixels = pixels.data();
        picture.stride = size_t(side) * 4;
        kqBufferByteTarget target;
        kqWritePng(picture, target, nullptr);
        return target.bytes;
    }();
    return file;
}

struct Source
{
    const uint8_t* data;
    size_t size, at;
};

void readFromMemory(png_structp png, png_bytep out, size_t size)
{
    auto* s = static_cast<Source*>(png_get_io_ptr(png));
    if (s->at + size > s->size)
        png_error(png, "short");
    memcpy(out, s->data + s->at, size);
    s->at += size;
}

int bareRead(png_structp png, png_infop info, std::vector<png_bytep>* rows, std::vector<uint8_t>* pixels)
{
    if (setjmp(png_jmpbuf(png)))
        return 0;
    png_read_info(png, info);
    png_read_update_info(png, info);
    png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    size_t stride = png_get_rowbytes(png, info);
    pixels->resize(stride * h);
    rows->resize(h);
    for (png_uint_32 y = 0; y < h; ++y)
        (*rows)[y] = pixels->data() + (h - 1 - y) * stride;
    png_read_image(png, rows->data());
    png_read_end(png, nullptr);
    return int(w);
}

void BM_PngLoad_Libpng(benchmark::State& state)
{
    const std::vector<uint8_t>& file = pngFile();
    std::vector<png_bytep> rows;
    std::vector<uint8_t> pixels;
    for (auto _ : state)
    {
        Source source{file.data(), file.size(), 0};
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_set_read_fn(png, &source, readFromMemory);
        benchmark::DoNotOptimize(bareRead(png, info, &rows, &pixels));
        png_destroy_read_struct(&png, &info, nullptr);
        // A new image each load, as the reader's is.
        std::vector<uint8_t>().swap(pixels);
    }
}
BENCHMARK(BM_PngLoad_Libpng)->Unit(benchmark::kMillisecond);

void BM_PngLoad_Kq(benchmark::State& state)
{
    const std::vector<uint8_t>& file = pngFile();
    for (auto _ : state)
    {
        // Into a new image, as a load is: configured, its memory from the "Image" pool.
        kqMemoryByteSource source(file.data(), file.size());
        kqImage2* image = kqImage2::instantiateFromPool(nullptr);
        kqImageReadStatus status = kqReadImageInto(&kqReadPng, source, image);
        benchmark::DoNotOptimize(image->_format);
        image->release();
        if (!status.ok())
        {
            state.SkipWithError(status.problem);
            break;
        }
    }
}
BENCHMARK(BM_PngLoad_Kq)->Unit(benchmark::kMillisecond);

} // namespace
