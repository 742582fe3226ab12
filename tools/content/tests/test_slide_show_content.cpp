// The sample slide show and light cones of the build's data folder, read as the game reads
// them: each song's two pairs (the looks the light show asks for, the snapshots as many as the
// tuning takes, every material found and drawn, the slide program bound on ES 2 only), the
// front end's pair, and the truss's cones with the animations the lighting sets play.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/attrs/shader/kqShaderAttrs.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/system/kqCore.h"
#include "engine/sg/material/kqEffect.h"
#include "engine/sg/material/kqSgCast.h"
#include "game/core/FileSystem.h"
#include "game/core/GameRegistration.h"
#include "game/core/GameServices.h"
#include "game/core/ShaderManager.h"
#include "game/data/SlideShowData.h"
#include "game/data/SongData.h"
#include "game/data/SystemData.h"
#include "game/data/VenueData.h"
#include "game/presentation/AnimatedModel.h"
#include "game/presentation/SlideShow.h"
#include "game/presentation/SlideShowManager.h"
#include "tools/content/SlideShowContent.h"
#include "tools/content/StageLayout.h"

using namespace Vyx;
using namespace Vyx::Game;
namespace Stage = Vyx::Game::Content::Stage;

namespace {

// Starts the engine and file system on the built data folder for each test and takes them down
// afterwards. Tests read files through load(), which records what TearDown has to unload, and pick
// typed objects out of them with all().
struct BuiltSlides : ::testing::Test
{
    void SetUp() override
    {
        // The folder is looked up from the working directory and made absolute, since the last
        // test also opens a file in it directly.
        data = std::filesystem::absolute("data").string();
        // The skip leaves SetUp before anything is started, so started stays false and TearDown
        // has nothing to undo.
        if (!std::filesystem::exists(data + "/Data/Kqx/Songlist.kqx"))
            GTEST_SKIP() << "no sample data folder at " << data;
        // A file context left from earlier is dropped before the application folder changes; the
        // core and the classes are then registered before the file system reads any object.
        Core::kqFileContext::destroyInstance();
        Core::kqSetFileAppFolder(data.c_str());
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        registerGameClasses();
        AnimatedModel::registerModelClasses();
        FileSystem::getInstance().init();
        started = true;
    }
    void TearDown() override
    {
        // gtest calls TearDown even when SetUp skipped the test, and shutting down an engine that
        // never started must be avoided.
        if (!started)
            return;
        // One unload for each successful load, so a file loaded twice is unloaded twice. This runs
        // while the file system and the core are still up.
        for (const std::string& file : loaded)
            FileSystem::getInstance().unloadFile(file);
        FileSystem::getInstance().shutdown();
        Core::kqCoreUnregister();
        Core::kqFileContext::destroyInstance();
        Core::kqSetFileAppFolder(nullptr);
        resetGameServices();
    }
    // Returns a borrowed pointer: the caller's reference is released at once and the file system's
    // hold, kept until TearDown unloads the file, is what the tests rely on. Callers must not
    // release it. A failed load returns null and is not recorded.
    Core::kqObjectDirectory* load(const std::string& file)
    {
        Core::kqObjectDirectory* d = FileSystem::getInstance().loadFile(file, nullptr, FileSystem::kPlain);
        if (d)
        {
            loaded.push_back(file);
            d->release();
        }
        return d;
    }
    // Collects the directory's objects of type T in directory order. A null directory gives an
    // empty list, so all(load(...)) can be written in one go and a failed load shows up as a wrong
    // count.
    template <class T> static std::vector<T*> all(Core::kqObjectDirectory* d)
    {
        std::vector<T*> out;
        for (int32_t i = 0; d && i < d->getObjectCount(); ++i)
            if (Core::kqObject* o = d->getObject(i); o && o->isOfType(T::getClassMetaSafe()))
                out.push_back(static_cast<T*>(o));
        return out;
    }
    // The slide-show names of the main song list's songs.
    std::vector<std::string> songNames()
    {
        // The slide-show name is the level file name without its first two characters, so a
        // ten-character name gives the last eight. A name shorter than two characters would make
        // substr throw.
        std::vector<std::string> names;
        for (Data::SongDefinition* song : all<Data::SongDefinition>(load("Kqx/Songlist.kqx")))
            names.push_back(std::string(song->_levelFileNoExtension.c_str()).substr(2));
        return names;
    }
    // Whether the material's effect pass binds the slide library's program.
    static bool bindsSlideProgram(const Core::kqHandle& handle)
    {
        // Walks from the handle to the first pass of the first technique, turning any missing link
        // into null. With no pass the loop below does not run and the answer is false.
        auto* material = Sg::kqAs<Sg::kqFxMaterial>(handle.getObject());
        Sg::kqEffect* effect = material && material->_techniqueInstance ? material->_techniqueInstance->_effect : nullptr;
        Sg::kqTechnique* technique = effect && effect->_techniqueList && effect->_techniqueList->size()
                                         ? (*effect->_techniqueList)[0]
                                         : nullptr;
        Sg::kqTechniquePass* pass = technique && technique->_passList && technique->_passList->size()
                                        ? (*technique->_passList)[0]
                                        : nullptr;
        // Both casts must succeed before the shader's name is compared, by hash, with "slidePS";
        // other attributes of the pass are passed over.
        for (int32_t i = 0; pass && pass->_attrs && i < pass->_attrs->size(); ++i)
            if (auto* bind = Sg::kqAs<Attrs::kqPixelShaderBindAttr>((*pass->_attrs)[i]))
                if (auto* pixel = Sg::kqAs<Attrs::kqPlatformPixelShaderAttr>(bind->_pixelShader);
                    pixel && pixel->_shaderBufferHandle.getName()._hash == Core::kqName("slidePS")._hash)
                    return true;
        return false;
    }

