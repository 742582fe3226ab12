#include "app/FramePng.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/core/system/kqCore.h"
#include "engine/gfx/image/files/kqPngCodec.h"

namespace Vyx::App {

// The PNG's bytes from the engine's writer, put beside the name and renamed into place, so a
// failed write leaves the name as it was.
bool writePng(const std::filesystem::path& path, const Capture& image, std::string& problem)
{
    // The writer's memory comes from the Core's pools: the game's run has ended its own.
    Core::kqCoreRegister(Core::kqCoreHeaderVersion);
    Gfx::kqBufferByteTarget bytes;
    Gfx::kqPngPicture picture;
    picture.format = "r8g8b8a8";
    picture.width = uint32_t(image.width);
    picture.height = uint32_t(image.height);
    picture.pixels = image.rgba.data();
    picture.stride = size_t(image.width) * 4;
    const char* refused = Gfx::kqWritePng(picture, bytes, nullptr);
    Core::kqCoreUnregister();
    if (refused)
    {
        problem = path.string() + ": the PNG could not be made: " + refused;
        return false;
    }
    const std::filesystem::path partial = path.string() + ".partial-" + std::to_string(getpid());
    FILE* file = fopen(partial.c_str(), "wb");
    if (!file)
    {
        problem = path.string() + ": cannot be written: " + strerror(errno);
        return false;
    }
    bool ok = fwrite(bytes.bytes.data(), 1, bytes.bytes.size(), file) == bytes.bytes.size();
    ok = fclose(file) == 0 && ok;
    std::error_code error;
    if (ok)
        std::filesystem::rename(partial, path, error);
    if (!ok || error)
    {
        std::filesystem::remove(partial, error);
        problem = path.string() + ": the PNG could not be written";
        return false;
    }
    return true;
}

} // namespace Vyx::App
