/*
 * Checks what kqSorter emits by adding hand-written packages, sorting them and comparing the
 * display list entry by entry. The fixture holds one sorter, one stack manager and a store for
 * package blocks; a test fills buckets through addPackage, calls sort with a manager and reads the
 * list back through output(). The expected lists follow one pattern: a package's changed state
 * attributes, defaults for units the previous package set and this one does not, its drawables,
 * and at the end defaults for units still set. Comparison is by address, so defaults must come
 * from the manager that sort received.
 */
#include <gtest/gtest.h>

#include <deque>

#include "engine/attrs/state/kqFrameAttrs.h"
#include "engine/attrs/state/kqStateAttrs.h"
#include "engine/attrs/texture/kqTextureAttrs.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/sg/sorter/kqSortScratch.h"
#include "engine/sg/stacks/tests/support_stack_test.h"

using namespace Vyx;
using namespace Vyx::Sg;
using namespace Vyx::Sg::Test;
using Attrs::kqAttr;

namespace
{

// Packages written by hand: each owns its block of pairs and drawables.
struct Packages
{
    // A deque, because emplace_back leaves the earlier vectors where they are, and packages
    // already handed out point into their storage. This store must outlive any sort that reads
    // such a package.
    std::deque<std::vector<kqStatePair>> blocks;
    kqRenderPackage make(std::vector<std::pair<kqAttr*, int16_t>> pairs, std::vector<kqAttr*> draws, uint32_t key = 0)
    {
        std::vector<kqStatePair>& b = blocks.emplace_back();
        for (auto& p : pairs)
            b.push_back({p.first, p.second});
        // Drawables follow the state pairs in the same block, and the two counts below tell them
        // apart; the unit beside a drawable is just 0. Two pairs and one drawable give counts 2
        // and 1 over three entries.
        for (kqAttr* d : draws)
            b.push_back({d, 0});
        kqRenderPackage r{};
        r._statePairCount = uint16_t(pairs.size());
        r._drawableCount = uint16_t(draws.size());
        // Taken after the last push_back, since a growing vector can move its storage.
        r._block = b.data();
        r._key = key;
        return r;
    }
};

class SorterTest : public StackTest
{
protected:
    void SetUp() override
    {
        StackTest::SetUp();
        _sorter = kqSorter::instantiateFromPool(nullptr);
        _m = standardManager();
    }
    void TearDown() override
    {
        // Released before the base fixture is torn down, the reverse of the order in SetUp.
        _sorter->release();
        StackTest::TearDown();
    }
    std::vector<kqAttr*> output() const
    {
        // A copy, so a result can still be compared after a later sort or resetFrame.
        Attrs::kqNonRefCountedAttrList* c = _sorter->_dlist->_contents;
        return std::vector<kqAttr*>(c->begin(), c->end());
    }
    // Reads the manager's table at the time of the call, so a test that overrides a default has to
    // fetch the original first.
    kqAttr* def(int32_t unit) const { return _m->getUnitDefaults()[unit]; }
    kqAttr* a(int v) { return make<tsDynOne>(0, v); }
    kqSorter* _sorter = nullptr;
    kqAttrStackManager* _m = nullptr;
    Packages _p;
};

// A scratch source that refuses each request, to force the sorter down its path without working
// memory. Its partner noFree has nothing to give back.
void* noScratch(size_t)
{
    return nullptr;
}
void noFree(void*, size_t) {}

} // namespace

