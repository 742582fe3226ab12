// kq image FILE [--dump] [OUT]: reads a PNG, TGA, DDS or BMP file and prints its format,
// shape and an FNV-1a hash of each level (--dump: the level's bytes too); with OUT, writes
// the image in the format OUT's extension names (png or tga), beside OUT and renamed over it.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/core/system/kqCore.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/gfx/image/files/kqImageFiles.h"
#include "engine/gfx/image/kqMetaImage.h"
#include "tools/kq/kqCommandTable.h"
#include "tools/kq/kqCommands.h"
#include "tools/kq/kqObjectFileCommands.h"

namespace Vyx::Tools
{

using namespace Vyx::Core;
using namespace Vyx::Gfx;

namespace
{

uint64_t fnv1a(const uint8_t* data, size_t size)
{
    uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i < size; ++i)
        h = (h ^ data[i]) * 1099511628211ull;
    return h;
}

const char* extensionOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    return path.c_str() + dot + 1;
}

// Bytes into a file beside path, renamed over it once all are written and closed.
bool writeBeside(const std::string& path, const std::vector<uint8_t>& bytes, std::string& why)
{
    std::string temporary = path + ".kq-XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0)
    {
        why = strerror(errno);
        return false;
    }
    FILE* out = fdopen(fd, "wb");
    if (!out)
    {
        why = strerror(errno);
        close(fd);
        unlink(temporary.c_str());
        return false;
    }
    bool written = fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    written = fflush(out) == 0 && written;
    written = fclose(out) == 0 && written;
    if (written && kqPlaceBeside(temporary, path))
        return true;
    why = strerror(errno);
    if (!written)
        unlink(temporary.c_str());
    return false;
}

struct CoreRun
{
    // A Default pool of poolSize bytes (0: the Core's own size), which serves the images too.
    explicit CoreRun(uint64_t poolSize = 0) : _saved(kqGetCoreParameters().defaultPoolSize)
    {
        if (poolSize)
            kqGetCoreParameters().defaultPoolSize = int32_t(poolSize);
        kqCoreRegister(kqCoreHeaderVersion);
        // The register-all gives every pixel format, plug-in, reader and writer.
        kqGfxRegister();
    }
    ~CoreRun()
    {
        kqCoreUnregister();
        kqGetCoreParameters().defaultPoolSize = _saved;
    }
    int32_t _saved;
};

// The shape a file declares, taken from the reader's first call; the picture is refused so
// nothing is read past the header.
class ShapeProbe final : public kqImageSink
{
public:
    bool begin(const char* name, uint32_t w, uint32_t h, uint32_t levels, uint32_t images) override
    {
        format = kqMetaImage::findByName(name);
        width = w, height = h, levelCount = levels, imageCount = images;
        return false;
    }
    uint8_t* overhead(size_t& size) override { return size = 0, nullptr; }
    uint8_t* level(uint32_t, uint32_t, size_t& size, size_t& stride) override { return size = stride = 0, nullptr; }
    kqMetaImage* format = nullptr;
    uint32_t width = 0, height = 0, levelCount = 0, imageCount = 0;
};

// A memory reference holds 27 bits of size: no image block is larger (decision 198).
constexpr uint64_t kLargestImage = (uint64_t(1) << 27) - 1;
// What the Core takes for itself beside the images.
constexpr uint64_t kCorePool = uint64_t(16) << 20;

// The Default pool a read of the file needs: its picture, the copy a conversion to the file's
// final format makes, and with OUT the 8-bit RGBA form and copy the writers take. 0 when the
// header gives no shape (the read then says why); tooLarge when the picture cannot be held,
// rgbaTooLarge when its 8-bit RGBA form (what the writers take) cannot.
uint64_t poolFor(kqImageLoader::Reader reader, const std::vector<uint8_t>& bytes, bool written, bool& tooLarge,
                 bool& rgbaTooLarge)
{
    tooLarge = rgbaTooLarge = false;
    CoreRun core;
    ShapeProbe shape;
    kqMemoryByteSource source(bytes.data(), bytes.size());
    reader(source, shape);
    if (!shape.format || !shape.width || !shape.height || shape.width > 65535 || shape.height > 65535 ||
        shape.levelCount > 65535 || shape.imageCount > 65535)
        return 0;
    const int32_t w = int32_t(shape.width), h = int32_t(shape.height), l = int32_t(shape.levelCount),
                  n = int32_t(shape.imageCount);
    const uint64_t picture = shape.format->computeImageSizeWithOverhead(w, h, 1, l, n);
    if (picture > kLargestImage)
    {
        tooLarge = true;
        return 0;
    }
    kqMetaImage* rgba = kqMetaImage::findByName("r8g8b8a8");
    const uint64_t rgbaSize = rgba ? uint64_t(rgba->computeImageSize(w, h, 1, l, n)) : 0;
    rgbaTooLarge = rgbaSize > kLargestImage;
    uint64_t largest = std::max(picture, std::min(rgbaSize, kLargestImage));
    return kCorePool + (written ? 4 : 2) * largest;
}

