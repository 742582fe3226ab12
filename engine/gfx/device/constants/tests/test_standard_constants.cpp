// The device's 74 standard constants: their types and defaults, the device storage the bound
// ones read, the configured defaults, and the fog and colour-material forms.
#include <cfloat>
#include <cstring>
#include <string>

#include "engine/core/text/kqRegistry.h"
#include "engine/gfx/device/constants/tests/support_constants.h"

using namespace Vyx;
using namespace Vyx::Gfx;
using namespace Vyx::Gfx::Testing;
using Math::kqVec4f;
using Math::kqVec4i;

namespace
{
// The device and the helper used here come from ConstantsTest. A name is looked up in two steps,
// first to a handle and then to its record, so an unknown name ends as a null pointer, which the
// tests below rely on.
class StandardConstants : public ConstantsTest
{
protected:
    kqVCConstant* find(const char* name) { return helper->getConstant(helper->findConstantHandle(Core::kqStringRef(name))); }
};
} // namespace

TEST_F(StandardConstants, EveryStandardConstantHasItsTypeAndItsRecordField)
{
    device->registerStandardConstants();
    struct Row
    {
        const char* name;
        uint32_t type;
        uint32_t count; // with the array mark for bound ones
    };
    // A sample of the standard constants. The array mark is or-ed into the count, so kqVCExternal
    // | 2 means two elements read from storage the device holds, while a plain 1 is a single value
    // the record owns.
    const Row rows[] = {
        {"kq_alphablending_enable", KQ_VC_TYPE_BOOL, 1},
        {"kq_alphablending_mode", KQ_VC_TYPE_VEC4I, 1},
        {"kq_alphatest_refvalue", KQ_VC_TYPE_FLOAT, 1},
        {"kq_matrix_blending", KQ_VC_TYPE_VEC4F, kqVCExternal | 768},
        {"kq_clear_stencil", KQ_VC_TYPE_INT, 1},
        {"kq_color_value", KQ_VC_TYPE_VEC4F, 1},
        {"kq_matrix_modelview", KQ_VC_TYPE_MATRIX, kqVCExternal | 1},
        {"kq_matrix_projection", KQ_VC_TYPE_MATRIX, kqVCExternal | 1},
        {"kq_matrix_mvp", KQ_VC_TYPE_MATRIX, 1},
        {"kq_texture_enabled", KQ_VC_TYPE_BOOL, kqVCExternal | 2},
        {"kq_texture_wrapfilter", KQ_VC_TYPE_VEC4I, kqVCExternal | 2},
        {"kq_texture_lodbias", KQ_VC_TYPE_FLOAT, kqVCExternal | 2},
        {"kq_matrix_texture", KQ_VC_TYPE_MATRIX, kqVCExternal | 16},
        {"kq_hasVertexColor", KQ_VC_TYPE_BOOL, 1},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name);
        kqVCConstant* c = find(r.name);
        // The assertion ends the test here when a name is missing, because the lines below read
        // through the pointer.
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->_type, r.type);
        EXPECT_EQ(c->_count, r.count);
    }
    int registered = 0;
// Expanded once for each name in the list, this adds 1 when the device's own pointer is the record
// that a lookup by name finds. The null check matters: a constant missing on both sides would
// otherwise compare equal and be counted.
#define KQ_COUNT(stem, name)                                                                                 \
    registered += device->_##stem##Constant != nullptr && device->_##stem##Constant == find(name);
    KQ_GFX_SHADER_CONSTANT_NAMES(KQ_COUNT)
#undef KQ_COUNT
    EXPECT_EQ(registered, 74);
    // Bound constants must point into the device's storage rather than at a copy, so addresses are
    // compared, not contents. The texture matrices start at slot 2, right after the model-view
    // matrix in slot 1.
    EXPECT_EQ(find("kq_matrix_modelview")->_value, &device->_matrices[1]);
    EXPECT_EQ(find("kq_matrix_texture")->_value, &device->_matrices[2]);
    EXPECT_EQ(find("kq_matrix_blending")->_value, device->_blendVectors._storage._block);
    EXPECT_EQ(device->_blendVectors._count, 768u);
    // Two stages, both off, whatever GL would report.
    auto* enabled = static_cast<const uint32_t*>(find("kq_texture_enabled")->_value);
    // Or-ing the two flags gives 0 only when both are 0.
    EXPECT_EQ(enabled[0] | enabled[1], 0u);
    // Defaults of a few owning constants.
    EXPECT_EQ(*static_cast<uint32_t*>(find("kq_colormask_rgba")->_value), 0xFFFFFFFFu);
    EXPECT_EQ(*static_cast<int32_t*>(find("kq_stencil_function")->_value), 7);
    EXPECT_EQ(*static_cast<float*>(find("kq_clear_depth")->_value), 1.0f);
    EXPECT_EQ(*static_cast<uint32_t*>(find("kq_material_specular_state")->_value), 1u);
    // The cast to a const reference allows the address of a temporary to be taken; it lives until
    // the end of the full expression, long enough for the 16-byte compare.
    EXPECT_EQ(std::memcmp(find("kq_blending_mode")->_value, &(const kqVec4i&)kqVec4i{4, 5, 0, 0}, 16), 0);
}

