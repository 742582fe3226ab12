// Last releases inside other objects' ends: a chain of objects each holding the next ends
// on a bounded stack, every object of it before the first release returns.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/object/kqObjectMemory.h"
#include "engine/core/object/kqObjectVector.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"

using namespace Vyx::Core;

namespace
{

int32_t gEnded = 0;

// Each link holds the next in a vector of counted references, as list components hold
// their children.
class Link : public kqObject
{
    KQ_DECLARE_CLASS(Link, kqObject)
public:
    kqVectorValue _next;
    void userRelease() override { ++gEnded; }
};
KQ_IMPLEMENT_CLASS(Link)
KQ_FIELDS(Link)
{
    KQ_FIELD(_next).target<Link>().elements<kqObjectRefMetaField>();
}

// A link that names itself in the end order, and one whose end fails.
std::string gOrder;
class Named : public kqObject
{
    KQ_DECLARE_CLASS(Named, kqObject)
public:
    kqVectorValue _held;
    int32_t _letter;
    void userRelease() override
    {
        ++gEnded;
        if (_letter)
            gOrder += char(_letter);
        if (_letter == '!')
            throw std::runtime_error("an end that fails");
    }
};
KQ_IMPLEMENT_CLASS(Named)
KQ_FIELDS(Named)
{
    KQ_FIELD(_held).target<kqObject>().elements<kqObjectRefMetaField>();
    KQ_FIELD(_letter);
}

Named* named(int32_t letter)
{
    Named* n = Named::instantiateFromPool(nullptr);
    n->_letter = letter;
    return n;
}

// holder takes object's one reference.
void hold(Named* holder, kqObject* object)
{
    EXPECT_EQ((kqObjectVector<kqObject>{holder, &holder->_held, "_held"}.append(object)), kSuccess);
    object->release();
}

// count unnamed links above bottom; the caller holds the head's one reference.
Named* above(kqObject* bottom, int32_t count)
{
    kqObject* below = bottom;
    Named* head = nullptr;
    for (int32_t i = 0; i < count; ++i)
    {
        head = named(0);
        hold(head, below);
        below = head;
    }
    return head;
}

// A chain of count links; the caller holds the head's one reference.
Link* chain(int32_t count)
{
    Link* head = nullptr;
    for (int32_t i = 0; i < count; ++i)
    {
        Link* link = Link::instantiateFromPool(nullptr);
        if (!link)
            return head;
        if (head)
        {
            EXPECT_EQ((kqObjectVector<Link>{link, &link->_next, "_next"}.append(head)), kSuccess);
            head->release(); // the new link holds it now
        }
        head = link;
    }
    return head;
}

} // namespace

// Run in a child: a release that took a frame per link overflowed the stack.
TEST(ReleaseChains, AChain100000LongEndsWholeOnABoundedStack)
{
    EXPECT_EXIT(
        {
            Link* head = chain(100000);
            gEnded = 0;
            head->release();
            std::exit(gEnded == 100000 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Short chains end as before, inside the release that ends their head.
TEST(ReleaseChains, EveryLinkHasEndedWhenTheReleaseReturns)
{
    for (int32_t count : {1, 63, 64, 65, 200})
    {
        Link* head = chain(count);
        gEnded = 0;
        head->release();
        EXPECT_EQ(gEnded, count) << count;
    }
}

// Past the depth where ends wait, they still come in the order nested ends take: the held
// objects in the order they are released, each one's own before the next one's.
TEST(ReleaseChains, EndsThatWaitKeepTheOrderOfNestedEnds)
{
    for (int32_t depth : {3, 70})
    {
        Named* a = named('a');
        hold(a, named('b'));
        Named* parent = named('p');
        hold(parent, a);
        hold(parent, named('c'));
        hold(parent, named('d'));
        Named* head = above(parent, depth);
        gOrder.clear();
        head->release();
        EXPECT_EQ(gOrder, "pabcd") << depth;
    }
}

// An end that fails leaves the thread's depth as it was: later releases end in place. Run
// in a child that leaves without the leak check: the objects of a failed end stay.
TEST(ReleaseChains, AnEndThatThrowsLeavesLaterReleasesWhole)
{
    EXPECT_EXIT(
        {
            Named* head = above(named('!'), 80);
            bool thrown = false;
            try
            {
                head->release();
            }
            catch (const std::runtime_error&)
            {
                thrown = true;
            }
            Link* chained = chain(10);
            gEnded = 0;
            chained->release();
            _exit(thrown && gEnded == 10 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

namespace
{
// Blocks the test watches: freed ones are only marked, so a late end reads what it had.
void* gWatched = nullptr;
kqMemoryPool* gWatchedPool = nullptr;
size_t gWatchedSize = 0;
bool gWatchedFreed = false;
bool gEndedBeforeItsMemoryWent = false;
kqObjectMemoryHooks gPlainHooks;

void watchingFree(kqMemoryPool* pool, void* block, size_t size)
{
    if (block && block == gWatched)
        gWatchedFreed = true, gWatchedPool = pool, gWatchedSize = size;
    else
        gPlainHooks.free(pool, block, size);
}

class InPlace : public kqObject
{
    KQ_DECLARE_CLASS(InPlace, kqObject)
public:
    int32_t _value;
    void userRelease() override { gEndedBeforeItsMemoryWent = !gWatchedFreed; }
};
KQ_IMPLEMENT_CLASS(InPlace)
KQ_FIELDS(InPlace)
{
    KQ_FIELD(_value);
}
} // namespace

// A directory whose own end is nested deep (a dependency chain of files) frees the memory
// its loaded objects live in only after they have ended.
TEST(ReleaseChains, ADirectoryDeepInOtherEndsFreesItsImagesAfterItsObjectsEnd)
{
    for (int32_t depth : {3, 70})
    {
        gPlainHooks = kqGetObjectMemoryHooks();
        kqObjectMemoryHooks hooks = gPlainHooks;
        hooks.free = &watchingFree;
        kqObjectDirectory* directory = kqObjectDirectory::instantiateFromPool();
        kqMemoryRefValue image{};
        ASSERT_EQ(image.allocate(uint32_t(InPlace::getClassMetaSafe()->_sizeofSize), 16), kSuccess);
        kqObject* object = kqMetaObject::constructInPlace(InPlace::getClassMetaSafe(), image._block, nullptr);
        ASSERT_NE(object, nullptr);
        ASSERT_EQ(directory->appendMemory(image), kSuccess);
        ASSERT_EQ(directory->appendNamedObject(object, kqName("inPlace")), kSuccess);
        object->release();
        gWatched = image._block;
        gWatchedFreed = gEndedBeforeItsMemoryWent = false;
        kqSetObjectMemoryHooks(hooks);
        above(directory, depth)->release();
        kqSetObjectMemoryHooks(gPlainHooks);
        EXPECT_TRUE(gWatchedFreed) << depth;
        EXPECT_TRUE(gEndedBeforeItsMemoryWent) << depth;
        if (gWatchedFreed)
            gPlainHooks.free(gWatchedPool, gWatched, gWatchedSize);
        gWatched = nullptr;
    }
}
