// The Audio library's driver: its three classes in their order with the window they name,
// its five enumerations, and the platform context behind the abstract one.
#include <gtest/gtest.h>

#include <string>

#include "engine/audio/catalogue/kqAudioRegistration.h"
#include "engine/audio/context/kqAudioContext.h"
#include "engine/core/object/kqMetaEnum.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/display/catalogue/kqDisplayRegistration.h"

using namespace Vyx::Audio;
using Vyx::Core::kqMetaObject;

namespace
{

// Starts only the core; the tests trigger the registration of the Audio classes themselves.
class AudioRegistration : public ::testing::Test
{
protected:
    void SetUp() override { Vyx::Core::kqCoreRegister(Vyx::Core::kqCoreHeaderVersion); }
    void TearDown() override
    {
        // Puts the default report output back before the core goes, so a function set by a test
        // does not outlive it.
        Vyx::Core::kqReportHandler::setOutputFunction(Vyx::Core::kqReportHandler::getDefaultOutputFunction());
        Vyx::Core::kqCoreUnregister();
    }
};

TEST_F(AudioRegistration, DriverRegistersItsClassesOnceWithTheWindow)
{
    int32_t count = 0;
    const Vyx::Core::kqCoreClassPlace* places = kqGetAudioClassPlaces(&count);
    ASSERT_EQ(count, 3);
    const char* names[] = {"kqZorvaAudioContext", "kqSound", "kqAudioContext"};
    kqAudioRegisterMetaObjects();
    // The count is taken after the first run, so a second run that made any meta object again
    // would raise it.
    const int32_t after = kqMetaObject::getMetaObjectCount();
    kqAudioRegisterMetaObjects();
    EXPECT_EQ(kqMetaObject::getMetaObjectCount(), after);
    for (int32_t i = 0; i < count; ++i)
    {
        EXPECT_STREQ(places[i].name, names[i]);
        kqMetaObject* meta = places[i].getClassMetaSafe();
        ASSERT_NE(meta, nullptr);
        EXPECT_STREQ(meta->_name.c_str(), names[i]);
    }
    bool window = false;
    // The window is searched for by name among the registered classes. Asking kqWindow for its
    // meta object would register it and prove nothing about the audio context having done so.
    for (int32_t i = 0; i < kqMetaObject::getMetaObjectCount(); ++i)
        if (kqMetaObject* m = kqMetaObject::getMetaObjectByIndex(i))
            window = window || std::string(m->_name.c_str()) == "kqWindow";
    EXPECT_TRUE(window) << "the context's ensure list names it";
    EXPECT_STREQ(kqZorvaAudioContext::getClassMetaSafe()->_parent->_name.c_str(), "kqAudioContext");
    EXPECT_STREQ(kqAudioContext::getClassMetaSafe()->_parent->_name.c_str(), "kqSingleton");
    int32_t displayCount = 0;
    const Vyx::Core::kqCoreClassPlace* display = Vyx::Display::kqGetDisplayClassPlaces(&displayCount);
    // With 15 display classes the window is the last row, index 14.
    ASSERT_EQ(displayCount, 15);
    EXPECT_STREQ(display[displayCount - 1].name, "kqWindow");
}

TEST_F(AudioRegistration, EnumerationsInOrder)
{
    int32_t count = 0;
    const Vyx::Core::kqMetaEnumGetter* order = kqGetAudioEnumOrder(&count);
    ASSERT_EQ(count, 5);
    const char* names[] = {"OpenState", "CodecType", "ModeFlags", "DebugLevel", "StreamBufferUnits"};
    // These run parallel to the names above: OpenState has 7 values, CodecType 24, and so on.
    const int32_t sizes[] = {7, 24, 6, 4, 2};
    for (int32_t i = 0; i < count; ++i)
    {
        Vyx::Core::kqMetaEnum* e = order[i]();
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->_name.c_str(), names[i]);
        EXPECT_EQ(e->getCount(), sizes[i]);
    }
    // The registration step answers the last enumeration it makes, which has to be the last row of
    // the table.
    Vyx::Core::kqMetaEnum* last = kqAudioRegisterEnums();
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last->_name.c_str(), "StreamBufferUnits");
    // CodecType has 24 values, so index 23 is the last one.
    EXPECT_EQ(kqGetCodecTypeEnum()->getValue(23), int32_t(kCodecVAG));
}

} // namespace
