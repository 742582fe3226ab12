#pragma once
// The file-path rules of this platform: host, disc and the automatic medium live in the
// executable's folder, "ram:" is its own native prefix, names are case-sensitive and
// separated by '/', and relative paths hang from the device root.
#include "engine/core/files/kqFilePath.h"

namespace Vyx::Core {

class kqOsxFilePath : public kqFilePath
{
    KQ_DECLARE_CLASS(kqOsxFilePath, kqFilePath)
public:
    kqOsxFilePath() = default;

    const char* getNativePrefix(int medium) override;
    const char* getNativeInternalPath(int medium) override;
    kqMetaObject* getNativeStorageDeviceType(int medium) override;
    const char* getNativeActivePrefix() override;
};

inline constexpr int kExecutableFolderSize = 512;

// Records the folder of the executable (the text before the last '/' of its path) at
// program start. Failure (reported, nothing changed) for a null path or a folder of
// 512 characters or more; a path without '/' records the empty folder.
kqResult kqOsxSetExecutableFolder(const char* executablePath);
const char* kqOsxGetExecutableFolder();

} // namespace Vyx::Core
