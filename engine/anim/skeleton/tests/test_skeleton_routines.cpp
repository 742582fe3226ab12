/*
 * Checks bone concatenation, the index check and translation interpolation, on skeletons built in
 * memory and on ones sent through a text object file. Reading a file is what sets _indexError, and
 * concatenateBoneMatrices then leaves its outputs alone. Expected matrices come from the same
 * multiply calls as the tested ones, which lets them be compared byte for byte. Code that may
 * report runs between the start and stop of kqReportCapture, whose texts can still be read after
 * the stop.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "engine/anim/skeleton/kqSkeletonRoutines.h"
#include "engine/core/objectfiles/kqKQXFile.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/text/kqXmlOutput.h"
#include "engine/math/base/tests/kqMathCoreTest.h"
#include "engine/core/system/tests/kqReportCapture.h"

using namespace Vyx::Anim;
using namespace Vyx::Math;

namespace
{
using Vyx::Core::kqObjectDirectory;
using Vyx::Core::kqReportCapture;
using Skeletons = Vyx::Math::Test::kqMathCoreTest;

kqMatrix44f translation(float x, float y, float z)
{
    kqMatrix44f m;
    m.makeTranslation(kqVec3f{x, y, z});
    return m;
}
// Compares bytes, so +0 and -0 count as different; an expected matrix has to be built by the same
// operations as the tested one.
bool same(const kqMatrix44f& a, const kqMatrix44f& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

struct Bone { int32_t parent, blend; };

// The caller releases the result. The joint count is separate from the bones, so a case can pass
// fewer or more joints than there are skinned bones.
kqSkeleton2* skeletonOf(std::initializer_list<Bone> bones, const kqMatrix44f* joints, int32_t n)
{
    kqSkeleton2* s = kqSkeleton2::instantiateFromPool(nullptr);
    EXPECT_NE(s, nullptr);
    for (const Bone& b : bones)
        EXPECT_EQ(s->appendBone(b.parent, b.blend), Vyx::Core::kSuccess);
    EXPECT_EQ(s->setInverseJoints(joints, n), Vyx::Core::kSuccess);
    return s;
}

// The skeleton written as a text object file and read back.
kqSkeleton2* throughTextFile(kqSkeleton2* s, kqObjectDirectory*& back)
{
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    EXPECT_EQ(d->appendNamedObject(s, Vyx::Core::kqName("skeleton")), Vyx::Core::kSuccess);
    std::string text;
    {
        Vyx::Core::kqXmlMemoryOutput out;
        Vyx::Core::kqKQXFile* file = Vyx::Core::kqKQXFile::instantiateFromPool();
        EXPECT_EQ(file->writeText("ram:/skeleton.kqx", d, out), Vyx::Core::kSuccess);
        file->release();
        // The text is copied out by size here because out ends with this block, while the reading
        // below still needs it.
        text.assign(out.getText(), out.getSize());
    }
    // Only the directory goes here; s stays usable, and the caller still has its own reference to
    // release.
    d->release();
    back = kqObjectDirectory::instantiateFromPool();
    Vyx::Core::kqKQXFile* file = Vyx::Core::kqKQXFile::instantiateFromPool();
    EXPECT_EQ(file->readText(text.data(), text.size(), "ram:/skeleton.kqx", back), Vyx::Core::kSuccess);
    file->release();
    // The skeleton that is returned is held by back. Callers release that directory and not the
    // skeleton, and must be done with the skeleton by then.
    return static_cast<kqSkeleton2*>(back->getObjectOfType("kqSkeleton2", 0));
}
} // namespace

TEST_F(Skeletons, ConcatenateBonesParentsPaletteAndJointOrder)
{
    kqMatrix44f joints[1];
    joints[0].makeUniformScale(2);
    // Bone 1 is the only skinned bone. It writes palette place 5 but uses joint 0, because joints
    // are counted along the bones and not looked up by palette index.
    kqSkeleton2* skeleton = skeletonOf({{0, -1}, {0, 5}, {1, -1}}, joints, 1);
    kqMatrix44f local[3] = {translation(9, 9, 9), translation(1, 0, 0), translation(0, 2, 0)};
    kqMatrix44f concatenated[3], palette[6];
    // Zero marks what the call leaves alone: concatenated[0] and palette places 0 to 4 must still
    // be zero afterwards.
    for (auto& m : concatenated)
        m = kqMatrix44fZero;
    for (auto& m : palette)
        m = kqMatrix44fZero;
    kqBoneMatrixConcatenation c{skeleton, local, concatenated, palette};
    c.concatenateBoneMatrices();
    EXPECT_TRUE(same(concatenated[0], kqMatrix44fZero)); // bone 0 untouched
    EXPECT_TRUE(same(concatenated[1], local[1]));
    kqMatrix44f want;
    // The child is the left factor. Bone 1 lies directly under the root, so its concatenated
    // matrix is its local one, and the root's (9, 9, 9) enters neither product.
    multiply(want, local[2], local[1]);
    EXPECT_TRUE(same(concatenated[2], want));
    multiply(want, joints[0], concatenated[1]);
    EXPECT_TRUE(same(palette[5], want));
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(same(palette[i], kqMatrix44fZero)) << i;

    // Two skinned bones with palette places 3 and 0: J is taken in bone order.
    kqMatrix44f j2[2] = {translation(1, 1, 1), translation(2, 2, 2)};
    kqSkeleton2* s2 = skeletonOf({{0, -1}, {0, 3}, {1, 0}}, j2, 2);
    kqBoneMatrixConcatenation c2{s2, local, concatenated, palette};
    c2.concatenateBoneMatrices();
    multiply(want, j2[0], concatenated[1]);
    EXPECT_TRUE(same(palette[3], want));
    multiply(want, j2[1], concatenated[2]);
    EXPECT_TRUE(same(palette[0], want));

    // In place: C[i] = C[i] x C[p].
    kqMatrix44f inPlace[3] = {translation(9, 9, 9), translation(1, 0, 0), translation(0, 2, 0)};
    // With null locals one array is both input and output. Bone 2 is overwritten by its own
    // product, so multiply has to accept a result that is also its left factor. The locals equal
    // those of the run before, so the results must match too.
    kqBoneMatrixConcatenation c3{s2, nullptr, inPlace, palette};
    c3.concatenateBoneMatrices();
    EXPECT_TRUE(same(inPlace[2], concatenated[2]));

    // One bone: nothing changes.
    kqSkeleton2* one = skeletonOf({{0, -1}}, joints, 1);
    // A lone root is below the two bones the loop needs, so the call returns early and m[12], the
    // x of the translation, stays 4.
    kqMatrix44f single[1] = {translation(4, 4, 4)};
    kqBoneMatrixConcatenation c4{one, nullptr, single, palette};
    c4.concatenateBoneMatrices();
    EXPECT_EQ(single[0].m[12], 4.0f);
    one->release();
    s2->release();
    skeleton->release();
}

// Palette and parent indexes come from model files: they used to be trusted, so a bad
// file wrote outside the palette. They are checked when the skeleton is read.
TEST_F(Skeletons, IndexesAreChecked)
{
    // The cases vary only how many of these are passed on; the values in them play no part.
    kqMatrix44f joints[2];
    struct Case { std::initializer_list<Bone> bones; int32_t joints; int32_t palette; bool ok; };
    const Case cases[] = {
        {{{0, -1}, {0, 1}, {1, 0}}, 2, 2, true},
        {{{0, -1}, {0, 2}, {1, -1}}, 2, 2, false},  // palette index past the palette
        {{{0, -1}, {0, -7}, {1, -1}}, 2, 2, false}, // negative palette index
        {{{0, -1}, {2, -1}, {1, -1}}, 2, 2, false}, // parent after its child
        {{{0, -1}, {0, 0}, {1, 1}}, 1, 2, false},   // fewer inverse joints than skinned bones
        {{{0, -1}, {-1, -1}, {1, -1}}, 0, 0, false},
    };
    for (const Case& c : cases)
    {
        kqSkeleton2* s = skeletonOf(c.bones, joints, c.joints);
        kqReportCapture::start();
        EXPECT_EQ(s->checkIndices(c.palette) == Vyx::Core::kSuccess, c.ok);
        // Reports are checked along with the result: a good skeleton must be silent, and a bad one
        // must say so as well as fail.
        EXPECT_EQ(kqReportCapture::texts().empty(), c.ok);
        kqReportCapture::stop();
        s->release();
    }
}

// Read from a file, a skeleton is checked against its own palette (one matrix per inverse
// joint): a good one comes back whole and animates, a bad one is reported and left alone.
TEST_F(Skeletons, AFileWithBadIndexesIsReportedAndNotAnimated)
{
    kqMatrix44f joints[2] = {translation(1, 0, 0), translation(0, 1, 0)};
    struct Case { std::initializer_list<Bone> bones; const char* report; };
    // Two joints make a palette of two, so 0 and 1 are the valid places and 2 is the first bad
    // one. In the last case bone 2 names itself as parent, which is not an earlier bone. A null
    // report marks a good file.
    const Case cases[] = {
        {{{0, -1}, {0, 1}, {1, 0}}, nullptr},
        {{{0, -1}, {0, 2}, {1, -1}}, "palette entry 2 of 2"},
        {{{0, -1}, {0, 0}, {2, 1}}, "names parent 2"},
    };
    for (const Case& c : cases)
    {
        kqSkeleton2* s = skeletonOf(c.bones, joints, 2);
        kqObjectDirectory* d = nullptr;
        kqReportCapture::start();
        kqSkeleton2* read = throughTextFile(s, d);
        kqReportCapture::stop();
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(read->getBoneCount(), 3);
        // The check flags a bad skeleton but does not repair or empty it: a palette index of 2
        // comes back as 2, and the joints come back too.
        EXPECT_EQ(read->getBone(1)->_blendMatrixIndex, s->getBone(1)->_blendMatrixIndex);
        ASSERT_EQ(read->getInverseJointCount(), 2);
        EXPECT_TRUE(same(read->getInverseJoints()[1], joints[1]));
        EXPECT_EQ(read->_indexError, c.report != nullptr);
        std::string reports;
        for (const std::string& t : kqReportCapture::texts())
            reports += t;
        if (c.report)
            EXPECT_NE(reports.find(c.report), std::string::npos) << reports;
        else
            EXPECT_TRUE(reports.empty()) << reports;

        kqMatrix44f local[3] = {translation(9, 9, 9), translation(1, 0, 0), translation(0, 2, 0)};
        kqMatrix44f concatenated[3] = {kqMatrix44fZero, kqMatrix44fZero, kqMatrix44fZero};
        kqMatrix44f palette[2] = {kqMatrix44fZero, kqMatrix44fZero};
        kqBoneMatrixConcatenation combiner{read, local, concatenated, palette};
        combiner.concatenateBoneMatrices();
        // Both lines compare with the expected outcome, so they cover good and bad files alike.
        // For a good one concatenated[1] equals local[1] and the palette is filled; with
        // _indexError set the bone count is taken as 0 and the zeroes remain.
        EXPECT_EQ(same(concatenated[1], local[1]), c.report == nullptr);
        EXPECT_EQ(same(palette[0], kqMatrix44fZero) && same(palette[1], kqMatrix44fZero), c.report != nullptr);
        d->release();
        s->release();
    }
}

TEST(InterpolateTranslation, Modes)
{
    const kqVec3f keys[2] = {{0, 0, 0}, {2, 4, 6}};
    // The first two control points belong to key 0. The nines belong to key 1 and would distort
    // the result if the curve between keys 0 and 1 read them.
    const kqVec3f control[4] = {{0, 1, 0}, {1, 1, 0}, {9, 9, 9}, {9, 9, 9}};
    kqTransformSequence1_5 seq{keys, control, {0, 0, 0, 0}};
    kqVec3f out;
    seq.interpolateTranslation(out, 0, 1, 1.0f);
    EXPECT_EQ(out.x, 0.0f); // none: key i even at t = 1
    seq._interpolationMethod[0] = KQ_MATH_INTERPOLATION_LINEAR;
    seq.interpolateTranslation(out, 0, 1, 0.5f);
    EXPECT_EQ(out.x, 1.0f); EXPECT_EQ(out.y, 2.0f); EXPECT_EQ(out.z, 3.0f);
    seq._interpolationMethod[0] = 3; // any other mode: Bezier with the lower key's controls
    seq.interpolateTranslation(out, 0, 1, 0.5f);
    kqVec3f want;
    want.interpolateBezier(0.5f, keys[0], control[0], control[1], keys[1]);
    EXPECT_EQ(out.x, want.x); EXPECT_EQ(out.y, want.y);
    // Linear mode gave y = 2 at the same t, so a different y shows that the control points were
    // used.
    EXPECT_NE(out.y, 2.0f);
}

// Names and bind-pose translations travel with the bones through a text object file.
TEST_F(Skeletons, NamesAndTranslationsComeBackFromAFile)
{
    kqMatrix44f joints[1] = {translation(-1, 0, 0)};
    kqSkeleton2* s = skeletonOf({{0, -1}, {0, 0}}, joints, 1);
    s->setName("rig");
    s->getBone(1)->setName("Spine");
    // These values are exact in binary and short in decimal, so they can pass through text without
    // rounding and be compared with plain equality.
    s->getBone(1)->_translation = kqVec3f{1.5f, -2.0f, 0.25f};
    kqObjectDirectory* d = nullptr;
    kqSkeleton2* read = throughTextFile(s, d);
    ASSERT_NE(read, nullptr);
    EXPECT_STREQ(read->getNameOrNull(), "rig");
    ASSERT_EQ(read->getBoneCount(), 2);
    EXPECT_EQ(read->findBone("spine"), 1);
    // Bone 0 was never given a name, and it must come back with none rather than with an empty
    // one.
    EXPECT_EQ(read->getBone(0)->getNameOrNull(), nullptr);
    EXPECT_EQ(read->getBone(1)->_translation.x, 1.5f);
    EXPECT_EQ(read->getBone(1)->_translation.y, -2.0f);
    EXPECT_EQ(read->getBone(1)->_translation.z, 0.25f);
    EXPECT_FALSE(read->_indexError);
    d->release();
    s->release();
}
