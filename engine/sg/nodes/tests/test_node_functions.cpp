// The common traversal's functions of the light, selector and billboard nodes, through
// whole frames into a display list.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/attrs/matrix/kqLightAttrs.h"
#include "engine/attrs/matrix/kqMatrixAttrs.h"
#include "engine/core/object/kqMetaField.h"
#include "engine/core/system/kqCore.h"
#include "engine/math/volume/kqVolume.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/sg/common/kqCommonTraversal.h"
#include "engine/sg/nodes/kqNodeClasses.h"
#include "engine/sg/nodes/kqProjectiveShadow.h"
#include "engine/sg/tests/support/support_no_block_left.h"
#include "engine/sg/tests/support/support_traversal_test.h"
#include "engine/sg/transform/kqTransform.h"

using namespace Vyx;
using namespace Vyx::Sg;
using Attrs::kqAttr;
using Math::kqMatrix44f;
using Math::kqVec3f;

namespace
{

using Test::frameOf;
using Test::perspective;
using Test::translation;

// Runs light, selector, billboard and projective shadow nodes and reads the outcome mostly from
// the flat list of attributes that a frame yields. A test builds a graph, calls frame and looks up
// positions in the list: an attribute that is missing was not drawn, and a state or matrix listed
// earlier is in force for what follows until another replaces it. Objects passed through own stay
// with the fixture, so few tests release anything themselves. The job test and the shadow matrix
// tests call the functions directly, the job test after one frame that sets the traversal up.
class NodeFunctions : public Test::NoBlockLeft<Test::FrameTest>
{
protected:
    // Set so that the time handed to frame through _time is the one the nodes see, which the time
    // switch test depends on.
    void configure(kqCommonTraversal* t) override { t->_userTimeState = true; }
    std::vector<kqAttr*> frame(kqNode* root, float time = 0)
    {
        traversal()->_time = time;
        return frameOf(traversal(), root);
    }
    // Gives the first position of the attribute, compared by pointer, or -1 if the frame did not
    // list it. As -1 is below every valid index, a test that compares order has to establish
    // presence as well.
    static int indexOf(const std::vector<kqAttr*>& list, const kqAttr* a)
    {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == a)
                return int(i);
        return -1;
    }
    // The model-view in force for the entry at index: the last one listed before it.
    static const Attrs::kqModelViewMatrixAttr* modelViewBefore(const std::vector<kqAttr*>& list, int index)
    {
        // Starts before the entry itself. An index of 0 or -1 runs no step and gives null, so a
        // failed indexOf may be passed on and is caught by the caller's null check.
        for (int i = index - 1; i >= 0; --i)
            if (list[size_t(i)]->getMeta() == Attrs::kqModelViewMatrixAttr::getClassMetaSafe())
                return static_cast<const Attrs::kqModelViewMatrixAttr*>(list[size_t(i)]);
        return nullptr;
    }
    // Puts child under a new transform with matrix m. The fixture owns the transform, so a test
    // may keep the pointer and change _m between frames.
    kqTransform* moved(const kqMatrix44f& m, kqNode* child)
    {
        kqTransform* t = own(kqTransform::instantiateFromPool(nullptr));
        t->_m = m;
        t->appendChild(child);
        return t;
    }

};

TEST_F(NodeFunctions, SwitchVisitsItsEnabledChildrenWithoutTheChildTest)
{
    kqSwitch* s = own(kqSwitch::instantiateFromPool(nullptr));
    Attrs::kqGeometryAttr* d[3];
    s->appendChild(geometry(0, 0, -10, &d[0]));
    s->appendChild(geometry(0, 0, 50, &d[1])); // behind the eye: the child test would cull it
    s->appendChild(geometry(0, 0, -10, &d[2]));
    std::vector<kqAttr*> list = frame(s);
    // A new switch has a mask with nothing enabled, so even the two children in view are left out.
    for (kqAttr* a : d)
        EXPECT_EQ(indexOf(list, a), -1) << "an empty mask visits nothing";
    s->enableChild(1);
    s->enableChild(2);
    list = frame(s);
    EXPECT_EQ(indexOf(list, d[0]), -1);
    // This child lies behind the eye and is listed all the same, so the mask alone decides. In the
    // LOD test below, a chosen child out of view is dropped.
    EXPECT_GE(indexOf(list, d[1]), 0);
    EXPECT_GE(indexOf(list, d[2]), 0);
}

