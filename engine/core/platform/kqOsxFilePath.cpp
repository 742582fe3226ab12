/*
 * Maps a storage medium to the native prefix of its paths and to the class of device that serves
 * it. The executable's folder sits in one buffer, which kqOsxSetExecutableFolder fills and the
 * prefix functions return by pointer, without copying. It therefore has to be set before paths are
 * built on it; until then it is the empty string.
 */
#include "engine/core/platform/kqOsxFilePath.h"

#include <cstring>

#include "engine/core/files/kqMemoryStorageDevice.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/platform/kqOsxStorageDevice.h"

#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Core {

// No fields of its own: the parent's eight path buffers.
KQ_IMPLEMENT_CLASS(kqOsxFilePath)
KQ_NO_FIELDS(kqOsxFilePath)

namespace {
// Written once at program start, before the engine runs; the prefix tables read it each call.
char gExecutableFolder[kExecutableFolderSize] = "";
} // namespace

kqResult kqOsxSetExecutableFolder(const char* executablePath)
{
    if (!executablePath)
        return kFailure;
    const char* slash = strrchr(executablePath, '/');
    // "/opt/app/run" gives n = 8 and the folder "/opt/app"; both "run" and "/run" give 0.
    size_t n = slash ? size_t(slash - executablePath) : 0;
    // Tested before the copy, with one place kept for the end mark: 511 characters fit.
    if (n >= sizeof gExecutableFolder)
    {
        kqReportHandler::reportError(
            "kqOsxSetExecutableFolder: the folder of \"%.80s...\" is longer than %d characters",
            executablePath, kExecutableFolderSize - 1);
        return kFailure;
    }
    memcpy(gExecutableFolder, executablePath, n);
    gExecutableFolder[n] = '\0';
    return kSuccess;
}

const char* kqOsxGetExecutableFolder()
{
    return gExecutableFolder;
}

const char* kqOsxFilePath::getNativePrefix(int medium)
{
    switch (medium)
    {
    case KQ_CORE_MEDIA_HOST:
    case KQ_CORE_MEDIA_DISC:
    case KQ_CORE_MEDIA_AUTO:
        return gExecutableFolder;
    case KQ_CORE_MEDIA_RAM:
        return "ram:";
    // The hdd and mem media end here with an empty prefix, although getNativeInternalPath has
    // names for them.
    default:
        return "";
    }
}

const char* kqOsxFilePath::getNativeInternalPath(int medium)
{
    switch (medium)
    {
    case KQ_CORE_MEDIA_HOST:
    case KQ_CORE_MEDIA_DISC:
    case KQ_CORE_MEDIA_AUTO:
        return gExecutableFolder;
    case KQ_CORE_MEDIA_HDD:
        return "hdd:";
    case KQ_CORE_MEDIA_MEM:
        return "mem:";
    case KQ_CORE_MEDIA_RAM:
        return "ram:";
    default:
        return "";
    }
}

kqMetaObject* kqOsxFilePath::getNativeStorageDeviceType(int medium)
{
    // The class objects are made on first use and kept.
    switch (medium)
    {
    case KQ_CORE_MEDIA_HOST:
    case KQ_CORE_MEDIA_DISC:
    case KQ_CORE_MEDIA_HDD:
    case KQ_CORE_MEDIA_MEM:
        return kqOsxStorageDevice::getClassMetaSafe();
    case KQ_CORE_MEDIA_RAM:
        return kqMemoryStorageDevice::getClassMetaSafe();
    // The automatic medium comes here as well: it has a folder above but no device class.
    default:
        return nullptr;
    }
}

const char* kqOsxFilePath::getNativeActivePrefix()
{
    return getNativePrefix(KQ_CORE_MEDIA_DISC);
}

} // namespace Vyx::Core
