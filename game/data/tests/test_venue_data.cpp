// The stage data and the animation records: defaults, the materials' mapping channels, the
// run-time tables' keys, a lighting set's arrays through an object file, and the class order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/object/kqMetaField.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/objectfiles/kqKQZFormat.h"
#include "engine/core/objectfiles/kqKQZSaver.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "game/core/GameRegistration.h"
#include "game/data/AnimationData.h"
#include "game/data/ChartData.h"
#include "game/data/VenueData.h"
#include "support_data_folder.h"

using namespace Vyx::Game::Data;
using Vyx::Core::kqMetaField;
using Vyx::Core::kqMetaObject;
using Vyx::Game::FileSystem;

namespace {

// Adds nothing to the data folder fixture; it only gives these tests a suite name of their own.
struct StageData : GameDataFolder
{
};

// Reads the names in index order and copies them, so a comparison with a written list checks both
// the text and the position of each field.
std::vector<std::string> fieldNames(kqMetaObject* meta)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
        names.push_back(meta->getIndexedMetaField(i)->name());
    return names;
}

// Every game class in registration order.
const char* const kCatalogue[] = {"AnimationController", "AvatarShader", "CarConfiguration", "ContentPackManager", "ExternalImageSystem", "ExternalLoadedImage", "GameTime", "PrintHandler", "ConfigFile", "ConfigEntryList", "ConfigEntry", "ShaderManager", "SpriteAnimationSystem", "StoreManager", "SystemDataManager", "VenueShader", "FacialAnimations", "FingerAnimations", "FingerAnimationHashTable", "FretPositionsHashTable", "SpecialAnimations", "StarPowerAnimationsSet", "StarPowerAnimations", "AnimationDatumHashTable", "AnimationDatumList", "AnimationDatum", "AnimationInfo", "ZorvaSpriteOptInfo", "ZorvaTransformPool", "ZorvaSpriteBucketList", "ZorvaSpriteBucket", "ZorvaSpriteVertexArrayList", "ZorvaSpriteVertexArray", "ZorvaSpriteList", "ZorvaSprite", "ZorvaBox", "ZorvaSpriteCellList", "ZorvaSpriteCell", "AssetReward", "Avatar", "AssignedAvatarPieceArrayMetaField", "AssignedAvatarPieceMetaField", "AvatarBoneScaleList", "AvatarBoneScale", "AvatarShotSettingList", "AvatarShotSetting", "AvatarShotPoseList", "AvatarShotPose", "AvatarPieceList", "PickerPaletteList", "PickerPalette", "PickerColor", "AvatarPiece", "AvatarPieceImageInfo", "AvatarPieceTypeList", "AvatarPieceType", "AvatarConfig", "AvatarMaterial", "BasicMaterial", "BeatListObject", "BeatList", "Beat", "SpecialCameras", "CameraDatumHashTable", "CameraDatumList", "CameraDatum", "CameraEventListObject", "CameraEventList", "CameraEvent", "CameraInfo", "TieredIconFileList", "ChallengeComponentChallengeCompleted", "ChallengeComponentRockMeterChanged", "ChallengeComponentRockMeterMaintained", "ChallengeComponentPercentageNotesHit", "ChallengeComponentHighScoreStarsAchieved", "ChallengeComponentHighScoreTotalAchieved", "ChallengeComponentStarsAchieved", "ChallengeComponentInstrument", "ChallengeComponentNotesHitInStarPower", "ChallengeComponentStarPowerActivationCounter", "ChallengeComponentStarPowerEarned", "ChallengeComponentStarPowerSequenceCounter", "ChallengeComponentNoteStreak", "ChallengeComponentPointCounter", "ChallengeComponentSongsCompleted", "ChallengeComponentSongCompletedCount", "ChallengeComponentUniqueSongsCompleted", "ChallengeComponentDifficulty", "ChallengeComponentMultiplier", "ChallengeComponentHoldOrWhammyDuration", "ChallengeComponentHoldNoteDuration", "ChallengeComponentSustainNotesWhammied", "ChallengeComponentSongNotesHit", "ChallengeComponentSongCurrentlyPlaying", "ChallengeComponentListAndSyncTiered", "ChallengeComponentListAndAsync", "ChallengeComponentListAndSync", "ChallengeComponentListOr", "ChallengeComponentListBase", "ChallengeComponentBase", "ChallengeDescList", "ChallengeDesc", "ChallengeSuggestionListList", "ChallengeSuggestionList", "StoreChallengeSuggestion", "ChallengeSuggestion", "ContentPackInfo", "CreditDefinition", "DynamicLightmapMaterial", "EntityInfo", "ExternalImageInfo", "FretListObject", "FretList", "Fret", "GlobalSounds", "LeaderBoard", "LevelInfo", "SpecialLighting", "LightDatumHashTable", "LightDatumList", "LightDatum", "LightShowEventListObject", "LightShowEventList", "LightShowEvent", "LocalizeKqx", "LocalizedStringList", "LocalizedString", "ModelAnimationEventHashTable", "ModelAnimationList", "ModelAnimation", "MovementAnimation", "RewardList", "Reward", "RewardEventList", "RewardEvent", "RockRankInstrumentLists", "RockRankList", "RockRank", "SlideMaterial", "SlideAnimation", "SlideOverlay", "SpecialSlideshowLooks", "SlideShowLookHashTable", "SlideShowLookList", "SlideShowLook", "SongDefinition", "GenreList", "HighScoreData", "PersistentInstrumentData", "PersistentData", "IntArrayContainerList", "IntArrayContainer", "Sound", "SoundDefinition", "SpriteAnimation", "SpriteAnimationFile", "SpriteAnimations", "GemAnimation", "StatReward", "StoreSettings", "StorefrontBannerList", "SongListBannerList", "Banner", "HostedContentPackList", "HostedContentPack", "HostedSongList", "HostedSong", "PopularArtistList", "FeaturedArtistList", "HostedArtist", "SystemData", "TimeSigListObject", "TimeSigList", "TimeSig", "TimedEventListObject", "TimedEventList", "TimedEvent", "TimedSectionListObject", "TimedSectionList", "TimedSection", "TutorialDefinition", "UnlockableAsset", "VenueDefaults", "VenuePieceHashTable", "VenuePieceWrapper", "VenueList", "VenuePieceList", "VenuePiece", "Venue", "VenueMaterial", "VersionData", "kqShaderBufferInfo", "kqShaderProgramInfo", "AnimLayerList", "CameraParameters"};