int report(kqImage2* image, bool dump, FILE* out)
{
    const char* format = image->_format->getClassName() + strlen("kqMetaImage_");
    fprintf(out, "format %s, %u x %u x %u, %u levels, %u images\n", format, image->_width, image->_height,
            image->_depth, image->_levelCount, image->_imageCount);
    kqImageLevel first{};
    if (image->lock(&first, nullptr, true) != kSuccess)
        return kExitFailure;
    if (image->_format->_overheadSize)
        fprintf(out, "palette: %u bytes, fnv1a %016llx\n", image->_format->_overheadSize,
                (unsigned long long)fnv1a(first._data, image->_format->_overheadSize));
    for (uint32_t i = 0; i < image->_imageCount; ++i)
        for (uint32_t m = 0; m < image->_levelCount; ++m)
        {
            kqImageLevel l = first;
            l._index = i * image->_levelCount + m;
            size_t size = size_t(l.getLevelSize());
            const uint8_t* data = l.getLevelData();
            fprintf(out, "image %u level %u: %u x %u, %zu bytes, fnv1a %016llx\n", i, m, l.getLevelWidth(),
                    l.getLevelHeight(), size, (unsigned long long)fnv1a(data, size));
            if (dump)
                for (size_t at = 0; at < size; at += 16)
                {
                    fprintf(out, "  %08zx:", at);
                    for (size_t k = at; k < at + 16 && k < size; ++k)
                        fprintf(out, " %02x", data[k]);
                    fputc('\n', out);
                }
        }
    image->unlock();
    return kExitOk;
}

int commandImage(int argc, const char* const* argv, FILE* out, FILE* err)
{
    const char* path = nullptr;
    const char* target = nullptr;
    bool dump = false;
    for (int i = 0; i < argc; ++i)
    {
        if (strcmp(argv[i], "--dump") == 0)
            dump = true;
        else if (argv[i][0] == '-' && argv[i][1])
        {
            fprintf(err, "kq image: unknown option '%s'\n", kqEscaped(argv[i]).c_str());
            return kqUsage(err);
        }
        else if (!path)
            path = argv[i];
        else if (!target)
            target = argv[i];
        else
        {
            fprintf(err, "kq image: unexpected argument '%s'\n", kqEscaped(argv[i]).c_str());
            return kqUsage(err);
        }
    }
    if (!path)
    {
        fprintf(err, "kq image: missing FILE\n");
        return kqUsage(err);
    }
    std::string shown = kqEscaped(path);
    kqImageLoader::Reader reader = kqImageReaderFor(extensionOf(path));
    if (!reader)
    {
        fprintf(err, "kq image: %s: not an image file extension (png, tga, dds or bmp)\n", shown.c_str());
        return kExitFailure;
    }
    if (target && strcasecmp(extensionOf(target), "png") != 0 && strcasecmp(extensionOf(target), "tga") != 0)
    {
        fprintf(err, "kq image: %s: not a written image extension (png or tga)\n", kqEscaped(target).c_str());
        return kExitFailure;
    }
    std::string why = kqWhyNotAFile(path);
    std::ifstream in(path, std::ios::binary);
    if (!why.empty() || !in)
    {
        fprintf(err, "kq image: %s: %s\n", shown.c_str(), why.empty() ? "cannot be read" : why.c_str());
        return kExitFailure;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bool tooLarge = false, rgbaTooLarge = false;
    const uint64_t pool = poolFor(reader, bytes, target != nullptr, tooLarge, rgbaTooLarge);
    if (tooLarge)
    {
        fprintf(err, "kq image: %s: too large: its picture passes %llu bytes, the most an image holds\n",
                shown.c_str(), (unsigned long long)kLargestImage);
        return kExitFailure;
    }
    if (target && rgbaTooLarge)
    {
        fprintf(err, "kq image: %s: cannot be written: %s as 8-bit RGBA passes %llu bytes, the most an image holds\n",
                kqEscaped(target).c_str(), shown.c_str(), (unsigned long long)kLargestImage);
        return kExitFailure;
    }
    CoreRun core(std::max(pool, uint64_t(kqGetCoreParameters().defaultPoolSize)));
    // The pool's own report of a failed allocation is kept back: the line below says it.
    kqStartReportCapture();
    kqImage2* image = kqImage2::instantiateFromPool(nullptr);
    kqMemoryByteSource source(bytes.data(), bytes.size());
    kqImageReadStatus status = image ? kqReadImageInto(reader, source, image) : kqImageReadStatus{"no memory for the image"};
    int exit = kExitOk;
    if (!status.ok())
    {
        if (status.offset >= 0)
            fprintf(err, "kq image: %s: %s (at byte %lld)\n", shown.c_str(), status.problem, (long long)status.offset);
        else
            fprintf(err, "kq image: %s: %s\n", shown.c_str(), status.problem);
        exit = kExitFailure;
    }
    else if (target)
    {
        kqBufferByteTarget encoded;
        const char* problem = kqEncodeImage(extensionOf(target), image, encoded);
        std::string failure;
        if (problem)
            fprintf(err, "kq image: %s: %s\n", kqEscaped(target).c_str(), problem), exit = kExitFailure;
        else if (!writeBeside(target, encoded.bytes, failure))
            fprintf(err, "kq image: %s: not written (%s)\n", kqEscaped(target).c_str(), failure.c_str()),
                exit = kExitFailure;
    }
    else
        exit = report(image, dump, out);
    if (image)
        image->release();
    kqStopReportCapture();
    return exit;
}

} // namespace

} // namespace Vyx::Tools

KQ_TOOL_COMMAND(image, "image", "image FILE [--dump] [OUT]",
                "print an image file's format, shape and level hashes (--dump: the bytes); with OUT, "
                "write it as OUT's extension names (png, tga)",
                &Vyx::Tools::commandImage)
