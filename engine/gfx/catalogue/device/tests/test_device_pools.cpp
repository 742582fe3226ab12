// The device's object pools (element layout and objects made in place), the blender list's
// shut-down, the index-format name accessor and the device's default stage operations.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/object/kqMetaObject.h"
#include "engine/core/strings/kqObjectHandleManager.h"
#include "engine/core/system/kqCore.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "engine/math/linear/kqVector.h"

using namespace Vyx;
using namespace Vyx::Gfx;
using Core::kqMetaObject;

namespace
{

// Each test gets a Core of its own with the Gfx classes registered in it, and loses it again at
// the end. The blender test below needs two Cores in a row and the name test needs none, so both
// stand outside this fixture.
class DevicePools : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The Core has to be up before kqGfxRegister, which adds the Gfx classes to it.
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        kqGfxRegister();
    }
    void TearDown() override { Core::kqCoreUnregister(); }
};

// The classes are held as functions, not as meta objects, because kPools is built at program
// start, before SetUp has registered a Core to ask.
struct PoolCase
{
    const char* name;
    kqMetaObject* (*poolClass)();
    kqMetaObject* (*elementClass)();
    uint32_t nativeAlignment;
    // Returns true when all held; otherwise why carries the first failure.
    bool (*check)(std::string& why);
};

// A pool made through its meta object lays its elements out for the element class, makes
// them in place as that class, hands them out one each and makes none twice.
template <class Pool, class T> bool checkPool(std::string& why)
{
    // Asking for the element class first gives a count to measure from: every later check compares
    // with before, so objects made elsewhere do not disturb it.
    kqMetaObject* element = T::getClassMetaSafe();
    const int32_t before = element->getInstanceCount(false);
    auto* pool = static_cast<Pool*>(kqMetaObject::createInstance(Pool::getClassMetaSafe(), nullptr));
    // The comma sets the message and then returns false. There is no pool to release on this path.
    if (!pool)
        return why = "no pool", false;
    // The element size must be the class size rounded up to the alignment. For a class of 20 bytes
    // aligned to 8 only 24 passes: 16 is below 20, and 32 is not below 20 + 8.
    const uint32_t alignment = pool->_elementAlignment, size = pool->_elementSize;
    // The larger of the two alignments counts: a class that requires 4 while the compiler wants 8
    // must be laid out at 8.
    uint32_t expected = element->_requiredAlignment < alignof(T) ? uint32_t(alignof(T)) : element->_requiredAlignment;
    // The chain stops at its first failure, so later steps run only on a pool whose layout held,
    // and the release below is reached either way.
    if (alignment != expected)
        why = "alignment " + std::to_string(alignment) + ", not " + std::to_string(expected);
    else if (size % alignment != 0 || size < uint32_t(element->_sizeofSize) || size >= element->_sizeofSize + alignment)
        why = "element size " + std::to_string(size) + " for a class of " + std::to_string(element->_sizeofSize);
    else if (pool->setInitialCapacity(2) != Core::kSuccess)
        why = "no capacity";
    else if (element->getInstanceCount(false) != before + 2)
        why = "the bucket's elements were not made in place";
    else
    {
        // Two elements come from the initial capacity; the third forces the pool to grow, so
        // alignment and class are checked in a bucket the pool made by itself.
        T* a = pool->allocate();
        T* b = pool->allocate();
        T* c = pool->allocate(); // a second bucket
        if (!a || !b || !c || a == b || b == c)
            why = "elements were not handed out";
        else if (reinterpret_cast<uintptr_t>(a) % alignment || reinterpret_cast<uintptr_t>(c) % alignment)
            why = "an element is not aligned";
        else if (a->getMeta() != element || c->getMeta() != element || a->getRefCount() != 1)
            why = "an element is not an object of its class";
        else if (pool->getAllocatedCount() != 3)
            why = "the pool counts " + std::to_string(pool->getAllocatedCount());
        else
        {
            pool->release(b);
            pool->release(b); // a second return changes nothing
            // The count falls from 3 to 2 once, not twice. The allocate() in this condition also
            // takes b out again, which brings the count back to 3 for the check after the odd
            // addresses.
            if (pool->getAllocatedCount() != 2 || pool->allocate() != b)
                why = "a returned element is not handed out again";
            // An address inside an element in use, or one outside every bucket, frees nothing.
            pool->release(reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(a) + alignment));
            // This is the last aligned address within c's element, so it passes any test of
            // alignment or bucket range and can only be refused for not being an element's start.
            pool->release(reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(c) + size - alignment));
            // Aligned like a true element, so alignment cannot give it away.
            alignas(T) uint8_t foreign[sizeof(T)] = {};
            pool->release(reinterpret_cast<T*>(foreign));
            // a, b and c are in use here. An earlier message is kept, since the count may be off
            // for that reason.
            if (why.empty() && pool->getAllocatedCount() != 3)
                why = "an address that is no element start was returned: the pool counts " +
                      std::to_string(pool->getAllocatedCount());
        }
    }
    // The pool's own release takes an element; the cast reaches the object's release, which drops
    // the reference to the pool itself.
    static_cast<Core::kqObject*>(pool)->release();
    // a, b and c were not handed back, so the pool must also release elements that are still in
    // use.
    if (why.empty() && element->getInstanceCount(false) != before)
        why = "the pool's release left " + std::to_string(element->getInstanceCount(false) - before) + " elements";
    return why.empty();
}