TEST_F(NodeFunctions, TimeSwitchVisitsTheChildOfTheTraversalTime)
{
    kqTimeSwitch* s = own(kqTimeSwitch::instantiateFromPool(nullptr));
    Attrs::kqGeometryAttr* d[2];
    // The numbers are end times on one time line and not durations: the first child shows up to 1,
    // the second from there up to 2, and then the sequence starts again with a period of 2.
    s->addChild(geometry(0, 0, -10, &d[0]), 1.0f);
    s->addChild(geometry(0, 0, -10, &d[1]), 2.0f);
    // Set by hand, because a start left at -1 would be latched during the first frame and shift
    // the times tested.
    s->_startTime = 0;
    for (float t : {0.5f, 1.5f, 2.5f, 3.75f})
    {
        const std::vector<kqAttr*> list = frame(s, t);
        // Folds the time into one period. 2.5 gives 0.5 and so the first child, while 3.75 gives
        // 3.75 - 2 * 1 = 1.75, past 1, and so the second.
        const int want = (t - 2 * int(t / 2)) <= 1 ? 0 : 1;
        EXPECT_GE(indexOf(list, d[want]), 0) << t;
        EXPECT_EQ(indexOf(list, d[1 - want]), -1) << t;
    }
}

TEST_F(NodeFunctions, LodChoosesByTheEyeDistanceOfItsCentre)
{
    kqLod* l = own(kqLod::instantiateFromPool(nullptr));
    Attrs::kqGeometryAttr* d[2];
    l->appendChild(geometry(0, 0, 0, &d[0]));
    l->appendChild(geometry(0, 0, 0, &d[1]));
    // Ranges are squared distances. At 10 units the square is 100, between 0 and 400, which
    // chooses the first child. At 30 units it is 900, past 400, which chooses the second.
    l->_rangeList->append(0.0f);
    l->_rangeList->append(400.0f); // 20 units
    kqTransform* ahead = moved(translation(0, 0, -10), l);
    std::vector<kqAttr*> list = frame(ahead);
    EXPECT_GE(indexOf(list, d[0]), 0);
    EXPECT_EQ(indexOf(list, d[1]), -1);
    ahead->_m = translation(0, 0, -30);
    list = frame(ahead);
    EXPECT_EQ(indexOf(list, d[0]), -1);
    EXPECT_GE(indexOf(list, d[1]), 0);
    // Reads the choice that the last frame left cached in the node.
    EXPECT_EQ(l->getLastSelectedLod(), 1);
    // The child test applies to the chosen child: out of view, nothing.
    ahead->_m = translation(0, 0, 30);
    // The distance is 30 as before, so the second child is still the chosen one. Its absence comes
    // from the view test and not from the selection.
    list = frame(ahead);
    EXPECT_EQ(indexOf(list, d[1]), -1);
}

