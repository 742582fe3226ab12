#pragma once
// The file readers' working form: a reader takes bytes from a kqImageByteSource (a kqFile or a
// block of memory) and lays the picture into a kqImageSink, rows bottom first. The loaders put
// a sink over a kqImage2; tests, the fuzz harness and the bench use kqImageBufferSink.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vyx::Core
{
class kqFile;
}

namespace Vyx::Gfx
{

class kqImageByteSource
{
public:
    virtual ~kqImageByteSource() = default;
    // Bytes delivered, fewer at the end of the data; never negative.
    virtual int64_t read(void* buffer, int64_t size) = 0;
    // Moves forward; false when the data ends first.
    virtual bool skip(int64_t count) = 0;
    // Bytes delivered so far, for the problem's place.
    virtual int64_t position() const = 0;
};

class kqMemoryByteSource final : public kqImageByteSource
{
public:
    kqMemoryByteSource(const void* data, size_t size)
        : _data(static_cast<const uint8_t*>(data)), _size(size)
    {
    }
    int64_t read(void* buffer, int64_t size) override;
    bool skip(int64_t count) override;
    int64_t position() const override { return int64_t(_at); }

private:
    const uint8_t* _data;
    size_t _size;
    size_t _at = 0;
};

class kqFileByteSource final : public kqImageByteSource
{
public:
    explicit kqFileByteSource(Core::kqFile* file) : _file(file) {}
    int64_t read(void* buffer, int64_t size) override;
    bool skip(int64_t count) override;
    int64_t position() const override { return _at; }

private:
    Core::kqFile* _file;
    int64_t _at = 0;
};

// Bits a pixel (a 4 x 4 block's bits / 16 for the block formats) of the formats the readers
// produce, by name; 0 for any other.
uint32_t kqReaderFormatBits(const char* format);
// True for dxt1, dxt3, dxt5 and dxn, stored as 4 x 4 blocks.
bool kqReaderFormatIsBlock(const char* format);

class kqImageSink
{
public:
    virtual ~kqImageSink() = default;
    // Shapes the picture in a format (by name); false refuses it (too large, unknown format,
    // no memory). Called once, before anything else. Pixel memory starts zeroed.
    virtual bool begin(const char* format, uint32_t width, uint32_t height, uint32_t levels,
                       uint32_t images) = 0;
    // The palette block at the start of the pixel memory (4 bytes an entry, RGBA), or null.
    virtual uint8_t* overhead(size_t& size) = 0;
    // First byte of a level of an image (row 0 = bottom row), its size, and its row stride:
    // one row of pixels, or one row of 4 x 4 blocks for the block formats.
    virtual uint8_t* level(uint32_t image, uint32_t level, size_t& size, size_t& stride) = 0;
};

// Where a read ended: the text names the problem, the offset the byte it was found at.
struct kqImageReadStatus
{
    const char* problem = nullptr; // null: read
    int64_t offset = 0;
    // The format the reader wants the picture converted to once it is in (PNG's sBIT, the TGA's
    // canonical form, DDS's 24-bit form); null to keep it.
    const char* finalFormat = nullptr;
    bool ok() const { return problem == nullptr; }
};

kqImageReadStatus kqReadPng(kqImageByteSource& source, kqImageSink& sink);
kqImageReadStatus kqReadTga(kqImageByteSource& source, kqImageSink& sink);
kqImageReadStatus kqReadDds(kqImageByteSource& source, kqImageSink& sink);
kqImageReadStatus kqReadBmp(kqImageByteSource& source, kqImageSink& sink);

// A sink over plain memory: levels image-major (image 0's levels, then image 1's), tight rows.
class kqImageBufferSink final : public kqImageSink
{
public:
    // Refuses pictures whose pixel memory would pass this many bytes.
    explicit kqImageBufferSink(uint64_t limit = uint64_t(1) << 27) : _limit(limit) {}
    bool begin(const char* format, uint32_t width, uint32_t height, uint32_t levels,
               uint32_t images) override;
    uint8_t* overhead(size_t& size) override;
    uint8_t* level(uint32_t image, uint32_t level, size_t& size, size_t& stride) override;

    // Tight size of a level's rows and of the whole level.
    static uint64_t rowBytes(const char* format, uint32_t width);
    static uint64_t levelBytes(const char* format, uint32_t width, uint32_t height);

    const char* format = nullptr;
    uint32_t width = 0, height = 0, levels = 0, images = 0;
    std::vector<uint8_t> palette;
    std::vector<std::vector<uint8_t>> data; // [image * levels + level]

private:
    uint64_t _limit;
};

} // namespace Vyx::Gfx