    std::string data;
    std::vector<std::string> loaded;
    bool started = false;
};

} // namespace

// Every song has both pairs; each holds the looks the light show and the screenshot ask for,
// one snapshot for each the tuning takes, and materials that are found and drawn (the slide
// program on ES 2, the fixed pipeline on slide devices).
TEST_F(BuiltSlides, EverySongsPairsHoldTheLooksOfItsCueAndMoments)
{
    // The tuning file decides how many star power snapshots a song needs; the content table must
    // have the same length, and each song's list is held to that number further down.
    Core::kqObjectDirectory* tuning = load("Kqx/SystemData.kqx");
    std::vector<Data::SystemData*> systems = all<Data::SystemData>(tuning);
    ASSERT_EQ(systems.size(), 1u);
    const int32_t snapshots = systems[0]->_starPowerSlideshowSlideNum;
    EXPECT_EQ(snapshots, int32_t(std::size(Content::kSlideStarPowerLooks)));
    const std::vector<std::string> songs = songNames();
    ASSERT_EQ(songs.size(), 3u);
    // Three songs in two variants make six rounds, each with its own materials and data file.
    for (const std::string& song : songs)
        for (bool programmable : {true, false})
        {
            SCOPED_TRACE(song + (programmable ? " (ES 2)" : " (slide devices)"));
            ASSERT_NE(load(SlideShowManager::songMaterialsName(song, programmable)), nullptr);
            Core::kqObjectDirectory* d = load(SlideShowManager::songDataName(song, programmable));
            ASSERT_NE(d, nullptr);
            // A set, because only the presence of a key matters here; looks that share a key count
            // once.
            std::set<std::string> keys;
            for (Data::SlideShowLook* look : all<Data::SlideShowLook>(d))
            {
                keys.insert(look->_eventKey.c_str());
                for (Data::SlideOverlay* overlay : {look->_venueOverlay, look->_avatarOverlay, look->_compositeOverlay})
                    if (overlay)
                    {
                        // The blank check is needed beside the program check: bindsSlideProgram
                        // also answers false for a material that was not found, which on slide
                        // devices would look like the expected result.
                        EXPECT_FALSE(SlideShow::isBlankSlideMaterial(overlay->_material)) << look->_eventKey.c_str();
                        EXPECT_EQ(bindsSlideProgram(overlay->_material), programmable) << look->_eventKey.c_str();
                    }
                // A background is optional for an ordinary look, so a null handle is skipped, but
                // one that is set must lead to a real material.
                if (!look->_staticBackground.isNull())
                {
                    EXPECT_FALSE(SlideShow::isBlankSlideMaterial(look->_staticBackground)) << look->_eventKey.c_str();
                }
            }
            EXPECT_TRUE(keys.count(Content::kSlideFlashLook)) << "the charts' flash cue";
            std::vector<Data::SpecialSlideshowLooks*> special = all<Data::SpecialSlideshowLooks>(d);
            // Fatal, because special[0] is dereferenced next.
            ASSERT_EQ(special.size(), 1u);
            const Data::SpecialSlideshowLooks& s = *special[0];
            for (const Data::SlideShowLook* moment : {s._introLook, s._starPowerIntroLook, s._songSuccessLook,
                                                      s._songSuccessLook2G, s._defaultScreenshotLook})
                EXPECT_NE(moment, nullptr);
            // Fatal as well, since the list's size and entries are read straight after; the loop
            // above only reports missing moments.
            ASSERT_NE(s._starPowerSlideshowLook, nullptr);
            EXPECT_EQ(s._starPowerSlideshowLook->size(), snapshots);
            for (int32_t i = 0; i < s._starPowerSlideshowLook->size(); ++i)
                EXPECT_EQ((*s._starPowerSlideshowLook)[i]->_transition, Data::TRANSITION_CameraFlash) << i;
            ASSERT_NE(s._songSuccessLook2G, nullptr);
            // Unlike the ordinary looks above, this one must have a static background.
            EXPECT_FALSE(s._songSuccessLook2G->_staticBackground.isNull()) << "the slow device's poster";
        }
    // The front end's pair: its default and screenshot looks.
    ASSERT_NE(load(SlideShowManager::kFrontEndMaterials), nullptr);
    // A data file that fails to load gives an empty list and is caught by the size check below.
    std::vector<Data::SpecialSlideshowLooks*> frontEnd =
        all<Data::SpecialSlideshowLooks>(load(SlideShowManager::kFrontEndData));
    ASSERT_EQ(frontEnd.size(), 1u);
    EXPECT_NE(frontEnd[0]->_defaultLook, nullptr);
    EXPECT_NE(frontEnd[0]->_defaultScreenshotLook, nullptr);
}