// A shared level of detail or a time switch still to latch its start would be written by two
// jobs at once: in a job they are handed back to the calling thread, untouched.
TEST_F(NodeFunctions, SharedSelectorsInAJobAreHandedBackUntouched)
{
    kqLod* l = own(kqLod::instantiateFromPool(nullptr));
    Attrs::kqGeometryAttr* d;
    l->appendChild(geometry(0, 0, 0, &d));
    l->_rangeList->append(0.0f);
    kqTimeSwitch* s = own(kqTimeSwitch::instantiateFromPool(nullptr));
    s->addChild(geometry(0, 0, 0, &d), 1.0f);
    kqGroup* a = own(kqGroup::instantiateFromPool(nullptr));
    kqGroup* b = own(kqGroup::instantiateFromPool(nullptr));
    // Two parents for each selector make both of them shared, which is the condition for handing a
    // level of detail back.
    for (kqGroup* parent : {a, b})
    {
        parent->appendChild(l);
        parent->appendChild(s);
    }
    frame(a); // builds the instance pool and the function tables
    // The frame above has cached a choice. Clearing it lets the -1 checked below show that the job
    // wrote nothing.
    l->resetAttributes();
    kqTraversalInstance* instance = traversal()->getInstance();
    ASSERT_NE(instance, nullptr);
    // The mark alone makes the calls below behave as in a job. They still run on this thread, one
    // after the other.
    instance->_isJob = true;
    kqNode* node = l;
    EXPECT_EQ(SelectorFunctions::lod(instance, node), KQ_TRAVERSAL_CONTINUE);
    EXPECT_EQ(l->getLastSelectedLod(), -1) << "no cache written in the job";
    // Back to the unlatched state, since the frame above has already passed through this switch
    // and a latched one would leave a job nothing to write.
    s->_startTime = -1;
    node = s;
    EXPECT_EQ(SelectorFunctions::timeSwitch(instance, node), KQ_TRAVERSAL_CONTINUE);
    EXPECT_EQ(s->_startTime, -1.0f) << "no start latched in the job";
    // The mark is taken back before the frame is finished, as the finish runs on the calling
    // thread and not in a job.
    instance->_isJob = false;
    traversal()->finishFrame();
}

TEST_F(NodeFunctions, BillboardDrawsItsChildrenInTheFrameTowardsTheEye)
{
    kqBillboard* b = own(kqBillboard::instantiateFromPool(nullptr));
    Attrs::kqGeometryAttr* d;
    b->appendChild(geometry(0, 0, 0, &d));
    // Turned a quarter about y and moved ahead: only the moved origin stays.
    kqMatrix44f m = translation(0, 0, -10);
    // The x axis goes to (0, 0, -1) and the z axis to (1, 0, 0), while y and the translation stay.
    // Element 0 is therefore 0 here, unlike the 1 expected from the billboard.
    m[0] = 0, m[2] = -1, m[8] = 1, m[10] = 0;
    kqGroup* root = own(kqGroup::instantiateFromPool(nullptr));
    Attrs::kqGeometryAttr* after;
    root->appendChild(moved(m, b));
    root->appendChild(geometry(0, 0, -10, &after));
    const std::vector<kqAttr*> list = frame(root);
    const int at = indexOf(list, d);
    ASSERT_GE(at, 0);
    const Attrs::kqModelViewMatrixAttr* mv = modelViewBefore(list, at);
    ASSERT_NE(mv, nullptr);
    // The loop compares the frame with the node's own computeMatrix, which shows that the frame
    // uses it. The fixed numbers after the loop check the result itself.
    const kqMatrix44f want = b->computeMatrix(m, Math::kqMatrix44fIdentity);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(mv->_m[i], want[i], 1e-6f) << i;
    EXPECT_NEAR(mv->_m[0], 1.0f, 1e-6f) << "facing the eye at the origin: no turn";
    EXPECT_EQ(mv->_m[14], -10.0f);
    // The sibling after it is drawn under the model-view it found.
    const Attrs::kqModelViewMatrixAttr* later = modelViewBefore(list, indexOf(list, after));
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->_m[0], 1.0f);
    // The 0 shows that the -10 of the transform above the billboard is no longer in force.
    EXPECT_EQ(later->_m[14], 0.0f);
}

