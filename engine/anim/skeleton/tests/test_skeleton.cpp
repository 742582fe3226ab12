#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "engine/anim/skeleton/kqSkeleton2.h"
#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/math/base/tests/kqMathCoreTest.h"

using namespace Vyx::Anim;
using namespace Vyx::Math;
using Vyx::Core::kFailure;
using Vyx::Core::kqReportCapture;
using Vyx::Core::kqResult;
using Vyx::Core::kSuccess;

namespace
{
using Skeleton = Vyx::Math::Test::kqMathCoreTest;

kqMatrix44f translation(float x, float y, float z)
{
    kqMatrix44f m;
    m.makeTranslation(kqVec3f{x, y, z});
    return m;
}
// Element by element: an inverse may give -0 where the matrix built by hand has +0.
bool same(const kqMatrix44f& a, const kqMatrix44f& b)
{
    for (int i = 0; i < 16; ++i)
        if (!(a.m[i] == b.m[i]))
            return false;
    return true;
}

struct Bone
{
    const char* name;
    int32_t parent, blend;
    kqVec3f t;
};

kqSkeleton2* skeletonOf(std::initializer_list<Bone> bones, std::initializer_list<kqMatrix44f> joints = {})
{
    kqSkeleton2* s = kqSkeleton2::instantiateFromPool(nullptr);
    EXPECT_NE(s, nullptr);
    for (const Bone& b : bones)
    {
        EXPECT_EQ(s->appendBone(b.parent, b.blend), kSuccess);
        kqSkeletonBone* bone = s->getBone(s->getBoneCount() - 1);
        if (b.name)
            bone->setName(b.name);
        bone->_translation = b.t;
    }
    EXPECT_EQ(s->setInverseJoints(joints.begin(), int32_t(joints.size())), kSuccess);
    return s;
}

std::string parents(const kqSkeleton2* s)
{
    std::string out;
    for (int32_t i = 0; i < s->getBoneCount(); ++i)
        out += std::to_string(s->getBone(i)->_parentIndex) + ":" + std::to_string(s->getBone(i)->_blendMatrixIndex) + " ";
    return out;
}

// root, then a, b under the root, c and d under a, e under c.
kqSkeleton2* tree()
{
    return skeletonOf({{"root", 0, -1, {}},
                       {"a", 0, -1, {1, 0, 0}},
                       {"B", 0, -1, {0, 1, 0}},
                       {"c", 1, -1, {0, 0, 1}},
                       {"d", 1, -1, {2, 0, 0}},
                       {nullptr, 3, -1, {0, 2, 0}}});
}
} // namespace

TEST_F(Skeleton, FindBoneIgnoresCaseAndUnnamedIsEmpty)
{
    kqSkeleton2* s = tree();
    EXPECT_EQ(s->findBone("A"), 1);
    EXPECT_EQ(s->findBone("b"), 2);
    EXPECT_EQ(s->findBone("x"), -1);
    EXPECT_EQ(s->findBone(""), 5);
    EXPECT_EQ(s->findBone(nullptr), 5);
    s->release();
}

