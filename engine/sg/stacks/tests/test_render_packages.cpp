/*
 * Checks what the render package builder writes to its streams, by pushing attributes, adding
 * packages and reading the package stream back as a list of markers and packages. A package
 * carries the state pairs pushed at that moment and a run of drawables, and a long drawable list
 * is split over several packages. The tests also cover sorter markers, disabled render classes,
 * blocks too large for a stream chunk, and release followed by a new init.
 */
#include <gtest/gtest.h>

#include "engine/sg/stacks/tests/support_stack_test.h"

using namespace Vyx;
using namespace Vyx::Sg;
using namespace Vyx::Sg::Test;
using Attrs::kqAttr;

namespace
{
// The returned vector holds bare pointers; the objects are also entered in made, which the tests
// pass as the fixture's _made.
std::vector<kqAttr*> drawables(StackTest* t, int n, std::vector<Core::kqObject*>& made)
{
    std::vector<kqAttr*> v;
    for (int i = 0; i < n; ++i)
    {
        tsDynOther* d = tsDynOther::instantiateFromPool(nullptr);
        made.push_back(d);
        v.push_back(d);
    }
    (void)t;
    return v;
}
} // namespace

TEST_F(StackTest, ADrawableListOf130RecordsThreePackages)
{
    kqAttrStackManager* m = standardManager();
    ASSERT_TRUE(initBuilder(m));
    tsDynOne* state = make<tsDynOne>();
    _builder.pushBaseAttr(state);
    std::vector<kqAttr*> d = drawables(this, 130, _made);
    // Just a distinct address to stand for a sorter; the test compares the pointer and never uses
    // it as an object.
    kqSorter* sorter = reinterpret_cast<kqSorter*>(this);
    ASSERT_TRUE(_builder.addRenderPackage(d.data(), d.data() + d.size(), RENDER_TYPE_ALPHATEST, 77, sorter));
    EXPECT_EQ(_builder.getPackageCount(), 3);
    std::vector<StreamItem> items = readPackages();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_TRUE(items[0].marker);
    EXPECT_EQ(items[0].sorter, sorter);
    // 130 drawables split at 64 per package: 64 + 64 + 2. With the sorter's marker in front, that
    // makes the four items.
    const int counts[] = {64, 64, 2};
    // Runs on across the packages, so a drawable lost, repeated or out of order at a split shows
    // up.
    size_t next = 0;
    for (int i = 0; i < 3; ++i)
    {
        const StreamItem& it = items[size_t(i) + 1];
        EXPECT_FALSE(it.marker);
        EXPECT_EQ(it.packageClass, RENDER_TYPE_ALPHATEST);
        EXPECT_EQ(it.package._key, 77u);
        EXPECT_EQ(it.package._drawableCount, counts[i]);
        // The state is pushed once, yet each of the three packages must carry its pair, not just
        // the first.
        ASSERT_EQ(it.package._statePairCount, 1);
        EXPECT_EQ(it.package.pairsBegin()->_attr, state);
        EXPECT_EQ(it.package.pairsBegin()->_unit, 33);
        for (const kqStatePair* p = it.package.drawablesBegin(); p < it.package.drawablesEnd(); ++p)
            ASSERT_EQ(p->_attr, d[next++]);
    }
}

TEST_F(StackTest, SorterMarkersOnlyWhereTheSorterChanges)
{
    kqAttrStackManager* m = standardManager();
    ASSERT_TRUE(initBuilder(m));
    auto* s1 = reinterpret_cast<kqSorter*>(&_heap);
    auto* s2 = reinterpret_cast<kqSorter*>(&_attrs);
    std::vector<kqAttr*> d = drawables(this, 1, _made);
    _builder.addRenderPackage(d.data(), d.data() + 1, 0, 1, s1);
    _builder.addRenderPackage(d.data(), d.data() + 1, 0, 2, s1);
    _builder.addRenderPackage(d.data(), d.data() + 1, 0, 3, s2);
    // The reset also makes the builder forget the last sorter, so s2 is marked again before
    // package 4 although it has not changed.
    _builder.resetLightStateCache();
    _builder.addRenderPackage(d.data(), d.data() + 1, 0, 4, s2);
    std::vector<StreamItem> items = readPackages();
    // Traced: marker s1, packages 1 and 2, marker s2, package 3, then after the reset marker s2
    // and package 4.
    const bool markers[] = {true, false, false, true, false, true, false};
    ASSERT_EQ(items.size(), 7u);
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(items[i].marker, markers[i]) << i;
    EXPECT_EQ(items[3].sorter, s2);
    EXPECT_EQ(items[5].sorter, s2);
}

TEST_F(StackTest, PairsFollowWhatIsStillPushed)
{
    kqAttrStackManager* m = standardManager();
    ASSERT_TRUE(initBuilder(m));
    tsDynOne* gone = make<tsDynOne>();
    tsDynOther* kept = make<tsDynOther>();
    std::vector<kqAttr*> d = drawables(this, 1, _made);
    _builder.pushBaseAttr(gone);
    // Popped before a package is added, so this attribute leaves no pair in the stream.
    _builder.popBaseAttr(gone);
    _builder.pushBaseAttr(kept);
    _builder.addRenderPackage(d.data(), d.data() + 1, 0, 0, nullptr);
    _builder.addRenderPackage(d.data(), d.data(), 0, 0, nullptr); // empty list: one package, no drawables
    _builder.popBaseAttr(kept);
    _builder.addRenderPackage(d.data(), d.data() + 1, 0, 0, nullptr);
    std::vector<StreamItem> items = readPackages();
    ASSERT_EQ(items.size(), 3u); // no sorter named, none changed: no marker
    EXPECT_EQ(items[0].package._statePairCount, 1);
    EXPECT_EQ(items[0].package.pairsBegin()->_attr, kept);
    EXPECT_EQ(items[1].package._statePairCount, 1);
    EXPECT_EQ(items[1].package._drawableCount, 0);
    EXPECT_EQ(items[2].package._statePairCount, 0);
    // The pushes and pops have been taken up by the packages, so no change is left pending.
    EXPECT_EQ(_builder.getChangedCount(), 0);
}