// The lights are listed once at the front, since they have to be in force before any geometry is
// drawn. Their cached world-space position and direction are filled by type: direction only for a
// directional light, position only for a point light, and both for a spot.
TEST_F(NodeFunctions, LightSetListsItsModelViewAndLightsAheadOfThePackages)
{
    kqLightSet* set = own(kqLightSet::instantiateFromPool(nullptr));
    Attrs::kqLightAttr* lights[3];
    const Gfx::KQ_GFX_LIGHT_TYPE types[3] = {Gfx::KQ_GFX_LIGHT_TYPE_DIRECTIONAL, Gfx::KQ_GFX_LIGHT_TYPE_POINT,
                                             Gfx::KQ_GFX_LIGHT_TYPE_SPOT};
    for (int i = 0; i < 3; ++i)
    {
        lights[i] = Attrs::kqLightAttr::instantiateFromPool(nullptr);
        lights[i]->_lightType = types[i];
        lights[i]->_position = {1, 2, 3};
        lights[i]->_direction = {0, 0, -1};
        // A mark that differs from the results expected below, so a cache still at -7 was not
        // written.
        lights[i]->_cachedPosition = {-7, -7, -7};
        lights[i]->_cachedDirection = {-7, -7, -7};
        set->_lights->append(lights[i]);
        // The set's list holds the light from here on. The raw pointer stays usable because the
        // fixture keeps the set.
        lights[i]->release();
    }
    kqGroup* root = own(kqGroup::instantiateFromPool(nullptr));
    Attrs::kqGeometryAttr* d;
    root->appendChild(geometry(0, 0, -10, &d));
    // With the quarter turn below, x goes to (0, 1, 0), y to (-1, 0, 0), and then 10 is added to
    // x.
    kqMatrix44f m = translation(10, 0, 0);
    m[0] = 0, m[1] = 1, m[4] = -1, m[5] = 0; // a quarter turn about z
    root->appendChild(moved(m, set));
    const std::vector<kqAttr*> list = frame(root);
    const int at = indexOf(list, lights[0]);
    // Strictly above 0, because the entry just before the first light is read below.
    ASSERT_GT(at, 0);
    EXPECT_EQ(indexOf(list, lights[1]), at + 1);
    EXPECT_EQ(indexOf(list, lights[2]), at + 2);
    EXPECT_LT(at + 2, indexOf(list, d)) << "ahead of the package listed before them in the graph";
    ASSERT_EQ(list[size_t(at - 1)]->getMeta(), Attrs::kqModelViewMatrixAttr::getClassMetaSafe());
    EXPECT_EQ(static_cast<Attrs::kqModelViewMatrixAttr*>(list[size_t(at - 1)])->_m[12], 10.0f)
        << "the model-view in force at the light set";
    // The identity view: the light set's world matrix is its model-view.
    EXPECT_EQ(lights[0]->_cachedPosition.x, -7.0f) << "a directional light gets no position";
    // The position (1, 2, 3) gives x = 2 * -1 + 10 = 8 and y = 1 * 1 = 1, and z stays 3.
    EXPECT_EQ(lights[1]->_cachedPosition.x, 8.0f);
    EXPECT_EQ(lights[1]->_cachedPosition.y, 1.0f);
    EXPECT_EQ(lights[1]->_cachedDirection.x, -7.0f) << "a point light gets no direction";
    EXPECT_EQ(lights[2]->_cachedPosition.z, 3.0f);
    // The direction lies along the axis of the turn, so it keeps its value. That it is no longer
    // -7 shows it was written.
    EXPECT_EQ(lights[2]->_cachedDirection.z, -1.0f);
    EXPECT_EQ(lights[0]->_cachedDirection.z, -1.0f);
}

TEST_F(NodeFunctions, LightStateSetPutsItsStatesInForceForItsSubtreeOnly)
{
    Attrs::kqLightAttr* light = own(Attrs::kqLightAttr::instantiateFromPool(nullptr));
    kqLightStateSet* set = own(kqLightStateSet::instantiateFromPool(nullptr));
    Attrs::kqLightStateAttr* state = Attrs::kqLightStateAttr::instantiateFromPool(nullptr);
    state->_light = light;
    // The state's field holds a reference of its own beside the fixture's.
    light->addRef();
    state->_enabled = true;
    set->_lightEnables->append(state);
    state->release();
    Attrs::kqGeometryAttr *inside, *outside;
    set->appendChild(geometry(0, 0, -10, &inside));
    kqGroup* root = own(kqGroup::instantiateFromPool(nullptr));
    root->appendChild(set);
    root->appendChild(geometry(0, 0, -10, &outside));
    const std::vector<kqAttr*> list = frame(root);
    const int s = indexOf(list, state), in = indexOf(list, inside), out = indexOf(list, outside);
    ASSERT_GE(s, 0);
    // s is at least 0, so the chain s < in < out also proves that both geometries were listed.
    EXPECT_LT(s, in);
    EXPECT_LT(in, out);
    bool restored = false;
    // The search is limited to the stretch between the two geometries. A state listed after the
    // outer one would come too late for it.
    for (int i = in + 1; i < out; ++i)
        if (list[size_t(i)]->getMeta() == Attrs::kqLightStateAttr::getClassMetaSafe() &&
            list[size_t(i)] != state)
            restored = true;
    EXPECT_TRUE(restored) << "the slot's default is back in force after the set";
}

