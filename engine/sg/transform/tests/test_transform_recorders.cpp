// Time transforms and transform recorders: the time formulas, what the common traversal
// hands to children, and what each recorder writes (never past its palette or its cache).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/attrs/core/kqAttrLists.h"
#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/core/containers/kqFieldMemory.h"
#include "engine/core/system/kqCore.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/sg/common/kqCommonTraversal.h"
#include "engine/sg/transform/kqTransformRecorders.h"
#include "engine/sg/transform/kqTransformSequence.h"
#include "engine/sg/tests/support/support_traversal_test.h"

using namespace Vyx;
using namespace Vyx::Sg;

namespace Vyx::Sg
{
// A recorder class registered after the catalogue.
class kqTestLateRecorder : public kqTransformRecorder
{
    // The class overrides nothing, so what it does in a traversal comes from the registration
    // alone. EveryRecorderClassRegistersTheFunctionItself looks up its entry and then runs it.
    KQ_DECLARE_CLASS(kqTestLateRecorder, kqTransformRecorder)
};
KQ_IMPLEMENT_CLASS(kqTestLateRecorder)
KQ_NO_FIELDS(kqTestLateRecorder)
} // namespace Vyx::Sg

namespace
{

class Recorders : public Test::TraversalTest
{
protected:
    void SetUp() override
    {
        // The base SetUp has to come first, because _t is used on the next line. frame() writes
        // _time by hand, so the user time state is on for every test here.
        TraversalTest::SetUp();
        _t->_userTimeState = true;
    }
    // A clock over a geometry.
    kqTransform* clock()
    {
        // The qualified name is needed: this clock() hides the base one, and an unqualified call
        // would recurse without end.
        kqTransform* t = TraversalTest::clock();
        t->appendChild(geometry());
        return t;
    }
    std::vector<Attrs::kqAttr*> frame(kqNode* root, float time)
    {
        // The time is stored before the frame runs, so the frame is built for that time. The
        // returned list can hold null entries, which is why the callers test the pointer before
        // asking for its class.
        _t->_time = time;
        return Sg::Test::frameOf(_t, root);
    }
    // The x translation of the model-view drawn (the one not at the origin), -1 when none.
    float drawnX(kqNode* root, float time)
    {
        // Element 12 holds the x translation. A matrix at x = 0 is skipped, so -1 also comes back
        // when everything drawn sits at the origin, and test values must be non-zero. When several
        // matrices qualify, the last one wins.
        float x = -1.0f;
        for (Attrs::kqAttr* a : frame(root, time))
            if (a && a->getMeta() == Attrs::kqModelViewMatrixAttr::getClassMetaSafe() &&
                static_cast<Attrs::kqModelViewMatrixAttr*>(a)->_m.m[12] != 0.0f)
                x = static_cast<Attrs::kqModelViewMatrixAttr*>(a)->_m.m[12];
        return x;
    }
    bool draws(kqNode* root)
    {
        for (Attrs::kqAttr* a : frame(root, 0.0f))
            if (a && a->getMeta() == Attrs::kqGeometryAttr::getClassMetaSafe())
                return true;
        return false;
    }
    kqCommonTraversalInstance* instance()
    {
        // The running frame is ended and an empty node applied, so slot 0 holds an instance that
        // no transform above has moved. The cast is unchecked and relies on _t being a common
        // traversal; the blend tests check the result for null before using it.
        _t->endFrame();
        _t->apply(own(kqNode::instantiateFromPool(nullptr)));
        return static_cast<kqCommonTraversalInstance*>(_t->getInstanceAt(0));
    }
    static Math::kqMatrix44f translation(float x)
    {
        Math::kqMatrix44f m = Math::kqMatrix44fIdentity;
        m.m[12] = x;
        return m;
    }
};

struct TimeCase
{
    // The initial time is copied only for repeat rows; clamp rows carry -1 there as a filler.
    float scale, bias, cutoff, initial;
    int32_t mode; // -1: a clamp transform; else a repeat transform in this mode
    float in, out;
};

TEST_F(Recorders, TimeFormulas)
{
    // A negative scale turns the cutoff into a floor: with scale -1 and bias 10, time 8 gives 2
    // and is raised to 4, while time 2 gives 8 and stays. A loop wraps by the span from initial to
    // cutoff: 7.25 with 1 to 3 is 6.25 past the start, three spans of 2 leave 0.25, so 1.25. An
    // initial of -1 is a real start: 10 over a span of 4 lands on 2. Mode none ignores the cutoff,
    // so 2 x 5 + 1 = 11 passes a cutoff of 3.
    const TimeCase cases[] = {
        {-1, 10, 4, -1, -1, 8, 4},
        {-1, 10, 4, -1, -1, 2, 8},
        {1, 0, 2, -1, -1, 5, 2},
        {1, 0, -1, -1, -1, 5, 5}, // negative cutoff: no clamp
        {1, 0, 3, 1, kRepeatLoop, 3, 3},
        {1, 0, 3, 1, kRepeatLoop, 3.5f, 1.5f},
        {1, 0, 3, 1, kRepeatLoop, 7.25f, 1.25f},
        {1, 0, 3, -1, kRepeatLoop, 10, 2},
        {1, 0, -1, -1, kRepeatLoop, 10, 10},
        {-1, 0, 3, 1, kRepeatLoop, -10, 10}, // non-positive scale passes
        {2, 1, 3, -1, kRepeatNone, 5, 11},
        {1, 0, 2, -1, kRepeatClamp, 5, 2},
        {2, 1, 3, -1, 5, 7, 7}, // unknown mode: no scale, no bias
    };
    for (const TimeCase& c : cases)
    {
        // The repeat transform is held through a pointer to its clamp base, so one loop serves
        // both classes. transformTime must therefore dispatch on the real object, or the repeat
        // rows would get the clamp formula.
        kqClampTimeTransform* t = c.mode < 0 ? own(kqClampTimeTransform::instantiateFromPool(nullptr))
                                             : own(kqRepeatTimeTransform::instantiateFromPool(nullptr));
        t->_scale = c.scale;
        t->_bias = c.bias;
        t->_cutoff = c.cutoff;
        // The downcasts below hold only for rows with a mode of 0 or more; in the others the
        // object is a plain clamp transform without these fields.
        if (c.mode >= 0)
        {
            static_cast<kqRepeatTimeTransform*>(t)->_repeatMode = RepeatMode(c.mode);
            static_cast<kqRepeatTimeTransform*>(t)->_initialTime = c.initial;
        }
        EXPECT_FLOAT_EQ(t->transformTime(c.in), c.out) << "mode " << c.mode << " t " << c.in;
    }
    // A fresh repeat transform neither wraps nor clamps: its mode is none, its cutoff negative and
    // its scale 1.
    kqRepeatTimeTransform* r = own(kqRepeatTimeTransform::instantiateFromPool(nullptr));
    EXPECT_EQ(r->_repeatMode, kRepeatNone);
    EXPECT_EQ(r->_initialTime, -1.0f);
    EXPECT_EQ(r->_cutoff, -1.0f);
    EXPECT_EQ(r->_scale, 1.0f);
}

TEST_F(Recorders, ChildrenSeeTheMappedTimeAndItIsRestored)
{
    // The clock draws its geometry at x = the time it receives, so the x read back is the mapped
    // time: 2 x 3 + 1 = 7.
    kqTimeTransform* scale = own(kqTimeTransform::instantiateFromPool(nullptr));
    scale->_scale = 2.0f;
    scale->_bias = 1.0f;
    scale->appendChild(clock());
    EXPECT_NEAR(drawnX(scale, 3.0f), 7.0f, 1e-4f);

    // transformTime would answer 2 for time 5 here. The traversal hands down only scale and bias,
    // so the child still sees 5; the repeat transform below does get its own mapping applied.
    kqClampTimeTransform* clamp = own(kqClampTimeTransform::instantiateFromPool(nullptr));
    clamp->_cutoff = 2.0f;
    clamp->appendChild(clock());
    EXPECT_NEAR(drawnX(clamp, 5.0f), 5.0f, 1e-4f) << "the common traversal does not apply the cutoff";

    kqRepeatTimeTransform* loop = own(kqRepeatTimeTransform::instantiateFromPool(nullptr));
    loop->_repeatMode = kRepeatLoop;
    loop->_initialTime = 1.0f;
    loop->_cutoff = 3.0f;
    loop->appendChild(clock());
    kqGroup* root = own(kqGroup::instantiateFromPool(nullptr));
    root->appendChild(loop);
    root->appendChild(clock()); // after the loop: the traversal's own time again
    float first = -1.0f, last = -1.0f;
    _t->_time = 3.5f;
    for (Attrs::kqAttr* a : frame(root, 3.5f))
        if (a && a->getMeta() == Attrs::kqModelViewMatrixAttr::getClassMetaSafe())
        {
            const float x = static_cast<Attrs::kqModelViewMatrixAttr*>(a)->_m.m[12];
            if (x != 0.0f)
                (first < 0.0f ? first : last) = x;
        }
    EXPECT_NEAR(first, 1.5f, 1e-4f);
    EXPECT_NEAR(last, 3.5f, 1e-4f);
}

TEST_F(Recorders, RecorderKeepsItsPlaceAndHidesItsChildren)
{
    kqTransform* place = own(kqTransform::instantiateFromPool(nullptr));
    place->_m = translation(3.0f);
    kqTransformRecorder* rec = own(kqTransformRecorder::instantiateFromPool(nullptr));
    rec->appendChild(geometry());
    place->appendChild(rec);
    // draws() runs the traversal that fills _mvm and _m, so it has to come before the two checks
    // on them.
    EXPECT_FALSE(draws(place));
    EXPECT_EQ(rec->_mvm.m[12], 3.0f);
    EXPECT_EQ(rec->_m.m[12], 3.0f) << "no camera: the world matrix is the model-view";

    Math::kqMatrix44f stored = Math::kqMatrix44fIdentity;
    kqStoreTransform* store = own(kqStoreTransform::instantiateFromPool(nullptr));
    // The node writes through this pointer into a local matrix, so the matrix has to outlive any
    // record() call on the node.
    store->_matrix = &stored;
    store->appendChild(geometry());
    kqTransform* place2 = own(kqTransform::instantiateFromPool(nullptr));
    place2->_m = translation(4.0f);
    place2->appendChild(store);
    EXPECT_TRUE(draws(place2)) << "the store family runs the group's function";
    EXPECT_EQ(stored.m[12], 0.0f) << "and records nothing there";
    store->record(instance());
    EXPECT_EQ(stored.m[12], 0.0f) << "outside a traversal the model-view is identity";
}

// Indices from files chose palette entries past the palette and wrote past the cache.
TEST_F(Recorders, BlendRecorderStaysInsideThePaletteAndTheCache)
{
    kqCommonTraversalInstance* in = instance();
    ASSERT_NE(in, nullptr);
    Math::kqMatrix44f palette[3] = {translation(1), translation(2), translation(3)};
    kqBlendTransformRecorder* rec = own(kqBlendTransformRecorder::instantiateFromPool(nullptr));
    // Each index owns the cache slot at its own position, also when its neighbours are skipped.
    // Index 2 puts palette[2] (x = 3) into slot 0; 7 and -1 leave slots 1 and 2 as they were. The
    // fourth index is valid, but its slot 3 lies past the cache of three, so it must not be
    // written.
    for (int32_t k : {2, 7, -1, 0})
        rec->_blendMatrixIndices->append(k);
    Attrs::kqBlendMatricesAttr* attr = Attrs::kqBlendMatricesAttr::instantiateFromPool(nullptr);
    rec->_attr = attr; // the recorder's reference
    ASSERT_TRUE(Core::kqFieldMemoryResize(attr->_matrixCache, 3 * sizeof(Math::kqMatrix44f)));
    // The pointer is taken after the resize, which provides the block for three matrices.
    auto* cache = static_cast<Math::kqMatrix44f*>(attr->_matrixCache._block);
    for (int i = 0; i < 3; ++i)
        cache[i] = translation(-5);
    rec->record(in); // no palette: nothing
    EXPECT_EQ(cache[0].m[12], -5.0f);
    in->_blendMatrixPalette = palette;
    in->_blendMatrixPaletteLength = 3;
    rec->record(in);
    EXPECT_EQ(cache[0].m[12], 3.0f);
    EXPECT_EQ(cache[1].m[12], -5.0f) << "index 7 is outside the palette";
    EXPECT_EQ(cache[2].m[12], -5.0f) << "index -1 is outside the palette";
    // The palette is a local array, while the instance belongs to the fixture's traversal and
    // lives on after the body. Pointer and length are cleared together so that no dangling palette
    // stays behind.
    in->_blendMatrixPalette = nullptr;
    in->_blendMatrixPaletteLength = 0;
}

TEST_F(Recorders, BlendModelViewRecorder)
{
    kqCommonTraversalInstance* in = instance();
    ASSERT_NE(in, nullptr);
    Math::kqMatrix44f bones[2] = {translation(1), translation(2)};
    Math::kqMatrix44f out = translation(-5);
    kqBlendModelViewTransformRecorder* rec = own(kqBlendModelViewTransformRecorder::instantiateFromPool(nullptr));
    rec->_matrix = &out;
    rec->record(in);
    EXPECT_EQ(out.m[12], -5.0f) << "no palette: skipped";
    // This recorder reads the bone palette, not the blend palette that kqBlendTransformRecorder
    // uses.
    in->_boneMatrixPalette = bones;
    in->_boneMatrixPaletteLength = 2;
    rec->record(in);
    EXPECT_EQ(out.m[12], 1.0f) << "index 0: a copy of the first";
    // Here the field is a plain number, not a list. Products of translations add their x: bones[1]
    // x bones[0] gives 2 + 1 = 3. Index 0 is the exception and copies bones[0] without a product.
    rec->_blendMatrixIndices = 1;
    rec->record(in);
    EXPECT_EQ(out.m[12], 3.0f) << "B[1] x B[0]";
    rec->_blendMatrixIndices = 2;
    // The output is set back to -5, so a skipped write can be told from the 3 left by the call
    // before.
    out = translation(-5);
    rec->record(in);
    EXPECT_EQ(out.m[12], -5.0f) << "past the palette: skipped";
    in->_boneMatrixPalette = nullptr;
    in->_boneMatrixPaletteLength = 0;
}

// A skeleton has more bones than blend matrices when bones skin nothing: a bone index is
// bounded by the bone palette, a blend index still by the blend palette.
TEST_F(Recorders, EachPaletteBoundsItsOwnIndices)
{
    kqCommonTraversalInstance* in = instance();
    ASSERT_NE(in, nullptr);
    // The x values are chosen so that each palette and each sum can be recognised: 4 + 1 = 5 comes
    // only from bones 2 and 0, and 20 only from blends[1]. Index 2 is the last bone but already
    // one past the two blends.
    Math::kqMatrix44f bones[3] = {translation(1), translation(2), translation(4)};
    Math::kqMatrix44f blends[2] = {translation(10), translation(20)};
    in->_boneMatrixPalette = bones;
    in->_boneMatrixPaletteLength = 3;
    in->_blendMatrixPalette = blends;
    in->_blendMatrixPaletteLength = 2;
    Math::kqMatrix44f out = translation(-5);
    kqBlendModelViewTransformRecorder* bone = own(kqBlendModelViewTransformRecorder::instantiateFromPool(nullptr));
    bone->_matrix = &out;
    bone->_blendMatrixIndices = 2;
    bone->record(in);
    EXPECT_EQ(out.m[12], 5.0f) << "the last bone: B[2] x B[0]";
    Math::kqMatrix44f to[2] = {translation(-5), translation(-5)};
    kqBlendTransformRecorder* blend = own(kqBlendTransformRecorder::instantiateFromPool(nullptr));
    // Without an attribute the recorder writes to the array at _matrix, one matrix per index, so
    // the array needs as many entries as the index list.
    blend->_matrix = to;
    blend->_blendMatrixIndices->append(1);
    blend->_blendMatrixIndices->append(2);
    blend->record(in);
    EXPECT_EQ(to[0].m[12], 20.0f);
    EXPECT_EQ(to[1].m[12], -5.0f) << "index 2 is past the blend palette";
    in->_boneMatrixPalette = in->_blendMatrixPalette = nullptr;
    in->_boneMatrixPaletteLength = in->_blendMatrixPaletteLength = 0;
}

// The registration's class listener gives every recorder class, even one registered later, the
// recorder's function as its own (not only by inheritance).
TEST_F(Recorders, EveryRecorderClassRegistersTheFunctionItself)
{
    // findOwn belongs to the traversal's own kind of meta object, so the cast is checked before
    // the entries are looked up.
    auto* common = dynamic_cast<kqTraversalMetaObject*>(kqCommonTraversal::getClassMetaSafe());
    ASSERT_NE(common, nullptr);
    for (Core::kqMetaObject* m : {kqTransformRecorder::getClassMetaSafe(), kqTestLateRecorder::getClassMetaSafe()})
    {
        // Inside this loop the local name hides the fixture's own() helper; the calls after the
        // loop reach the helper again.
        const kqTraversalNodeProperties* own = common->findOwn(m->_id);
        ASSERT_NE(own, nullptr) << m->getName();
        EXPECT_EQ(own->_cpuFunction, &TransformFunctions::transformRecorder) << m->getName();
    }
    // The store transform must have no entry of its own. It runs the inherited group function,
    // which is why its children are drawn in RecorderKeepsItsPlaceAndHidesItsChildren.
    EXPECT_EQ(common->findOwn(kqStoreTransform::getClassMetaSafe()->_id), nullptr);
    kqTestLateRecorder* late = own(kqTestLateRecorder::instantiateFromPool(nullptr));
    late->appendChild(geometry());
    kqTransform* place = own(kqTransform::instantiateFromPool(nullptr));
    place->_m = translation(6.0f);
    place->appendChild(late);
    EXPECT_FALSE(draws(place));
    EXPECT_EQ(late->_mvm.m[12], 6.0f);
}

} // namespace