TEST_F(SorterTest, NewSorterDefaults)
{
    for (const kqPackageBucket& b : _sorter->_packageBuckets)
    {
        EXPECT_EQ(b._sort, 0);
        EXPECT_EQ(b._noDepthWrite, 0);
        EXPECT_EQ(b._third, 1);
        EXPECT_EQ(b._packages.size(), 0);
    }
    EXPECT_TRUE(_sorter->_addClearAttr);
    EXPECT_EQ(_sorter->_compoundPackageType, RENDER_TYPE_OPAQUE);
    ASSERT_NE(_sorter->_depthWriteDisable, nullptr);
    EXPECT_FALSE(_sorter->_depthWriteDisable->_enabled);
    ASSERT_NE(_sorter->_dlist, nullptr);
    Core::kqMetaObject* meta = kqSorter::getClassMetaSafe();
    EXPECT_FALSE(meta->getField("_printOutputState")->_properties & Core::kqMetaField::kPersistent);
    EXPECT_FALSE(meta->getField("_peakOutputCount")->_properties & Core::kqMetaField::kPersistent);
    EXPECT_TRUE(meta->getField("_addClearAttr")->_properties & Core::kqMetaField::kPersistent);
    // The buckets hold addresses of one frame's attribute blocks: never written, never read.
    EXPECT_FALSE(meta->getField("_packageBuckets")->_properties & Core::kqMetaField::kPersistent);
}

TEST_F(SorterTest, ModesAndCompoundPackages)
{
    // applyMode turns the mode bits into the buckets' _sort flags: bucket 0 is opaque, 1
    // alpha-tested, 2 transparent. No alpha-test bit is given here, so the middle flag stays 0.
    _sorter->_mode = SORT_OPAQUE_TEXTURE | SORT_TRANSPARENT_DISTANCE;
    _sorter->applyMode();
    EXPECT_EQ(_sorter->_packageBuckets[0]._sort, 1);
    EXPECT_EQ(_sorter->_packageBuckets[1]._sort, 0);
    EXPECT_EQ(_sorter->_packageBuckets[2]._sort, 1);
    _sorter->setTransparencyDrawMode(TRANSPARENCY_DRAW_NO_DEPTH_WRITE);
    EXPECT_EQ(_sorter->_packageBuckets[0]._noDepthWrite + _sorter->_packageBuckets[1]._noDepthWrite, 0);
    EXPECT_EQ(_sorter->_packageBuckets[2]._noDepthWrite, 1);
    _sorter->setTransparencyDrawMode(TRANSPARENCY_DRAW_DEFAULT);
    EXPECT_EQ(_sorter->_packageBuckets[2]._noDepthWrite, 0);
    _sorter->beginCompoundPackage(RENDER_TYPE_TRANSPARENT, 7);
    // A nested begin raises the count but leaves the outer call's type and sort id in force.
    _sorter->beginCompoundPackage(RENDER_TYPE_ALPHATEST, 9);
    EXPECT_EQ(_sorter->_compoundPackageType, RENDER_TYPE_TRANSPARENT);
    EXPECT_EQ(_sorter->_compoundPackageSortId, 7u);
    EXPECT_EQ(_sorter->_compoundPackageNestCount, 2);
}

TEST_F(SorterTest, DisplayListTable)
{
    kqAttr *x = a(1), *y = a(2), *z = a(3), *d1 = a(10), *d2 = a(11), *d3 = a(12), *d4 = a(13);
    struct Case
    {
        const char* name;
        bool sort;
        std::vector<kqRenderPackage> packages;
        std::vector<kqAttr*> expected; // before the clear attribute
    };
    // Higher keys go first and equal keys keep the order of addition: 5 9 1 9 gives d2 and d4
    // (both 9), then d1, then d3. In the last case the second package sets unit 3 but not 4, so z
    // and def(4) precede d2, and only unit 3 is left to restore at the end.
    std::vector<Case> cases = {
        {"sorted bucket, keys 5 9 1 9",
         true,
         {_p.make({}, {d1}, 5), _p.make({}, {d2}, 9), _p.make({}, {d3}, 1), _p.make({}, {d4}, 9)},
         {d2, d4, d1, d3}},
        {"unsorted bucket keeps the order of addition",
         false,
         {_p.make({}, {d1}, 5), _p.make({}, {d2}, 9)},
         {d1, d2}},
        {"the same attribute for unit 7 twice is appended once",
         false,
         {_p.make({{x, 7}}, {d1}), _p.make({{x, 7}}, {d2})},
         {x, d1, d2, def(7)}},
        {"units 3 and 4, then 3 alone: new unit 3, default of unit 4, drawables",
         false,
         {_p.make({{x, 3}, {y, 4}}, {d1}), _p.make({{z, 3}}, {d2})},
         {x, y, d1, z, def(4), d2, def(3)}},
    };
    for (Case& c : cases)
    {
        // One sorter serves all the cases, so each clears the frame and sets _sort itself instead
        // of inheriting the previous case's.
        _sorter->resetFrame();
        _sorter->_packageBuckets[0]._sort = c.sort;
        for (const kqRenderPackage& p : c.packages)
            ASSERT_TRUE(_sorter->addPackage(RENDER_TYPE_OPAQUE, p));
        _sorter->sort(_m);
        std::vector<kqAttr*> out = output();
        // No clear attribute class among the manager's: nothing follows.
        EXPECT_EQ(out, c.expected) << c.name;
        if (!c.sort)
        {
            EXPECT_EQ(_p.blocks.size() > 0, true);
        }
        // Sorting empties the bucket. The peak is checked with "at least" because it may stem from
        // a longer list in an earlier case.
        EXPECT_EQ(_sorter->getPackageCount(0), 0) << c.name;
        EXPECT_EQ(_sorter->_prevList, nullptr);
        EXPECT_GE(_sorter->_peakOutputCount, int32_t(out.size()));
    }
}

