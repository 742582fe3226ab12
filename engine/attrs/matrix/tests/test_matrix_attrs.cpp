// Matrix, texture-matrix, blend-palette and light attributes over a device without a GL
// context: stacks and units (refused units from files), the palette's bound, the lights'
// change marks, numbers and refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/attrs/matrix/kqLightAttrs.h"
#include "engine/attrs/matrix/kqMatrixAttrs.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"

using namespace Vyx;
using namespace Vyx::Attrs;
using namespace Vyx::Gfx;
using Math::kqMatrix44f;
using Math::kqVec4f;

namespace
{

// Element 12 is 0 in the identity matrix, so a non-zero x there marks which matrix reached a
// stack.
kqMatrix44f translation(float x)
{
    kqMatrix44f m = Math::kqMatrix44fIdentity;
    m.m[12] = x;
    return m;
}

// Each test gets freshly registered classes, a device whose stacks are all identity, and a running
// report capture. Attributes made through make belong to the fixture.
class MatrixAttrs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Registration goes from the core classes to the device's and then to the attributes,
        // which build on both.
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        kqGfxRegister();
        kqAttrsRegister();
        Core::kqReportCapture::start();
        device = static_cast<kqVisualContext*>(
            Core::kqMetaObject::createInstance(kqVisualContext::getClassMetaSafe(), nullptr));
        ASSERT_NE(device, nullptr);
        // Identity everywhere means that element 12 of any stack reads 0 until an apply writes
        // there.
        for (auto& m : device->_matrices)
            m = Math::kqMatrix44fIdentity;
    }
    void TearDown() override
    {
        // The attributes go while the device and the class registration still exist; the core is
        // unregistered last.
        for (Core::kqObject* o : held)
            o->release();
        // TearDown also runs after a failed assertion in SetUp, when the device may be null.
        if (device)
            device->release();
        Core::kqReportCapture::stop();
        Core::kqCoreUnregister();
    }
    // The fixture keeps the reference that instantiateFromPool gives and releases it in TearDown,
    // so a test must not release such an object itself without adding a reference.
    template <class T> T* make()
    {
        T* a = T::instantiateFromPool(nullptr);
        held.push_back(a);
        return a;
    }
    // Looks for a part of any captured text, so a test can name the piece that matters without the
    // whole message.
    static bool reported(const char* part)
    {
        for (const std::string& t : Core::kqReportCapture::texts())
            if (t.find(part) != std::string::npos)
                return true;
        return false;
    }
    kqVisualContext* device = nullptr;
    std::vector<Core::kqObject*> held;
};

} // namespace

TEST_F(MatrixAttrs, EachMatrixGoesToItsStackAndReadsItBack)
{
    auto* mv = make<kqModelViewMatrixAttr>();
    auto* projection = make<kqProjectionMatrixAttr>();
    auto* view = make<kqViewMatrixAttr>();
    EXPECT_EQ(std::memcmp(&mv->_m, &Math::kqMatrix44fIdentity, sizeof(kqMatrix44f)), 0);
    // Three different values, so that two crossed stacks would show up in the checks below.
    mv->_m = translation(1), projection->_m = translation(2), view->_m = translation(3);
    mv->apply(device), projection->apply(device), view->apply(device);
    EXPECT_EQ(device->getMatrix(kqMatrixStackModelView).m[12], 1.0f);
    EXPECT_EQ(device->getMatrix(kqMatrixStackProjection).m[12], 2.0f);
    EXPECT_EQ(device->getMatrix(kqMatrixStackView).m[12], 3.0f);
    // A new view attribute starts as identity, with 0 in element 12, so the 3 it ends with must
    // have come from the device.
    auto* back = make<kqViewMatrixAttr>();
    back->synchronizeDefault(device);
    EXPECT_EQ(back->_m.m[12], 3.0f);
    int32_t first = 0, end = 0;
    EXPECT_TRUE(mv->getStaticHandleParameters(&first, &end));
    EXPECT_EQ(first, kModelViewMatrixHandle);
    EXPECT_FALSE(view->getStaticHandleParameters(&first, &end));
}

