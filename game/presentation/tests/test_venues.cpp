/*
 * Each test writes a small catalogue file, asks the venue manager or the venue service about it,
 * and checks the answers and the lines left in the log. The helpers build the object records as
 * text, and the fixture drops the singletons after each test so that the next one starts from its
 * own catalogue. A catalogue has to be written before the code under test first asks for the
 * manager. The last test stands apart: it needs no folder and checks type properties only.
 */
#include <gtest/gtest.h>

#include <type_traits>

#include "game/core/GameServices.h"
#include "game/presentation/CameraManager.h"
#include "game/presentation/CameraSetEntity.h"
#include "game/presentation/LightingManager.h"
#include "game/presentation/PostProcessing.h"
#include "game/presentation/VenueManager.h"
#include "game/presentation/VenueServices.h"
#include "support_venue_folder.h"

using namespace Vyx::Game;
using namespace Vyx::Game::Test;

namespace {

// The text in extra goes inside the object as it stands, after the name, so it must bring its own
// tabs and line ends.
std::string venue(const char* ref, const char* name, const char* extra = "")
{
    return std::string("\t<object refname=\"") + ref + "\" type=\"Venue\" root=\"true\">\n" +
           "\t\t<var name=\"_name\" value=\"" + name + "\"/>\n" + extra + "\t</object>\n";
}

// Only the two names vary. The first gameplay venue is fixed at 2 and the camera file at one path,
// which the tests read back.
std::string defaults(const char* gameplay, const char* menu)
{
    return std::string("\t<object refname=\"defaults\" type=\"VenueDefaults\" root=\"true\">\n") +
           "\t\t<var name=\"_gameplayDefault\" value=\"" + gameplay + "\"/>\n" +
           "\t\t<var name=\"_mainMenuDefault\" value=\"" + menu + "\"/>\n" +
           "\t\t<var name=\"_firstGameplayVenue\" value=\"2\"/>\n" +
           "\t\t<var name=\"_defaultCameraFilename\" value=\"Models/Default_cameras.kqz\"/>\n\t</object>\n";
}

struct Venues : VenueFolder
{
    void TearDown() override
    {
        // Both singletons go before the base's own teardown runs; one left alive would carry this
        // test's catalogue into the next.
        GameVenueManager::destroyInstance();
        CameraManager::destroyInstance();
        VenueFolder::TearDown();
    }
};

} // namespace

TEST_F(Venues, TheDefaultsNameTheirVenuesAndTheFirstOfTwoNamesWins)
{
    // Indexes follow the order in the file: Stage 0, MainMenu 1, Club 2, Club 3. The default named
    // Club could mean 2 or 3, and 2 is expected.
    writeKqx(GameVenueManager::kCatalogue, venue("a", "Stage") + venue("b", "MainMenu") + venue("c", "Club") +
                                               venue("d", "Club") + defaults("Club", "MainMenu"));
    GameVenueManager& venues = *GameVenueManager::getInstance();
    // The defaults record is a fifth object in the file but does not count as a venue.
    ASSERT_EQ(venues.getVenueCount(), 4);
    EXPECT_EQ(venues.getDefaultVenueIndex(false), 2);
    EXPECT_EQ(venues.getDefaultVenueIndex(true), 1);
    EXPECT_EQ(venues.getFirstGameplayVenue(), 2);
    EXPECT_STREQ(venues.getDefaultCameraFilename(), "Models/Default_cameras.kqz");
    EXPECT_EQ(venues.findVenue("Club"), 2);
    // Names are matched with their case.
    EXPECT_EQ(venues.findVenue("club"), -1);
    // The record itself is looked up here, not its name: venue 3 shares the name Club with venue 2
    // and still answers 3.
    EXPECT_EQ(venues.indexOfVenue(venues.getVenue(3)), 3);
    EXPECT_EQ(venues.indexOfVenue(nullptr), -1);
    EXPECT_TRUE(venues.getVenue(0)->_useDefaultCameras); // not in the file: its default
}

TEST_F(Venues, WithoutDefaultsOrAMatchingNameTheFallbacksAnswer)
{
    // The menu is expected to fall back to 0 and the gameplay to 1 in each row.
    struct Case { std::string defaults; int32_t menu, gameplay; } cases[] = {
        {"", 0, 1}, {defaults("Roof", "Cellar"), 0, 1}, {defaults("", ""), 0, 1}};
    for (const Case& c : cases)
    {
        writeKqx(GameVenueManager::kCatalogue, venue("a", "Stage") + venue("b", "Club") + venue("c", "Dock") + c.defaults);
        GameVenueManager& venues = *GameVenueManager::getInstance();
        EXPECT_EQ(venues.getDefaultVenueIndex(true), c.menu) << c.defaults;
        EXPECT_EQ(venues.getDefaultVenueIndex(false), c.gameplay) << c.defaults;
        // The other rows carry a defaults record, which sets both of these values, so only the row
        // without one shows their fallbacks.
        if (c.defaults.empty())
        {
            EXPECT_EQ(venues.getFirstGameplayVenue(), 1);
            EXPECT_EQ(venues.getDefaultCameraFilename(), nullptr);
        }
        // Without this the next pass would be handed the same instance, still holding this row's
        // catalogue.
        GameVenueManager::destroyInstance();
    }
}