TEST_F(SorterTest, TransparentWithoutDepthWrites)
{
    // This manager includes kqClearAttr, so the clear unit's default closes the expected list. The
    // class bases are looked up because the pair and the expected defaults need the actual unit
    // numbers.
    kqAttrStackManager* m = manager({Attrs::kqDepthWriteStateAttr::getClassMetaSafe(),
                                     Attrs::kqClearAttr::getClassMetaSafe(), tsDynOne::getClassMetaSafe()});
    const int32_t depth = m->getClassBase(Attrs::kqDepthWriteStateAttr::getClassMetaSafe()->_id);
    const int32_t clear = m->getClassBase(Attrs::kqClearAttr::getClassMetaSafe()->_id);
    const int32_t u = m->getClassBase(tsDynOne::getClassMetaSafe()->_id);
    ASSERT_GE(depth, 0);
    ASSERT_GE(clear, 0);
    kqAttr *x = a(1), *d1 = a(2), *ahead = a(3);
    _sorter->setTransparencyDrawMode(TRANSPARENCY_DRAW_NO_DEPTH_WRITE);
    // Put in the list before sort runs, so it also shows that sorting adds to the list and does
    // not restart it.
    _sorter->appendOutput(&ahead, &ahead + 1);
    _sorter->addPackage(RENDER_TYPE_TRANSPARENT, _p.make({{x, int16_t(u)}}, {d1}));
    _sorter->sort(m);
    // The disabling attribute goes out ahead of the bucket's first package. It occupies the depth
    // unit, so that unit's default has to be restored at the end, just like the one x occupied.
    std::vector<kqAttr*> expected = {ahead,
                                     _sorter->_depthWriteDisable,
                                     x,
                                     d1,
                                     m->getUnitDefaults()[depth],
                                     m->getUnitDefaults()[u],
                                     m->getUnitDefaults()[clear]};
    EXPECT_EQ(output(), expected);
}

TEST_F(SorterTest, OverriddenUnitsFrameTheList)
{
    kqAttr *x = a(1), *d1 = a(2);
    // Kept before the override, since the list must end with the attribute that unit 33 had before
    // x took its place.
    kqAttr* original = def(33);
    _m->overrideDefault(x, 33, nullptr);
    _sorter->addPackage(0, _p.make({}, {d1}));
    _sorter->sort(_m);
    EXPECT_EQ(output(), (std::vector<kqAttr*>{x, d1, original}));
}