TEST_F(StackTest, DisabledClassRecordsNothing)
{
    kqAttrStackManager* m = standardManager();
    ASSERT_TRUE(initBuilder(m));
    tsDynOne* a = make<tsDynOne>();
    _builder.pushBaseAttr(a);
    _builder.setFlag(RENDER_TYPE_TRANSPARENT, 0);
    std::vector<kqAttr*> d = drawables(this, 3, _made);
    // A disabled class is skipped, which counts as success: true comes back with nothing written.
    EXPECT_TRUE(_builder.addRenderPackage(d.data(), d.data() + 3, RENDER_TYPE_TRANSPARENT, 0, nullptr));
    EXPECT_EQ(_builder.getPackageCount(), 0);
    EXPECT_TRUE(readPackages().empty());
    // The push of a stays pending, since no package was recorded to take it up.
    EXPECT_EQ(_builder.getChangedCount(), 1);
    EXPECT_FALSE(_builder.getFlag(RENDER_TYPE_TRANSPARENT));
    EXPECT_TRUE(_builder.getFlag(RENDER_TYPE_OPAQUE));
}

// Issue fault: a package needing more than a chunk of the attribute stream was written past
// the chunk's end. Now its drawables are split so that every block lies within one chunk.
TEST_F(StackTest, PackagesLargerThanAChunkAreSplit)
{
    kqAttrStackManager* m = manager({tsWide::getClassMetaSafe()});
    ASSERT_TRUE(initBuilder(m));
    // One hundred pairs make the state part of a package large enough that 130 drawables no longer
    // fit beside it in the usual runs of 64.
    for (int32_t i = 0; i < 100; ++i)
        ASSERT_TRUE(_builder.pushBaseAttr(make<tsWide>(i)));
    std::vector<kqAttr*> d = drawables(this, 130, _made);
    ASSERT_TRUE(_builder.addRenderPackage(d.data(), d.data() + d.size(), 0, 5, nullptr));
    int32_t total = 0;
    for (const StreamItem& it : readPackages())
    {
        if (it.marker)
            continue;
        // Splitting divides the drawables only; the pairs are repeated in full in every package.
        EXPECT_EQ(it.package._statePairCount, 100);
        total += it.package._drawableCount;
        // The block ends inside the chunk it starts in.
        auto* begin = reinterpret_cast<const uint8_t*>(it.package.pairsBegin());
        auto* end = reinterpret_cast<const uint8_t*>(it.package.drawablesEnd());
        bool inside = false;
        // Walks the stream's chunks from the head; the link to the next one lies sizeof(size_t)
        // bytes into a chunk, and null ends the list.
        for (uint8_t* c = _attrs._head; c; c = *reinterpret_cast<uint8_t**>(c + sizeof(size_t)))
            inside = inside || (begin >= c && end <= c + _attrs._chunkSize);
        EXPECT_TRUE(inside);
    }
    EXPECT_EQ(total, 130);

    // Pairs alone beyond a chunk cannot be split: the run is out of memory.
    for (int32_t i = 100; i < 200; ++i)
        ASSERT_TRUE(_builder.pushBaseAttr(make<tsWide>(i)));
    // Now 200 pairs are pushed, so even a single drawable cannot be placed and the call fails
    // instead of splitting.
    EXPECT_FALSE(_builder.addRenderPackage(d.data(), d.data() + 1, 0, 5, nullptr));
    EXPECT_TRUE(_attrs._outOfMemory);
    // The frame is discarded for it, so it is said.
    EXPECT_EQ(reportCount("state pairs need more than one chunk of the attribute stream"), 1);
}

TEST_F(StackTest, ReleaseAndInitAgain)
{
    kqAttrStackManager* m = standardManager();
    ASSERT_TRUE(initBuilder(m));
    EXPECT_EQ(size_t(_builder.getBlockSize()), kqRenderPackageBuilder::blockSizeFor(39, 256));
    _builder.release();
    EXPECT_FALSE(_builder.isInitialised());
    EXPECT_EQ(_builder.getBlockSize(), 0);
    // Release leaves the three render classes enabled.
    EXPECT_TRUE(_builder.getFlag(0) && _builder.getFlag(1) && _builder.getFlag(2));
    _builder.release(); // nothing more
    // An init that lacks either stream fails and leaves the builder uninitialised, and the last
    // line shows that a proper init still works afterwards.
    EXPECT_FALSE(_builder.init(m, &_attrs, nullptr, &_heap)) << "no package stream";
    EXPECT_FALSE(_builder.isInitialised());
    EXPECT_FALSE(_builder.init(m, nullptr, &_packages, &_heap));
    EXPECT_TRUE(initBuilder(m));
}
