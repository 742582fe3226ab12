#pragma once
// Reflected shader buffers through .kqb bytes.
#include <string>
#include <vector>

#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/objectfiles/kqKQBFile.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"

namespace Vyx::Gfx::Test
{

// The bytes of a .kqb file holding the objects under their names (empty when writing failed).
inline std::vector<uint8_t> writeObjects(std::initializer_list<std::pair<const char*, Core::kqObject*>> named)
{
    Core::kqObjectDirectory* directory = Core::kqObjectDirectory::instantiateFromPool();
    for (const auto& [name, object] : named)
        directory->appendNamedObject(object, Core::kqName(name));
    Core::kqKQBWriteOptions options;
    std::vector<uint8_t> bytes;
    std::string error;
    if (Core::kqKQBBuildFile(directory, options, bytes, error) != Core::kSuccess)
        bytes.clear();
    directory->release();
    return bytes;
}

// Reads bytes into a fresh directory, which the caller releases.
inline Core::kqObjectDirectory* readObjects(const std::vector<uint8_t>& bytes, Core::kqResult* result)
{
    Core::kqObjectDirectory* directory = Core::kqObjectDirectory::instantiateFromPool();
    std::string error;
    *result = Core::kqKQBReadBytes(bytes.data(), bytes.size(), "ram:/shaders.kqb", directory, {}, error);
    return directory;
}

} // namespace Vyx::Gfx::Test