// Issue fault: emission kept 257 entries free, while one package can append its pairs, the
// previous package's pairs and its drawables: it wrote past the list's storage.
TEST_F(SorterTest, PackagesLargerThanTheGrowthStepFit)
{
    kqAttrStackManager* m = manager({tsWide::getClassMetaSafe()});
    std::vector<std::pair<kqAttr*, int16_t>> first, second;
    for (int16_t i = 0; i < 200; ++i)
        first.push_back({a(i), i});
    for (int16_t i = 0; i < 100; ++i)
        second.push_back({a(1000 + i), i});
    std::vector<kqAttr*> draws;
    for (int i = 0; i < 300; ++i)
        draws.push_back(a(5000 + i));
    _sorter->addPackage(0, _p.make(first, draws));
    _sorter->addPackage(0, _p.make(second, draws));
    _sorter->sort(m);
    std::vector<kqAttr*> out = output();
    // 200 + 300, then 100 new + 100 defaults back + 300, then the last 100 back to defaults.
    ASSERT_EQ(out.size(), size_t(200 + 300 + 100 + 100 + 300 + 100));
    // Index 500 is 200 pairs plus 300 drawables, where the second package starts. Its 100 new
    // attributes fill 500 to 599, so 600 holds the default of unit 100, the first unit it leaves
    // unset.
    EXPECT_EQ(out[500], second[0].first);
    EXPECT_EQ(out[600], m->getUnitDefaults()[100]);
    EXPECT_LE(int32_t(out.size()), _sorter->getOutputCapacity());
}

TEST_F(SorterTest, LockedOutputStopsBeforeAFullList)
{
    // A locked list may not grow, so a package that finds no room is left out and the list stays
    // empty.
    _sorter->_lockOutputCount = true;
    kqAttr* d1 = a(1);
    _sorter->addPackage(0, _p.make({}, {d1}));
    _sorter->sort(_m);
    EXPECT_TRUE(output().empty());
    _sorter->_lockOutputCount = false;
    // Room is made while the lock is off, then the lock goes back on. d1 is expected once, so the
    // package from the stopped sort must not linger in its bucket.
    _sorter->reserveOutput(300);
    _sorter->_lockOutputCount = true;
    _sorter->addPackage(0, _p.make({}, {d1}));
    _sorter->sort(_m);
    EXPECT_EQ(output(), std::vector<kqAttr*>{d1});
}

TEST_F(SorterTest, WithoutScratchABucketStaysUnsortedAndIsReported)
{
    kqSortScratchSource old = kqSetSortScratchSource({&noScratch, &noFree});
    // Keys rise with the index, so a sorted bucket would come out reversed. Getting the order of
    // addition back shows that the sort was skipped and that no package was lost.
    _sorter->_packageBuckets[0]._sort = 1;
    std::vector<kqAttr*> expected;
    for (int i = 0; i < 1100; ++i)
    {
        kqAttr* d = a(i);
        expected.push_back(d);
        _sorter->addPackage(0, _p.make({}, {d}, uint32_t(i)));
    }
    _sorter->sort(_m);
    // Put back before the checks: the source is set by a free function, not on this sorter, so it
    // would otherwise stay in place for later tests.
    kqSetSortScratchSource(old);
    EXPECT_EQ(output(), expected);
    EXPECT_TRUE(reported("no scratch room to sort 1100 render packages"));
}

TEST_F(SorterTest, PackageStreamsReachTheSortersTheyName)
{
    kqSorter* other = kqSorter::instantiateFromPool(nullptr);
    ASSERT_TRUE(initBuilder(_m));
    std::vector<kqAttr*> d = {a(1)};
    _builder.addRenderPackage(d.data(), d.data() + 1, RENDER_TYPE_TRANSPARENT, 3, _sorter);
    _builder.addRenderPackage(d.data(), d.data() + 1, RENDER_TYPE_OPAQUE, 4, other);
    _builder.addRenderPackage(d.data(), d.data() + 1, RENDER_TYPE_OPAQUE, 5, other);
    // One call hands out the whole stream, whichever sorter it is made on. The first package lands
    // in _sorter and the other two in other, in stream order, so key 5 is at index 1.
    EXPECT_TRUE(_sorter->addPackagesFromStream(&_packages));
    EXPECT_EQ(_sorter->getPackageCount(RENDER_TYPE_TRANSPARENT), 1);
    EXPECT_EQ(other->getPackageCount(RENDER_TYPE_OPAQUE), 2);
    EXPECT_EQ(other->bucket(RENDER_TYPE_OPAQUE)._packages[1]._key, 5u);
    other->release();
}

