// Paths and device names from pack data: whatever the bytes, the checks hold and nothing
// built from a refused path reaches the engine.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/core/FileSystem.h"

using Vyx::Game::ContentPack;
using Vyx::Game::FileSystem;

// Each abort marks a broken rule, so the fuzzer keeps the input that caused it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    // The first bar divides the input: "a/b|disk" gives the path "a/b" and the device "disk".
    // Without a bar the device is empty.
    size_t split = text.find('|');
    std::string path = split == std::string::npos ? text : text.substr(0, split);
    std::string device = split == std::string::npos ? std::string() : text.substr(split + 1);

    bool safe = FileSystem::isSafePath(path);
    std::string plain = FileSystem::dataPath(path);
    // The two answers must agree: a path is built exactly when the check accepts it.
    if (safe != !plain.empty())
        abort();
    if (safe && (plain.find("/../") != std::string::npos || plain.find(':') != std::string::npos ||
                 plain.compare(0, 5, "Data/") != 0))
        abort();
    ContentPack pack{device, 1, nullptr};
    std::string onPack = FileSystem::dataPath(path, &pack);
    // On a pack, both the path and the device name must pass.
    if (!onPack.empty() && (!safe || !FileSystem::isSafeDeviceName(device)))
        abort();
    std::string normal = FileSystem::normalise(path);
    // Normalising twice must change nothing more.
    if (FileSystem::normalise(normal) != normal || normal.find('\\') != std::string::npos)
        abort();
    std::string key = FileSystem::rawFileKeyText(path);
    // The key is always two characters longer than the path.
    if (key.size() != path.size() + 2 || key.find('/') != std::string::npos)
        abort();
    (void)FileSystem::baseName(path);
    return 0;
}