// finishRead narrowed the 32-bit unit into the 16-bit cache (65537 became 1, 65535 -1), kept
// a stored -2 silently where the texture classes refuse it, and apply took any unit up to 15, -1 included, which named the model-view stack.
TEST_F(MatrixAttrs, TextureMatrixUnitsOutsideTheClassAreRefused)
{
    // 31 is the last unit of the class and 32 the first one outside it. -65536 has all its low 16
    // bits clear, so narrowing would turn it into 0, a valid unit. A stored -1 is not refused: the
    // cached unit is then 0.
    struct Case
    {
        int32_t stored;
        int16_t cached;
    } const cases[] = {{3, 3}, {31, 31}, {32, kqInvalidUnit}, {65535, kqInvalidUnit}, {65537, kqInvalidUnit}, {-1, 0}, {-2, kqInvalidUnit}, {-65536, kqInvalidUnit}};
    for (const Case& c : cases)
    {
        auto* t = make<kqTextureMatrixAttr>();
        t->_unitID = c.stored;
        t->finishRead();
        EXPECT_EQ(t->_cachedUnitID, c.cached) << c.stored;
    }
    EXPECT_TRUE(reported("kqTextureMatrixAttr"));
    // These units are put straight into the cache, past finishRead, so that apply's own check is
    // what stops them. Unit 16 would name stack 18, and unit 40 would name stack 42, beyond the 20
    // stacks looked at here.
    for (const int16_t unit : {int16_t(-1), int16_t(16), int16_t(40)})
    {
        auto* t = make<kqTextureMatrixAttr>();
        t->_cachedUnitID = unit;
        t->_m = translation(9);
        t->apply(device);
        for (int32_t stack = 0; stack < 20; ++stack)
            EXPECT_EQ(device->getMatrix(stack).m[12], 0.0f) << "unit " << unit << ", stack " << stack;
    }
    // 15 is the last unit that reaches the device; it lands on stack 2 + 15 = 17.
    auto* t = make<kqTextureMatrixAttr>();
    t->_cachedUnitID = 15;
    t->_m = translation(5);
    t->apply(device);
    EXPECT_EQ(device->getMatrix(kqMatrixStackTexture0 + 15).m[12], 5.0f);
}

TEST_F(MatrixAttrs, TextureMatrixDefaultsAndTheirSlots)
{
    auto* t = make<kqTextureMatrixAttr>();
    EXPECT_EQ(t->_unitID, -1);
    EXPECT_EQ(t->_outputElementCount, -1);
    EXPECT_STREQ(kqTextureMatrixAttr::_textureMatrixName.c_str(), "kq_matrix_texture");
    int32_t first = 0, end = 0;
    EXPECT_TRUE(t->getStaticHandleParameters(&first, &end));
    EXPECT_EQ(first, kTextureMatrixHandle);
    EXPECT_EQ(end, kTextureMatrixHandleLast + 1);
    auto* r = make<kqRozirTextureMatrixAttr>();
    EXPECT_EQ(r->_repeatU, 1.0f);
    EXPECT_EQ(r->_repeatV, 1.0f);
    EXPECT_EQ(r->_pivotU, 0.0f);
    // 77 is a marker: it is still there afterwards if the refused query wrote nothing.
    first = end = 77;
    EXPECT_FALSE(r->getStaticHandleParameters(&first, &end));
    EXPECT_EQ(first, 77);
}

// A count past the block read matrices from beyond it.
TEST_F(MatrixAttrs, APaletteCountPastItsBlockIsRefused)
{
    auto* palette = make<kqBlendMatricesAttr>();
    // The block holds exactly two matrices, so a count of 2 is the largest that apply accepts.
    ASSERT_EQ(palette->_matrixCache.allocate(2 * sizeof(kqMatrix44f), 16), Core::kSuccess);
    auto* m = static_cast<kqMatrix44f*>(palette->_matrixCache._block);
    m[0] = translation(1), m[1] = translation(2);
    palette->_tag = 42;
    palette->_currentMatrixCount = 2;
    palette->apply(device);
    EXPECT_EQ(device->_blendMatricesCount, 2);
    EXPECT_EQ(device->_blendMatricesTag, 42u);
    // The block stays at two matrices while the count and the tag change. The device still showing
    // count 2 and tag 42 proves that neither half of the update went through.
    palette->_currentMatrixCount = 200;
    palette->_tag = 43;
    palette->apply(device);
    EXPECT_EQ(device->_blendMatricesCount, 2);
    EXPECT_EQ(device->_blendMatricesTag, 42u);
    // apply reports this refusal once in a process, so the check needs the first refused palette
    // of the process to be this one.
    EXPECT_TRUE(reported("200 matrices asked of a palette of 2"));
    // A copy holds the same matrices in a block of its own.
    palette->_currentMatrixCount = 2;
    // The count goes back to one the block can hold before the copy is made. The second matrix is
    // the one compared, which shows that the copy reaches past the first.
    auto* copy = static_cast<kqBlendMatricesAttr*>(palette->createCopy(1));
    held.push_back(copy);
    ASSERT_EQ(copy->getCapacity(), 2u);
    EXPECT_EQ(static_cast<kqMatrix44f*>(copy->_matrixCache._block)[1].m[12], 2.0f);
}

