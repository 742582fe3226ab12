// The texture attribute classes without a device: defaults, layout rules, files, the preload
// setting, units read from files, images and the texture information object.
#include <gtest/gtest.h>


#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/attrs/texture/kqTextureAttrs.h"
#include "engine/attrs/texture/tests/support_attr_files.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/strings/kqObjectHandleManager.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "engine/gfx/image/kqImage2.h"

using namespace Vyx;
using namespace Vyx::Attrs;

namespace
{

// Each test gets its own start of the core with the attribute classes registered on top of it.
// SetUp needs that order, and TearDown undoes the core's start, so what one test puts into the
// registry is gone for the next.
class TextureAttrs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        kqAttrsRegister();
    }
    void TearDown() override
    {
        // The directories own the blocks in which the read objects live, and they come from the
        // core's pools, so they go before the core is unregistered. By this point a test must have
        // released what readFirst gave it.
        TestFiles::releaseRead();
        Core::kqCoreUnregister();
    }
};

// The new object carries one reference, which the calling test gives back with release().
template <class T> T* make() { return T::instantiateFromPool(nullptr); }

// A field's offset as the class describes it.
template <class T> int32_t offsetOf(const char* field)
{
    // A field the class does not describe gives -1, so a wrong name shows up as a failed
    // comparison and not as a null dereference.
    Core::kqMetaField* f = T::getClassMetaSafe()->getField(field);
    return f ? int32_t(f->_offset) : -1;
}

// The name is what findOrAddTexture compares, so tests that need equal or different textures
// choose it here. The caller owns the one reference returned.
Gfx::kqImage2* namedImage(const char* name)
{
    Gfx::kqImage2* image = Gfx::kqImage2::instantiateFromPool(nullptr);
    image->setName(name);
    return image;
}

} // namespace

TEST_F(TextureAttrs, NewTexturesHaveTheCatalogueDefaultsAndFilesOmitTheDeviceHandle)
{
    kqTextureAttr2* t = make<kqTextureAttr2>();
    EXPECT_EQ(t->_magFilter, Gfx::KQ_GFX_TEXTURE_FILTER_NEAREST);
    EXPECT_EQ(t->_minFilter, Gfx::KQ_GFX_TEXTURE_FILTER_NEAREST);
    EXPECT_EQ(t->_wrapS, Gfx::KQ_GFX_TEXTURE_WRAP_REPEAT);
    EXPECT_EQ(t->_wrapT, Gfx::KQ_GFX_TEXTURE_WRAP_REPEAT);
    EXPECT_EQ(int32_t(t->_mipmapMode), 0);
    EXPECT_EQ(int32_t(t->_source), kqTextureSourceImage);
    EXPECT_EQ(t->_image, nullptr);
    EXPECT_TRUE(t->_imageHandle.isNull());
    EXPECT_EQ(t->_texHandle, -1);
    // The class still describes the device handle, so it can be looked up by name, but the field
    // is marked as not persistent and the writer leaves it out.
    Core::kqMetaField* handle = kqTextureAttr2::getClassMetaSafe()->getField("_texHandle");
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(handle->isPersistent());

    // Both fields leave their defaults before the write. The handle must come back as -1, not 7,
    // while the hint must come back as 3, which shows that the object's other values did travel
    // through the file.
    t->_texHandle = 7;
    t->_formatHint = 3;
    kqTextureAttr2* back = TestFiles::readFirst<kqTextureAttr2>(TestFiles::writeObjects({{"t", t}}));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->_texHandle, -1);
    EXPECT_EQ(back->_formatHint, 3u);
    back->release();
    t->release();
}

