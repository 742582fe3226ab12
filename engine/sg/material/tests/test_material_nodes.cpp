// The common traversal's functions of the material nodes: a technique instance draws its
// subtree once per pass, a material node once per pass of its material's technique (once
// without one, not at all without a material), each pass with its attributes in force.
#include <gtest/gtest.h>

#include <string>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/attrs/state/kqStateAttrs.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/gfx/device/kqGfxVertexClasses.h"
#include "engine/core/system/kqCore.h"
#include "engine/math/catalogue/kqMathRegistration.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/sg/material/kqMaterial.h"
#include "engine/sg/tests/support/support_no_block_left.h"
#include "engine/sg/tests/scenes/support_scene_files.h"
#include "engine/sg/tests/support/support_sg_classes.h"

using namespace Vyx;
using namespace Vyx::Sg;

namespace
{

// Builds small scenes, has displayListText() turn them into text and counts attribute class names
// in it to learn how often a subtree was drawn. effect() supplies a technique with a chosen number
// of passes, drawable() a leaf whose geometry attribute is what gets counted, and layer() the
// attribute set placed above the node under test. Objects come from make() and the tests release
// none themselves; the references they add by hand are those for the _effect pointers.
class MaterialNodes : public Test::NoBlockLeft<Test::SceneObjectsTest>
{
protected:
    // A technique whose pass i carries a blend state on (i odd) or off (i even).
    kqEffect* effect(int32_t passes)
    {
        auto* e = make<kqEffect>();
        auto* t = make<kqTechnique>();
        for (int32_t i = 0; i < passes; ++i)
        {
            auto* p = make<kqTechniquePass>();
            auto* blend = make<Attrs::kqBlendStateAttr>();
            // Three passes give off, on, off, so neighbouring passes differ in state.
            blend->_enabled = (i & 1) != 0;
            p->_attrs->append(blend);
            t->_passList->append(p);
        }
        e->_techniqueList->append(t);
        return e;
    }
    kqGeometry* drawable()
    {
        auto* g = make<kqGeometry>();
        g->_trigger = true;
        g->_attributes->append(make<Attrs::kqGeometryAttr>());
        return g;
    }
    kqAttrSet* layer(kqNode* child)
    {
        auto* s = make<kqAttrSet>();
        s->_trigger = true;
        auto* depth = make<Attrs::kqDepthStateAttr>();
        depth->_enabled = true;
        s->_attributes->append(depth);
        s->appendChild(child);
        return s;
    }
    static int32_t count(const std::string& text, const char* what)
    {
        int32_t n = 0;
        // The search goes on one character after each hit, so overlapping matches count too, and
        // so does a longer class name that contains the text. No match gives 0.
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
};

TEST_F(MaterialNodes, ATechniqueInstanceDrawsItsSubtreeOncePerPass)
{
    auto* ti = make<kqTechniqueInstance>();
    ti->_effect = effect(2);
    ti->_effect->addRef();
    ti->_techniqueIndex = 0;
    ti->appendChild(drawable());
    const std::string list = TestScenes::displayListText(layer(ti));
    EXPECT_EQ(count(list, "kqGeometryAttr"), 2) << list;
    // A lower bound, since the list may name the class in other places than the two passes.
    EXPECT_GE(count(list, "kqBlendStateAttr"), 2) << "each pass's blend state\n" << list;
    ti->_techniqueIndex = 1; // past the list: nothing
    // This puts a second layer over the same instance, which then has two parents; only the new
    // layer is drawn.
    EXPECT_EQ(count(TestScenes::displayListText(layer(ti)), "kqGeometryAttr"), 0);
}

TEST_F(MaterialNodes, AMaterialNodeDrawsOncePerPassOfItsMaterial)
{
    auto* material = make<kqFxMaterial>();
    material->_techniqueInstance->_effect = effect(3);
    material->_techniqueInstance->_effect->addRef();
    material->_techniqueInstance->_techniqueIndex = 0;
    material->setBlendingState(true);
    ASSERT_TRUE(material->_dirty);
    auto* node = make<kqFxMaterialNode>();
    node->appendChild(drawable());
    // The same root is drawn three times, so only the bound material and its technique index
    // differ between the counts.
    kqAttrSet* root = layer(node);
    EXPECT_EQ(count(TestScenes::displayListText(root), "kqGeometryAttr"), 0) << "no material bound";
    node->_materialInstance.setObject(material);
    ASSERT_EQ(node->_materialInstance.getObject(), material);
    const std::string list = TestScenes::displayListText(root);
    EXPECT_EQ(count(list, "kqGeometryAttr"), 3) << list;
    EXPECT_FALSE(material->_dirty) << "refreshed before it was applied";
    material->_techniqueInstance->_techniqueIndex = -1; // no technique: the subtree once
    EXPECT_EQ(count(TestScenes::displayListText(root), "kqGeometryAttr"), 1);
    // Unbound by hand before the tear-down looks for leftover blocks.
    node->_materialInstance.setObject(nullptr);
}

} // namespace
