// Engine path splitting and rebuilding on arbitrary text: components stay within their
// buffers, guards stay intact, refused paths leave nothing behind.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/files/kqPathSeam.h"

using namespace Vyx::Core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str(); // up to the first zero, as a C caller would pass it
    kqPathParts parts;
    bool valid = kqSplitPath(text.c_str(), parts);
    if (!parts._media.guardIntact() || !parts._directory.guardIntact() || !parts._file.guardIntact() ||
        !parts._extension.guardIntact())
        std::abort();
    if (parts._directory.getLength() >= kPathComponentCapacity ||
        parts._file.getLength() >= kPathComponentCapacity)
        std::abort();
    // A refused path leaves every part empty; an accepted one has a rooted folder.
    if (!valid && (!parts._media.isEmpty() || !parts._directory.isEmpty() || !parts._file.isEmpty()))
        std::abort();
    if (valid && (parts._directory.isEmpty() || parts._directory.c_str()[0] != '/'))
        std::abort();
    if (std::strchr(parts._directory.c_str(), '\\'))
        std::abort();
    kqStackStringBuf<kRootFolderCapacity * 2> built;
    kqBuildPath(built, "root:", parts);
    kqStackStringBuf<kPathComponentCapacity> name;
    kqFileNameWithExtension(name, parts);
    if (!built.guardIntact() || !name.guardIntact())
        std::abort();
    return 0;
}