TEST_F(TextureAttrs, NewStageAttributesHaveTheirDefaults)
{
    kqTextureFunctionAttr* f = make<kqTextureFunctionAttr>();
    EXPECT_EQ(f->_mode, Gfx::KQ_GFX_TEXTURE_FUNCTION_MODULATE);
    EXPECT_EQ(f->_arg0, KQ_GFX_TEXTURE_ARGUMENT_TEXTURE);
    EXPECT_EQ(f->_arg1, KQ_GFX_TEXTURE_ARGUMENT_PREV_STAGE_OUTPUT);
    EXPECT_EQ(f->_type, KQ_GFX_TEXTURE_STAGE_TYPE_COMBINE2);
    EXPECT_EQ(f->_functionType, Gfx::KQ_GFX_TEXTURE_FUNCTION_TYPE_COLOR_AND_ALPHA);
    EXPECT_EQ(f->_unitID, -1);
    kqTextureFunctionAlphaAttr* a = make<kqTextureFunctionAlphaAttr>();
    EXPECT_EQ(a->_mode, Gfx::KQ_GFX_TEXTURE_FUNCTION_MODULATE);
    EXPECT_EQ(a->_arg0, KQ_GFX_TEXTURE_ARGUMENT_TEXTURE);
    kqTextureBindAttr2* b = make<kqTextureBindAttr2>();
    EXPECT_EQ(b->_unitID, -1);
    // This one is a static member shared by all binds, unlike the unit ID above it, which belongs
    // to the object.
    EXPECT_EQ(kqTextureBindAttr2::_placeholderTextureId, -1);
    kqTextureWrapAttr* w = make<kqTextureWrapAttr>();
    EXPECT_EQ(w->_wrapU, Gfx::KQ_GFX_TEXTURE_WRAP_REPEAT);
    EXPECT_EQ(w->_wrapV, Gfx::KQ_GFX_TEXTURE_WRAP_REPEAT);
    EXPECT_STREQ(kqTextureMatrixStateAttr::_stateName.c_str(), "kq_texturematrix_enabled");
    for (Core::kqObject* o : {static_cast<Core::kqObject*>(f), static_cast<Core::kqObject*>(a),
                              static_cast<Core::kqObject*>(b), static_cast<Core::kqObject*>(w)})
        o->release();
}

TEST_F(TextureAttrs, SmallFieldsTakeTheAttributeHeadersFreeBytes)
{
    // The one-flag and one-char attributes keep their first field right after the header,
    // and the swap table's four arrays are packed.
    const int32_t header = offsetOf<kqAttr>("_readOnlyCopy") + 1;
    // The header ends one byte after the start of _readOnlyCopy. If that field sat at offset 41,
    // header would be 42, and each first field below would have to start at 42 with no padding
    // before it.
    EXPECT_EQ(offsetOf<kqTextureStateAttr>("_enabled"), header);
    EXPECT_EQ(offsetOf<kqTextureMatrixStateAttr>("_enabled"), header);
    EXPECT_EQ(offsetOf<kqTextureSwapAttr>("_rasterSelect"), header);
    EXPECT_EQ(offsetOf<kqTextureSwapTableAttr>("_red"), header);
    // The three four-byte arrays before _alpha take 3 * 4 = 12 bytes, so with a header end of 42
    // it starts at 54.
    EXPECT_EQ(offsetOf<kqTextureSwapTableAttr>("_alpha"), header + 12);
    EXPECT_EQ(kqTextureSwapTableAttr::getClassMetaSafe()->getField("_green")->getSize(), 4u);

    kqTextureSwapTableAttr* s = make<kqTextureSwapTableAttr>();
    // Only the blue array is filled. Reading back 4 from its last element and 0 from the first red
    // one shows that the whole array was stored and did not spill into another.
    const char blue[4] = {1, 2, 3, 4};
    std::copy(blue, blue + 4, s->_blue);
    kqTextureSwapTableAttr* back = TestFiles::readFirst<kqTextureSwapTableAttr>(TestFiles::writeObjects({{"s", s}}));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->_blue[3], 4);
    EXPECT_EQ(back->_red[0], 0);
    back->release();
    s->release();
}

