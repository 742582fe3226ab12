#pragma once
// The game's one way to its data files: game paths (relative to the data folder, either
// slash) become engine paths; object files load into shared directories; whole raw files
// are kept with use counts. Paths are checked and built at full length, never truncated.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "game/core/GameAlloc.h"
#include "game/core/GameServices.h"
#include "game/core/PrintChannels.h"

namespace Vyx::Core {
class kqObjectDirectory;
}

namespace Vyx::Game {

class FileSystem
{
public:
    static constexpr const char* kDataRoot = "Data";
    // Beside the data folder on this host: the engine's devices read only below the
    // application folder, so the bundle's "../Documents" cannot be reached from it.
    static constexpr const char* kCorePackRoot = "Documents/CorePacks";
    static constexpr const char* kCorePackVersion = "v1_0";
    static constexpr int32_t kRawFileCount = 32;

    enum LoadMode : int32_t
    {
        kPlain = 0,          // the data folder, then the core-pack folder
        kWithSongPacks = 1,  // the base file with every installed pack's version merged in
        kOneContentPack = 2, // one pack's file
    };

    static FileSystem& getInstance();
    void init();
    void shutdown();

    // A game path or a name from pack data: relative, no "..", no device, no NUL.
    static bool isSafePath(std::string_view path);
    static bool isSafeDeviceName(std::string_view name);
    // Backslashes become slashes and "/./" becomes "/".
    static std::string normalise(std::string path);
    // The text after the last slash or backslash, up to its last dot.
    static std::string baseName(std::string_view path);
    // Lower case, backslashes, ".\" in front: the raw-file key text and its FNV-1a hash.
    static std::string rawFileKeyText(std::string_view path);
    static uint32_t rawFileKey(std::string_view path);

    static std::string corePackPath(std::string_view path);
    static bool canOpen(const std::string& enginePath);
    // The engine path of a game path ("" when refused). With a pack: on its device.
    static std::string dataPath(std::string_view path, const ContentPack* pack = nullptr);

    // Whether plain loads fall back to the core-pack folder (on by default). A data check
    // switches it off: the game's own start-up copies there would hide a damaged data file.
    void setCorePackFallback(bool on) { _corePackFallback = on; }

    // One reference for the caller, or null (the reason is reported).
    Core::kqObjectDirectory* loadFile(const std::string& path, GamePool* pool, int32_t mode,
                                      const ContentPack* pack = nullptr);
    // Unloads what loadFile registered for the same path, mode and pack.
    bool unloadFile(const std::string& path, int32_t mode = kPlain, const ContentPack* pack = nullptr);
    // The name a load registers its directory under, the namespace of its handles: the file
    // name without folder and extension, or for a pack's own file the full device path, so
    // same-named files of two packs stay apart.
    static std::string registeredName(const std::string& path, int32_t mode, const ContentPack* pack);

    bool fileExists(const std::string& path, const ContentPack* pack = nullptr);
    // 0 when the file cannot be opened.
    int64_t getFileSize(const std::string& path, const ContentPack* pack = nullptr);

    // Shared by full path: a second load of the same file answers the same buffer.
    void* loadRawFile(const std::string& path, bool quiet, int64_t* size = nullptr);
    // The remaining use count; -1 when not loaded.
    int32_t releaseRawFile(const void* buffer);
    int32_t releaseRawFileByPath(const std::string& path);
    bool isRawFileLoaded(const std::string& path) const;

    // Start-up copy of one data folder into the core-pack folder (mode 1 adds the version
    // suffix); a copy of the same size is kept. Answers how many files were copied.
    int32_t scanFolder(const std::string& folder, int32_t mode);

    // The switches of the first ConfigFile of an object file; false when there is none or it
    // has no entry list.
    bool loadConfigSwitches(const std::string& path, ConfigSwitches& switches);

private:
    FileSystem() = default;
    struct RawFile
    {
        int32_t useCount = 0;
        void* buffer = nullptr;
        int64_t size = 0;
        uint32_t key = 0;
        std::string keyText;
    };
    int32_t release(RawFile& entry);
    static bool isRegistered(const std::string& name);
    void setContentPackFields(Core::kqObjectDirectory* directory, int32_t firstNew, const ContentPack& pack);

    RawFile _raw[kRawFileCount];
    bool _corePackFallback = true;
    // The song-pack loads' directories by registered name, once their packs are merged in.
    std::map<std::string, const Core::kqObjectDirectory*> _packsMerged;
};

} // namespace Vyx::Game
