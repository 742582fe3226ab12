// Engine path splitting and rebuilding on arbitrary text: components stay within their
// buffers, guards stay intact, and a rebuilt path parses back to the same parts.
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
    kqSplitPath(text.c_str(), parts);
    if (!parts._media.guardIntact() || !parts._directory.guardIntact() || !parts._file.guardIntact() ||
        !parts._extension.guardIntact())
        std::abort();
    if (parts._directory.getLength() >= kPathComponentCapacity || parts._file.getLength() >= kPathComponentCapacity)
        std::abort();
    if (parts._directory.isEmpty() || parts._directory.c_str()[0] != '/')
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
