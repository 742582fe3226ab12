/*
 * Checks the metadata of the game's enums and classes: which name a value answers, that getters
 * and register calls share one object per type, and that registering a class brings in the classes
 * its fields refer to. The fixture registers the Core before each test and unregisters it
 * afterwards, so a test can begin with a class not yet known.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqCore.h"
#include "game/core/GameRegistration.h"
#include "game/data/GameEnums.h"
#include "game/data/SystemData.h"
#include "game/data/TextData.h"

using namespace Vyx::Game::Data;
using Vyx::Core::kqMetaEnum;

namespace {
struct Core : ::testing::Test
{
    void SetUp() override { Vyx::Core::kqCoreRegister(Vyx::Core::kqCoreHeaderVersion); }
    void TearDown() override { Vyx::Core::kqCoreUnregister(); }
};
std::string nameOf(kqMetaEnum* e, int32_t value)
{
    // The text is copied while s is still alive, and a null text becomes an empty string, since a
    // std::string must not be built from null.
    Vyx::Core::kqStringRef s = e->getValueString(value);
    return s.c_str() ? s.c_str() : "";
}
} // namespace

TEST_F(Core, SharedValuesAnswerTheirFirstName)
{
    // Where enumerators share a number, the first one's name is expected: gem colour 0 answers
    // GEM_First. Flags 9 answers its digits.
    struct Case { kqMetaEnum* (*getter)(); int32_t value; const char* name; } cases[] = {
        {&getStarRankEnum, 0, "STARRANK_unbeaten"}, {&getStarRankEnum, 6, "STARRANK_COUNT"},
        {&getGemColorEnum, 4, "GEM_Mute"},          {&getGemColorEnum, 0, "GEM_First"},
        {&getFlagsEnum, 9, "9"},                     {&getGenreEnum, 30, "GENRE_SourthernRock"},
        {&getInstrumentEnum, -3, "INSTRUMENT_Any"}, {&getAnimLayerEnum, 9, "ANIMLAYER_COUNT"},
        {&getEPrintChannelEnum, -1, "ePC_Invalid"}, {&getEMemoryPoolIDEnum, 22, "MP_POOL_COUNT"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nameOf(c.getter(), c.value), c.name) << c.name;
    EXPECT_FALSE(getFlagsEnum()->_flags); // bit masks, yet not a flag enumeration
}

TEST_F(Core, GettersAndRegisterAllShareOneObjectEach)
{
    // Fetched before registration, so the later comparison shows that registering reuses this
    // object.
    kqMetaEnum* before = getGenreEnum();
    EXPECT_EQ(registerGameEnums(), getStatEnum());
    EXPECT_EQ(getGenreEnum(), before);
    EXPECT_EQ(registerGameSystemEnums(), getEPrintChannelEnum());
    int32_t count = 0;
    getGameEnumOrder(&count);
    EXPECT_EQ(count, 39);
    EXPECT_EQ(getGenreEnum()->getCount(), 34);
    EXPECT_EQ(getEOrbweaveSubchannelEnum()->getCount(), 7);
}

TEST_F(Core, OneClassRegistersWhatItsFieldsName)
{
    // If SystemData were already registered, the lookups after the manager's getter would prove
    // nothing.
    ASSERT_EQ(Vyx::Core::kqFindMetaObject("SystemData"), nullptr);
    Vyx::Core::kqMetaObject* manager = SystemDataManager::getClassMetaSafe();
    EXPECT_NE(Vyx::Core::kqFindMetaObject("SystemData"), nullptr);
    EXPECT_NE(Vyx::Core::kqFindMetaObject("LocalizedString"), nullptr);
    EXPECT_EQ(SystemDataManager::getClassMetaSafe(), manager);
}

TEST_F(Core, EveryCatalogueRowRegistersUnderItsName)
{
    Vyx::Game::registerGameClasses();
    int32_t count = 0;
    const Vyx::Game::GameClassGetter* order = Vyx::Game::getGameClassOrder(&count);
    for (int32_t i = 0; i < count; ++i)
    {
        Vyx::Core::kqMetaObject* meta = order[i]();
        ASSERT_NE(meta, nullptr) << i;
        // Two classes sharing a name would fail here, because the lookup can return only one of
        // them.
        EXPECT_EQ(Vyx::Core::kqFindMetaObject(meta->getName()), meta) << meta->getName();
    }
    // A class-wide field only: the instance has no data of its own.
    Vyx::Core::kqMetaObject* localize = LocalizeKqx::getClassMetaSafe();
    EXPECT_EQ(localize->_sizeofSize, Vyx::Core::kqObject::getClassMetaSafe()->_sizeofSize);
}
