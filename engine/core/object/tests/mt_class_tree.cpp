// Class-tree queries while other threads add and remove classes under the same parent.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/tests/support_runtime.h"

using namespace Vyx::Core;

namespace
{

// Parent of the runtime classes in both tests. Each test has to drop every class it makes, since
// both end by expecting no children here.
class TreeRoot : public kqObject
{
    KQ_DECLARE_CLASS(TreeRoot, kqObject)
public:
    int32_t _value;
};
KQ_IMPLEMENT_CLASS(TreeRoot)
KQ_FIELDS(TreeRoot)
{
    KQ_FIELD(_value).setDefault(5);
}

// Writers add and drop a leaf and a twig in each round while readers query the same tree. Threads
// only raise an atomic counter, and the main thread checks it once all have joined.
TEST(ClassTreeConcurrency, QueriesRunAgainstRegistrationAndRemoval)
{
    kqMetaObject* root = TreeRoot::getClassMetaSafe();
    ASSERT_NE(root, nullptr);
    constexpr int kWriters = 3;
    constexpr int kReaders = 3;
    constexpr int kRounds = 150;
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w)
        threads.emplace_back(
            [&, w]
            {
                char name[32];
                for (int round = 0; round < kRounds; ++round)
                {
                    // Writer number and round make each name unique, so no two writers register or
                    // drop the same class.
                    snprintf(name, sizeof(name), "TreeLeaf_%d_%d", w, round);
                    kqMetaObject* leaf = test::makeRuntimeClass(name, root);
                    if (!leaf || kqFindMetaObject(name) != leaf)
                    {
                        ++wrong;
                        continue;
                    }
                    // A grandchild too, so descendant walks go more than one level down.
                    snprintf(name, sizeof(name), "TreeTwig_%d_%d", w, round);
                    kqMetaObject* twig = test::makeRuntimeClass(name, leaf);
                    // The twig goes before its parent leaf; the test further down covers the
                    // opposite order.
                    if (twig)
                        test::dropRuntimeClass(twig);
                    test::dropRuntimeClass(leaf);
                }
            });
    for (int r = 0; r < kReaders; ++r)
        threads.emplace_back(
            [&]
            {
                while (!stop.load())
                {
                    // Either count may be out of date by the next line, so only bounds that hold
                    // at any moment are checked, and the child and descendant lookups have their
                    // results thrown away.
                    int32_t children = root->getChildCount();
                    int32_t descendants = root->getDescendantCount();
                    // The walk counts the root itself as descendant 0, hence at least 1 here and
                    // exactly 1 once all leaves are gone.
                    if (children < 0 || descendants < 1)
                        ++wrong;
                    if (root->getDescendant(0) != root)
                        ++wrong;
                    (void)root->getChild(children > 0 ? children - 1 : 0);
                    (void)root->getDescendant(descendants > 1 ? 1 : 0);
                    if (root->getInstanceCount(true) < 0)
                        ++wrong;
                    (void)root->findChild("TreeLeaf_0_0");
                    // The name table is rebuilt and thinned while other threads look up.
                    if (kqFindMetaObject("TreeRoot") != root)
                        ++wrong;
                    (void)kqFindMetaObject("TreeLeaf_1_7");
                }
            });
    // The writers fill the first kWriters slots. They are joined before stop is set, so the
    // readers keep querying for as long as classes change.
    for (int w = 0; w < kWriters; ++w)
        threads[size_t(w)].join();
    stop.store(true);
    for (size_t t = kWriters; t < threads.size(); ++t)
        threads[t].join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(root->getChildCount(), 0);
    EXPECT_EQ(root->getDescendantCount(), 1);
}

} // namespace

namespace
{

// Walks up from a class while another thread removes one of its ancestors: the walk
// must see the ancestor whole or not at all.
TEST(ClassTreeConcurrency, ParentWalksRunAgainstRemovalOfAnAncestor)
{
    kqMetaObject* root = TreeRoot::getClassMetaSafe();
    ASSERT_NE(root, nullptr);
    constexpr int kRounds = 200;
    std::atomic<kqMetaObject*> current{nullptr};
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    // The round's twig stays alive until the reader has left it.
    std::atomic<int> inside{0};
    std::thread reader(
        [&]
        {
            while (!stop.load())
            {
                // Raised before current is read. The main thread clears current and then waits for
                // zero, so the reader either finds null or is waited for. Reading first would
                // leave a gap in which the twig could be dropped while still in use.
                ++inside;
                // The answer of isOfType is ignored, as it depends on whether the leaf has been
                // dropped yet; the test asks only that the walk survives and that addWithParents
                // does not fail.
                if (kqMetaObject* twig = current.load())
                {
                    (void)twig->isOfType(root);
                    kqMetaObjectStreamList types;
                    if (types.addWithParents(twig) < 0)
                        ++wrong;
                    types.clear();
                }
                --inside;
            }
        });
    char name[32];
    for (int round = 0; round < kRounds; ++round)
    {
        snprintf(name, sizeof(name), "WalkLeaf_%d", round);
        kqMetaObject* leaf = test::makeRuntimeClass(name, root);
        snprintf(name, sizeof(name), "WalkTwig_%d", round);
        kqMetaObject* twig = leaf ? test::makeRuntimeClass(name, leaf) : nullptr;
        if (!twig)
        {
            // Leaves the loop and not the test: the reader must still be stopped and joined,
            // because destroying a joinable std::thread ends the process.
            ++wrong;
            break;
        }
        EXPECT_TRUE(twig->isOfType(root));
        current.store(twig);
        // Gives the reader a chance to pick up the twig before its parent is removed.
        std::this_thread::yield();
        // The leaf goes first: the twig stays registered, orphaned.
        test::dropRuntimeClass(leaf);
        // With the leaf gone the upward walk from the twig no longer reaches the root.
        EXPECT_FALSE(twig->isOfType(root));
        current.store(nullptr);
        // current is already null, so a reader entering from now on finds no twig; once the count
        // has been zero, none can still hold this one.
        while (inside.load() != 0)
            std::this_thread::yield();
        test::dropRuntimeClass(twig);
    }
    stop.store(true);
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(root->getChildCount(), 0);
}

} // namespace