// ---- projective shadow ----

const char* const kShadowAttrFields[] = {"_lightMVMAttr",
                                         "_lightProjAttr",
                                         "_viewToProjectedLightTextureMatrix",
                                         "_shadowColorAttr",
                                         "_shadowColorSurface",
                                         "_shadowSurfaceBind",
                                         "_shadowRenderCopy",
                                         "_shadowTextureBind",
                                         "_shadowViewport",
                                         "_shadowInnerViewport",
                                         "_shadowTextureFunc",
                                         "_texgenCamera",
                                         "_textureMatrixOn",
                                         "_textureStage0On",
                                         "_textureStage0Off",
                                         "_blendFunc",
                                         "_blendOn",
                                         "_alphaOff",
                                         "_lightingOff",
                                         "_depthOff",
                                         "_clear",
                                         "_frameBufferClear"};

TEST_F(NodeFunctions, ShadowNodeComesWithItsAttributesSetUpAndStoresNone)
{
    kqProjectiveShadowShader* s = own(kqProjectiveShadowShader::instantiateFromPool(nullptr));
    const Core::kqMetaObject* meta = s->getMeta();
    // A count kept by hand. The fields are looked up by name at run time, so the compiler would
    // not notice an entry dropped from the table.
    ASSERT_EQ(sizeof(kShadowAttrFields) / sizeof(kShadowAttrFields[0]), 22u);
    for (const char* name : kShadowAttrFields)
    {
        const Core::kqMetaField* f = meta->getField(name);
        // An assertion, because f is followed on the next line.
        ASSERT_NE(f, nullptr) << name;
        EXPECT_FALSE(f->isPersistent()) << name;
    }
    // The fit matrix is derived from the texture size and can be computed again, so it stays out
    // of files. The width it comes from is stored.
    EXPECT_FALSE(meta->getField("_fitToViewport")->isPersistent());
    EXPECT_TRUE(meta->getField("_shadowTextureWidth")->isPersistent());
    ASSERT_TRUE(s->isShadowSetUp());
    EXPECT_EQ(s->_shadowTextureWidth, 128);
    // The inner viewport leaves a border of one texel on each side: it starts at 1 and is 128 - 2
    // = 126 wide.
    EXPECT_EQ(s->_shadowInnerViewport->_x, 1);
    EXPECT_EQ(s->_shadowInnerViewport->_w, 126);
    EXPECT_EQ(s->_shadowInnerViewport->_h, 126);
    EXPECT_EQ(s->_shadowViewport->_w, 128);
    // Scale 126 / 128 = 0.984375 and offset 1 / 128 = 0.0078125 map the range 0 to 1 onto the
    // inner viewport.
    EXPECT_EQ(s->_fitToViewport[0], 0.984375f);
    EXPECT_EQ(s->_fitToViewport[5], 0.984375f);
    EXPECT_EQ(s->_fitToViewport[12], 0.0078125f);
    EXPECT_EQ(s->_fitToViewport[13], 0.0078125f);
    ASSERT_NE(s->_shadowTextureBind->_texture, nullptr);
    // The bind has to name this node's own surface, or the shadow pass would draw into some other
    // target.
    EXPECT_EQ(s->_shadowSurfaceBind->_colorSurfaces[0], s->_shadowColorSurface);
    EXPECT_EQ(s->_blendFunc->_eq, Gfx::KQ_GFX_BLENDING_EQUATION_REVERSE_SUBTRACT);
    EXPECT_TRUE(s->_textureStage0On->_enabled);
    EXPECT_FALSE(s->_textureStage0Off->_enabled);
    EXPECT_EQ(s->_shadowColorAttr->_color.w, 0.5f);
}