// Before: the gameplay default of 1 indexed a one-venue catalogue past its end.
TEST_F(Venues, AnIndexNotBelowTheCountGivesNoVenueAndSaysSo)
{
    // With one venue the only valid index is 0, so the gameplay fallback of 1 equals the count,
    // the smallest index out of range.
    writeKqx(GameVenueManager::kCatalogue, venue("a", "Stage"));
    GameVenueManager& venues = *GameVenueManager::getInstance();
    ASSERT_EQ(venues.getVenueCount(), 1);
    const int32_t index = venues.getGameplayDefaultVenue();
    EXPECT_EQ(index, 1);
    EXPECT_EQ(venues.getVenue(index), nullptr);
    // Asserted, not expected: log[0] below needs a line to be there. It also comes before the call
    // with -1, so the count covers one refusal only.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("no venue 1: the catalogue holds 1"), std::string::npos);
    EXPECT_EQ(venues.getVenue(-1), nullptr);
    // The mode built over it gets no stage.
    GameVenueService service;
    EXPECT_EQ(service.entityFiles(index), std::vector<std::string>{});
    // A lighting manager is made even for an index without a venue, and it goes back through the
    // service that made it.
    Object* lighting = service.createLightingManager(index);
    ASSERT_NE(lighting, nullptr);
    service.releaseLightingManager(lighting);
}

TEST_F(Venues, AMissingCatalogueHasNoVenues)
{
    // No catalogue is written here. The menu default still answers 0, so a default index alone
    // does not prove that a venue exists.
    GameVenueManager& venues = *GameVenueManager::getInstance();
    EXPECT_EQ(venues.getVenueCount(), 0);
    EXPECT_EQ(venues.getDefaultVenueIndex(true), 0);
    EXPECT_EQ(venues.getVenue(0), nullptr);
}

TEST_F(Venues, TheCameraSetLoadsTheVenuesCameraFilesAndOnlyPlainNames)
{
    // The first venue leaves _useDefaultCameras out and so keeps the default of true. The second
    // turns it off, so its refused file is the only one it could have loaded.
    writeKqx(GameVenueManager::kCatalogue,
             venue("a", "MainMenu", "\t\t<var name=\"_cameraFilename\" value=\"Models/Menu_cameras.kqz\"/>\n") +
                 venue("b", "Stage", "\t\t<var name=\"_cameraFilename\" value=\"../Stage_cameras.kqz\"/>\n"
                                     "\t\t<var name=\"_useDefaultCameras\" value=\"false\"/>\n") +
                 defaults("Stage", "MainMenu"));
    GameVenueManager& venues = *GameVenueManager::getInstance();
    BoundCameraModels models;
    {
        CameraSetEntity menu(venues.getVenue(0), nullptr);
        // The order is part of the check: the venue's own file comes first and replaces, then the
        // two shared files are added.
        EXPECT_EQ(models.shared->loads,
                  (std::vector<std::string>{"Models/Menu_cameras.kqz replace", "Models/PhotoBooth_cameras.kqz",
                                            "Models/Default_cameras.kqz"}));
    }
    // The first camera set is already gone, ended by the braces above, so the list now records the
    // second one alone.
    models.shared->loads.clear();
    CameraSetEntity stage(venues.getVenue(1), nullptr);
    EXPECT_TRUE(models.shared->loads.empty());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("camera file '../Stage_cameras.kqz' refused"), std::string::npos);
}

TEST_F(Venues, TheServiceListsPieceFilesAndNamesTheVenuesSounds)
{
    // The middle piece has an absolute path. It is expected to drop out while the other two keep
    // their order.
    writeKqx(GameVenueManager::kCatalogue,
             venue("a", "Stage", "\t\t<var name=\"_venuePieceList\" ref=\"this.pieces\"/>\n") +
                 "\t<object refname=\"pieces\" type=\"VenuePieceList\" root=\"true\" count=\"3\">\n"
                 "\t\t<listitem ref=\"this.p0\"/>\n\t\t<listitem ref=\"this.p1\"/>\n\t\t<listitem ref=\"this.p2\"/>\n"
                 "\t</object>\n"
                 "\t<object refname=\"p0\" type=\"VenuePiece\"><var name=\"_filename\" value=\"Models/Floor.kqz\"/>"
                 "</object>\n"
                 "\t<object refname=\"p1\" type=\"VenuePiece\"><var name=\"_filename\" value=\"/tmp/x.kqz\"/>"
                 "</object>\n"
                 "\t<object refname=\"p2\" type=\"VenuePiece\"><var name=\"_filename\" value=\"Models/Truss.kqz\"/>"
                 "</object>\n");
    // The test never asks for the manager itself; the service has to reach the catalogue on its
    // own.
    GameVenueService service;
    EXPECT_EQ(service.entityFiles(0), (std::vector<std::string>{"Models/Floor.kqz", "Models/Truss.kqz"}));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("piece file '/tmp/x.kqz' refused"), std::string::npos);
    EXPECT_EQ(service.soundName(VenueService::Sound::Intro), ""); // no mode: no venue
    // The spawners' factory: a record of no known kind makes nothing.
    ASSERT_NE(service.entityFactory(), nullptr);
    EntityPlacementInfo none;
    EXPECT_EQ(service.entityFactory()->createEntity(none, nullptr, nullptr), nullptr);
}

// Before: these copied implicitly, and both copies released the same loaded file, table or
// render targets when they went.
TEST(LoadedFileHolders, CannotBeCopied)
{
    // The answers are fixed at compile time, but EXPECT_FALSE names each class that fails where a
    // static_assert would stop the build.
    EXPECT_FALSE(std::is_copy_constructible_v<GameVenueManager>);
    EXPECT_FALSE(std::is_copy_assignable_v<GameVenueManager>);
    EXPECT_FALSE(std::is_copy_constructible_v<LightingManager>);
    EXPECT_FALSE(std::is_copy_assignable_v<LightingManager>);
    EXPECT_FALSE(std::is_copy_constructible_v<PostProcessing>);
    EXPECT_FALSE(std::is_copy_assignable_v<PostProcessing>);
}
