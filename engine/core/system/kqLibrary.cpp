/*
 * Decides whether a library may register its classes, and answers a request to load a library file
 * with null. registerLibrary calls the library's own function only after checking that one is set
 * and that the version matches; both loader classes end in the same loadLibrary, which reports a
 * notice and loads nothing.
 */
#include "engine/core/system/kqLibrary.h"

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Core
{

KQ_IMPLEMENT_ABSTRACT_CLASS(kqLibrary)
KQ_FIELDS(kqLibrary)
{
    KQ_FIELD(_registerFunction);
    KQ_FIELD(_version);
}

KQ_OBJECT_LIST_ROWS(kqLibraryList, kqLibrary)

KQ_IMPLEMENT_CLASS(kqLibraryLoader)
KQ_NO_FIELDS(kqLibraryLoader)

KQ_IMPLEMENT_CLASS(kqOsxLibrary)
KQ_FIELDS(kqOsxLibrary)
{
    KQ_FIELD(_handle);
}

KQ_IMPLEMENT_CLASS(kqOsxLibraryLoader)
KQ_FIELDS(kqOsxLibraryLoader)
{
    KQ_FIELD(_libraries).construct(true).reconstruct(true);
}

bool kqLibrary::registerLibrary()
{
    if (!_registerFunction)
        return false;
    // The versions must be equal, so a library built for a newer one, such as 0x60300, is refused
    // with the same message as an older one.
    if (_version != kQuorinCoreVersion)
    {
        kqReportHandler::reportError("The library '%s' was compiled for an older version of Quorin (0x%08x), "
                                     "and will not be registered. "
                                     "The current version of Quorin is 0x%08x. You may have outdated "
                                     "libraries which should be removed "
                                     "from your Quorin installation directory.",
                                     _name.isNull() ? "" : _name.c_str(), unsigned(_version),
                                     unsigned(kQuorinCoreVersion));
        return false;
    }
    _registerFunction(this);
    return true;
}

// Null is the normal answer here, so callers must be ready for it.
kqLibrary* kqLibraryLoader::loadLibrary(const char* path, int)
{
    kqReportHandler::reportNotice("Library '%s' not loaded: this platform loads no code", path ? path : "");
    return nullptr;
}

void kqLibraryLoader::unloadLibrary(kqLibrary*) {}

void kqLibraryLoader::releaseLibraries() {}

kqLibrary* kqOsxLibraryLoader::loadLibrary(const char* path, int flags)
{
    return kqLibraryLoader::loadLibrary(path, flags);
}

} // namespace Vyx::Core