template <class T> kqMetaObject* metaOf() { return T::getClassMetaSafe(); }

// A row repeats its pool and element in checkPool's arguments, and both places must name the same
// pair. The string is compared with the meta object's own name.
const PoolCase kPools[] = {
    {"kqIndexArrayPool", &metaOf<kqIndexArrayPool>, &metaOf<kqIndexArray2>, alignof(kqIndexArray2),
     &checkPool<kqIndexArrayPool, kqIndexArray2>},
    {"kqShaderPool", &metaOf<kqShaderPool>, &metaOf<kqShader>, alignof(kqShader), &checkPool<kqShaderPool, kqShader>},
    {"kqTexturePool", &metaOf<kqTexturePool>, &metaOf<kqTexture>, alignof(kqTexture),
     &checkPool<kqTexturePool, kqTexture>},
    {"kqVertexArrayPool", &metaOf<kqVertexArrayPool>, &metaOf<kqVertexArray>, alignof(kqVertexArray),
     &checkPool<kqVertexArrayPool, kqVertexArray>},
    {"kqOglInternalLightPool", &metaOf<kqOglInternalLightPool>, &metaOf<kqOglInternalLight>,
     alignof(kqOglInternalLight), &checkPool<kqOglInternalLightPool, kqOglInternalLight>},
};

// Gives null when there is no current handle manager as well as when nothing is bound under the
// name.
Core::kqObject* byHandle(const char* ns, const char* name)
{
    Core::kqObjectHandleManager* handles = Core::kqObjectHandleManager::getCurrent();
    return handles ? handles->lookupHandle(Core::kqHandleName(Core::kqName(ns), Core::kqName(name))).getObject()
                   : nullptr;
}

} // namespace

TEST_F(DevicePools, EachPoolMakesItsElementClassInPlaceWithItsLayout)
{
    for (const PoolCase& c : kPools)
    {
        // Called inside the loop, when the fixture's Core is up.
        kqMetaObject* pool = c.poolClass();
        ASSERT_NE(pool, nullptr) << c.name;
        EXPECT_STREQ(pool->getName(), c.name);
        ASSERT_NE(pool->_parent, nullptr) << c.name;
        EXPECT_STREQ(pool->_parent->getName(), "kqPool") << c.name;
        ASSERT_NE(c.elementClass(), nullptr) << c.name;
        EXPECT_GE(c.nativeAlignment, 4u) << c.name;
        std::string why;
        EXPECT_TRUE(c.check(why)) << c.name << ": " << why;
    }
}

// A pool built with a caller's own element size (smaller than its class) holds
// plain words: the element operations make and release nothing there.
TEST_F(DevicePools, APoolOfSlotsHoldsPlainWords)
{
    kqMetaObject* element = kqOglInternalLight::getClassMetaSafe();
    const int32_t before = element->getInstanceCount(false);
    auto* pool = kqOglInternalLightPool::instantiateFromPool(nullptr);
    ASSERT_NE(pool, nullptr);
    // Four slots of one pointer each, 8 bytes on a 64-bit platform, in place of the light's own
    // layout.
    ASSERT_EQ(pool->setInitialCapacity(uint32_t(sizeof(void*)), uint32_t(alignof(void*)), 4), Core::kSuccess);
    EXPECT_EQ(element->getInstanceCount(false), before);
    // The request repeats the size and alignment the capacity was set with.
    void** slot = static_cast<void**>(pool->allocateElement(uint32_t(sizeof(void*)), uint32_t(alignof(void*))));
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(*slot, nullptr);
    EXPECT_EQ(pool->allocate(), nullptr); // not laid out for lights
    static_cast<Core::kqObject*>(pool)->release();
    // The release must also take the slots for words; treating them as lights would touch memory
    // beyond a slot.
    EXPECT_EQ(element->getInstanceCount(false), before);
}

