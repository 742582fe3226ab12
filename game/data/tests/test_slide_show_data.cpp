// The slide show's records: defaults, fields in their stored order, the look list's element.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/object/kqMetaField.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqCore.h"
#include "game/core/GameRegistration.h"
#include "game/data/SlideShowData.h"

using namespace Vyx::Game::Data;
using Vyx::Core::kqMetaObject;

namespace {

// The game's classes register with the engine's core up (its named pools among them).
struct SlideShowData : ::testing::Test
{
    // gtest builds a new fixture for each TEST_F and runs SetUp before its body, so each test here
    // starts on a newly registered core and no pooled object carries over from the test before.
    void SetUp() override
    {
        Vyx::Core::kqCoreRegister(Vyx::Core::kqCoreHeaderVersion);
        }
    // Runs after the body, even when an ASSERT has ended it early. Objects taken from the pools
    // must be released before this point, while the core that serves them is still registered.
    void TearDown() override { Vyx::Core::kqCoreUnregister(); }
};

// Walks the class's field indices from 0 upwards and copies each name into a std::string, so that
// comparing two lists compares text in order and not the addresses of the names.
std::vector<std::string> ownFieldNames(kqMetaObject* meta)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
        names.push_back(meta->getIndexedMetaField(i)->name());
    return names;
}

TEST_F(SlideShowData, NewRecordsHoldTheirDefaults)
{
    SlideAnimation* animation = SlideAnimation::instantiateFromPool(nullptr);
    EXPECT_FLOAT_EQ(animation->_damper, 1.0f);
    EXPECT_EQ(animation->_loop, ANIMLOOP_Clamp);
    EXPECT_FLOAT_EQ(animation->_jitterFrequency, 0.0f);
    SlideOverlay* overlay = SlideOverlay::instantiateFromPool(nullptr);
    EXPECT_FLOAT_EQ(overlay->_texcoordDamper, 1.0f);
    EXPECT_TRUE(overlay->_material.isNull());
    SlideShowLook* look = SlideShowLook::instantiateFromPool(nullptr);
    EXPECT_EQ(look->_transition, TRANSITION_None);
    EXPECT_EQ(look->_venueOverlay, nullptr);
    EXPECT_EQ(look->_cameraAnimation, nullptr);
    SlideMaterial* material = SlideMaterial::instantiateFromPool(nullptr);
    EXPECT_STREQ(material->_fxFilename.c_str(), "materials:/slidefx.fx");
    SlideShowLookList* list = SlideShowLookList::instantiateFromPool(nullptr);
    // The list's element type is compared by identity: both sides must be the very same meta
    // object, not just two with equal names.
    EXPECT_EQ(list->getElementType(), SlideShowLook::getClassMetaSafe());
    // The element type is spelled out because a braced list of five different pointer types cannot
    // be deduced. Each instantiateFromPool above is matched by one release here.
    for (Vyx::Core::kqObject* o : std::initializer_list<Vyx::Core::kqObject*>{animation, overlay, look, material, list})
        o->release();
}

TEST_F(SlideShowData, FieldsStandInTheirStoredOrder)
{
    struct Row
    {
        kqMetaObject* meta;
        std::vector<std::string> fields;
    } rows[] = {
        {SlideAnimation::getClassMetaSafe(),
         {"_offset", "_velocity", "_rotation", "_damper", "_loop", "_jitterMagnitude", "_jitterFrequency"}},
        {SlideOverlay::getClassMetaSafe(),
         {"_material", "_texcoordOffset", "_texcoordVelocity", "_texcoordDamper", "_texcoordRotation"}},
        {SlideShowLook::getClassMetaSafe(),
         {"_eventKey", "_staticBackground", "_venueOverlay", "_avatarOverlay", "_compositeOverlay", "_transition",
          "_venueAnimation", "_avatarAnimation", "_cameraAnimation"}},
        {SpecialSlideshowLooks::getClassMetaSafe(),
         {"_defaultLook", "_introLook", "_starPowerIntroLook", "_starPowerSlideshowLook", "_songSuccessLook",
          "_songSuccessLook2G", "_defaultScreenshotLook"}},
    };
    // The class name is streamed so that a failing row can be told apart from the others in the
    // loop.
    for (const Row& row : rows)
        EXPECT_EQ(ownFieldNames(row.meta), row.fields) << row.meta->getName();
    const std::vector<std::string> material = ownFieldNames(SlideMaterial::getClassMetaSafe());
    // Must be an ASSERT: back() on an empty vector is undefined, so the test has to stop here if
    // no field is registered.
    ASSERT_FALSE(material.empty());
    // Only the last position is pinned for this class; fields in front of it may change without
    // failing the test.
    EXPECT_EQ(material.back(), "_texture");
}

} // namespace