TEST_F(StageData, NewRecordsHoldTheirDefaults)
{
    Venue* venue = Venue::instantiateFromPool(nullptr);
    EXPECT_TRUE(venue->_useDefaultCameras);
    CameraParameters* smoothing = CameraParameters::instantiateFromPool(nullptr);
    EXPECT_TRUE(smoothing->_smoothPosition);
    EXPECT_TRUE(smoothing->_smoothRotation);
    EXPECT_FLOAT_EQ(smoothing->_positionSmoothSpeed, 5.0f);
    EXPECT_FLOAT_EQ(smoothing->_rotationSmoothSpeed, 5.0f);
    VenueDefaults* defaults = VenueDefaults::instantiateFromPool(nullptr);
    EXPECT_EQ(defaults->_firstGameplayVenue, 1);
    // These two string defaults differ: this one is an empty text, while the camera file name
    // below holds a null pointer. Code that reads the latter has to allow for null.
    EXPECT_STREQ(defaults->_gameplayDefault.c_str(), "");
    EXPECT_EQ(defaults->_defaultCameraFilename.c_str(), nullptr);
    CameraInfo* camera = CameraInfo::instantiateFromPool(nullptr);
    // -1 lies outside any valid index, so a new camera starts with no current hot frame.
    EXPECT_EQ(camera->_currentHotFrame, -1);
    EXPECT_NE(camera->_hotFrameTimes, nullptr); // constructed
    // The current frame is run-time state: the field is registered with the class but not marked
    // persistent.
    EXPECT_FALSE(CameraInfo::getClassMetaSafe()->getField("_currentHotFrame")->isPersistent());
    AnimationController* controller = AnimationController::instantiateFromPool(nullptr);
    // A new controller counts as finished until something is started on it.
    EXPECT_TRUE(controller->_done);
    EXPECT_FLOAT_EQ(controller->_speedScale, 1.0f);
    VenueMaterial* material = VenueMaterial::instantiateFromPool(nullptr);
    EXPECT_STREQ(material->_fxFilename.c_str(), "materials:/venue.fx");
    EXPECT_TRUE(material->_lightingenable);
    DynamicLightmapMaterial* lightmap = DynamicLightmapMaterial::instantiateFromPool(nullptr);
    EXPECT_STREQ(lightmap->_fxFilename.c_str(), "materials:/dynamiclightmap.fx");
    // The objects share only their base class, so the list is typed with it explicitly. One
    // release answers each instantiateFromPool above.
    for (Vyx::Core::kqObject* o : std::initializer_list<Vyx::Core::kqObject*>{venue, smoothing, defaults, camera,
                                                                              controller, material, lightmap})
        o->release();
}

