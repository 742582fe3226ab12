// The names of a binary file's objects, and the loader and saver classes of the format.
#include "engine/core/objectfiles/kqKQBInfo.h"

#include "engine/core/catalogue/kqExternalDirectoryInfoMetaField.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/objectfiles/kqKQBFile.h"
#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Core
{

// Loading and saving copy the caller's optional settings into the binary format's own option
// structures, hand the work to kqKQBReadFile or kqKQBWriteFile, and return that result unchanged
// after reporting any failure. Separately, fill records a directory's contents as two lists paired
// by index.
KQ_IMPLEMENT_CLASS_FULL(kqObjectDirectoryKQBInfo, "kqObjectDirectory::kqObjectDirectoryKQBInfo",
                        &::Vyx::Core::kqRawConstruct<kqObjectDirectoryKQBInfo>, nullptr, nullptr, (void)0)
KQ_FIELDS(kqObjectDirectoryKQBInfo)
{
    // Files match fields by position, kind and size, not by name, so the order of these
    // registrations is part of the format.
    KQ_FIELD(_objects);
    KQ_FIELD(_names);
    KQ_FIELD(_externalDirectories).elements<kqExternalDirectoryInfoMetaField>();
}

// Lists already present are appended to, not cleared, so a second call adds the directory's
// entries again.
kqResult kqObjectDirectoryKQBInfo::fill(kqObjectDirectory* directory)
{
    kqMemoryPool* pool = getMemoryPool();
    if (!_objects)
        _objects = kqObjectList::instantiateFromPool(pool);
    if (!_names)
        _names = kqNameList::instantiateFromPool(pool);
    // Checked before the loop, so a failed allocation adds no entries to either list.
    if (!_objects || !_names)
        return kFailure;
    for (int32_t i = 0; i < directory->getObjectCount(); ++i)
    {
        _objects->append(directory->getObject(i));
        _names->append(directory->getObjectName(i));
    }
    return kSuccess;
}

KQ_IMPLEMENT_LOADER_CLASS(kqKQBObjectLoader)
KQ_NO_FIELDS(kqKQBObjectLoader)

bool kqKQBObjectLoader::testFileMemory(const void* bytes, uint32_t count) const
{
    // Starting at true means a header check that leaves the flag unset counts as no match.
    bool other = true;
    return kqKQBIsHeader(bytes, count, &other) && !other;
}

kqResult kqKQBObjectLoader::read(kqObjectDirectory* directory, const char* fileName, kqBlockingType,
                                 const kqObjectFileOptions* options)
{
    kqKQBReadOptions o;
    if (options)
    {
        o.pool = options->pool;
        o.rootAllObjects = options->rootAllObjects;
        o.resolvers = options->referenceResolverSet;
    }
    // Set outside the branch, so it applies without caller options too. When on, a class this
    // program lacks can be read as its nearest known ancestor.
    o.blindObjects = kqKQBBlindObjects();
    std::string error;
    kqResult result = kqKQBReadFile(fileName, directory, o, error);
    // A null file name is replaced because %s needs a real string.
    if (result != kSuccess)
        kqReportHandler::reportError("%s: %s", fileName ? fileName : "(no name)", error.c_str());
    return result;
}

KQ_IMPLEMENT_SAVER_CLASS(kqKQBObjectSaver)
KQ_NO_FIELDS(kqKQBObjectSaver)

kqResult kqKQBObjectSaver::write(kqObjectDirectory* directory, const char* fileName, int,
                                 const kqObjectFileOptions* options)
{
    kqKQBWriteOptions o;
    // Byte order comes from the saver object, not from the options of the call.
    o.bigEndian = _bigEndian;
    o.resolvers = options ? options->referenceResolverSet : nullptr;
    std::string error;
    kqResult result = kqKQBWriteFile(directory, fileName, o, error);
    if (result != kSuccess)
        kqReportHandler::reportError("%s: %s", fileName ? fileName : "(no name)", error.c_str());
    return result;
}

} // namespace Vyx::Core
