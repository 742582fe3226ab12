// Paths named inside data files: parsing, rebuilding and appending must never crash, and a
// path that parses never rebuilds into more than its buffers hold.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/core/files/kqFilePath.h"
#include "engine/core/platform/kqOsxFilePath.h"
#include "engine/core/system/kqReportHandler.h"

using namespace Vyx::Core;

namespace {
// The first table row whose device name or native folder starts the text wins, so /opt/vyx/bin/x
// answers the cwd: row although host: shares that folder. The device is written only on a match.
bool lookup(const char* text, bool, kqFilePathDevice* device)
{
    static const kqFilePathDevice devices[] = {
        {"cwd:", "/opt/vyx/bin/", "/opt/vyx/bin/", "host:"},
        {"host:", "/opt/vyx/bin/", "/opt/vyx/bin/", "host:"},
        {"ram:", "ram:", "ram:", "ram:"},
    };
    for (const kqFilePathDevice& d : devices)
        if (strncmp(text, d.name, strlen(d.name)) == 0 ||
            strncmp(text, d.internalNativePath, strlen(d.internalNativePath)) == 0)
        {
            *device = d;
            return true;
        }
    return false;
}
int quiet(int, const char*)
{
    return 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A static initialiser runs once per process, so the folder, lookup and report sink are in
    // place before the first path is parsed and stay for later inputs.
    static const bool ready = [] {
        kqOsxSetExecutableFolder("/opt/vyx/bin/game");
        kqSetFilePathDeviceLookup(&lookup);
        kqReportHandler::setOutputFunction(&quiet);
        return true;
    }();
    (void)ready;
    std::string input(reinterpret_cast<const char*>(data), size);
    // One input carries two strings split at the first zero: "a/b\0c" gives "a/b" and "c". Without
    // a zero the second is empty.
    std::string first = input.substr(0, strnlen(input.c_str(), input.size()));
    size_t rest = first.size() + 1;
    std::string second = rest < input.size() ? std::string(input.c_str() + rest) : std::string();

    kqOsxFilePath path;
    path.setPath(first.c_str());
    const char* texts[] = {path.getFullPath(),       path.getNativePath(),   path.getInternalPath(),
                           path.getMediaDirectory(), path.getFileNameWithExtension(), path.getNativeMedia()};
    // A length equal to kComponentSize already fails, since the terminator needs a place too.
    for (const char* t : texts)
        if (strlen(t) >= size_t(kqFilePath::kComponentSize))
            __builtin_trap();
    path.appendPath(second.c_str());
    path.getFullPath();
    path.hasExtension(second.c_str());
    path.setFileName(second.c_str());
    return 0;
}