TEST_F(NodeFunctions, ShadowWithoutALightLooksDownFromAbove)
{
    kqProjectiveShadowShader* s = own(kqProjectiveShadowShader::instantiateFromPool(nullptr));
    // _light has not been set, so the matrices come from the node's default light.
    s->computeMatrices(Math::kqMatrix44fIdentity);
    kqMatrix44f view, projection;
    // The view goes straight down, parallel to y. An up vector along y would give a zero side
    // axis, so z serves as up.
    kqMakeLookAtMatrix(view, {0, 4, 0}, {0, 3, 0}, {0, 0, 1});
    ASSERT_TRUE(kqMakePerspectiveMatrix(projection, 1.0471976f, 1.0471976f, 1.0f, 0.1f, 1000.0f));
    for (int i = 0; i < 16; ++i)
    {
        // Compared exactly, so the node has to use these very inputs and not just similar ones.
        EXPECT_EQ(s->_lightMVMAttr->_m[i], view[i]) << i;
        EXPECT_EQ(s->_lightProjAttr->_m[i], projection[i]) << i;
    }
    kqMatrix44f texture;
    s->computeTextureMatrix(Math::kqMatrix44fIdentity, view, projection, texture);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(s->_viewToProjectedLightTextureMatrix->_m[i], texture[i]) << i;
    // The point below the light maps to the centre of the texture.
    Math::kqVec4f p;
    // The result is homogeneous and needs the division by w. The origin lies on the light's axis,
    // and the fit to the inner viewport keeps the centre in place: 0.5 * 0.984375 + 0.0078125 =
    // 0.5.
    texture.transformVec4(Math::kqVec4f{0, 0, 0, 1}, p);
    EXPECT_NEAR(p.x / p.w, 0.5f, 1e-5f);
    EXPECT_NEAR(p.y / p.w, 0.5f, 1e-5f);
}

// The shadow pass draws the light's view into its target bottom row first, as the texture is
// read: what the light sees towards its up direction lies in the texture's upper half, and the
// texture matrix must look it up there (a y turned over looked the shadow up mirrored).
TEST_F(NodeFunctions, ShadowLooksUpWhatTheLightSawAboveItsCentreInTheTexturesUpperHalf)
{
    kqProjectiveShadowShader* s = own(kqProjectiveShadowShader::instantiateFromPool(nullptr));
    s->computeMatrices(Math::kqMatrix44fIdentity);
    // The default light looks down from (0, 4, 0) with up +z: +z on the floor is its up side,
    // +x its left (its right is the floor's -x).
    Math::kqVec4f up, left;
    s->_viewToProjectedLightTextureMatrix->_m.transformVec4(Math::kqVec4f{0, 0, 0.5f, 1}, up);
    s->_viewToProjectedLightTextureMatrix->_m.transformVec4(Math::kqVec4f{0.5f, 0, 0, 1}, left);
    // The point is 0.5 off the axis at depth 4. With a projection scale of about 1.732 it lands
    // 0.5 * 1.732 / 4 * 0.5 * 0.984, or about 0.107, from the centre, well past the margin of
    // 0.05. A flipped y would give about 0.39.
    EXPECT_GT(up.y / up.w, 0.55f);
    EXPECT_NEAR(up.x / up.w, 0.5f, 1e-5f);
    EXPECT_LT(left.x / left.w, 0.45f);
    EXPECT_NEAR(left.y / left.w, 0.5f, 1e-5f);
}