TEST_F(StageData, TheVenueMaterialMapsChannelsOneUpToTwo)
{
    VenueMaterial* material = VenueMaterial::instantiateFromPool(nullptr);
    BasicMaterial* basic = BasicMaterial::instantiateFromPool(nullptr);
    // The venue material answers channel + 1, held at 2: -1 gives 0, 0 gives 1, 1 gives 2, and 7
    // would give 8 but stays at 2.
    const struct { int32_t channel, mapped; } cases[] = {{-1, 0}, {0, 1}, {1, 2}, {7, 2}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(material->getMappingChannel(c.channel), c.mapped) << c.channel;
        // The basic material ignores the channel and answers 1 for all of these inputs, which
        // shows that the shift belongs to the venue material alone.
        EXPECT_EQ(basic->getMappingChannel(c.channel), 1) << c.channel;
    }
    // The coordinate count agrees with the highest mapped channel: 2 for the venue material and 1
    // for the basic one.
    EXPECT_EQ(material->getTextureCoordCount(), 2);
    EXPECT_EQ(basic->getTextureCoordCount(), 1);
    material->release();
    basic->release();
}

TEST_F(StageData, TheRunTimeTablesKeyAsTheirKindsSay)
{
    VenuePieceWrapper* wrapper = VenuePieceWrapper::instantiateFromPool(nullptr);
    VenuePieceHashTable* pieces = VenuePieceHashTable::instantiateFromPool(nullptr);
    // A table is activated before its first insert. The ASSERT stops the test on failure, since
    // the inserts and lookups below rely on it.
    ASSERT_EQ(pieces->activate(20), Vyx::Core::kSuccess);
    EXPECT_FALSE(pieces->insert(0u, wrapper)); // 0 is the empty slot
    // The same wrapper that was refused under 0 goes in under 77, so the refusal was due to the
    // key and not to the object.
    EXPECT_TRUE(pieces->insert(77u, wrapper));
    EXPECT_NE(pieces->find(77u), nullptr);
    // Looking up the reserved key must report nothing found, and not hand back one of the table's
    // unused slots.
    EXPECT_EQ(pieces->find(0u), nullptr);

    CameraDatum* datum = CameraDatum::instantiateFromPool(nullptr);
    datum->_key = "intro";
    CameraDatumHashTable* cameras = CameraDatumHashTable::instantiateFromPool(nullptr);
    ASSERT_EQ(cameras->activate(20), Vyx::Core::kSuccess);
    // The key passed is the datum's own character pointer, so the text lives as long as the datum
    // does. The datum stays alive until the releases at the end.
    EXPECT_TRUE(cameras->insert(datum->_key.c_str(), datum));
    // A second buffer with the same letters. A table that compared pointers would miss it, so
    // finding the datum proves that keys are compared by content.
    const std::string other = "intro";
    ASSERT_NE(cameras->find(other.c_str()), nullptr);
    // find gives a pointer to the stored entry, null when there is none, and get() on it yields
    // the object. Hence the null check just before.
    EXPECT_EQ(cameras->find(other.c_str())->get(), datum);

    LightDatum* light = LightDatum::instantiateFromPool(nullptr);
    light->_eventKey = "Blue";
    LightDatumHashTable* lights = LightDatumHashTable::instantiateFromPool(nullptr);
    ASSERT_EQ(lights->activate(20), Vyx::Core::kSuccess);
    EXPECT_TRUE(lights->insert(light->_eventKey, light));
    ASSERT_NE(lights->find(Vyx::Core::kqStringRef("Blue")), nullptr);
    // Upper and lower case are told apart: "blue" does not find the entry stored under "Blue".
    EXPECT_EQ(lights->find(Vyx::Core::kqStringRef("blue")), nullptr);
    // The tables stand first, so that they go while the test still holds its own references to the
    // objects entered in them.
    for (Vyx::Core::kqObject* o : std::initializer_list<Vyx::Core::kqObject*>{pieces, cameras, lights, wrapper,
                                                                              datum, light})
        o->release();
}