// Issue fault: the texture key was the binding's address (order varying run to run, 64 bits).
TEST_F(SorterTest, TextureKeysAreCreationNumbers)
{
    auto* first = Attrs::kqTextureBindAttr2::instantiateFromPool(nullptr);
    auto* second = Attrs::kqTextureBindAttr2::instantiateFromPool(nullptr);
    _made.push_back(first);
    _made.push_back(second);
    EXPECT_EQ(kqSorter::textureKey(first), first->getSortId());
    // Relies on the two bindings being made back to back, with nothing taking a number between
    // them.
    EXPECT_EQ(kqSorter::textureKey(second), first->getSortId() + 1);
    EXPECT_EQ(kqSorter::textureKey(a(1)), 0u);
    EXPECT_EQ(kqSorter::textureKey(nullptr), 0u);
    // Packages group by texture in the order the textures were made, wherever they live.
    kqAttr *d1 = a(1), *d2 = a(2), *d3 = a(3);
    _sorter->_packageBuckets[0]._sort = 1;
    _sorter->addPackage(0, _p.make({}, {d1}, kqSorter::textureKey(first)));
    _sorter->addPackage(0, _p.make({}, {d2}, kqSorter::textureKey(second)));
    _sorter->addPackage(0, _p.make({}, {d3}, kqSorter::textureKey(first)));
    _sorter->sort(_m);
    // The second binding has the higher key, so d2 leads; d1 and d3 share a key and stay in the
    // order they were added.
    EXPECT_EQ(output(), (std::vector<kqAttr*>{d2, d1, d3}));
}

TEST_F(SorterTest, ASecondSorterAfterTheFirstIsReleasedEmits)
{
    for (int round = 0; round < 3; ++round)
    {
        kqAttrStackManager* m = standardManager();
        kqSorter* s = kqSorter::instantiateFromPool(nullptr);
        kqAttr* d = a(round);
        s->resetFrame();
        // The same attribute is both the state of unit 33 and the drawable, hence twice in the
        // expected list before the default.
        s->addPackage(0, _p.make({{d, 33}}, {d}));
        s->sort(m);
        Attrs::kqNonRefCountedAttrList* c = s->_dlist->_contents;
        EXPECT_EQ(std::vector<kqAttr*>(c->begin(), c->end()), (std::vector<kqAttr*>{d, d, m->getUnitDefaults()[33]}))
            << round;
        s->release();
    }
}

// Buckets go out opaque, alpha-tested, transparent whatever the order packages came in; the
// state of one bucket's last package carries into the next bucket's first.
TEST_F(SorterTest, BucketsInTheirOrderWithStateCarriedAcross)
{
    kqAttr *x = a(1), *y = a(2), *d1 = a(10), *d2 = a(11), *d3 = a(12);
    ASSERT_TRUE(_sorter->addPackage(RENDER_TYPE_TRANSPARENT, _p.make({}, {d3})));
    ASSERT_TRUE(_sorter->addPackage(RENDER_TYPE_ALPHATEST, _p.make({{y, 3}}, {d2})));
    ASSERT_TRUE(_sorter->addPackage(RENDER_TYPE_OPAQUE, _p.make({{x, 3}, {x, 4}}, {d1})));
    _sorter->sort(_m);
    // The opaque package sets units 3 and 4 to x. The alpha-tested one changes unit 3 to y and
    // lacks unit 4, so def(4) comes before d2. The transparent one has no pairs, so def(3) comes
    // before d3 and nothing remains to restore.
    EXPECT_EQ(output(), (std::vector<kqAttr*>{x, x, d1, y, def(4), d2, def(3), d3}));
    // A second frame starts from the defaults again: nothing is left to restore.
    _sorter->resetFrame();
    ASSERT_TRUE(_sorter->addPackage(RENDER_TYPE_OPAQUE, _p.make({}, {d1})));
    _sorter->sort(_m);
    EXPECT_EQ(output(), (std::vector<kqAttr*>{d1}));
}
