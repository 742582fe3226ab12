#pragma once
// Loose 2D textures: ExternalImageInfo records inside data files name a texture
// "Textures/<path>.kqz" in the texture archive "Data/Textures.kqa"; the first record of a
// path loads and registers it with the render system, the last one released frees it.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace Vyx::Core
{
class kqMemoryPool;
}
namespace Vyx::Gfx
{
class kqImage2;
}

namespace Vyx::Game
{

class ExternalImageInfo;

// What the image system asks of the render system (its image registration and context
// bracket); tests give their own.
struct ExternalImageRenderer
{
    std::function<Gfx::kqImage2*(Gfx::kqImage2*, bool discard, Core::kqMemoryPool*)> registerImage;
    std::function<void(Gfx::kqImage2*)> unregisterImage;
    std::function<bool()> acquireContext;
    std::function<void()> releaseContext;
};

class ExternalImageSystem
{
public:
    static constexpr const char* kArchive = "Data/Textures.kqa";
    static constexpr int32_t kCapacity = 256;
    // Discarded texture files up to this size load into a scratch pool, larger ones into the
    // memory system's large-load pool.
    static constexpr int64_t kScratchLimit = 614400;

    struct LoadedImage
    {
        Gfx::kqImage2* _image = nullptr; // counted
        bool _discardOriginal = false;
        int32_t _loadCount = 0;
        std::string _loadingType;
    };

    static ExternalImageSystem& getInstance();

    // Installs the hooks and mounts the archive (false, reported, when it does not mount:
    // the textures are then read from the data folder).
    bool init(const char* archive = kArchive);
    void shutdown();
    void setRenderer(ExternalImageRenderer renderer) { _renderer = std::move(renderer); }

    void loadImage(ExternalImageInfo* info);
    void unloadImage(ExternalImageInfo* info);
    // The loaded images without a device texture (theirs went with a device shut down or
    // replaced, or none was up) are registered again; a discarded one reads its pixels from
    // its file again first. Answers how many were registered.
    int32_t registerAgain();

    // "Textures/" + path + ".kqz"; "" when the path is unsafe.
    static std::string texturePath(const char* imagePath);
    // Which pool a texture file of that size loads into: 0 the texture pool, 1 the scratch
    // pool, 2 the large-load pool.
    static int32_t filePoolKind(bool discardOriginal, int64_t fileSize);
    const LoadedImage* find(const std::string& imagePath) const;
    size_t loadedCount() const { return _loaded.size(); }
    bool isArchiveMounted() const { return _mounted; }

private:
    ExternalImageSystem() = default;
    std::map<std::string, LoadedImage> _loaded;
    ExternalImageRenderer _renderer;
    bool _mounted = false;
    std::string _device;
};

} // namespace Vyx::Game