// Takes one lighting set from XML into memory, out to a binary file and back in again, then
// compares the arrays element by element. Loss, reordering or mixing up of elements on either path
// would show.
TEST_F(StageData, ALightingSetKeepsItsSixLightsThroughAnObjectFile)
{
    std::string fills, colours, coeffs, irradiance;
    for (int i = 0; i < 6; ++i)
    {
        // Numbers run from 1 to 6, not from 0, so an element that was never filled in and stayed
        // zero cannot pass for a right one.
        const std::string n = std::to_string(i + 1);
        // Every array carries the number in a place of its own. For i = 2 the direction is 3,0,0,
        // the fill colour 0,3,0,1, the coefficient 0.3 and the irradiance colour 0,0,3,1, so
        // swapped arrays are noticed too.
        fills += "<arrayitem value=\"" + n + ",0,0\"/>";
        colours += "<arrayitem value=\"0," + n + ",0,1\"/>";
        coeffs += "<arrayitem value=\"0." + n + "\"/>";
        irradiance += "<arrayitem value=\"0,0," + n + ",1\"/>";
    }
    write("Kqx/light_source.kqx", "<kqx>\n<object refname=\"d\" type=\"LightDatum\" root=\"true\">"
                                  "<var name=\"_eventKey\" value=\"Blue\"/>"
                                  "<var name=\"_avatarFillDirection\" count=\"6\">" + fills + "</var>"
                                  "<var name=\"_avatarFillColor\" count=\"6\">" + colours + "</var>"
                                  "<var name=\"_avatarIrradianceCoeff\" count=\"6\">" + coeffs + "</var>"
                                  "<var name=\"_avatarIrradianceColor\" count=\"6\">" + irradiance + "</var>"
                                  "</object>\n</kqx>\n");
    // Parsing the XML gives the directory of objects that the saver below takes as its input.
    Vyx::Core::kqObjectDirectory* source = FileSystem::getInstance().loadFile("Kqx/light_source.kqx", nullptr, 0);
    ASSERT_NE(source, nullptr);
    std::string error;
    // Written for the platform the test runs on, because the same process reads the file back. On
    // failure the saver's error text is added to the message.
    ASSERT_EQ(Vyx::Core::kqKQZWriteFile(source, FileSystem::dataPath("Kqx/light.kqz").c_str(),
                                        Vyx::Core::kqKQZ::kPlatformThis, Vyx::Core::kqKQZSaveOptions{}, error),
              Vyx::Core::kSuccess)
        << error;
    // The source is released and its file unloaded only after saving, and before the binary file
    // is read, so the second half of the test does not work with objects of the first.
    source->release();
    FileSystem::getInstance().unloadFile("Kqx/light_source.kqx");

    Vyx::Core::kqObjectDirectory* read = FileSystem::getInstance().loadFile("Kqx/light.kqz", nullptr, 0);
    ASSERT_NE(read, nullptr);
    // The directory is searched by type, so the test does not depend on the object's name or
    // position in the file.
    LightDatum* d = findFirst<LightDatum>(read);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->_eventKey.c_str(), "Blue");
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_FLOAT_EQ(d->_avatarFillDirection[i].x, float(i + 1)) << i;
        EXPECT_FLOAT_EQ(d->_avatarFillColor[i].y, float(i + 1)) << i;
        // The product 0.1f * 3 and the parsed text "0.3" may differ in the last bits, which is why
        // a tolerant float comparison is used.
        EXPECT_FLOAT_EQ(d->_avatarIrradianceCoeff[i], 0.1f * float(i + 1)) << i;
        EXPECT_FLOAT_EQ(d->_avatarIrradianceColor[i].z, float(i + 1)) << i;
        EXPECT_FLOAT_EQ(d->_avatarIrradianceColor[i].w, 1.0f) << i;
    }
    // Comes after the last use of d, which was found in this directory and must not be used once
    // the directory is gone.
    read->release();
    FileSystem::getInstance().unloadFile("Kqx/light.kqz");
}

// Registration order and memory order differ for these two fields: the pool is registered first
// but lies at the higher offset. Sorting the registrations by offset, or moving the members to
// match them, breaks this test.
TEST_F(StageData, TheShaderRecordRegistersItsPoolBeforeItsHandles)
{
    Vyx::Core::kqMetaObject* meta = ShaderManager::getClassMetaSafe();
    const int32_t n = meta->getMetaFieldCount();
    // Guards the index n - 2 below, which would be negative for a class with fewer than two
    // fields.
    ASSERT_GE(n, 2);
    const Vyx::Core::kqMetaField* pool = meta->getIndexedMetaField(n - 2);
    const Vyx::Core::kqMetaField* handles = meta->getIndexedMetaField(n - 1);
    EXPECT_STREQ(pool->name(), "_shaderMemoryPool");
    EXPECT_STREQ(handles->name(), "_shaderHandles");
    // Offsets grow with the position in the object, so this says that the handles are declared
    // ahead of the pool although they are registered after it.
    EXPECT_GT(pool->_offset, handles->_offset);
}

