#pragma once
// The binary object file (.kqb): an object directory's objects, their memory blocks, the
// strings and a description of every class and field kind they use, in the writer's byte
// order. Classes are matched by name and fields by position, so a program whose classes
// gained fields still reads older files. See docs/formats/kqb.md.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/objectfiles/kqDirectory.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"

namespace Vyx::Core
{

struct kqKQBFormat
{
    static constexpr uint32_t kMagic = 0xFADA;
    static constexpr uint32_t kVersion = 10;
    static constexpr uint32_t kHeaderSize = 48;
    static constexpr uint32_t kFlagInfo = 0x80000000u;
    static constexpr uint32_t kFlagExternal = 0x40000000u;
    static constexpr uint32_t kFlagShared = 0x20000000u;
    static constexpr uint32_t kFlagPools = 0x10000000u;
    static constexpr uint32_t kFlagDependencies = 0x08000000u;
    static constexpr uint32_t kFlagHandleNames = 0x04000000u;
    // An index-table value: the position's entry is not among the shared records.
    static constexpr uint16_t kNotShared = 0xFFFF;
};

struct kqKQBWriteOptions
{
    // Numbers big-endian (most significant byte first); else little-endian.
    bool bigEndian = false;
    // Alike entry records are written once and placed by the index table.
    bool shareEntries = true;
    // The memory-pool tables are written (flag bit 28).
    bool poolTables = true;
    // More distinct entry records than this are written unshared (the index table holds
    // 16-bit record numbers); lower only to test that path.
    uint32_t maxSharedRecords = 0xFFFF;
    // The path the file is written as: a dependency in its folder is named relative to it,
    // as readers take dependency paths from the file's folder.
    const char* path = nullptr;
};

struct kqKQBReadOptions
{
    // Objects of classes this program lacks are left out instead of failing the read.
    bool blindObjects = false;
    // Objects read go to this pool (null: the pool the file names, else Default).
    kqMemoryPool* pool = nullptr;
    // Every object read is also appended to the directory, not only the named ones.
    bool rootAllObjects = false;
};

// The whole file in memory; error names the first failure. Nothing of the directory changes.
kqResult kqKQBBuildFile(kqObjectDirectory* directory, const kqKQBWriteOptions& options,
                        std::vector<uint8_t>& bytes, std::string& error);
// Builds the file and writes it beside path first, renamed over path once it is whole.
kqResult kqKQBWriteFile(kqObjectDirectory* directory, const char* path, const kqKQBWriteOptions& options,
                        std::string& error);
// Reads a whole file held in memory into the directory. On failure everything made so far
// is released, the directory is left as it was and error names the problem.
kqResult kqKQBReadBytes(const uint8_t* bytes, size_t size, const char* path, kqObjectDirectory* directory,
                        const kqKQBReadOptions& options, std::string& error);
kqResult kqKQBReadFile(const char* path, kqObjectDirectory* directory, const kqKQBReadOptions& options,
                       std::string& error);
// "Core/@blindObjects" of the object files' configuration (false without one).
bool kqKQBBlindObjects();
// True when the 48-byte header names the format (in this machine's byte order or the other).
bool kqKQBIsHeader(const void* bytes, size_t count, bool* otherOrder);

class kqKQBObjectLoader : public kqObjectLoader
{
    KQ_DECLARE_CLASS(kqKQBObjectLoader, kqObjectLoader)
public:
    kqResult read(kqObjectDirectory* directory, const char* fileName, kqBlockingType blocking,
                  const kqObjectFileOptions* options) override;
    const char* getExtension() const override { return "kqb"; }
    const char* getFormatName() const override { return "Quorin Binary"; }
    bool testFileMemory(const void* bytes, uint32_t count) const override;
    uint32_t getTestFileMemorySize() const override { return 44; }
};

class kqKQBObjectSaver : public kqObjectSaver
{
    KQ_DECLARE_CLASS(kqKQBObjectSaver, kqObjectSaver)
public:
    // Written in this machine's byte order unless kqKQBObjectSaver::_bigEndian asks otherwise.
    kqResult write(kqObjectDirectory* directory, const char* fileName, int targetPlatform,
                   const kqObjectFileOptions* options) override;
    const char* getExtension() const override { return "kqb"; }
    const char* getFormatName() const override { return "Quorin Binary"; }

    // The byte order the saver writes (the tool's --big-endian).
    static bool _bigEndian;
};

} // namespace Vyx::Core
