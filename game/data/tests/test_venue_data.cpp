#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/object/kqMetaField.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "game/data/ChartData.h"
#include "game/data/VenueData.h"
#include "support_data_folder.h"

using namespace Vyx::Game::Data;
using Vyx::Core::kqMetaField;
using Vyx::Core::kqMetaObject;
using Vyx::Game::FileSystem;

namespace {
struct VenueRecords : GameDataFolder
{
};

std::vector<std::string> fieldNames(kqMetaObject* meta)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
        names.push_back(meta->getIndexedMetaField(i)->name());
    return names;
}
} // namespace

TEST_F(VenueRecords, FieldsStandInTheirStoredOrder)
{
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
        ASSERT_NE(row.meta, nullptr) << row.name;
        EXPECT_STREQ(row.meta->getName(), row.name);
        EXPECT_EQ(fieldNames(row.meta), row.fields) << row.name;
    }
    EXPECT_EQ(fieldNames(LightDatum::getClassMetaSafe()).size(), 21u);
    EXPECT_EQ(CameraDatumList::getClassMetaSafe()->_parent, Vyx::Core::kqObjectList::getClassMetaSafe());
    EXPECT_EQ(LightDatumHashTable::getClassMetaSafe()->_parent, Vyx::Core::kqHashTable::getClassMetaSafe());
}

TEST_F(VenueRecords, NewRecordsTakeTheirDefaults)
{
    Venue* venue = Venue::instantiateFromPool(nullptr);
    EXPECT_TRUE(venue->_useDefaultCameras);
    CameraParameters* p = CameraParameters::instantiateFromPool(nullptr);
    EXPECT_TRUE(p->_smoothPosition);
    EXPECT_TRUE(p->_smoothRotation);
    EXPECT_FLOAT_EQ(p->_positionSmoothSpeed, 5.0f);
    EXPECT_FLOAT_EQ(p->_rotationSmoothSpeed, 5.0f);
    VenueDefaults* d = VenueDefaults::instantiateFromPool(nullptr);
    EXPECT_EQ(d->_firstGameplayVenue, 1);
    EXPECT_STREQ(d->_gameplayDefault.c_str(), "");
    EXPECT_EQ(d->_defaultCameraFilename.c_str(), nullptr);
    struct Array
    {
        const char* name;
        const char* kind;
        uint32_t bytes;
    } arrays[] = {{"_avatarFillDirection", "kqVec3fArrayMetaField", 6 * 12},
                  {"_avatarFillColor", "kqVec4fArrayMetaField", 6 * 16},
                  {"_avatarIrradianceCoeff", "kqFloatArrayMetaField", 6 * 4},
                  {"_avatarIrradianceColor", "kqVec4fArrayMetaField", 6 * 16}};
    for (const Array& a : arrays)
    {
        kqMetaField* f = LightDatum::getClassMetaSafe()->getField(a.name);
        ASSERT_NE(f, nullptr) << a.name;
        EXPECT_STREQ(f->getMeta()->getName(), a.kind) << a.name;
        EXPECT_EQ(f->getSize(), a.bytes) << a.name;
    }
    venue->release();
    p->release();
    d->release();
}

TEST_F(VenueRecords, ALightDatumFromAFileKeepsAllSixOfEachArray)
{
    write("Kqx/Light.kqx", "<kqx>\n\t<object refname=\"look\" type=\"LightDatum\" root=\"true\">\n"
                           "\t\t<var name=\"_eventKey\" value=\"Blue\"/>\n"
                           "\t\t<var name=\"_avatarIrradianceCoeff\"><arrayitem value=\"1\"/>"
                           "<arrayitem value=\"2\"/><arrayitem value=\"3\"/><arrayitem value=\"4\"/>"
                           "<arrayitem value=\"5\"/><arrayitem value=\"6\"/></var>\n"
                           "\t</object>\n</kqx>\n");
    Vyx::Core::kqObjectDirectory* dir = FileSystem::getInstance().loadFile("Kqx/Light.kqx", nullptr, FileSystem::kPlain);
    ASSERT_NE(dir, nullptr);
    LightDatum* look = findFirst<LightDatum>(dir);
    ASSERT_NE(look, nullptr);
    EXPECT_STREQ(look->_eventKey.c_str(), "Blue");
    for (int i = 0; i < LightDatum::kFillCount; ++i)
        EXPECT_FLOAT_EQ(look->_avatarIrradianceCoeff[i], float(i + 1)) << i;
    dir->release();
    FileSystem::getInstance().unloadFile("Kqx/Light.kqx");
}
