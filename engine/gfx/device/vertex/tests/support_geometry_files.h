#pragma once
// Geometry written to and read from .kqb bytes: a format, a vertex buffer and an index
// buffer under the names "format", "vertices" and "indices", as files and the fuzz seeds hold them.
#include <string>
#include <vector>

#include "engine/core/objectfiles/kqKQBFile.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/gfx/device/vertex/kqVertexFormatOps.h"

namespace Vyx::Gfx::Test
{

// The bytes of a file holding the objects under their names (empty when writing failed).
inline std::vector<uint8_t> writeGeometry(std::initializer_list<std::pair<const char*, Core::kqObject*>> named,
                                          bool bigEndian = false)
{
    Core::kqObjectDirectory* directory = Core::kqObjectDirectory::instantiateFromPool();
    for (const auto& [name, object] : named)
        directory->appendNamedObject(object, Core::kqName(name));
    Core::kqKQBWriteOptions options;
    options.bigEndian = bigEndian;
    std::vector<uint8_t> bytes;
    std::string error;
    if (Core::kqKQBBuildFile(directory, options, bytes, error) != Core::kSuccess)
        bytes.clear();
    directory->release();
    return bytes;
}

// Reads bytes into a fresh directory (the caller releases it through releaseGeometry).
inline Core::kqObjectDirectory* readGeometry(const std::vector<uint8_t>& bytes, Core::kqResult* result = nullptr)
{
    Core::kqObjectDirectory* directory = Core::kqObjectDirectory::instantiateFromPool();
    std::string error;
    const Core::kqResult r =
        Core::kqKQBReadBytes(bytes.data(), bytes.size(), "ram:/geometry.kqb", directory, {}, error);
    if (result)
        *result = r;
    return directory;
}

inline void releaseGeometry(Core::kqObjectDirectory* directory)
{
    for (Core::kqObject* o : *directory)
        if (o)
            o->reset();
    directory->release();
}

} // namespace Vyx::Gfx::Test