// Walks the registered classes and the catalogue side by side. Since the cursor moves only
// forwards, a class that is unknown, repeated or too early in the order runs off the end of the
// catalogue and stops the test by name.
TEST_F(StageData, TheGameClassesRegisterInCatalogueOrder)
{
    int32_t count = 0;
    const Vyx::Game::GameClassGetter* order = Vyx::Game::getGameClassOrder(&count);
    // Every class built keeps the catalogue's order.
    size_t next = 0;
    int32_t checked = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        // The order is a table of getter functions; calling one yields the meta object whose name
        // is looked up.
        const std::string name = order[i]()->getName();
        size_t at = next;
        // The bound is tested first, so the array is not read past its end when no name fits.
        // Starting at next and not at 0 is what turns a plain search into a check of order.
        while (at < std::size(kCatalogue) && name != kCatalogue[at])
            ++at;
        ASSERT_LT(at, std::size(kCatalogue)) << name << " out of order";
        // Moves past the matched row, so no row can serve twice. If AvatarShader came first, next
        // would become 2, and AnimationController in row 0 could no longer be found.
        next = at + 1;
        ++checked;
    }
    // The scan above would let catalogue rows be skipped without complaint. As each class uses up
    // one row, equal counts mean that no row was left out.
    EXPECT_EQ(checked, int32_t(std::size(kCatalogue))) << "every row built";
    EXPECT_EQ(std::string(order[0]()->getName()), "AnimationController");
}

} // namespace

// Compares each class's fields with a written list, in order. A new, renamed or moved field has to
// be entered here as well, at the same position.
TEST_F(StageData, FieldsStandInTheirStoredOrder)
{
    // The name is kept beside the meta object so that a row can still be named in the message when
    // its meta object is null.
    struct Row
    {
        kqMetaObject* meta;
        const char* name;
        std::vector<std::string> fields;
    } rows[] = {
        {CameraParameters::getClassMetaSafe(), "CameraParameters",
         {"_smoothPosition", "_positionSmoothSpeed", "_smoothRotation", "_rotationSmoothSpeed"}},
        {CameraDatum::getClassMetaSafe(), "CameraDatum", {"_key", "_name", "_mintName", "_loop", "_parameters"}},
        {SpecialCameras::getClassMetaSafe(), "SpecialCameras",
         {"_defaultCamera", "_introCamera", "_starPowerIntroCamera", "_starPowerSlideshowCamera", "_songOverCamera",
          "_songOverCamera2G"}},
        {SpecialLighting::getClassMetaSafe(), "SpecialLighting",
         {"_defaultLighting", "_introLighting", "_starPowerIntroLighting", "_starPowerSlideshowLighting",
          "_starPowerActiveLighting", "_songOverLighting"}},
        {Venue::getClassMetaSafe(), "Venue",
         {"_name", "_venuePieceList", "_animationFilename", "_cameraFilename", "_useDefaultCameras", "_lightFilename",
          "_lightmapFilename", "_pyroSFX", "_introSFX", "_outroSFX"}},
        {VenueDefaults::getClassMetaSafe(), "VenueDefaults",
         {"_gameplayDefault", "_mainMenuDefault", "_firstGameplayVenue", "_defaultCameraFilename"}},
        {VenuePiece::getClassMetaSafe(), "VenuePiece", {"_filename", "_transform"}},
    };
    for (const Row& row : rows)
    {
        // Must stop the test on null, because the next two checks read through the pointer.
        ASSERT_NE(row.meta, nullptr) << row.name;
        EXPECT_STREQ(row.meta->getName(), row.name);
        EXPECT_EQ(fieldNames(row.meta), row.fields) << row.name;
    }
    // Only the number of fields is checked for this class, so a renamed or moved field would pass
    // unnoticed here.
    EXPECT_EQ(fieldNames(LightDatum::getClassMetaSafe()).size(), 21u);
    // Parents are compared by identity of the meta object. The typed list and the typed table must
    // each derive directly from the engine's general class, with no class in between.
    EXPECT_EQ(CameraDatumList::getClassMetaSafe()->_parent, Vyx::Core::kqObjectList::getClassMetaSafe());
    EXPECT_EQ(LightDatumHashTable::getClassMetaSafe()->_parent, Vyx::Core::kqHashTable::getClassMetaSafe());
}