TEST_F(StandardConstants, TheRegistryPresetsConstantsByName)
{
    Core::kqRegistry* registry = Core::kqCoreGetRegistry();
    ASSERT_NE(registry, nullptr);
    // The entries have to be in the registry before the constants are registered, since that call
    // is what reads them.
    ASSERT_EQ(registry->setString("Gfx/DefaultShaderConstants/@kq_color_value", "1 0 0 1"), Core::kSuccess);
    ASSERT_EQ(registry->setString("Gfx/DefaultShaderConstants/@vq_glow", "0.5 0.25 0 1"), Core::kSuccess);
    ASSERT_EQ(registry->setString("Gfx/DefaultShaderConstants/@vq_bad", "not numbers"), Core::kSuccess);
    device->registerStandardConstants();
    EXPECT_EQ(std::memcmp(find("kq_color_value")->_value, &(const kqVec4f&)kqVec4f{1, 0, 0, 1}, 16), 0);
    // A preset whose name is not a standard one gets a constant of its own, made from the four
    // numbers in its text.
    ASSERT_NE(find("vq_glow"), nullptr);
    EXPECT_EQ(std::memcmp(find("vq_glow")->_value, &(const kqVec4f&)kqVec4f{0.5f, 0.25f, 0, 1}, 16), 0);
    // Text that does not parse as numbers makes no constant at all, rather than one holding zeros.
    EXPECT_EQ(find("vq_bad"), nullptr);
    registry->setString("Gfx/DefaultShaderConstants/@kq_color_value", "");
}

TEST_F(StandardConstants, FogWithStartEqualToEndHasTheLargestFloatAsItsScale)
{
    device->registerStandardConstants();
    kqFogParams fog{};
    fog._color = kqVec4f{0.5f, 0.5f, 0.5f, 1.0f};
    fog._mode = KQ_GFX_FOG_MODE_EXP;
    fog._near = fog._far = 10.0f;
    fog._density = 0.25f;
    // The qualified call runs the base class's version even if the device's class overrides it, so
    // only the constant's record is under test.
    device->kqBaseVisualContext::setFogParams(fog);
    // The record holds density, near, far and the scale 1 / (far - near). With near and far both
    // 10 that would divide by zero, so the largest float stands in and the value stays finite.
    EXPECT_EQ(std::memcmp(find("kq_fog_parameters")->_value, &(const kqVec4f&)kqVec4f{0.25f, 10, 10, FLT_MAX}, 16), 0);
    fog._far = 20.0f;
    device->kqBaseVisualContext::setFogParams(fog);
    kqFogParams back = device->getFogParams();
    EXPECT_EQ(back._density, 0.25f);
    EXPECT_EQ(back._near, 10.0f);
    EXPECT_EQ(back._far, 20.0f);
    EXPECT_EQ(back._mode, KQ_GFX_FOG_MODE_EXP);
    // Near 10 and far 20 give 1 / (20 - 10), which rounds to exactly 0.1f, so an exact compare
    // holds.
    EXPECT_EQ(static_cast<const kqVec4f*>(find("kq_fog_parameters")->_value)->w, 0.1f);
}

TEST_F(StandardConstants, TheColourMaterialReadsBackAsItsComponent)
{
    device->registerStandardConstants();
    // The order matters: the check after the loop reads the record left by the last component, the
    // emissive one.
    for (auto component : {KQ_GFX_MATERIAL_COMPONENT_NONE, KQ_GFX_MATERIAL_COMPONENT_AMBIENT,
                           KQ_GFX_MATERIAL_COMPONENT_DIFFUSE, KQ_GFX_MATERIAL_COMPONENT_AMBIENT_AND_DIFFUSE,
                           KQ_GFX_MATERIAL_COMPONENT_SPECULAR, KQ_GFX_MATERIAL_COMPONENT_EMISSIVE})
    {
        device->kqBaseVisualContext::setColorMaterial(component);
        EXPECT_EQ(device->getColorMaterial(), component);
    }
    EXPECT_EQ(std::memcmp(find("kq_materialmode_ades")->_value, &(const kqVec4i&)kqVec4i{0, 0, 1, 0}, 16), 0);
}

TEST_F(StandardConstants, ReleasingDropsEveryRecord)
{
    device->registerStandardConstants();
    device->releaseShaderConstants();
    // Three places could still refer to a dropped record: the device's pointer, the lookup by name
    // and the dirty list. Each must be empty, or later use would reach freed constants.
    EXPECT_EQ(device->_colorConstant, nullptr);
    EXPECT_EQ(helper->findConstantHandle(Core::kqStringRef("kq_color_value")), -1);
    EXPECT_EQ(helper->dirtyHead(), nullptr);
}