TEST_F(MatrixAttrs, ANewLightIsAPointLightWaitingToBeSent)
{
    auto* light = make<kqLightAttr>();
    EXPECT_EQ(light->_lightType, KQ_GFX_LIGHT_TYPE_POINT);
    EXPECT_EQ(light->_ambient.x, 0.6f);
    EXPECT_EQ(light->_cutoff, 180.0f);
    EXPECT_EQ(light->_attenuation.x, 1.0f);
    EXPECT_EQ(light->_direction.z, 1.0f);
    EXPECT_EQ(light->_cachedDirection.z, -1.0f);
    EXPECT_EQ(light->_lightId, -1);
    EXPECT_TRUE(light->_changed);
    // The parameters carry the change mark, the scene graph's caches do not.
    Core::kqMetaObject* lightMeta = kqLightAttr::getClassMetaSafe();
    // The function attached to a field is what marks the light changed. Comparing the pointers of
    // the other fields with this one shows that they share the same mark.
    Core::kqInvarianceFunction mark = lightMeta->getField("_diffuse")->getInvarianceFunction();
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(lightMeta->getField("_cachedPosition")->getInvarianceFunction(), nullptr);
    for (const char* name : {"_lightType", "_position", "_ambient", "_specular", "_direction", "_falloff", "_cutoff",
                             "_attenuation", "_shininess"})
        EXPECT_EQ(lightMeta->getField(name)->getInvarianceFunction(), mark) << name;
    light->_changed = false;
    // Calling the function by hand shows its effect without going through a setter or a field
    // write.
    mark(light, lightMeta->getField("_diffuse"));
    EXPECT_TRUE(light->_changed);
    light->_changed = false;
    light->setAmbient(kqVec4f{1, 0, 0, 1});
    EXPECT_TRUE(light->_changed);
    Core::kqMetaObject* meta = kqLightAttr::getClassMetaSafe();
    // These fields are not written to files: a light read from a file starts without a device
    // light or number from an earlier run.
    for (const char* name : {"_lightId", "_changed", "_cacheable", "_globalId"})
        EXPECT_FALSE(meta->getField(name)->isPersistent()) << name;
    // 5 is a made-up device light that shows whether copying carries the id over; the copy has to
    // start at -1.
    light->_lightId = 5;
    auto* copy = static_cast<kqLightAttr*>(light->createCopy(1));
    held.push_back(copy);
    EXPECT_EQ(copy->_lightId, -1);
    EXPECT_NE(copy->_globalId, light->_globalId);
    // Compared shallowly, the device light does not count.
    const uint32_t own = copy->_globalId;
    copy->_globalId = light->_globalId;
    EXPECT_TRUE(copy->isAlike(light));
    copy->_globalId = own;
    // The made-up device light is removed before the fixture releases the object.
    light->_lightId = -1;
}

// A light the device could not make (-1) was used as a light: its parameters went to light
// -1 and it was marked sent.
TEST_F(MatrixAttrs, ALightTheDeviceCannotMakeIsSkipped)
{
    auto* light = make<kqLightAttr>();
    light->_lightType = KQ_GFX_LIGHT_TYPE(7); // from a file: a type the device has no light of
    light->apply(device);
    EXPECT_EQ(light->_lightId, -1);
    EXPECT_TRUE(light->_changed);
    EXPECT_TRUE(reported("the device has no light left"));
    auto* state = make<kqLightStateAttr>();
    state->_light = light;
    // The state and the fixture each hold a reference to the light; without this one a single
    // reference would be released twice.
    light->addRef();
    state->_enabled = true;
    state->apply(device); // nothing reaches a light -1
    EXPECT_EQ(light->_lightId, -1);
}

TEST_F(MatrixAttrs, LightNumbersAreSharedGrowAndStartAgain)
{
    const uint32_t before = kqLightAttr::getLightNumbersInUse();
    // The later checks rely on an empty start, so no light of an earlier test may still be alive.
    ASSERT_EQ(before, 0u);
    std::vector<kqLightAttr*> lights;
    std::set<uint32_t> numbers;
    for (int i = 0; i < 129; ++i)
    {
        // Made directly and not through make, because this test releases the lights itself and
        // looks at the pool afterwards.
        lights.push_back(kqLightAttr::instantiateFromPool(nullptr));
        numbers.insert(lights.back()->_globalId);
    }
    // A set drops duplicates, so 129 entries mean that no two living lights share a number.
    EXPECT_EQ(numbers.size(), 129u);
    EXPECT_EQ(numbers.count(kqNoLightNumber), 0u);
    EXPECT_EQ(kqLightAttr::getLightNumbersInUse(), 129u);
    // A reset keeps the light's number: none is taken twice or lost.
    lights[0]->Core::kqObject::reset();
    EXPECT_EQ(kqLightAttr::getLightNumbersInUse(), 129u);
    for (kqLightAttr* l : lights)
        l->release();
    // The last light to go takes the shared pool with it. The next light therefore starts a new
    // pool and gets number 0 again.
    EXPECT_EQ(kqLightAttr::_lightStateIDs, nullptr);
    auto* fresh = make<kqLightAttr>();
    EXPECT_EQ(fresh->_globalId, 0u);
}
