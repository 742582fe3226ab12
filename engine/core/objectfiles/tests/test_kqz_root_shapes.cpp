// Platform object files: what a load appends for roots of every shape (empty slots or none,
// names or none, held by another object of the file or not) and function slots filled from
// the running class.
#include <string>
#include <vector>

#include "engine/core/objectfiles/kqKQZFormat.h"
#include "engine/core/objectfiles/kqKQZSaver.h"
#include "engine/core/objectfiles/tests/support_objectfiles.h"

namespace Vyx::Core::Test
{

// Holds any object: here the root list of its own file.
class kqKqzRootHolder : public kqObject
{
    KQ_DECLARE_CLASS(kqKqzRootHolder, kqObject)
public:
    // A bare pointer: the test that sets it adds the reference by hand, and has to give it back by
    // hand too.
    kqObject* _held;
};

KQ_IMPLEMENT_CLASS(kqKqzRootHolder)
KQ_FIELDS(kqKqzRootHolder)
{
    // Described as a field so that the held list is saved with the holder and the loaded holder
    // points at the loaded list.
    KQ_FIELD(_held);
}

namespace
{

class KqzRootShapesTest : public BlockCountedTest
{
protected:
    // The file of a directory, read back into a fresh one (one reference) with the options.
    kqObjectDirectory* roundTrip(kqObjectDirectory* source, const kqObjectFileOptions& options)
    {
        // The bytes pass through a string built from a range, so zero bytes inside the file do not
        // end it early.
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_EQ(kqKQZBuildFile(source, kqKQZ::kPlatformThis, kqKQZSaveOptions{}, bytes, error), kSuccess)
            << error;
        putFile("ram:/shape.kqz", std::string(bytes.begin(), bytes.end()));
        kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
        // A failed load is reported without stopping, because a function that returns a value
        // cannot use the fatal checks. The directory is handed back either way and the caller
        // releases it.
        EXPECT_EQ(kqObjectDirectory::read(back, "ram:/shape.kqz", kBlocking, &options, false), kSuccess);
        return back;
    }
};

struct Shape
{
    const char* what;
    // The first two flags and the last shape the source: gaps leaves slots 1 and 4 empty, named
    // names every child but number 2, and held adds an object that points at the root list.
    // discard and rootAll are options of the load.
    bool gaps, named, discard, rootAll, held;
};

// Builds a source for each row, reads it back and compares the children in slot order. Empty slots
// are left out of the expected lists, so the test asks for the same objects in the same order, not
// for the same slot numbers.
TEST_F(KqzRootShapesTest, EveryRootShapeAppendsItsObjectsAndNamesInOrder)
{
    // The flags follow the order of the struct: gaps, named, discard, rootAll, held.
    const Shape shapes[] = {
        {"full, unnamed", false, false, false, false, false},
        {"full, named", false, true, false, false, false},
        {"full, named, names discarded", false, true, true, false, false},
        {"full, named, every object rooted", false, true, false, true, false},
        {"full, named, held by its file", false, true, false, false, true},
        {"gaps, unnamed", true, false, false, false, false},
        {"gaps, named", true, true, false, false, false},
        {"gaps, named, names discarded", true, true, true, false, false},
        {"gaps, named, every object rooted", true, true, false, true, false},
        {"gaps, named, held by its file", true, true, false, false, true},
        {"gaps, unnamed, held by its file", true, false, false, false, true},
    };
    // Taken once before the loop and compared after each shape, so a child left over is reported
    // under the shape that left it.
    const int32_t before = kqTestChild::getClassMetaSafe()->getInstanceCount(false);
    for (const Shape& s : shapes)
    {
        SCOPED_TRACE(s.what);
        kqObjectDirectory* source = kqObjectDirectory::instantiateFromPool();
        std::vector<int32_t> values;
        std::vector<std::string> names;
        for (int i = 0; i < 6; ++i)
        {
            // True for i = 1 and i = 4, so a source with gaps holds the values 10, 12, 13 and 15
            // with an empty slot after 10 and after 13.
            if (s.gaps && i % 3 == 1)
            {
                ASSERT_EQ(source->addObject(source->getObjectCount(), nullptr, kqName()), kSuccess);
                continue;
            }
            auto* c = kqTestChild::instantiateFromPool();
            c->_value = 10 + i;
            // Child 2 stays unnamed in the named shapes as well, so one root mixes named and
            // unnamed slots.
            std::string name = s.named && i != 2 ? "child " + std::to_string(i) : std::string();
            ASSERT_EQ(source->addObject(source->getObjectCount(), c,
                                        name.empty() ? kqName() : kqName(name.c_str())),
                      kSuccess);
            values.push_back(c->_value);
            names.push_back(name);
            // The directory holds its own reference from here on, which leaves the child to go
            // with the directory.
            c->release();
        }
        if (s.held)
        {
            // The holder is itself a slot of the list it points at. That makes a cycle, list to
            // holder to list, which releasing the directory alone would not undo.
            auto* holder = kqKqzRootHolder::instantiateFromPool();
            holder->_held = source->_objectList;
            // The assignment above counts nothing, so the reference behind the pointer is added
            // here.
            source->_objectList->addRef();
            ASSERT_EQ(source->addObject(source->getObjectCount(), holder, kqName()), kSuccess);
            holder->release();
        }
        kqObjectFileOptions options;
        options.discardObjectNames = s.discard;
        options.rootAllObjects = s.rootAll;
        kqObjectDirectory* back = roundTrip(source, options);
        // Filled from the loaded children alone. The cast passes over empty slots, the holder and,
        // with every object rooted, whatever else of the file the directory lists.
        std::vector<int32_t> gotValues;
        std::vector<std::string> gotNames;
        for (int32_t i = 0; i < back->getObjectCount(); ++i)
            if (auto* c = dynamic_cast<kqTestChild*>(back->getObject(i)))
            {
                const kqName& name = back->getObjectName(i);
                // The directory's; the root list's while something still holds it; the name
                // table's for a name.
                const bool hashed = !s.discard && name.hasText() && kqObjectDirectory::_useNameObjectHashTable;
                // With the name table in use, a named child of "full, named, every object rooted"
                // has 1 + 1 + 1 = 3 references, the unnamed child 2 of the same file has 2, and a
                // child of "full, unnamed" has 1.
                EXPECT_EQ(c->getRefCount(), uint32_t(1 + (s.rootAll || s.held) + hashed));
                gotValues.push_back(c->_value);
                gotNames.push_back(name.hasText() ? name.getText() : "");
                if (!s.discard && name.hasText())
                {
                    EXPECT_EQ(back->getObjectByName(name), c);
                }
            }
        EXPECT_EQ(gotValues, values);
        if (!s.discard)
            EXPECT_EQ(gotNames, names) << "every object rooted or not, the root's keep their names";
        else
            for (const std::string& name : gotNames)
                EXPECT_EQ(name, "");
        // Break the holder's cycle before the directories go.
        for (kqObjectDirectory* d : {source, back})
            for (int32_t i = 0; i < d->getObjectCount(); ++i)
                if (auto* h = dynamic_cast<kqKqzRootHolder*>(d->getObject(i)))
                {
                    // Source and loaded directory each have a holder with a reference of its own,
                    // so both cycles have to be opened. Shapes without a holder pass through this
                    // loop untouched.
                    kqReleaseObject(h->_held);
                    h->_held = nullptr;
                }
        back->release();
        source->release();
        // Reached after both directories are gone: a child still alive here is held by a reference
        // nobody gave back.
        EXPECT_EQ(kqTestChild::getClassMetaSafe()->getInstanceCount(false), before);
    }
}

// A root list among its own objects is held by a slot of its file, as by any other object
// of it: it stays whole, and the directory counts each object of it once more.
TEST_F(KqzRootShapesTest, ARootThatHoldsItselfStaysWhole)
{
    const int32_t before = kqTestChild::getClassMetaSafe()->getInstanceCount(false);
    // The list sits in slot 0 in one round and in slot 1 in the other, so it is met both before
    // and after the child it also lists.
    for (const bool selfFirst : {false, true})
    {
        SCOPED_TRACE(selfFirst ? "itself first" : "itself after a child");
        kqObjectDirectory* source = kqObjectDirectory::instantiateFromPool();
        auto* c = kqTestChild::instantiateFromPool();
        c->_value = 5;
        if (selfFirst)
            source->addObject(0, source->_objectList, kqName());
        // The count is 1 when the list went in first and 0 otherwise, so the child lands behind it
        // or at the front.
        source->addObject(source->getObjectCount(), c, kqName());
        if (!selfFirst)
            source->addObject(source->getObjectCount(), source->_objectList, kqName());
        c->release();
        kqObjectDirectory* back = roundTrip(source, kqObjectFileOptions{});
        // The source has the same cycle. Its list has to leave its own slots before the release,
        // or it would keep itself and the child alive. The loaded copy came from the bytes and is
        // not affected.
        source->removeObject(source->_objectList);
        source->release();
        ASSERT_EQ(back->getObjectCount(), 2);
        auto* list = dynamic_cast<kqObjectList*>(back->getObject(selfFirst ? 0 : 1));
        auto* loaded = dynamic_cast<kqTestChild*>(back->getObject(selfFirst ? 1 : 0));
        ASSERT_NE(list, nullptr);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->_value, 5);
        // Both entries must still be in the loaded list: itself and the child, in the order they
        // were saved.
        ASSERT_EQ(list->getCount(), 2);
        EXPECT_EQ(list->find(list), selfFirst ? 0 : 1);
        EXPECT_EQ(list->find(loaded), selfFirst ? 1 : 0);
        // The child has no name, so no name table adds a third reference.
        EXPECT_EQ(loaded->getRefCount(), 2u) << "the list's and the directory's";
        EXPECT_EQ(list->getRefCount(), 2u) << "its own and the directory's";
        // The caller breaks the cycle: then everything goes with the directory.
        list->remove(list->find(list));
        // With its own slot removed, the list is held by the directory alone, and the child by the
        // list and the directory.
        back->release();
        EXPECT_EQ(kqTestChild::getClassMetaSafe()->getInstanceCount(false), before);
    }
}

// An object the root lists twice is found by a name of either listing, every object rooted
// or not, where one listing is unnamed; rooted, it is in the directory once.
TEST_F(KqzRootShapesTest, AnObjectListedTwiceKeepsItsNameWhenOneListingIsUnnamed)
{
    for (bool rootAll : {false, true})
    {
        SCOPED_TRACE(rootAll ? "every object rooted" : "root objects only");
        kqObjectDirectory* source = kqObjectDirectory::instantiateFromPool();
        auto* first = kqTestChild::instantiateFromPool();
        auto* second = kqTestChild::instantiateFromPool();
        first->_value = 1;
        second->_value = 2;
        // The object is listed in slot 0 without a name and in slot 2 as "first", with another
        // object between them, so the unnamed listing is met before the named one.
        ASSERT_EQ(source->addObject(0, first, kqName()), kSuccess);
        ASSERT_EQ(source->addObject(1, second, kqName("second")), kSuccess);
        ASSERT_EQ(source->addObject(2, first, kqName("first")), kSuccess);
        first->release();
        second->release();
        kqObjectFileOptions options;
        options.rootAllObjects = rootAll;
        kqObjectDirectory* back = roundTrip(source, options);
        auto* found = dynamic_cast<kqTestChild*>(back->getObjectByName(kqName("first")));
        EXPECT_TRUE(found && found->_value == 1);
        int listed = 0;
        // found is tested first, so that a failed lookup does not count empty slots as matches.
        for (int32_t i = 0; i < back->getObjectCount(); ++i)
            listed += found && back->getObject(i) == found;
        // With root objects only, slots 0 and 2 both come back, which gives 2. With every object
        // rooted, the object is listed once however many slots named it.
        EXPECT_EQ(listed, rootAll ? 1 : 2);
        back->release();
        source->release();
    }
}

// Names discarded with every object rooted: the root's name list, which the directory then
// holds as any object of the file, keeps none of them either.
TEST_F(KqzRootShapesTest, DiscardedNamesLeaveNoneInTheRootedNameList)
{
    kqObjectDirectory* source = kqObjectDirectory::instantiateFromPool();
    for (int i = 0; i < 3; ++i)
    {
        auto* c = kqTestChild::instantiateFromPool();
        ASSERT_EQ(source->addObject(i, c, kqName(("child " + std::to_string(i)).c_str())), kSuccess);
        c->release();
    }
    kqObjectFileOptions options;
    options.rootAllObjects = true;
    options.discardObjectNames = true;
    kqObjectDirectory* back = roundTrip(source, options);
    int lists = 0;
    for (int32_t i = 0; i < back->getObjectCount(); ++i)
    {
        EXPECT_FALSE(back->getObjectName(i).hasText());
        // The name list has to be looked into as well: nameless directory slots say nothing about
        // names the list itself still carries.
        if (auto* names = dynamic_cast<kqNameList*>(back->getObject(i)))
        {
            ++lists;
            for (int32_t n = 0; n < names->getCount(); ++n)
                EXPECT_FALSE((*names)[n].hasText()) << n;
        }
    }
    // Without this count the loop above would also pass when no name list was found at all.
    EXPECT_EQ(lists, 1);
    EXPECT_EQ(back->getObjectByName(kqName("child 1")), nullptr);
    back->release();
    source->release();
}

TEST_F(KqzRootShapesTest, AnEmptyRootAppendsNothing)
{
    kqObjectDirectory* source = kqObjectDirectory::instantiateFromPool();
    // The same source is saved in both rounds, so the first save must leave it as it was.
    for (bool rootAll : {false, true})
    {
        kqObjectFileOptions options;
        options.rootAllObjects = rootAll;
        kqObjectDirectory* back = roundTrip(source, options);
        // The root lists nothing, but the file still holds one object, and rooting every object
        // puts that one in the directory.
        EXPECT_EQ(back->getObjectCount(), rootAll ? 1 : 0);
        back->release();
    }
    source->release();
}

TEST_F(KqzRootShapesTest, FunctionSlotsComeFromTheRunningClass)
{
    // The second round puts an object of another class behind the first, so the slot is also
    // filled in a file of more than one class.
    for (bool withChild : {false, true})
    {
        SCOPED_TRACE(withChild ? "with a child" : "alone");
        kqObjectDirectory* source = kqObjectDirectory::instantiateFromPool();
        auto* all = kqAllKinds::instantiateFromPool();
        // A marker that is no function's address. If the load kept what the file or the source
        // held, the comparison with the running class's table would fail.
        all->_vfunc = reinterpret_cast<void*>(uintptr_t(0x1234));
        source->appendObject(all, kUnnamed);
        all->release();
        if (withChild)
        {
            auto* c = kqTestChild::instantiateFromPool();
            source->appendObject(c, kUnnamed);
            c->release();
        }
        kqObjectDirectory* back = roundTrip(source, kqObjectFileOptions{});
        // The count is checked before slot 0 is read, so an empty directory ends in the null check
        // below.
        auto* loaded = back->getObjectCount() ? dynamic_cast<kqAllKinds*>(back->getObject(0)) : nullptr;
        ASSERT_NE(loaded, nullptr);
        // Reads the first word of the object as the pointer to its class's function table, which
        // holds for the platform's usual object layout.
        void* const* table = *reinterpret_cast<void* const* const*>(loaded);
        // The slot must equal entry 3 of the table, counted from 0. The check after it rules out
        // that both are null.
        EXPECT_EQ(loaded->_vfunc, table[3]);
        EXPECT_NE(loaded->_vfunc, nullptr);
        back->release();
        source->release();
    }
}

} // namespace

} // namespace Vyx::Core::Test
