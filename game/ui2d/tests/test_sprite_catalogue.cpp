// The sprite and image classes as the catalogue gives them: shapes, defaults, the records made
// with their lists, the transform pool's element class and the loose-texture record's hooks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/core/object/kqObject.h"
#include "engine/sg/transform/kqTransform.h"
#include "game/ui2d/SpriteCatalogue.h"

using namespace Vyx;
using namespace Vyx::Game;

namespace
{

// Registers the classes anew for each test, because the helpers look everything up by class name.
// Objects held in a test's local smart pointers are gone before TearDown runs, so they are
// released while their classes are still registered; a pointer kept in the fixture itself would
// outlive them.
struct SpriteCatalogue : ::testing::Test
{
    // The engine's classes first, as the game registers them, and gone again after.
    void SetUp() override
    {
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        Gfx::kqGfxRegister();
        Attrs::kqAttrsRegister();
        Sg::kqSgRegisterMetaObjects();
        registerSpriteCatalogueClasses();
    }
    void TearDown() override { Core::kqCoreUnregister(); }

    // Creation goes through the registered name, so a test using this also proves that the class
    // can be found by it. T must be the class that the name stands for, and callers check the
    // pointer before using it.
    template <class T> static Core::kqSmartPointer<T> make(const char* name)
    {
        Core::kqSmartPointer<T> out;
        Core::kqMetaObject::createInstanceByName(out, name);
        return out;
    }
    // An unknown class gives null here instead of a call through a null meta-object, so the
    // caller's assertion reports it with the field's name.
    static const Core::kqMetaField* field(const char* cls, const char* name)
    {
        Core::kqMetaObject* meta = Core::kqFindMetaObject(cls);
        return meta ? meta->getField(name) : nullptr;
    }
};

// At namespace scope because the hook lambdas capture nothing and so cannot reach a test's local
// variables.
int gLoaded = 0, gUnloaded = 0;

} // namespace

TEST_F(SpriteCatalogue, TheTablesShapeAndTheRecordsDefaults)
{
    Core::kqMetaObject* table = SpriteAnimations::getClassMetaSafe();
    // The meta-object's count includes inherited fields, so the parent's count is taken off to
    // leave those the class adds. Adding or removing a field in SpriteAnimations changes this
    // number.
    EXPECT_EQ(table->getMetaFieldCount() - table->_parent->getMetaFieldCount(), 67);
    struct Row
    {
        const char* name;
        const char* kind;
    };
    // Samples the three ways the table holds its entries: counted vectors, reference arrays of
    // fixed length and a single reference.
    for (const Row& r : {Row{"_gems", "kqVectorMetaField"}, Row{"_explosions", "kqVectorMetaField"},
                         Row{"_leftExplosions", "kqVectorMetaField"}, Row{"_muteGems", "kqObjectRefArrayMetaField"},
                         Row{"_strumArrow3", "kqObjectRefArrayMetaField"}, Row{"_tracer", "kqObjectRefMetaField"}})
    {
        const Core::kqMetaField* f = field("SpriteAnimations", r.name);
        ASSERT_NE(f, nullptr) << r.name;
        EXPECT_STREQ(f->getMeta()->getName(), r.kind) << r.name; // the field's own kind
    }
    auto table2 = make<SpriteAnimations>("SpriteAnimations");
    ASSERT_TRUE(table2);
    // The fixed arrays have their length from the start, while a vector starts with a count of 0.
    // Looking up entry 0 in an empty vector must therefore give null, not read past its end.
    EXPECT_EQ(std::size(table2->_muteGems), 2u);
    EXPECT_EQ(std::size(table2->_strumArrow2), 3u);
    EXPECT_EQ(table2->_gems._count, 0u);
    EXPECT_EQ(table2->lane(0), nullptr);
    EXPECT_EQ(table2->find("_explosions", 0), nullptr);

    auto options = make<ZorvaSpriteOptInfo>("ZorvaSpriteOptInfo");
    ASSERT_TRUE(options);
    EXPECT_EQ(options->_splitSize, 512);
    EXPECT_EQ(options->_alphaThreshold, 8u);
    auto info = make<ExternalImageInfo>("ExternalImageInfo");
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->_discardOriginal);
    auto images = make<Data::ExternalImageSystem>("ExternalImageSystem");
    ASSERT_TRUE(images);
    EXPECT_STREQ(images->_loadingType.c_str(), "Unknown");
    // Both exist as soon as the record is made, with no load call before them.
    EXPECT_NE(images->_loadedImages, nullptr);
    EXPECT_NE(images->_textureArchive, nullptr);
    auto sprites = make<Data::SpriteAnimationSystem>("SpriteAnimationSystem");
    ASSERT_TRUE(sprites);
    EXPECT_EQ(sprites->_spriteAnimationFiles._count, 0u);
    auto box = make<ZorvaBox>("ZorvaBox");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->_width, 0);
}