TEST_F(TextureAttrs, UnitCountsAndFixedSlots)
{
    Gfx::kqCapabilityManager* caps = Gfx::kqCapabilityManager::instantiateFromPool(nullptr); // 1 for all
    kqTextureBindAttr2* b = make<kqTextureBindAttr2>();
    kqTextureFunctionAttr* f = make<kqTextureFunctionAttr>();
    kqTextureConstantAttr* c = make<kqTextureConstantAttr>();
    kqTextureEnvironmentColorAttr* e = make<kqTextureEnvironmentColorAttr>();
    int32_t first = 0, end = 0;
    // The two outputs form a half-open range: end is one past the last slot, so the difference is
    // the number of units.
    ASSERT_TRUE(b->getStaticHandleParameters(&first, &end));
    EXPECT_EQ(first, kTextureBindHandle);
    EXPECT_EQ(end - first, kqMaxTextureUnits);
    ASSERT_TRUE(f->getStaticHandleParameters(&first, &end));
    EXPECT_EQ(first, kTextureFunctionHandle);
    EXPECT_EQ(end - first, kqMaxTextureUnits);
    // The capability manager reports 1 for everything, yet constants answer 4 and environment
    // colours 3, so those two counts do not follow it. The bind's count of 1 agrees with it.
    EXPECT_EQ(c->getUnitCount(caps), 4);
    EXPECT_EQ(e->getUnitCount(caps), 3);
    EXPECT_EQ(b->getUnitCount(caps), 1);
    for (Core::kqObject* o : {static_cast<Core::kqObject*>(b), static_cast<Core::kqObject*>(f),
                              static_cast<Core::kqObject*>(c), static_cast<Core::kqObject*>(e),
                              static_cast<Core::kqObject*>(caps)})
        o->release();
}

TEST_F(TextureAttrs, UnitsReadFromFilesOutsideTheUnitRangeAreRefused)
{
    // One row of the table: a unit number put into the file and the cached unit expected after
    // reading it back.
    struct Case
    {
        // Written to _unitID, which is wide enough to hold numbers far outside the unit range.
        int32_t stored;
        // Expected in the 16-bit _cachedUnitID. The default -1 comes back as unit 0, 31 is the
        // highest number accepted here, and refused numbers give kqInvalidUnit.
        int16_t cached;
    };
    // A stored unit past the 16-bit cache used to wrap: 65537 became unit 1, 65535 unit -1.
    const Case cases[] = {{0, 0}, {31, 31}, {-1, 0}, {32, kqInvalidUnit}, {65535, kqInvalidUnit},
                          {65537, kqInvalidUnit}, {-2, kqInvalidUnit}};
    // The log spans all the cases, because the last check counts reports over the whole run. Four
    // of the seven rows are refused (32, 65535, 65537 and -2), and together they may produce a
    // single report naming the bind class.
    TestFiles::ReportLog log;
    for (const Case& c : cases)
    {
        kqTextureBindAttr2* b = make<kqTextureBindAttr2>();
        kqTextureStateAttr* s = make<kqTextureStateAttr>();
        kqTextureFunctionAttr* f = make<kqTextureFunctionAttr>();
        kqTextureCoordSourceAttr* k = make<kqTextureCoordSourceAttr>();
        kqTextureMatrixStateAttr* m = make<kqTextureMatrixStateAttr>();
        b->_unitID = s->_unitID = f->_unitID = k->_unitID = m->_unitID = c.stored;
        // One file holds all five classes with the same stored unit, and each readFirst call below
        // reads the whole file again and picks out its own class.
        const std::vector<uint8_t> bytes = TestFiles::writeObjects({{"b", b}, {"s", s}, {"f", f}, {"k", k}, {"m", m}});
        kqAttr* back[] = {TestFiles::readFirst<kqTextureBindAttr2>(bytes), TestFiles::readFirst<kqTextureStateAttr>(bytes),
                          TestFiles::readFirst<kqTextureFunctionAttr>(bytes), TestFiles::readFirst<kqTextureCoordSourceAttr>(bytes),
                          TestFiles::readFirst<kqTextureMatrixStateAttr>(bytes)};
        for (kqAttr* a : back)
        {
            // A failed assertion leaves the test at once, so the null is not dereferenced by the
            // lines after it.
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->_cachedUnitID, c.cached) << a->getClassName() << " stored " << c.stored;
            a->release();
        }
        for (Core::kqObject* o : {static_cast<Core::kqObject*>(b), static_cast<Core::kqObject*>(s),
                                  static_cast<Core::kqObject*>(f), static_cast<Core::kqObject*>(k),
                                  static_cast<Core::kqObject*>(m)})
            o->release();
    }
    // One report per class, however many refusals.
    EXPECT_EQ(log.count("kqTextureBindAttr2"), 1);
}