// A spot cutoff of 90 degrees or more doubles to no frustum, as does far equal to near: the
// light keeps the projection it had.
TEST_F(NodeFunctions, ShadowLightWithoutAFrustumKeepsTheLastProjection)
{
    kqProjectiveShadowShader* s = own(kqProjectiveShadowShader::instantiateFromPool(nullptr));
    Attrs::kqLightAttr* spot = Attrs::kqLightAttr::instantiateFromPool(nullptr);
    // The node takes over the test's reference: the store adds none, and the test does not release
    // the light.
    s->_light = spot;
    spot->_lightType = Gfx::KQ_GFX_LIGHT_TYPE_SPOT;
    // The matrices are built from the cached world-space values. No light set runs here to fill
    // them, so they are written by hand.
    spot->_cachedPosition = {0, 5, 0};
    spot->_cachedDirection = {0, -1, 0};
    // Doubles to a full angle of 60 degrees, which has a frustum and gives the matrix that the
    // later cases must keep.
    spot->_cutoff = 30;
    s->computeMatrices(Math::kqMatrix44fIdentity);
    const kqMatrix44f good = s->_lightProjAttr->_m;
    // Makes sure the matrix to compare with is a usable one. Keeping a broken matrix would pass
    // the loop below as well.
    EXPECT_TRUE(std::isfinite(good[0]) && good[0] > 0);
    struct Case
    {
        // The cutoff is half the opening, in degrees: 90 doubles to 180, 120 to 240 and 180 to
        // 360. The last two rows go back to the good 30 and spoil the planes instead, one with no
        // depth between them and one with near at 0.
        float cutoff, nearPlane, farPlane;
    } cases[] = {{90, 0.1f, 1000}, {120, 0.1f, 1000}, {180, 0.1f, 1000}, {30, 2, 2}, {30, 0, 10}};
    for (const Case& c : cases)
    {
        spot->_cutoff = c.cutoff;
        s->_zNearLight = c.nearPlane;
        s->_zFarLight = c.farPlane;
        s->computeMatrices(Math::kqMatrix44fIdentity);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(s->_lightProjAttr->_m[i], good[i]) << c.cutoff << " " << c.nearPlane << " " << i;
    }
}

// Sides under 3 would give an empty or negative inner viewport and a division by zero:
// refused, and the node draws its children once without a shadow.
TEST_F(NodeFunctions, ShadowTextureSmallerThanThreeIsRefused)
{
    // The inner viewport is the side less 2, so 2 gives 0 and 1 gives -1. A side of 3 is the first
    // to leave a texel.
    for (int32_t side : {2, 1, 0, -5})
    {
        // A new node for each side, so the 126 found after the refusal is the value from its own
        // first setup at 128.
        kqProjectiveShadowShader* s = own(kqProjectiveShadowShader::instantiateFromPool(nullptr));
        s->_shadowTextureWidth = side;
        // A copy by value, taken before the call, to show that a refused setup leaves the fit
        // matrix alone.
        const kqMatrix44f fit = s->_fitToViewport;
        EXPECT_FALSE(s->setUpShadow()) << side;
        EXPECT_FALSE(s->isShadowSetUp()) << side;
        EXPECT_EQ(s->_shadowInnerViewport->_w, 126) << "kept";
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(s->_fitToViewport[i], fit[i]) << side;
        Attrs::kqGeometryAttr* d;
        s->appendChild(geometry(0, 0, -10, &d));
        const std::vector<kqAttr*> list = frame(s);
        // Occurrences are counted, because indexOf would not reveal a second draw.
        int drawn = 0;
        for (kqAttr* a : list)
            drawn += a == d;
        EXPECT_EQ(drawn, 1) << side;
        // The clear belongs to the shadow pass, so its absence shows that the pass was left out.
        EXPECT_EQ(indexOf(list, s->_clear), -1) << side;
    }
}