// The Core's shut-down unbinds the device's blenders and lets their list go: a list made
// again in the next Core is a new one, bound under "vertexblender".
TEST(DeviceBlenders, TheCoresShutDownLetsTheBlenderListGo)
{
    Core::kqCoreRegister(Core::kqCoreHeaderVersion);
    kqGfxRegister();
    ASSERT_EQ(kqVertexBlender::startRegistry(), Core::kSuccess);
    ASSERT_NE(byHandle("vertexblender", "Default"), nullptr);
    // stopRegistry is left out on purpose: the Core's shut-down has to do its work.
    Core::kqCoreUnregister();

    Core::kqCoreRegister(Core::kqCoreHeaderVersion);
    kqGfxRegister();
    ASSERT_EQ(kqVertexBlender::startRegistry(), Core::kSuccess);
    // The lookup runs in the second Core, so the blender must have been bound anew after the first
    // one went.
    Core::kqObject* blender = byHandle("vertexblender", "Default");
    ASSERT_NE(blender, nullptr);
    EXPECT_TRUE(blender->isOfType(kqVertexBlenderDefault::getClassMetaSafe()));
    // Here the list is stopped by hand while the Core is still up, so the handle can be seen to
    // go.
    kqVertexBlender::stopRegistry();
    EXPECT_EQ(byHandle("vertexblender", "Default"), nullptr);
    Core::kqCoreUnregister();
}

// The width is in bytes and the name gives bits: 2 becomes i16, and platform 4 adds _zorva.
// Platform 0 adds nothing. Widths 3 and 8 and platform -1 are refused.
TEST(IndexFormatNames, ThePlatformTypeStringNamesWidthAndPlatform)
{
    struct Case
    {
        uint32_t width;
        int32_t platform;
        const char* name; // null: no name
    } cases[] = {
        {1, 0, "i8"},        {2, 0, "i16"},        {4, 0, "i32"},        {2, 1, "i16_dx"},   {1, 2, "i8_wii"},
        {2, 4, "i16_zorva"}, {4, 7, "i32_osx"},    {3, 0, nullptr},      {8, 0, nullptr},    {2, -1, nullptr},
    };
    for (const Case& c : cases)
    {
        char name[32];
        // With no terminator in the buffer beforehand, the comparison holds only if the function
        // writes one, also when it refuses and must leave an empty string.
        std::memset(name, 'x', sizeof name);
        const bool named = kqGfxPlatformTypeString(c.width, c.platform, name);
        EXPECT_EQ(named, c.name != nullptr) << c.width << " " << c.platform;
        EXPECT_STREQ(name, c.name ? c.name : "") << c.width << " " << c.platform;
    }
}

// setTextureWrap3D is setTextureWrap with the third wrap left out; the stage type and argument
// operations change nothing.
TEST_F(DevicePools, TheThreeWrapFormSetsTheTwoWrapsOfItsStage)
{
    auto* device =
        static_cast<kqVisualContext*>(kqMetaObject::createInstance(kqVisualContext::getClassMetaSafe(), nullptr));
    ASSERT_NE(device, nullptr);
    // Has to come before the stages are used; the next line makes sure that stages 0 and 1 both
    // exist.
    device->registerStandardConstants();
    ASSERT_GE(device->_textureWrapFilter._count, 2u);
    // Copies a stage's 16 bytes out, so a later call cannot change what was read. A stage without
    // an element reads as zeros.
    auto stage = [&](int32_t s)
    {
        Math::kqVec4i v{};
        if (void* e = device->stageElement(device->_textureWrapFilter, s, 16, "test"))
            std::memcpy(&v, e, 16);
        return v;
    };
    device->setTextureWrap(KQ_GFX_TEXTURE_WRAP_CLAMP, KQ_GFX_TEXTURE_WRAP_REPEAT, 0);
    device->setTextureWrap3D(KQ_GFX_TEXTURE_WRAP_CLAMP, KQ_GFX_TEXTURE_WRAP_REPEAT, KQ_GFX_TEXTURE_WRAP_BORDER, 1);
    const Math::kqVec4i one = stage(0), two = stage(1);
    EXPECT_EQ(two.x, int32_t(KQ_GFX_TEXTURE_WRAP_CLAMP));
    EXPECT_EQ(two.y, int32_t(KQ_GFX_TEXTURE_WRAP_REPEAT));
    // All 16 bytes are compared, not only x and y, so the border wrap given as the third must have
    // left no trace.
    EXPECT_EQ(std::memcmp(&one, &two, 16), 0);
    device->setTextureStageType(1, 5);
    device->setTextureStageArgument(1, 1, 3);
    const Math::kqVec4i after = stage(1);
    EXPECT_EQ(std::memcmp(&after, &two, 16), 0);
    // The other defaults: no resize, no second colour target, handles stored as given.
    EXPECT_FLOAT_EQ(device->getGammaCorrection(), 1.0f);
    EXPECT_EQ(device->resizeBackBuffer(640, 960), Core::kFailure);
    EXPECT_EQ(device->getCurrentColorSurface(KQ_GFX_RENDER_TARGET_INDEX(1)), nullptr);
    // Only the addresses matter. They are cleared again before the release, so the device does not
    // keep pointers to locals.
    int window = 0, context = 0;
    device->setNativeWindowHandle(&window);
    device->setNativeDeviceHandle(&context);
    EXPECT_EQ(device->getNativeWindowHandle(), &window);
    EXPECT_EQ(device->getNativeDeviceHandle(), &context);
    device->setNativeWindowHandle(nullptr);
    device->setNativeDeviceHandle(nullptr);
    device->releaseShaderConstants();
    device->release();
}
