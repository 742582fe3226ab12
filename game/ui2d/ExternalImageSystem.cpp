/*
 * Shares one registered image among the records that name the same texture path. init points the
 * record callbacks at the two hooks, which lead to loadImage and unloadImage; both work on the
 * path-keyed map _loaded. A load goes from path to file, from the file to its first image, and
 * from there through the renderer callbacks. The entry remembers whether the file was dropped,
 * because unloadImage and registerAgain treat the two cases differently.
 */
#include "game/ui2d/ExternalImageSystem.h"

#include "engine/core/files/kqArchive.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/gfx/image/kqImage2.h"
#include "game/core/ContentPacks.h"
#include "game/core/FileSystem.h"
#include "game/core/GameLog.h"
#include "game/core/MemorySystem.h"
#include "game/ui2d/GameUtils.h"
#include "game/ui2d/SpriteData.h"

namespace Vyx::Game
{

namespace
{

constexpr const char* kDevice = "Textures";
Core::kqArchive* gArchive = nullptr;
// True only when init itself started the archive system, so shutdown leaves one that was already
// running alone.
bool gStartedBlockSystem = false;

// The record callbacks carry no object pointer, so the hooks reach the system through its
// singleton.
void loadHook(ExternalImageInfo* info) { ExternalImageSystem::getInstance().loadImage(info); }
void unloadHook(ExternalImageInfo* info) { ExternalImageSystem::getInstance().unloadImage(info); }

} // namespace

ExternalImageSystem& ExternalImageSystem::getInstance()
{
    static ExternalImageSystem system;
    return system;
}

bool ExternalImageSystem::init(const char* archive)
{
    registerSpriteDataClasses();
    // Installed before the archive is looked at, so records still load from plain files when
    // mounting fails or archive is null. A second call after a successful mount sets them again
    // and returns true.
    ExternalImageInfo::_loadedCallback = &loadHook;
    ExternalImageInfo::_unloadedCallback = &unloadHook;
    if (_mounted || !archive)
        return _mounted;
    if (!FileSystem::isSafePath(archive))
    {
        VQ_ERROR("Images", "%s: the texture archive's path is not inside the application folder", archive);
        return false;
    }
    if (!Core::kqArchive::isInitialized())
    {
        if (Core::kqArchive::initialize() != Core::kSuccess)
            return false;
        gStartedBlockSystem = true;
    }
    gArchive = Core::kqArchive::instantiateFromPool(nullptr);
    if (!gArchive || gArchive->mount(archive, kDevice) != Core::kSuccess)
    {
        VQ_ERROR("Images", "%s: does not mount as an archive; textures are read from the data folder", archive);
        // Instantiation and mounting share this failure branch, so there may be no object to
        // release.
        if (gArchive)
            gArchive->release();
        gArchive = nullptr;
        return false;
    }
    _mounted = true;
    _device = kDevice;
    return true;
}

void ExternalImageSystem::shutdown()
{
    if (gArchive)
    {
        gArchive->unmount();
        gArchive->release();
        gArchive = nullptr;
    }
    // Comes after the archive is unmounted and released, since the archive depends on this system.
    if (gStartedBlockSystem && Core::kqArchive::isInitialized())
        Core::kqArchive::shutdown();
    gStartedBlockSystem = false;
    _mounted = false;
    _device.clear();
    ExternalImageInfo::_loadedCallback = nullptr;
    ExternalImageInfo::_unloadedCallback = nullptr;
}

std::string ExternalImageSystem::texturePath(const char* imagePath)
{
    // The path is tested alone first because the prefix changes how it begins, then again once
    // joined. "ui/button" gives "Textures/ui/button.kqz".
    if (!imagePath || !*imagePath || !FileSystem::isSafePath(imagePath))
        return {};
    const std::string path = std::string("Textures/") + imagePath + ".kqz";
    return FileSystem::isSafePath(path) ? path : std::string();
}

int32_t ExternalImageSystem::filePoolKind(bool discardOriginal, int64_t fileSize)
{
    if (!discardOriginal)
        return 0;
    // The limit itself still counts as small: 614400 gives 1 and 614401 gives 2.
    return fileSize <= kScratchLimit ? 1 : 2;
}

const ExternalImageSystem::LoadedImage* ExternalImageSystem::find(const std::string& imagePath) const
{
    auto it = _loaded.find(imagePath);
    // The pointer leads into the map and stays good until unloadImage erases that entry.
    return it == _loaded.end() ? nullptr : &it->second;
}

void ExternalImageSystem::loadImage(ExternalImageInfo* info)
{
    if (!info)
        return;
    // A null path becomes an empty key, which texturePath turns down below, so it ends in the
    // error report.
    const std::string key = info->_imagePath.c_str() ? info->_imagePath.c_str() : "";
    if (auto it = _loaded.find(key); it != _loaded.end())
    {
        // Later records share the first one's image; their own pool name and discard flag are not
        // looked at.
        ++it->second._loadCount;
        info->_image = it->second._image;
        return;
    }
    const std::string path = texturePath(key.c_str());
    if (path.empty())
    {
        VQ_ERROR("Images", "image path \"%s\" is not a relative path inside the texture archive; not loaded",
                 key.c_str());
        return;
    }
    const bool discard = info->_discardOriginal;
    const char* poolName = info->_poolName.c_str();
    const int32_t texturePoolId = poolName && compareNoCase(poolName, "Graphics2d") == 0 ? MP_GRAPHICS_2D : MP_IMAGE;
    MemorySystem& memory = MemorySystem::getInstance();
    GamePool* texturePool = memory.getPool(texturePoolId);
    ContentPack archive{_device, -1, nullptr};
    const ContentPack* pack = _mounted ? &archive : nullptr;
    const int32_t mode = pack ? FileSystem::kOneContentPack : FileSystem::kPlain;
    FileSystem& files = FileSystem::getInstance();
    // The size matters only for a file that will be discarded, so the lookup is skipped otherwise.
    const int32_t kind = filePoolKind(discard, discard ? files.getFileSize(path, pack) : 0);
    // A kept file goes straight into the texture pool, because its pixels stay in use for as long
    // as the image does.
    GamePool* filePool = kind == 0 ? texturePool : memory.getPool(kind == 1 ? MP_TEMPORARY : MP_IMAGE);
    Core::kqObjectDirectory* directory = files.loadFile(path, filePool, mode, pack);
    if (!directory)
        return;
    Gfx::kqImage2* image = nullptr;
    for (Core::kqObject* o : *directory)
        if (o && o->isOfType(Gfx::kqImage2::getClassMetaSafe()))
        {
            image = static_cast<Gfx::kqImage2*>(o);
            break;
        }
    directory->release();
    Gfx::kqImage2* registered = nullptr;
    if (image)
    {
        // Without an acquire callback the context counts as held. A false answer skips only the
        // release below; registration is still tried.
        const bool held = !_renderer.acquireContext || _renderer.acquireContext();
        if (_renderer.registerImage)
            registered = _renderer.registerImage(image, discard, texturePool);
        else
        {
            // Gives the entry a reference of its own, matching the release in unloadImage.
            image->addRef();
            registered = image;
        }
        if (held && _renderer.releaseContext)
            _renderer.releaseContext();
    }
    else
        VQ_ERROR("Images", "%s: holds no image", path.c_str());
    // Without a render system to take the pixels over, the file's image is the one kept.
    const bool dropFile = discard && _renderer.registerImage;
    // Also unloads a kept file when nothing was registered, as no entry will exist to unload it
    // later.
    if (dropFile || !registered)
        files.unloadFile(path, mode, pack);
    if (!registered)
        return;
    // Entered only after success, so a path that failed is tried afresh by the next record.
    LoadedImage& entry = _loaded[key];
    entry._image = registered;
    // Stores what happened to the file, not what the record asked for: with no registerImage
    // callback the file stays loaded even if discard was set.
    entry._discardOriginal = dropFile;
    entry._loadCount = 1;
    info->_image = registered;
}

void ExternalImageSystem::unloadImage(ExternalImageInfo* info)
{
    if (!info)
        return;
    info->_image = nullptr;
    const std::string key = info->_imagePath.c_str() ? info->_imagePath.c_str() : "";
    auto it = _loaded.find(key);
    if (it == _loaded.end())
        return;
    LoadedImage& entry = it->second;
    // Compares the count before lowering it: 2 becomes 1 and returns, while 1 falls through and
    // frees the image.
    if (entry._loadCount-- > 1)
        return;
    if (entry._image)
    {
        const bool held = !_renderer.acquireContext || _renderer.acquireContext();
        // The renderer lets go of the image while the entry's reference still keeps it alive.
        if (_renderer.unregisterImage)
            _renderer.unregisterImage(entry._image);
        if (held && _renderer.releaseContext)
            _renderer.releaseContext();
        entry._image->release();
        entry._image = nullptr;
    }
    // A dropped file was already unloaded in loadImage; a kept one is unloaded here, after its
    // image has been let go.
    if (!entry._discardOriginal)
    {
        ContentPack archive{_device, -1, nullptr};
        const ContentPack* pack = _mounted ? &archive : nullptr;
        FileSystem::getInstance().unloadFile(texturePath(key.c_str()), pack ? FileSystem::kOneContentPack
                                                                             : FileSystem::kPlain, pack);
    }
    _loaded.erase(it);
}

int32_t ExternalImageSystem::registerAgain()
{
    if (!_renderer.registerImage)
        return 0;
    int32_t count = 0;
    for (auto& [key, entry] : _loaded)
    {
        Gfx::kqImage2* image = entry._image;
        // A handle of -1 marks an image without a device texture; images that have one are left
        // alone.
        if (!image || image->_texHandle != -1)
            continue;
        const std::string path = texturePath(key.c_str());
        if (!image->hasPixelData())
        {
            // The pixels went to the first device; only a dropped file can give them again
            // (a kept file's image is this image).
            if (!entry._discardOriginal)
            {
                VQ_ERROR("Images", "%s: its pixels went with the device that had them; it draws nothing",
                         path.c_str());
                continue;
            }
            ContentPack archive{_device, -1, nullptr};
            const ContentPack* pack = _mounted ? &archive : nullptr;
            const int32_t mode = pack ? FileSystem::kOneContentPack : FileSystem::kPlain;
            FileSystem& files = FileSystem::getInstance();
            MemorySystem& memory = MemorySystem::getInstance();
            // With discarding set the kind is 1 or 2, never the texture pool: the file is needed
            // only until its pixels are taken.
            const int32_t kind = filePoolKind(true, files.getFileSize(path, pack));
            Core::kqObjectDirectory* directory =
                files.loadFile(path, memory.getPool(kind == 1 ? MP_TEMPORARY : MP_IMAGE), mode, pack);
            Gfx::kqImage2* file = nullptr;
            if (directory)
                for (Core::kqObject* o : *directory)
                    if (o && o->isOfType(Gfx::kqImage2::getClassMetaSafe()))
                    {
                        file = static_cast<Gfx::kqImage2*>(o);
                        break;
                    }
            // The pixels go under the existing image's description, so size, depth, level and
            // image counts and format must all agree.
            const bool same = file && file->hasPixelData() && file->_width == image->_width &&
                              file->_height == image->_height && file->_depth == image->_depth &&
                              file->_levelCount == image->_levelCount &&
                              file->_imageCount == image->_imageCount && file->_format == image->_format;
            // Must happen before the file is unloaded below, which ends the use of its image.
            if (same)
                image->_data = file->takePixelData();
            else
                VQ_ERROR("Images", "%s: %s; the texture draws nothing", path.c_str(),
                         !directory ? "does not load again"
                                    : !file ? "holds no image now"
                                            : "no longer holds the image it had");
            if (directory)
            {
                directory->release();
                files.unloadFile(path, mode, pack);
            }
            // Skips only after the directory and file are given back, so a mismatch leaves nothing
            // loaded.
            if (!same)
                continue;
        }
        const bool held = !_renderer.acquireContext || _renderer.acquireContext();
        // Registered where it is: the records keep pointing at this image.
        if (Gfx::kqImage2* again = _renderer.registerImage(image, false, nullptr))
        {
            // Drops the reference that registration returned; the entry already holds one.
            again->release();
            ++count;
        }
        if (held && _renderer.releaseContext)
            _renderer.releaseContext();
        // Registration was told not to discard, so the pixels are freed here. This happens even if
        // it failed, and the next call then reads the file again.
        if (entry._discardOriginal)
        {
            Core::kqMemoryHandle pixels = image->takePixelData();
            pixels.releaseMemory();
        }
    }
    return count;
}

} // namespace Vyx::Game