// The truss places the cones; the cone model's list names every animation a lighting set asks
// for, and the stage's base looks ask for none (the cones are dark there).
TEST_F(BuiltSlides, TheTrussesConesPlayTheAnimationsTheLightingSetsName)
{
    // Only entities of type "lightCone" in this stage piece are gathered, and each must name the
    // one cone model, which is why a single animation list serves them all.
    std::vector<Data::EntityInfo*> cones;
    for (Data::EntityInfo* info : all<Data::EntityInfo>(load(Stage::kPieces[2].file)))
        if (std::strcmp(info->_entityType.c_str(), "lightCone") == 0)
        {
            cones.push_back(info);
            EXPECT_STREQ(info->_hardText.c_str(), Stage::kLightConeModel);
        }
    EXPECT_EQ(cones.size(), std::size(Stage::kLightCones));
    const std::string model = std::string("Models/") + Stage::kLightConeModel;
    ASSERT_NE(load(model + ".kqz"), nullptr);
    // Opened as a plain stream and not through the file system, so the path needs the absolute
    // data folder and "/Data/" in front. If the list is missing, the set stays empty and every lit
    // set fails below.
    std::ifstream listFile(data + "/Data/" + model + ".txt");
    std::set<std::string> animations;
    // The list is read as groups of a name and two integers, so "spin 0 30" gives the name spin,
    // first 0 and last 30. Reading ends when no further name follows; a name without both numbers
    // stops the test. The range must be longer than one value, so 5 5 is refused.
    for (std::string name; listFile >> name;)
    {
        int32_t first = -1, last = -1;
        ASSERT_TRUE(listFile >> first >> last) << name;
        EXPECT_LT(first, last) << name;
        animations.insert(name);
    }
    int32_t lit = 0;
    for (Data::LightDatum* set : all<Data::LightDatum>(load(Stage::kLightingFile)))
    {
        // c_str() can be null for an unset name, and building a std::string from null is
        // undefined, so that case becomes "".
        const std::string key = set->_eventKey.c_str(), cone = set->_lightconeAnimName.c_str() ? set->_lightconeAnimName.c_str() : "";
        // Names read from the list are never empty, so a set outside these three keys fails both
        // for an unknown animation and for no animation at all.
        if (key == "default" || key == "newspaper" || key == "silhouette")
            EXPECT_EQ(cone, "") << key;
        else
            EXPECT_TRUE(animations.count(cone)) << key << " names '" << cone << "'";
        lit += !cone.empty();
    }
    // Guards against an empty pass: if the lighting file gave no sets, the loop would check
    // nothing and lit would stay 0.
    EXPECT_GE(lit, 4);
}
