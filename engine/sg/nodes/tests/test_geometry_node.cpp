// A geometry node's primitive count over its attributes, strips under three vertices and
// empty strips included.
#include <gtest/gtest.h>

#include <vector>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/attrs/state/kqStateAttrs.h"
#include "engine/core/system/kqCore.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/gfx/device/kqGfxVertexClasses.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/sg/tests/support/support_no_block_left.h"

using namespace Vyx;
using namespace Vyx::Sg;

namespace
{

const Gfx::kqVertexElement kPosition[] = {{2, 0, 0, 3, 0, 0, 0, 0, 0, 0}, {44, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
// Has one element more than kPosition; the tests expect hasBlendIndices to be true for this format
// and false for the other.
const Gfx::kqVertexElement kSkinned[] = {
    {2, 0, 0, 3, 0, 0, 0, 0, 0, 0}, {2, 0, 0, 3, 8, 0, 0, 0, 0, 0}, {44, 0, 0, 0, 0, 0, 0, 0, 0, 0}};

class GeometryNode : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // TearDown undoes all four registrations through kqCoreUnregister alone.
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        Gfx::kqGfxRegister();
        Attrs::kqAttrsRegister();
        kqSgRegisterMetaObjects();
    }
    void TearDown() override
    {
        // The held references go before the Core is unregistered, since the check for blocks left
        // behind surrounds that call and would count objects still alive.
        for (Core::kqObject* o : held)
            o->release();
        Vyx::Sg::Test::expectNoBlockLeft([] { Core::kqCoreUnregister(); });
    }
    // A geometry attribute drawing runs of the given lengths as one primitive type.
    Attrs::kqGeometryAttr* geometryAttr(const std::vector<uint32_t>& runs, int32_t primitive,
                                        const Gfx::kqVertexElement* elements = kPosition)
    {
        // Format, buffer and attribute each go into held as soon as they are made. The caller
        // borrows the result and must not release it.
        Gfx::kqVertexFormat* format = Gfx::kqVertexFormat::create(elements);
        held.push_back(format);
        Gfx::kqVertexBuffer* buffer = Gfx::kqVertexBuffer::createStreams(runs.data(), uint32_t(runs.size()),
                                                                         format, Gfx::KQ_GFX_DRAW(primitive));
        held.push_back(buffer);
        Attrs::kqGeometryAttr* g = Attrs::kqGeometryAttr::instantiateFromPool(nullptr);
        g->setBuffers(buffer, nullptr);
        held.push_back(g);
        return g;
    }
    std::vector<Core::kqObject*> held;
};

TEST_F(GeometryNode, PrimitiveCounts)
{
    // A list counts a third of its vertices, 36 / 3 = 12, and a strip its length less two, so 5
    // and 4 give 3 + 2 = 5. Runs shorter than three must count 0: the lengths are unsigned, and 1
    // - 2 would wrap to a huge count instead of going negative.
    struct Case
    {
        const char* what;
        std::vector<uint32_t> runs;
        int32_t primitive;
        int32_t expected;
    } cases[] = {
        {"12 triangles", {36}, 3, 12},
        {"strips of 5 and 4", {5, 4}, 4, 5},
        {"a one-vertex strip", {1}, 4, 0},
        {"empty strips beside one of 4", {0, 4, 0}, 4, 2},
        {"a line strip counts nothing", {6}, 5, 0},
    };
    for (const Case& c : cases)
    {
        kqGeometry* node = kqGeometry::instantiateFromPool(nullptr);
        node->appendAttr(geometryAttr(c.runs, c.primitive));
        EXPECT_EQ(node->getPrimitiveCount(), c.expected) << c.what;
        // Releases the node only; its geometry attribute stays in held until TearDown.
        node->release();
    }
    kqGeometry* node = kqGeometry::instantiateFromPool(nullptr);
    node->appendAttr(geometryAttr({36}, 3));
    Attrs::kqAttr* state = Attrs::kqColorAttr::instantiateFromPool(nullptr);
    node->appendAttr(state);
    // Gives up the test's own reference once the node has the attribute; it is not in held, so
    // nothing else would release it.
    state->release();
    // The colour attribute adds one to the 12 triangles.
    EXPECT_EQ(node->getPrimitiveCount(), 13) << "a triangle list of 12 and one state attribute";
    node->release();
}

TEST_F(GeometryNode, BlendIndicesInAVertexFormat)
{
    // One node grows through the whole test, so each expectation covers every attribute appended
    // so far.
    kqGeometry* node = kqGeometry::instantiateFromPool(nullptr);
    EXPECT_FALSE(node->hasBlendIndices()) << "no attributes";
    Attrs::kqAttr* state = Attrs::kqColorAttr::instantiateFromPool(nullptr);
    node->appendAttr(state);
    state->release();
    node->appendAttr(geometryAttr({36}, 3));
    EXPECT_FALSE(node->hasBlendIndices()) << "positions only";
    node->appendAttr(Attrs::kqGeometryAttr::instantiateFromPool(nullptr)); // no buffer
    // No pointer was kept to the new attribute, so it is fetched back as the last one to drop the
    // creating reference. This has to come before the next append, which would change which
    // attribute is last.
    node->getAttr(node->getAttrCount() - 1)->release();
    EXPECT_FALSE(node->hasBlendIndices()) << "a geometry attribute without a buffer";
    // Appended last on purpose of order: the search has to get past a state attribute, a plain
    // format and a missing buffer before it finds the blend indices.
    node->appendAttr(geometryAttr({36}, 3, kSkinned));
    EXPECT_TRUE(node->hasBlendIndices());
    node->release();
}

} // namespace
