#pragma once
// Reflected shader buffers through object files: .kqb bytes or .kqx text.
#include <string>
#include <vector>

#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/objectfiles/kqKQBFile.h"
#include "engine/core/objectfiles/kqKQXFile.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/text/kqXmlOutput.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"

namespace Vyx::Gfx::Test
{

// The file holding the objects under their names, as .kqx text or .kqb bytes (empty when
// writing failed).
inline std::vector<uint8_t> writeObjects(std::initializer_list<std::pair<const char*, Core::kqObject*>> named,
                                         bool kqx = false)
{
    Core::kqObjectDirectory* directory = Core::kqObjectDirectory::instantiateFromPool();
    for (const auto& [name, object] : named)
        directory->appendNamedObject(object, Core::kqName(name));
    std::vector<uint8_t> bytes;
    if (kqx)
    {
        Core::kqKQXFile* file = Core::kqKQXFile::instantiateFromPool();
        Core::kqXmlMemoryOutput out;
        if (file->writeText("ram:/shaders.kqx", directory, out) == Core::kSuccess)
            bytes.assign(out.getText(), out.getText() + out.getSize());
        file->release();
    }
    else
    {
        Core::kqKQBWriteOptions options;
        std::string error;
        if (Core::kqKQBBuildFile(directory, options, bytes, error) != Core::kSuccess)
            bytes.clear();
    }
    directory->release();
    return bytes;
}

// Reads a file into a fresh directory, which the caller releases.
inline Core::kqObjectDirectory* readObjects(const std::vector<uint8_t>& bytes, Core::kqResult* result,
                                            bool kqx = false)
{
    Core::kqObjectDirectory* directory = Core::kqObjectDirectory::instantiateFromPool();
    if (kqx)
    {
        Core::kqKQXFile* file = Core::kqKQXFile::instantiateFromPool();
        *result = file->readText(reinterpret_cast<const char*>(bytes.data()), bytes.size(),
                                 "ram:/shaders.kqx", directory);
        file->release();
    }
    else
    {
        std::string error;
        *result = Core::kqKQBReadBytes(bytes.data(), bytes.size(), "ram:/shaders.kqb", directory, {}, error);
    }
    return directory;
}

} // namespace Vyx::Gfx::Test