TEST_F(TextureAttrs, ThePreloadSettingIsReadWhenTheClassRegistersAndNeverWritten)
{
    // The core has just been started by the fixture with no such entry in its registry, so the
    // setting has its default.
    EXPECT_FALSE(kqTextureAttr2::_preloadTexture);
    Core::kqRegistry* registry = Core::kqCoreGetRegistry();
    ASSERT_NE(registry, nullptr);
    bool stored = false;
    // The lookup has to fail: registering the class reads the setting but must not create an entry
    // for it.
    EXPECT_NE(registry->getBool("Sg/@preloadTextures", stored), Core::kSuccess); // no entry was added

    // The setting is picked up at the moment the class registers, so changing it needs a new
    // start. The entry is written after the core is up and before getClassMetaSafe registers the
    // class; written later, it would not be seen.
    Core::kqCoreUnregister();
    Core::kqCoreRegister(Core::kqCoreHeaderVersion);
    ASSERT_EQ(Core::kqCoreGetRegistry()->setBool("Sg/@preloadTextures", true), Core::kSuccess);
    kqTextureAttr2::getClassMetaSafe();
    EXPECT_TRUE(kqTextureAttr2::_preloadTexture);

    // Started again without the setting: back to false, not what the last start read.
    Core::kqCoreUnregister();
    Core::kqCoreRegister(Core::kqCoreHeaderVersion);
    // The flag is a static member and outlives the core, so registration has to assign it even
    // when the registry holds no entry. Otherwise the true from the previous start would remain.
    kqTextureAttr2::getClassMetaSafe();
    EXPECT_FALSE(kqTextureAttr2::_preloadTexture);
}

TEST_F(TextureAttrs, SettingAnImageDropsTheImageHandle)
{
    Gfx::kqImage2* named = namedImage("named");
    Gfx::kqImage2* given = namedImage("given");
    kqTextureAttr2* t = make<kqTextureAttr2>();
    // With only the handle set, getImage finds the image through it.
    t->_imageHandle.setObject(named);
    ASSERT_FALSE(t->_imageHandle.isNull());
    Gfx::kqImage2* image = t->getImage();
    EXPECT_EQ(image, named);
    // getImage adds a reference for its caller, so each result is released here, apart from the
    // references the test holds from namedImage.
    image->release();

    // Setting an image directly clears the handle, so from now on getImage has one source to
    // answer from, and it gives the new image.
    t->setImage(given);
    EXPECT_TRUE(t->_imageHandle.isNull());
    image = t->getImage();
    EXPECT_EQ(image, given);
    image->release();
    // Handles are shared: the texture's and the image's device handles go together.
    t->setTextureHandle(5);
    EXPECT_EQ(given->_texHandle, 5);
    EXPECT_EQ(t->peekTextureHandle(), 5);
    t->release();
    given->release();
    named->release();
}