TEST_F(SpriteCatalogue, ABucketAndAVertexArrayAreMadeWithTheirLists)
{
    auto bucket = make<ZorvaSpriteBucket>("ZorvaSpriteBucket");
    ASSERT_TRUE(bucket);
    EXPECT_NE(bucket->_primitiveCounts, nullptr);
    EXPECT_NE(bucket->_vertexArrays, nullptr);
    // Unlike the lists, the first attribute slot starts out null, so code that reads it must allow
    // for that.
    EXPECT_EQ(bucket->_attrSet[0], nullptr);
    auto vertices = make<ZorvaSpriteVertexArray>("ZorvaSpriteVertexArray");
    ASSERT_TRUE(vertices);
    EXPECT_NE(vertices->_positions, nullptr);
    EXPECT_NE(vertices->_texcoords, nullptr);
    EXPECT_NE(vertices->_colors, nullptr);
}

// The pool's elements are kqTransform nodes, or the override's class when it is one; another
// class is reported and kqTransform made.
TEST_F(SpriteCatalogue, TheTransformPoolMakesTransformNodes)
{
    auto pool = make<ZorvaTransformPool>("ZorvaTransformPool");
    ASSERT_TRUE(pool);
    EXPECT_EQ(pool->getElementClass(), Sg::kqTransform::getClassMetaSafe());
    // A slot may be larger than a transform but not smaller, or a node would run over into its
    // neighbour.
    EXPECT_GE(pool->_elementSize, Sg::kqTransform::getClassMetaSafe()->_sizeofSize);
    // The qualified name selects the base pool's version, which is given the element size, the
    // alignment and a capacity of 4 elements.
    ASSERT_EQ(pool->Core::kqPool::setInitialCapacity(pool->_elementSize, pool->_elementAlignment, 4), Core::kSuccess);
    Sg::kqTransform* node = pool->allocate();
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->getMeta()->isOfType(Sg::kqTransform::getClassMetaSafe()));
    // The node goes back with the same element size the pool was set up with, and before the
    // override below is touched.
    pool->kqPool::free(node, pool->_elementSize);
    // A box is no transform, so the element class must stay kqTransform even with this override
    // set.
    pool->_typeOverride = ZorvaBox::getClassMetaSafe();
    EXPECT_EQ(pool->getElementClass(), Sg::kqTransform::getClassMetaSafe());
    pool->_typeOverride = nullptr;
}

// Made from a file, the record asks the load hook once and the unload hook once; made in code,
// or released again, it asks neither.
TEST_F(SpriteCatalogue, TheLooseTextureRecordCallsEachHookOnce)
{
    // The hooks are static and shared by all records, so the previous ones are kept to be put back
    // at the end.
    const ExternalImageInfo::Hook oldLoaded = ExternalImageInfo::_loadedCallback;
    const ExternalImageInfo::Hook oldUnloaded = ExternalImageInfo::_unloadedCallback;
    ExternalImageInfo::_loadedCallback = [](ExternalImageInfo*) { ++gLoaded; };
    ExternalImageInfo::_unloadedCallback = [](ExternalImageInfo*) { ++gUnloaded; };
    gLoaded = gUnloaded = 0;
    {
        auto plain = make<ExternalImageInfo>("ExternalImageInfo");
        ASSERT_TRUE(plain);
        // userRelease() is called directly and leaves the record alive, which lets one object go
        // through the whole sequence.
        plain->userRelease(); // its loaded hook never ran
        EXPECT_EQ(gUnloaded, 0);
        // Instantiating runs the loaded hook and sets _loadedCalled. The first release after it
        // runs the unloaded hook and clears the flag, so the second finds nothing to undo and
        // gUnloaded stays at 1.
        plain->userInstantiate(true);
        EXPECT_EQ(gLoaded, 1);
        EXPECT_TRUE(plain->_loadedCalled);
        plain->userRelease();
        plain->userRelease();
        EXPECT_EQ(gUnloaded, 1);
        EXPECT_FALSE(plain->_loadedCalled);
    }
    // Put back only after the inner block has closed, so the record is destroyed while the
    // counting hooks are still in place.
    ExternalImageInfo::_loadedCallback = oldLoaded;
    ExternalImageInfo::_unloadedCallback = oldUnloaded;
}
