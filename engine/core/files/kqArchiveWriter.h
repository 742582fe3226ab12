#pragma once
// Writes .kqa archives: the project's content packs, tests and benchmarks. It lays the
// archive out exactly as kqArchive reads it (docs/formats/kqa.md), in either byte order.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Vyx::Core
{

// Where the archive's bytes go, by position (the header and tables are written last).
class kqArchiveSink
{
public:
    virtual ~kqArchiveSink() = default;
    virtual bool writeAt(uint64_t position, const void* bytes, size_t size) = 0;
};

class kqArchiveMemorySink : public kqArchiveSink
{
public:
    bool writeAt(uint64_t position, const void* bytes, size_t size) override;
    std::vector<uint8_t> bytes;
};

// Over an open, seekable FILE; every failed seek or write is remembered.
class kqArchiveFileSink : public kqArchiveSink
{
public:
    explicit kqArchiveFileSink(FILE* file) : _file(file) {}
    bool writeAt(uint64_t position, const void* bytes, size_t size) override;

private:
    FILE* _file;
};

class kqArchiveWriter
{
public:
    enum Storage
    {
        kStorageAuto,      // blocks where compressing one saves space, else the file whole
        kStorageBlocks,    // always in blocks, each compressed when that saves space
        kStorageRawBlocks, // always in blocks, none compressed
        kStorageWhole,     // every file whole
    };
    struct Options
    {
        bool bigEndian = false;
        bool caseInsensitiveHash = false;
        Storage storage = kStorageAuto;
        int level = 6; // deflate level
    };
    // Fills the file's bytes; false when they cannot be had.
    using Loader = std::function<bool(std::vector<uint8_t>& bytes)>;

    explicit kqArchiveWriter(const Options& options) : _options(options) {}

    // The name as the game will ask for it; its size must be what the loader gives.
    void add(const std::string& name, uint64_t size, Loader loader);
    void addBytes(const std::string& name, std::vector<uint8_t> bytes);

    // False with error() set: no files, a name hashing like another, a file or archive
    // beyond 32-bit offsets, a loader or sink failure.
    bool write(kqArchiveSink& sink);
    const std::string& error() const { return _error; }

private:
    struct Entry
    {
        std::string name;
        uint64_t size;
        Loader loader;
        uint32_t hash;
    };
    bool failWith(const std::string& text);

    Options _options;
    std::vector<Entry> _entries;
    std::string _error;
};

// Native path of an archive to write: the writer over a file, removed again on failure.
bool kqWriteArchiveFile(kqArchiveWriter& writer, const char* nativePath, std::string& error);

} // namespace Vyx::Core
