// The shared index formats: made when the class registers, found under "indexformats" by
// name, and gone with the Core's shut-down.
#include <gtest/gtest.h>

#include "engine/core/strings/kqObjectHandleManager.h"
#include "engine/core/system/kqCore.h"
#include "engine/gfx/catalogue/device/kqGfxDeviceCatalogue.h"
#include "engine/gfx/image/kqGfxPlatform.h"

using namespace Vyx;
using namespace Vyx::Gfx;

namespace
{

// Gives null both when no handle manager is current and when the handle found holds no object, so
// callers test for absence with one comparison.
Core::kqObject* byHandle(const char* name)
{
    Core::kqObjectHandleManager* handles = Core::kqObjectHandleManager::getCurrent();
    return handles
               ? handles->lookupHandle(Core::kqHandleName(Core::kqName("indexformats"), Core::kqName(name)))
                     .getObject()
               : nullptr;
}

struct FormatCase
{
    const char* name;
    KQ_INDEX_TYPE type;
    KQ_GFX_PLATFORM platform;
    uint32_t header, alignment;
};

// A name without a suffix belongs to the default platform. Only the three Wii rows expect a header
// of 4 and an alignment of 32; the others expect 0 and 4. Eight-bit rows exist just for the
// default platform and Wii.
const FormatCase kFormats[] = {
    {"i8", KQ_INDEX_TYPE_INT8, KQ_GFX_PLATFORM_DEFAULT, 0, 4},
    {"i16", KQ_INDEX_TYPE_INT16, KQ_GFX_PLATFORM_DEFAULT, 0, 4},
    {"i32", KQ_INDEX_TYPE_INT32, KQ_GFX_PLATFORM_DEFAULT, 0, 4},
    {"i16_dx", KQ_INDEX_TYPE_INT16, KQ_GFX_PLATFORM_DX, 0, 4},
    {"i32_dx", KQ_INDEX_TYPE_INT32, KQ_GFX_PLATFORM_DX, 0, 4},
    {"i8_wii", KQ_INDEX_TYPE_INT8, KQ_GFX_PLATFORM_WII, 4, 32},
    {"i16_wii", KQ_INDEX_TYPE_INT16, KQ_GFX_PLATFORM_WII, 4, 32},
    {"i32_wii", KQ_INDEX_TYPE_INT32, KQ_GFX_PLATFORM_WII, 4, 32},
    {"i16_zorva", KQ_INDEX_TYPE_INT16, KQ_GFX_PLATFORM_ZORVA, 0, 4},
    {"i32_zorva", KQ_INDEX_TYPE_INT32, KQ_GFX_PLATFORM_ZORVA, 0, 4},
    {"i16_xenon", KQ_INDEX_TYPE_INT16, KQ_GFX_PLATFORM_XENON, 0, 4},
    {"i32_xenon", KQ_INDEX_TYPE_INT32, KQ_GFX_PLATFORM_XENON, 0, 4},
    {"i16_ps3", KQ_INDEX_TYPE_INT16, KQ_GFX_PLATFORM_PS3, 0, 4},
    {"i32_ps3", KQ_INDEX_TYPE_INT32, KQ_GFX_PLATFORM_PS3, 0, 4},
    {"i16_osx", KQ_INDEX_TYPE_INT16, KQ_GFX_PLATFORM_OSX, 0, 4},
    {"i32_osx", KQ_INDEX_TYPE_INT32, KQ_GFX_PLATFORM_OSX, 0, 4},
};

TEST(IndexFormats, RegisteringTheClassMakesTheSixteenSharedFormats)
{
    Core::kqCoreRegister(Core::kqCoreHeaderVersion);
    // Asked before the class registers: if the Core alone brought the formats, the loop below
    // would prove nothing about getClassMetaSafe.
    ASSERT_EQ(byHandle("i16_zorva"), nullptr);
    kqIndexFormat::getClassMetaSafe();
    for (const FormatCase& k : kFormats)
    {
        SCOPED_TRACE(k.name);
        // The cast yields null for a missing object and for one of another class alike; the ASSERT
        // stops the test before f is read.
        auto* f = dynamic_cast<kqIndexFormat*>(byHandle(k.name));
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->_indexType, k.type);
        EXPECT_EQ(f->_platform, k.platform);
        EXPECT_EQ(f->_headerSize, k.header);
        EXPECT_EQ(f->_alignment, k.alignment);
        // Compares addresses, so find has to return the shared object itself, not an equal copy.
        EXPECT_EQ(kqIndexFormat::find(k.name), f);
    }
    for (const char* none : {"i8_zorva", "i8_dx", "i8_osx", "i16_ps2_deprecated", "i32_ps2_deprecated"})
        EXPECT_EQ(byHandle(none), nullptr) << none;
    // Registering again makes nothing new.
    Core::kqObject* zorva = byHandle("i16_zorva");
    kqIndexFormat::getClassMetaSafe();
    EXPECT_EQ(byHandle("i16_zorva"), zorva);
    Core::kqCoreUnregister();

    // The shut-down took them away; the next Core makes them again.
    Core::kqCoreRegister(Core::kqCoreHeaderVersion);
    // Only the name is looked up again; the pointer kept in zorva belonged to the first Core and
    // must not be read after its shut-down.
    EXPECT_EQ(byHandle("i16_zorva"), nullptr);
    kqIndexFormat::getClassMetaSafe();
    EXPECT_NE(byHandle("i16_zorva"), nullptr);
    Core::kqCoreUnregister();
}

TEST(IndexFormats, NamesOfOtherFormsGiveNoFormat)
{
    Core::kqCoreRegister(Core::kqCoreHeaderVersion);
    kqIndexFormat::getClassMetaSafe();
    // The names fail in different places: i24 has an unknown width, x16 a wrong first letter, i16_
    // an empty suffix, i16_zorva_ a trailing underscore. The default platform cannot be spelled
    // out, in small letters or capitals.
    for (const char* bad : {"i24", "x16", "i16_", "i16_nowhere", "i16_zorva_", "i", "", "16", "i16_default", "i8_DEFAULT"})
        EXPECT_EQ(kqIndexFormat::createFromName(bad), nullptr) << bad;
    // A platform suffix in capitals is accepted, though the shared format is listed as i16_wii.
    kqIndexFormat* wii = kqIndexFormat::createFromName("i16_WII");
    ASSERT_NE(wii, nullptr);
    EXPECT_EQ(wii->_indexType, KQ_INDEX_TYPE_INT16);
    EXPECT_EQ(wii->_platform, KQ_GFX_PLATFORM_WII);
    EXPECT_EQ(wii->_headerSize, 4u);
    EXPECT_EQ(wii->_alignment, 32u);
    Core::kqCoreUnregister();
}

} // namespace