TEST_F(TextureAttrs, FindOrAddTextureComparesImageNamesWithoutCase)
{
    // Two separate images and two separate textures whose image names differ only in the case of
    // one letter.
    Gfx::kqImage2* upper = namedImage("Skin");
    Gfx::kqImage2* lower = namedImage("skin");
    kqTextureAttr2* first = make<kqTextureAttr2>();
    kqTextureAttr2* second = make<kqTextureAttr2>();
    kqTextureAttr2* bare = make<kqTextureAttr2>();
    kqTextureAttr2* bare2 = make<kqTextureAttr2>();
    first->setImage(upper);
    second->setImage(lower);
    kqTextureInfo* info = kqTextureInfo::instantiateFromPool(nullptr);
    // A new information object already has its list, which is empty, so callers can read the count
    // without a null check.
    ASSERT_NE(info->_textureList, nullptr);
    EXPECT_EQ(info->_textureList->_count, 0);

    // The texture is not known yet, so it is added and handed back itself. The result carries a
    // reference of its own, which is why every call is followed by a release.
    kqTextureAttr2* found = info->findOrAddTexture(first);
    EXPECT_EQ(found, first);
    found->release();
    // "skin" matches the stored "Skin", so the answer is the first texture, the second is not
    // added, and the count stays at 1.
    found = info->findOrAddTexture(second);
    EXPECT_EQ(found, first);
    found->release();
    EXPECT_EQ(info->_textureList->_count, 1);
    // Textures without an image share the empty name.
    found = info->findOrAddTexture(bare);
    EXPECT_EQ(found, bare);
    found->release();
    // The second texture without an image finds the first one. The list ends with two entries: one
    // for the skin name and one for the empty name.
    found = info->findOrAddTexture(bare2);
    EXPECT_EQ(found, bare);
    found->release();
    EXPECT_EQ(info->_textureList->_count, 2);

    kqTextureList* any = kqTextureList::instantiateFromPool(nullptr);
    EXPECT_EQ(any->append(info), Core::kSuccess); // any object
    any->release();
    for (Core::kqObject* o : {static_cast<Core::kqObject*>(info), static_cast<Core::kqObject*>(first),
                              static_cast<Core::kqObject*>(second), static_cast<Core::kqObject*>(bare),
                              static_cast<Core::kqObject*>(bare2), static_cast<Core::kqObject*>(upper),
                              static_cast<Core::kqObject*>(lower)})
        o->release();
}

TEST_F(TextureAttrs, TextureBindsAreNumberedInCreationOrderAndCopiesKeepTheNumber)
{
    kqTextureBindAttr2* a = make<kqTextureBindAttr2>();
    kqTextureBindAttr2* b = make<kqTextureBindAttr2>();
    // Zero is not given out as a number, so a bind whose number is 0 was not numbered.
    EXPECT_NE(a->getSortId(), 0u);
    // This holds because no other bind is made between the two.
    EXPECT_EQ(b->getSortId(), a->getSortId() + 1);
    for (int mode : {0, 1})
    {
        // Both copy modes must keep the number of the original, so a copy sorts together with it.
        // createCopy answers a base type, hence the cast.
        auto* copy = static_cast<kqTextureBindAttr2*>(a->createCopy(mode));
        EXPECT_EQ(copy->getSortId(), a->getSortId()) << mode;
        copy->release();
    }
    // Never stored: a binding read from a file is numbered when it is made.
    kqTextureBindAttr2* back = TestFiles::readFirst<kqTextureBindAttr2>(TestFiles::writeObjects({{"a", a}}));
    ASSERT_NE(back, nullptr);
    // Only the order is checked, not the next number, because copies were made after b.
    EXPECT_GT(back->getSortId(), b->getSortId());
    // The class does not describe the member at all, so the file writer has no field through which
    // to store it.
    EXPECT_EQ(kqTextureBindAttr2::getClassMetaSafe()->getField("_sortId"), nullptr);
    back->release();
    b->release();
    a->release();
}
