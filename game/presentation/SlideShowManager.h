#pragma once
// The slide-show looks of the current context, by name, with the looks of the fixed moments
// (intro, star power, song success, screenshot): the front end's pair of files, replaced by a
// song's pair at its set-up and by the front end's again when the song ends.
#include <cstdint>
#include <string>

#include "engine/core/object/kqObject.h"
#include "game/core/GameServices.h"
#include "game/core/Object.h"
#include "game/data/SlideShowData.h"

namespace Vyx::Core {
class kqObjectDirectory;
}

namespace Vyx::Game {

class SlideShowManager : public Object
{
public:
    static constexpr const char* kFrontEndData = "Kqx/SlideShowFrontEndData.kqx";
    static constexpr const char* kFrontEndMaterials = "Materials/slideshow_frontend_materials.kqz";
    static constexpr uint32_t kCapacity = 20;
    // The stored file names' buffers: a path must fit with its terminating zero.
    static constexpr size_t kPathBuffer = 128;

    // Made on first use in the permanent pool; release destroys it.
    static SlideShowManager* getInstance();
    static SlideShowManager* peekInstance();
    static void release();

    SlideShowManager();
    ~SlideShowManager() override;
    SlideShowManager(const SlideShowManager&) = delete;
    SlideShowManager& operator=(const SlideShowManager&) = delete;

    void loadFrontEndLooks();
    // name: the song's level file name without its first two characters.
    void loadSongLooks(const std::string& name);

    Data::SlideShowLook* findLook(const char* name) const;
    // Null without special looks or list, or for an index outside the list.
    Data::SlideShowLook* getStarPowerSlideshowLook(int32_t index) const;
    int32_t getStarPowerSlideshowLookCount() const;
    // The programmable device's look, else the slower class's; null without special looks.
    Data::SlideShowLook* getSongSuccessLook() const;
    Data::SlideShowLook* getDefaultLook() const { return _special ? _special->_defaultLook : nullptr; }
    Data::SlideShowLook* getIntroLook() const { return _special ? _special->_introLook : nullptr; }
    Data::SlideShowLook* getStarPowerIntroLook() const { return _special ? _special->_starPowerIntroLook : nullptr; }
    Data::SlideShowLook* getDefaultScreenshotLook() const
    {
        return _special ? _special->_defaultScreenshotLook : nullptr;
    }
    Data::SpecialSlideshowLooks* getSpecialLooks() const { return _special; }
    int32_t getLookCount() const;
    // The loaded data file's path ("" when none).
    const std::string& getDataFileName() const { return _dataFile; }

    // The slide-show data and materials names of a song (the pipeline alone picks "3GS").
    static std::string songDataName(const std::string& name, bool programmable);
    static std::string songMaterialsName(const std::string& name, bool programmable);

private:
    // Unloads the data file, then loads path (nothing, reported, when it does not fit the
    // buffer) and reads its looks; then the render system's reset and the materials.
    void load(const std::string& path, const std::string& materials);
    void readLooks(Core::kqObjectDirectory* directory);
    void unloadData();

    Data::SlideShowLookHashTable* _looks = nullptr;
    Core::kqSmartPointer<Data::SpecialSlideshowLooks> _special;
    std::string _dataFile; // at most kPathBuffer - 1 characters
    Core::kqObjectDirectory* _directory = nullptr;
};

// Whether a path fits one of the slide show's 128-byte name buffers; one that does not is
// reported (what names it) and loads nothing.
bool fitsSlidePathBuffer(const std::string& path, const char* what);

// The light-show service's slide-show half: the manager from the world's start to shut-down,
// the front end's looks and each song's. A song's light-show controller is not made here.
class SlideShowService : public LightShowService
{
public:
    void createSlideShows() override { SlideShowManager::getInstance(); }
    void loadFrontEndLooks() override { SlideShowManager::getInstance()->loadFrontEndLooks(); }
    void releaseSlideShows() override { SlideShowManager::release(); }
    void loadSongLooks(const std::string& looks) override { SlideShowManager::getInstance()->loadSongLooks(looks); }
    Object* createLightShow(const std::string&) override { return nullptr; }
};

} // namespace Vyx::Game
