#pragma once
// Writing the platform object file (.kqz): every object reachable from a directory's
// object list and every block they hold is laid out once in the section of its pool, each
// pointer slot replaced by an encoded pointer or an index and its location listed. See
// docs/formats/kqz.md.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/objectfiles/kqObjectDirectory.h"

namespace Vyx::Core
{

struct kqKQZSaveOptions
{
    // A pool's section is closed and a new one of the same name started before it grows
    // past this size (at most 0xFFFFFF: encoded pointers reach 16 MB).
    uint32_t maxAllocation = 0xFFFFFF;
    // With "Core/@saveKqzMeta" also true, a "MetaData" section describes the classes.
    bool saveMeta = true;
    // Texts of string fields stored inside the sections (listed under code 14) instead of
    // the "strings" chunk.
    bool staticStrings = false;
};

// What one section of a written file holds.
struct kqKQZSectionStat
{
    std::string poolName;
    uint32_t size;
};

// The whole file in memory; error names the first failure.
kqResult kqKQZBuildFile(kqObjectDirectory* directory, int targetPlatform, const kqKQZSaveOptions& options,
                        std::vector<uint8_t>& bytes, std::string& error,
                        std::vector<kqKQZSectionStat>* stats = nullptr);
// Builds the file and writes it to "<path>.tmp" first, renamed over path only once it is
// whole; on a device without native paths the file is written once it is whole in memory.
kqResult kqKQZWriteFile(kqObjectDirectory* directory, const char* path, int targetPlatform,
                        const kqKQZSaveOptions& options, std::string& error);

class kqKQZObjectSaver : public kqObjectSaver
{
    KQ_DECLARE_CLASS(kqKQZObjectSaver, kqObjectSaver)
public:
    kqResult write(kqObjectDirectory* directory, const char* fileName, int targetPlatform,
                   const kqObjectFileOptions* options) override;
    const char* getExtension() const override { return "kqz"; }
    const char* getFormatName() const override { return "Quorin Platform"; }
};

} // namespace Vyx::Core