TEST_F(Skeleton, ChildQueries)
{
    kqSkeleton2* s = tree();
    int32_t position = 0;
    EXPECT_EQ(s->nextChild(1, position), 3);
    EXPECT_EQ(position, 4);
    EXPECT_EQ(s->nextChild(1, position), 4);
    EXPECT_EQ(s->nextChild(1, position), -1);
    EXPECT_EQ(position, 6);
    position = 6; // at the bone count: none, and the position stays
    EXPECT_EQ(s->nextChild(0, position), -1);
    EXPECT_EQ(position, 6);

    struct Case { int32_t parent, count, first, second; };
    const Case cases[] = {
        {0, 2, 1, 2}, // the root is not its own child
        {1, 2, 3, 4},
        {2, 0, -1, -1},
        {3, 1, 5, -1},
        {5, 0, -1, -1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(s->getChildCount(c.parent), c.count) << c.parent;
        EXPECT_EQ(s->getChild(c.parent, 0), c.first) << c.parent;
        EXPECT_EQ(s->getChild(c.parent, 1), c.second) << c.parent;
        EXPECT_EQ(s->getChild(c.parent, -1), -1) << c.parent;
    }
    s->release();
}

TEST_F(Skeleton, BindPoseLocalMatrix)
{
    // Bone 1 at (1, 0, 0) in model space, bone 2 at (1, 2, 0) under it, bone 3 unskinned.
    kqSkeleton2* s = skeletonOf({{"root", 0, -1, {}}, {"a", 0, 0, {}}, {"b", 1, 1, {}}, {"c", 2, -1, {}}, {"d", 3, 2, {}}},
                                {translation(-1, 0, 0), translation(-1, -2, 0), translation(-5, -5, -5)});
    kqMatrix44f m;
    kqResult r;
    s->getBindPoseLocalMatrix(r, m, 1); // under the root: the model-space matrix
    EXPECT_EQ(r, kSuccess);
    EXPECT_TRUE(same(m, translation(1, 0, 0)));
    s->getBindPoseLocalMatrix(r, m, 2);
    EXPECT_EQ(r, kSuccess);
    EXPECT_TRUE(same(m, translation(0, 2, 0)));
    s->getBindPoseLocalMatrix(r, m, 4); // the parent has no inverse joint
    EXPECT_EQ(r, kSuccess);
    EXPECT_TRUE(same(m, translation(5, 5, 5)));
    for (int32_t bone : {0, 3, -1, 5, 99}) // no inverse joint, or no such bone
    {
        m = kqMatrix44fZero;
        s->getBindPoseLocalMatrix(r, m, bone);
        EXPECT_EQ(r, kFailure) << bone;
        EXPECT_TRUE(same(m, kqMatrix44fIdentity)) << bone;
    }
    // An inverse joint with no inverse, or an index past the joints: the identity.
    s->getInverseJoints()[1] = kqMatrix44fZero;
    s->getBone(3)->_blendMatrixIndex = 7;
    for (int32_t bone : {2, 3})
    {
        s->getBindPoseLocalMatrix(r, m, bone);
        EXPECT_EQ(r, kFailure) << bone;
        EXPECT_TRUE(same(m, kqMatrix44fIdentity)) << bone;
    }
    s->release();
}

TEST_F(Skeleton, RemovingABoneDropsItsInverseJointAndRenumbers)
{
    kqMatrix44f j[5];
    for (int i = 0; i < 5; ++i)
        j[i] = translation(float(-i), 0, 0);
    kqSkeleton2* s = skeletonOf({{"root", 0, -1, {}}, {"b0", 0, 0, {}}, {"b1", 1, 1, {}}, {"b2", 2, 2, {}},
                                 {"b3", 3, 3, {}}, {"b4", 4, 4, {}}},
                                {j[0], j[1], j[2], j[3], j[4]});
    kqResult r;
    s->removeBoneByName(r, "B2");
    ASSERT_EQ(r, kSuccess);
    ASSERT_EQ(s->getInverseJointCount(), 4);
    EXPECT_TRUE(same(s->getInverseJoints()[1], j[1]));
    EXPECT_TRUE(same(s->getInverseJoints()[2], j[3]));
    EXPECT_TRUE(same(s->getInverseJoints()[3], j[4]));
    EXPECT_EQ(parents(s), "0:-1 0:0 1:1 2:2 3:3 ");
    // b3 now hangs under b1 at (3, 0, 0) - (1, 0, 0) from the bind pose.
    EXPECT_EQ(s->getBone(3)->_translation.x, 2.0f);
    EXPECT_EQ(s->findBone("b2"), -1);
    s->release();
}

TEST_F(Skeleton, RemovingABoneReparentsItsChildrenWithTheirBindPose)
{
    // a at (1, 0, 0) skinned; b below a; c (unskinned) below b; d (skinned) below b.
    kqSkeleton2* s = skeletonOf({{"root", 0, -1, {}}, {"a", 0, 0, {1, 0, 0}}, {"b", 1, 1, {0, 2, 0}},
                                 {"c", 2, -1, {0, 0, 3}}, {"d", 2, 2, {4, 0, 0}}, {"e", 1, -1, {7, 0, 0}}},
                                {translation(-1, 0, 0), translation(-1, -2, 0), translation(-5, -2, 0)});
    kqResult r;
    s->removeBone(r, 2);
    ASSERT_EQ(r, kSuccess);
    EXPECT_EQ(parents(s), "0:-1 0:0 1:-1 1:1 1:-1 ");
    // d: (5, 2, 0) in model space, (4, 2, 0) from a.
    EXPECT_EQ(s->getBone(3)->_translation.x, 4.0f);
    EXPECT_EQ(s->getBone(3)->_translation.y, 2.0f);
    // c has no bind pose of its own: its translation goes through b's, (0, 2, 3) from a.
    EXPECT_EQ(s->getBone(2)->_translation.x, 0.0f);
    EXPECT_EQ(s->getBone(2)->_translation.y, 2.0f);
    EXPECT_EQ(s->getBone(2)->_translation.z, 3.0f);
    EXPECT_EQ(s->getBone(4)->_translation.x, 7.0f); // not a child: as it was
    EXPECT_EQ(s->getChildCount(1), 3);
    s->release();
}

// Indexes come from callers and files; they used to be trusted, so a bad one removed
// nothing and then renumbered, or read past the bone list and the inverse joints.
TEST_F(Skeleton, RemoveBoneRefusesWhatItCannotRemove)
{
    struct Case { int32_t bone; int32_t parentOfTwo; int32_t blendOfTwo; };
    const Case cases[] = {
        {-1, 1, 1}, {6, 1, 1}, {99, 1, 1},
        {0, 1, 1},  // the root
        {2, 1, 5},  // an inverse joint past the array
        {2, 1, -3}, // a negative one
        {2, 2, 1},  // a parent that is not an earlier bone
    };
    for (const Case& c : cases)
    {
        kqSkeleton2* s = tree();
        ASSERT_EQ(s->setInverseJointCount(2), kSuccess);
        s->getBone(2)->_parentIndex = c.parentOfTwo;
        s->getBone(2)->_blendMatrixIndex = c.blendOfTwo;
        const std::string before = parents(s);
        kqReportCapture::start();
        kqResult r = kSuccess;
        s->removeBone(r, c.bone);
        const bool reported = !kqReportCapture::texts().empty();
        kqReportCapture::stop();
        EXPECT_EQ(r, kFailure) << c.bone;
        EXPECT_TRUE(reported) << c.bone;
        EXPECT_EQ(parents(s), before) << c.bone;
        EXPECT_EQ(s->getBoneCount(), 6);
        EXPECT_EQ(s->getInverseJointCount(), 2);
        EXPECT_EQ(s->_editCount, 0u);
        s->release();
    }
    kqSkeleton2* s = tree();
    kqResult r = kSuccess;
    s->removeBoneByName(r, "nobody"); // changes nothing
    EXPECT_EQ(r, kFailure);
    EXPECT_EQ(s->getBoneCount(), 6);
    s->release();
}

TEST_F(Skeleton, InsertBoneTakesOverTheParentsChildren)
{
    kqSkeleton2* s = skeletonOf({{"root", 0, -1, {}}, {"a", 0, 0, {}}, {"b", 1, -1, {}}, {"c", 2, 1, {}},
                                 {"d", 3, -1, {}}, {"e", 3, -1, {}}, {"f", 4, -1, {}}, {"g", 1, -1, {}}},
                                {translation(1, 0, 0), translation(2, 0, 0)});
    kqResult r;
    s->insertBone(r, "new", 3, kqVec3f{0, 0, 9});
    ASSERT_EQ(r, kSuccess);
    EXPECT_EQ(parents(s), "0:-1 0:0 1:-1 2:1 3:-1 4:-1 4:-1 5:-1 1:-1 ");
    EXPECT_EQ(s->findBone("NEW"), 4);
    EXPECT_EQ(s->getBone(4)->_translation.z, 9.0f);
    EXPECT_EQ(s->getChildCount(4), 2);
    EXPECT_EQ(s->getInverseJointCount(), 2);
    EXPECT_EQ(s->_editCount, 1u);

    // Under the root the root keeps its own parent index; at the last bone it appends.
    s->insertBone(r, "top", 0, kqVec3f{});
    ASSERT_EQ(r, kSuccess);
    EXPECT_EQ(s->getBone(0)->_parentIndex, 0);
    EXPECT_EQ(s->getChildCount(0), 1);
    EXPECT_EQ(s->getChild(1, 0), 2);
    s->insertBone(r, "tip", s->getBoneCount() - 1, kqVec3f{});
    ASSERT_EQ(r, kSuccess);
    EXPECT_EQ(s->getBone(s->getBoneCount() - 1)->_parentIndex, s->getBoneCount() - 2);
    s->release();
}

TEST_F(Skeleton, InsertBoneRefusesAParentItDoesNotHave)
{
    for (int32_t parent : {-1, 6, 1000})
    {
        kqSkeleton2* s = tree();
        const std::string before = parents(s);
        kqReportCapture::start();
        kqResult r = kSuccess;
        s->insertBone(r, "x", parent, kqVec3f{});
        const bool reported = !kqReportCapture::texts().empty();
        kqReportCapture::stop();
        EXPECT_EQ(r, kFailure) << parent;
        EXPECT_TRUE(reported) << parent;
        EXPECT_EQ(parents(s), before) << parent;
        s->release();
    }
    kqSkeleton2* empty = kqSkeleton2::instantiateFromPool(nullptr);
    kqReportCapture::start();
    kqResult r = kSuccess;
    empty->insertBone(r, "x", 0, kqVec3f{});
    kqReportCapture::stop();
    EXPECT_EQ(r, kFailure);
    EXPECT_EQ(empty->getBoneCount(), 0);
    empty->release();
}

TEST_F(Skeleton, InverseJointCountKeepsTheLeadingMatrices)
{
    kqSkeleton2* s = skeletonOf({{"root", 0, -1, {}}}, {translation(1, 0, 0), translation(2, 0, 0)});
    ASSERT_EQ(s->setInverseJointCount(3), kSuccess);
    ASSERT_EQ(s->getInverseJointCount(), 3);
    EXPECT_TRUE(same(s->getInverseJoints()[1], translation(2, 0, 0)));
    EXPECT_TRUE(same(s->getInverseJoints()[2], kqMatrix44fIdentity));
    ASSERT_EQ(s->setInverseJointCount(1), kSuccess);
    EXPECT_TRUE(same(s->getInverseJoints()[0], translation(1, 0, 0)));
    ASSERT_EQ(s->setInverseJointCount(0), kSuccess);
    EXPECT_EQ(s->getInverseJointCount(), 0);
    kqReportCapture::start();
    EXPECT_EQ(s->setInverseJointCount(-1), kFailure);
    EXPECT_EQ(s->setInverseJointCount(INT32_MAX), kFailure); // more than a block's size holds
    // Setting them from an array is held to the same size: a count whose bytes pass 32 bits
    // would make a small block and copy the whole count into it.
    EXPECT_EQ(s->setInverseJoints(&kqMatrix44fIdentity, (1 << 26) + 1), kFailure);
    EXPECT_EQ(s->setInverseJoints(&kqMatrix44fIdentity, -1), kFailure);
    EXPECT_EQ(s->getInverseJointCount(), 0);
    kqReportCapture::stop();
    s->release();
}

TEST_F(Skeleton, DefaultPose)
{
    kqMatrix44f scale;
    scale.makeUniformScale(0.5f);
    kqSkeleton2* s = skeletonOf({{"root", 0, -1, {7, 7, 7}}, {"a", 0, 0, {1, 2, 3}}, {"b", 1, 1, {4, 5, 6}}},
                                {scale, kqMatrix44fZero});
    kqMatrix44f pose[4] = {kqMatrix44fZero, kqMatrix44fZero, kqMatrix44fZero, kqMatrix44fZero};
    s->writeDefaultPose(pose, 4);
    kqMatrix44f want = translation(7, 7, 7);
    EXPECT_TRUE(same(pose[0], want));
    want.makeUniformScale(2.0f);
    want.m[12] = 1; want.m[13] = 2; want.m[14] = 3;
    EXPECT_TRUE(same(pose[1], want));
    EXPECT_TRUE(same(pose[2], translation(4, 5, 6))); // no inverse: the identity
    EXPECT_TRUE(same(pose[3], kqMatrix44fZero));     // past the bones: untouched
    s->release();
}

TEST_F(Skeleton, AnInfoHoldsAListOfSkeletons)
{
    kqSkeleton2Info* info = kqSkeleton2Info::instantiateFromPool(nullptr);
    ASSERT_NE(info, nullptr);
    ASSERT_NE(info->_skeletonList, nullptr);
    kqSkeleton2* s = tree();
    EXPECT_EQ(info->_skeletonList->append(s), kSuccess);
    s->release();
    EXPECT_EQ(info->_skeletonList->size(), 1);
    EXPECT_EQ((*info->_skeletonList)[0]->getBoneCount(), 6);
    info->release();
}
