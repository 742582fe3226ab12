/*
 * Checks how a lighting manager turns a venue's lighting file into calls on a lighting target. The
 * fixture writes a small lighting file with a blue and a red set, registers a recording target and
 * prepares a venue that names the file. A test then builds a manager, loads the venue and compares
 * what the recorder received with the numbers in the file. The target registration and the render
 * service are shared global state, so they are put back after use.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/object/kqMetaObject.h"
#include "game/core/ObjectMessenger.h"
#include "game/presentation/LightingManager.h"
#include "support_venue_folder.h"

using namespace Vyx::Game;
using namespace Vyx::Game::Test;
using Vyx::Math::kqVec3f;
using Vyx::Math::kqVec4f;

namespace {

// Colours, directions and coefficients keep the last value received, while the two lightmap
// vectors keep the whole sequence of calls, so a test can check order and repeats. Overrides with
// empty bodies take calls that no test here looks at.
struct Recorder : LightingTarget
{
    // Builds a std::string from the pointer, so the text stays valid after the caller's buffer
    // goes, but the pointer must not be null. Clearing a lightmap therefore shows up as an empty
    // string.
    void loadAvatarLightmap(const char* file) override { lightmaps.push_back(file); }
    void setAvatarNewspaperEnabled(bool on) override { avatarNewspaper = on; }
    void setVenueNewspaperEnabled(bool) override {}
    void setAvatarSilhouetteEnabled(bool) override {}
    void setAvatarSilhouetteColor(const kqVec4f&) override {}
    void setVenueSilhouetteEnabled(bool) override {}
    void setVenueSilhouetteColor(const kqVec4f&) override {}
    // Stores the bare pointer without owning it. An entry may outlive its texture, so compare
    // entries but do not dereference them.
    void setVenueLightmap(Vyx::Core::kqObject* texture) override { venueLightmaps.push_back(texture); }
    void setAmbientLightColor(const kqVec4f& c) override { ambient = c; }
    void setRimLightColor(const kqVec4f& c) override { rim = c; }
    void setKeyLightColor(const kqVec4f& c) override { key = c; }
    void setKeyLightDirection(const kqVec4f& d) override { keyDirection = d; }
    // Directions and colours add to the same counter, so a test sees the sum of both kinds of call
    // and not how they divide.
    void setFillLightDirection(int32_t, const kqVec3f&) override { ++fills; }
    void setFillLightColor(int32_t, const kqVec4f&) override { ++fills; }
    void setIrradianceCoefficient(int32_t i, float v) override { irradiance[i] = v; }
    void setIrradianceColor(int32_t, const kqVec4f&) override {}

    std::vector<std::string> lightmaps;
    std::vector<Vyx::Core::kqObject*> venueLightmaps;
    bool avatarNewspaper = false;
    kqVec4f ambient{}, rim{}, key{}, keyDirection{};
    float irradiance[6] = {};
    int fills = 0;
};

// Builds the text of one lighting set, whose key is both its reference name and its event key. The
// two ambient colours differ so that a test can tell which was applied. The rim colour is given
// only in its Prog form, and the coefficients run from 1 to 6 so that a shifted index shows.
std::string look(const char* key, const char* prog, const char* fixed)
{
    return std::string("\t<object refname=\"") + key + "\" type=\"LightDatum\" root=\"true\">\n" +
           "\t\t<var name=\"_eventKey\" value=\"" + key + "\"/>\n" +
           "\t\t<var name=\"_avatarNewspaperState\" value=\"true\"/>\n" +
           "\t\t<var name=\"_avatarAmbientColorProg\" value=\"" + prog + "\"/>\n" +
           "\t\t<var name=\"_avatarAmbientColorFixed\" value=\"" + fixed + "\"/>\n" +
           "\t\t<var name=\"_avatarRimColorProg\" value=\"1 0 0 0\"/>\n" +
           "\t\t<var name=\"_avatarKeyDirectionProg\" value=\"0 0 1\"/>\n" +
           "\t\t<var name=\"_avatarIrradianceCoeff\"><arrayitem value=\"1\"/><arrayitem value=\"2\"/>"
           "<arrayitem value=\"3\"/><arrayitem value=\"4\"/><arrayitem value=\"5\"/><arrayitem value=\"6\"/>"
           "</var>\n\t</object>\n";
}

// The references point at objects by name, so this text needs sets called Blue and Red in the same
// file. Blue becomes the default, and the star power list holds Red alone.
const char* kSpecial = "\t<object refname=\"active\" type=\"LightDatumList\" root=\"true\" count=\"1\">\n"
                       "\t\t<listitem ref=\"this.Red\"/>\n\t</object>\n"
                       "\t<object refname=\"special\" type=\"SpecialLighting\" root=\"true\">\n"
                       "\t\t<var name=\"_defaultLighting\" ref=\"this.Blue\"/>\n"
                       "\t\t<var name=\"_starPowerActiveLighting\" ref=\"this.active\"/>\n\t</object>\n";

struct Lighting : VenueFolder
{
    void SetUp() override
    {
        VenueFolder::SetUp();
        setLightingTarget(&recorder);
        venue = Data::Venue::instantiateFromPool(nullptr);
        venue->_lightFilename = "Venues/Stage_light.kqx";
        venue->_lightmapFilename = "Venues/Stage_lightmap.kqz";
        writeKqx("Venues/Stage_light.kqx",
                 look("Blue", "0 0 1 1", "0 0 0.5 1") + look("Red", "1 0 0 1", "0.5 0 0 1") + kSpecial);
    }
    void TearDown() override
    {
        venue->release();
        // The recorder is a member of the fixture and dies with it, so the global target must not
        // keep pointing at it.
        setLightingTarget(nullptr);
        VenueFolder::TearDown();
    }
    Recorder recorder;
    Data::Venue* venue = nullptr;
};

} // namespace

TEST_F(Lighting, LoadingAppliesTheDefaultSetAndMessagesApplyOthers)
{
    LightingManager manager;
    EXPECT_EQ(LightingManager::getInstance(), &manager);
    EXPECT_STREQ(manager.getCurrentLightingName(), "None");
    manager.loadLighting(venue);
    EXPECT_EQ(recorder.lightmaps, std::vector<std::string>{"Venues/Stage_lightmap.kqz"});
    EXPECT_STREQ(manager.getCurrentLightingName(), "Blue");
    EXPECT_TRUE(recorder.avatarNewspaper);
    EXPECT_FLOAT_EQ(recorder.ambient.z, 1.0f); // the programmable colours on this device
    EXPECT_FLOAT_EQ(recorder.rim.x, 1.0f);
    EXPECT_FLOAT_EQ(recorder.keyDirection.z, 1.0f);
    EXPECT_FLOAT_EQ(recorder.keyDirection.w, 0.0f);
    EXPECT_FLOAT_EQ(recorder.irradiance[5], 6.0f);
    // One load makes twelve fill calls, directions and colours together.
    EXPECT_EQ(recorder.fills, 12);

    Data::LightDatum* red = manager.findLighting("Red");
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(manager.getStarPowerActiveLighting(0), red);
    EXPECT_EQ(manager.getStarPowerActiveLighting(1), nullptr); // the list's count
    EXPECT_EQ(manager.getStarPowerActiveLighting(-1), nullptr);
    ObjectMessenger::getInstance().broadcast({12, 0, red});
    EXPECT_STREQ(manager.getCurrentLightingName(), "Red");
    // Neither message may change the lighting: the first carries no set, and the second carries
    // Blue but has 1 where the applied message had 0. The name staying Red covers both.
    ObjectMessenger::getInstance().broadcast({12, 0, nullptr});
    ObjectMessenger::getInstance().broadcast({12, 1, manager.findLighting("Blue")});
    EXPECT_STREQ(manager.getCurrentLightingName(), "Red");
}

// Before: the current set stayed a pointer into the unloaded file, which the name was read from.
TEST_F(Lighting, TheCurrentNameOutlivesTheUnloadedFile)
{
    LightingManager manager;
    manager.loadLighting(venue);
    manager.applyLighting(manager.findLighting("Red"));
    manager.unloadLighting();
    EXPECT_FALSE(manager.isLoaded());
    EXPECT_EQ(Data::LightDatum::getClassMetaSafe()->getInstanceCount(false), 0); // the sets are gone
    EXPECT_STREQ(manager.getCurrentLightingName(), "Red");
    EXPECT_EQ(manager.findLighting("Red"), nullptr);
    // Unloading hands the target a null venue lightmap as its last one, so the target is not left
    // with the earlier texture.
    EXPECT_EQ(recorder.venueLightmaps.back(), nullptr);
}

TEST_F(Lighting, AFixedFunctionDeviceTakesTheFixedColours)
{
    FixedFunctionRender render;
    RenderSystem* previous = gameServices().render;
    // The replacement lives on this function's stack, so the earlier pointer must be restored
    // before returning. Keep the checks below as EXPECT, since a failing ASSERT would return early
    // and skip that.
    gameServices().render = &render;
    {
        LightingManager manager;
        manager.loadLighting(venue);
        // Blue's fixed ambient is "0 0 0.5 1", so z is 0.5 here where the programmable colour
        // gives 1.
        EXPECT_FLOAT_EQ(recorder.ambient.z, 0.5f);
        // The set has no fixed rim colour, and the Prog value of 1 must not be used in its place.
        EXPECT_FLOAT_EQ(recorder.rim.x, 0.0f);
    }
    gameServices().render = previous;
}

TEST_F(Lighting, NamesThatAreNoPlainRelativeNamesLoadNothing)
{
    // One name climbs out of its folder and the other is absolute, so both kinds of refusal are
    // covered in one load.
    venue->_lightFilename = "../Stage_light.kqx";
    venue->_lightmapFilename = "/etc/lightmap.kqz";
    LightingManager manager;
    manager.loadLighting(venue);
    EXPECT_FALSE(manager.isLoaded());
    EXPECT_EQ(recorder.lightmaps, std::vector<std::string>{""}); // nothing loads; only an unload
    EXPECT_STREQ(manager.getCurrentLightingName(), "None");
    // The order matters: the avatar lightmap is dealt with before the lighting file, and each
    // refusal logs one line.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0].find("avatar lightmap '/etc/lightmap.kqz' refused"), std::string::npos);
    EXPECT_NE(log[1].find("lighting file '../Stage_light.kqx' refused"), std::string::npos);
    manager.loadLighting(nullptr);
    EXPECT_FALSE(manager.isLoaded());
}

// Before: a venue naming no avatar lightmap (or a refused one) left the previous venue's loaded
// and drawn into layer 0; the render system unloads it when handed an empty name.
TEST_F(Lighting, AVenueWithoutAnAvatarLightmapLetsTheEarlierOneGo)
{
    LightingManager manager;
    manager.loadLighting(venue);
    Data::Venue* bare = Data::Venue::instantiateFromPool(nullptr);
    bare->_lightFilename = "Venues/Stage_light.kqx";
    manager.loadLighting(bare);
    bare->_lightmapFilename = "../elsewhere.kqz";
    manager.loadLighting(bare);
    // The three loads give one entry each: the real name, then an empty one for the missing name,
    // then an empty one for the refused name.
    EXPECT_EQ(recorder.lightmaps, (std::vector<std::string>{"Venues/Stage_lightmap.kqz", "", ""}));
    // A missing or refused lightmap does not stop the lighting file itself from loading.
    EXPECT_TRUE(manager.isLoaded());
    bare->release();
}
