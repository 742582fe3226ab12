// Effects, techniques and technique instances: technique lookup, the pass loop with a
// material pass list shorter than the passes, the transform of the subtree, and the loader
// registered for effect files.
#include <gtest/gtest.h>

#include <vector>

#include "engine/attrs/state/kqStateAttrs.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/sg/material/kqEffect.h"
#include "engine/sg/tests/support/support_no_block_left.h"
#include "engine/sg/nodes/tests/support_sg_test.h"
#include "engine/sg/transform/kqTransform.h"

using namespace Vyx;
using namespace Vyx::Sg;

namespace
{

// Builds small effects in memory and checks what a technique instance makes of them: which index a
// name finds, how many passes a draw reports and what a callback sees in each pass. addTechnique()
// fills the effects; an instance points at one through _effect, for which the tests add a
// reference by hand, and selects a technique through _techniqueIndex. NoBlockLeft captures the
// reports of the base's tear-down, so a missing release fails a test even when its own checks
// hold.
class Effects : public Vyx::Sg::Test::NoBlockLeft<Vyx::Sg::Test::RegisteredSgTest>
{
};

// Appends a technique with empty passes; a null name leaves it unnamed. The local references are
// given back once the lists hold the objects, so the returned pointer lives only as long as the
// effect keeps it and the caller must not release it.
kqTechnique* addTechnique(kqEffect* effect, const char* name, int32_t passes)
{
    kqTechnique* t = kqTechnique::instantiateFromPool(nullptr);
    if (name)
        t->setName(name);
    for (int32_t i = 0; i < passes; ++i)
    {
        kqTechniquePass* p = kqTechniquePass::instantiateFromPool(nullptr);
        t->_passList->append(p);
        p->release();
    }
    effect->_techniqueList->append(t);
    t->release();
    return t;
}

TEST_F(Effects, TechniquesAreFoundByNameWithoutRegardToCase)
{
    kqEffect* e = kqEffect::instantiateFromPool(nullptr);
    ASSERT_TRUE(e && e->_parameterList && e->_samplerList && e->_techniqueList && e->_vertexComponentDefinitionList);
    addTechnique(e, "Opaque", 1);
    addTechnique(e, nullptr, 1);
    addTechnique(e, "Glow", 2);
    EXPECT_EQ(e->findTechniqueIndex("opaque"), 0);
    EXPECT_EQ(e->findTechniqueIndex("GLOW"), 2);
    // The unnamed technique lies at index 1, between the named ones, so this result cannot be
    // mistaken for a fallback to the first or last.
    EXPECT_EQ(e->findTechniqueIndex(""), 1) << "no name counts as empty";
    EXPECT_EQ(e->findTechniqueIndex(nullptr), 1);
    EXPECT_EQ(e->findTechniqueIndex("missing"), -1);
    // Three techniques give the indices 0 to 2; one past the end and a negative index both give
    // null.
    EXPECT_EQ(e->getTechnique(3), nullptr);
    EXPECT_EQ(e->getTechnique(-1), nullptr);
    e->release();
}

TEST_F(Effects, NewObjectsCarryTheirDefaults)
{
    kqTechniqueInstance* ti = kqTechniqueInstance::instantiateFromPool(nullptr);
    kqEffectSampler* s = kqEffectSampler::instantiateFromPool(nullptr);
    kqVertexComponentDefinition* v = kqVertexComponentDefinition::instantiateFromPool(nullptr);
    ASSERT_TRUE(ti && s && v);
    EXPECT_EQ(ti->_techniqueIndex, -1);
    EXPECT_NE(ti->_materialPass, nullptr);
    EXPECT_EQ(s->_type, SAMPLER_TYPE_1D);
    EXPECT_EQ(v->_type, VERTEX_COMPONENT_POSITION);
    ti->release();
    s->release();
    v->release();
}

struct Passes
{
    std::vector<int32_t> seen;
    std::vector<bool> materialAttrs;
};
// The callback captures nothing and reaches the running test's record through this pointer, which
// is set before the pass loop and cleared before the record goes out of scope.
Passes* gPasses = nullptr;

TEST_F(Effects, AShortMaterialPassListLeavesTheLaterPassesEmpty)
{
    kqEffect* e = kqEffect::instantiateFromPool(nullptr);
    kqTechniqueInstance* ti = kqTechniqueInstance::instantiateFromPool(nullptr);
    ASSERT_TRUE(e && ti);
    addTechnique(e, "two", 2);
    ti->_effect = e;
    // The assignment adds no reference. This one is for the instance; the test still releases its
    // own at the end.
    e->addRef();
    ti->_techniqueIndex = 0;
    // One material entry for two passes: the second pass reads no entry past the list.
    Attrs::kqAttrList* first = Attrs::kqAttrList::instantiateFromPool(nullptr);
    Attrs::kqAlphaStateAttr* a = Attrs::kqAlphaStateAttr::instantiateFromPool(nullptr);
    first->append(a);
    ti->_materialPass->append(first);
    ti->_materialPass->preWrite(); // the block holds exactly the one entry, as a read file's does
    // With a capacity of 1, entry 1 lies outside the block, so a lookup checked against the two
    // passes instead of the list's count would read past it.
    ASSERT_EQ(ti->_materialPass->getCapacity(), 1);
    Passes passes;
    gPasses = &passes;
    auto before = [](kqTraversalInstance*, kqTechniqueInstance* node, int32_t pass) {
        gPasses->seen.push_back(pass);
        gPasses->materialAttrs.push_back(node->getMaterialPass(pass) != nullptr);
    };
    EXPECT_EQ(ti->renderPasses(nullptr, ti->getTechnique(), before, nullptr), 2);
    EXPECT_EQ(passes.seen, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(passes.materialAttrs, (std::vector<bool>{true, false}));
    EXPECT_EQ(ti->getMaterialPass(-1), nullptr);
    EXPECT_EQ(ti->renderTechnique(nullptr), 2);
    gPasses = nullptr;
    a->release();
    first->release();
    ti->release();
    e->release();
}

TEST_F(Effects, NoTechniqueDrawsNothing)
{
    kqEffect* e = kqEffect::instantiateFromPool(nullptr);
    kqTechniqueInstance* ti = kqTechniqueInstance::instantiateFromPool(nullptr);
    addTechnique(e, "one", 1);
    EXPECT_EQ(ti->renderTechnique(nullptr), 0) << "no effect";
    ti->_effect = e;
    e->addRef();
    // With one technique only index 0 is valid; these lie just outside it and further out, on both
    // sides.
    for (int32_t index : {-1, 1, 7, -5})
    {
        ti->_techniqueIndex = index;
        EXPECT_EQ(ti->renderTechnique(nullptr), 0) << index;
    }
    ti->_techniqueIndex = 0;
    EXPECT_EQ(ti->renderTechnique(nullptr), 1);
    EXPECT_EQ(ti->renderPasses(nullptr, nullptr, nullptr, nullptr), 0);
    ti->release();
    e->release();
}

TEST_F(Effects, TransformGoesToTheChildrenOrUnderANewTransform)
{
    Math::kqMatrix44f m = Math::kqMatrix44fIdentity;
    // The identity has 0 here, so a 3 shows which node received the matrix.
    m.m[12] = 3.0f;
    kqTechniqueInstance* ti = kqTechniqueInstance::instantiateFromPool(nullptr);
    kqTransform* child = kqTransform::instantiateFromPool(nullptr);
    ti->appendChild(child);
    EXPECT_TRUE(ti->isTransformable());
    ti->transform(m);
    EXPECT_EQ(child->_m.m[12], 3.0f) << "a transformable child takes it";
    // A second parent of the child makes it not transformable: the instance wraps its children.
    kqGroup* other = kqGroup::instantiateFromPool(nullptr);
    other->appendChild(child);
    ti->transform(m);
    // Still one child, but now a new kqTransform with the shared child below it. Its 3, not 6,
    // shows that it carries the new matrix alone, without the one the child took before.
    ASSERT_EQ(ti->getChildCount(), 1);
    auto* wrap = static_cast<kqTransform*>(ti->getChild(0));
    ASSERT_EQ(wrap->getMeta(), kqTransform::getClassMetaSafe());
    EXPECT_NE(wrap, child);
    EXPECT_EQ(wrap->_m.m[12], 3.0f);
    ASSERT_EQ(wrap->getChildCount(), 1);
    EXPECT_EQ(wrap->getChild(0), child);
    other->release();
    child->release();
    ti->release();
}

TEST_F(Effects, TheEffectLoaderReadsNothing)
{
    Core::kqObjectLoader::ensureLoaders();
    kqEffectLoader::getClassMetaSafe();
    Core::kqObjectLoader* loader = Core::kqObjectLoader::findByExtension("fx");
    ASSERT_NE(loader, nullptr);
    // The exact class is compared, so another loader that claimed the extension would fail here.
    EXPECT_EQ(loader->getMeta(), kqEffectLoader::getClassMetaSafe());
    EXPECT_STREQ(loader->getFormatName(), "FX File");
    EXPECT_STREQ(loader->getFamilyName(), "Shader");
    EXPECT_EQ(loader->read(nullptr, "any.fx", Core::kqBlockingType{}, nullptr), Core::kFailure);
}

} // namespace