// The order in the list is the point here: clear the target, draw the casters into it, draw the
// children plainly, then draw them again with the shadow texture projected. Listing a receiver
// before the casters would use a shadow that has not been drawn yet.
TEST_F(NodeFunctions, ShadowDrawsCastersIntoItsTargetThenItsChildrenTwice)
{
    kqProjectiveShadowShader* s = own(kqProjectiveShadowShader::instantiateFromPool(nullptr));
    Attrs::kqGeometryAttr *caster, *receiver;
    kqGeometry* casterNode = geometry(0, 0, -10, &caster);
    s->_shadowCasters->append(casterNode);
    s->appendChild(geometry(0, 0, -10, &receiver));
    const std::vector<kqAttr*> list = frame(s);
    const int clear = indexOf(list, s->_clear), cast = indexOf(list, caster);
    ASSERT_GE(clear, 0);
    EXPECT_LT(clear, cast);
    // Gathers each place the receiver is listed at, as indexOf would give just the first.
    std::vector<int> drawn;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == receiver)
            drawn.push_back(int(i));
    // An assertion, since both places are read below.
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_LT(cast, drawn[0]);
    const int projected = indexOf(list, s->_viewToProjectedLightTextureMatrix);
    // The texture matrix must come between the two draws: before the first it would affect the
    // plain pass, and after the second it would be too late.
    EXPECT_GT(projected, drawn[0]);
    EXPECT_LT(projected, drawn[1]);
    EXPECT_GT(indexOf(list, s->_shadowTextureBind), drawn[0]);
    EXPECT_GE(indexOf(list, s->_shadowSurfaceBind), 0);
    // A caster that is also a child is drawn in all three passes.
    s->appendChild(casterNode);
    const std::vector<kqAttr*> again = frame(s);
    int casterDraws = 0;
    for (kqAttr* a : again)
        casterDraws += a == caster;
    // Once into the target as a caster and twice as a child, 1 + 2 = 3.
    EXPECT_EQ(casterDraws, 3);
    // Takes the node out of the caster list, which is separate from the child list it was also
    // added to.
    s->removeShadowCaster(casterNode);
    EXPECT_EQ(s->_shadowCasters->getCount(), 0);
}

// A deep copy draws its casters into its own target and projects its own texture; a
// shallow one shares the source's target as set up (the copied bind named the source's
// target, and a shallow copy set the shared attributes up again with a new texture).
TEST_F(NodeFunctions, ShadowCopiesSetUpTheirOwnTargetOrShareTheSourcesAsItIs)
{
    kqProjectiveShadowShader* s = own(kqProjectiveShadowShader::instantiateFromPool(nullptr));
    auto* deep = own(static_cast<kqProjectiveShadowShader*>(s->createCopy(1)));
    ASSERT_NE(deep, nullptr);
    // The checks on the binds below mean something only if the two surfaces are different objects.
    ASSERT_NE(deep->_shadowColorSurface, s->_shadowColorSurface);
    // Runs a frame before the bind is examined, so the surface checked next is the one the copy
    // has after drawing.
    ASSERT_NE(indexOf(frame(deep), deep->_shadowSurfaceBind), -1);
    EXPECT_EQ(deep->_shadowSurfaceBind->_colorSurfaces[0], deep->_shadowColorSurface);
    EXPECT_NE(deep->_shadowTextureBind->_texture, s->_shadowTextureBind->_texture);
    // Copying and drawing the copy must not redirect the source's bind either.
    EXPECT_EQ(s->_shadowSurfaceBind->_colorSurfaces[0], s->_shadowColorSurface);

    // A side other than the first 128 makes a copy that went back to the initial setup visible.
    s->_shadowTextureWidth = 64;
    ASSERT_TRUE(s->setUpShadow());
    // Taken after setUpShadow, so it is the texture that belongs to the side of 64.
    Attrs::kqTextureAttr2* texture = s->_shadowTextureBind->_texture;
    auto* shallow = own(static_cast<kqProjectiveShadowShader*>(s->createCopy(0)));
    ASSERT_NE(shallow, nullptr);
    // The same attribute object, so a new setup through the copy would also change what the source
    // draws with.
    ASSERT_EQ(shallow->_shadowTextureBind, s->_shadowTextureBind);
    EXPECT_TRUE(shallow->isShadowSetUp());
    // The frame comes before the texture is compared, to show that neither copying nor drawing
    // replaced it.
    ASSERT_NE(indexOf(frame(shallow), shallow->_clear), -1);
    EXPECT_EQ(s->_shadowTextureBind->_texture, texture) << "the shared texture is kept";
    // 64 less the border of one texel on each side is 62.
    EXPECT_EQ(shallow->_shadowInnerViewport->_w, 62);
}

} // namespace
