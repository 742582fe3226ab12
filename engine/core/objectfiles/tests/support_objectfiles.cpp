/*
 * Builds the object graphs, file bytes and services that the object-file tests share. One memory
 * context lasts for the whole program, while the fixtures make a handle manager and a file context
 * for each test and take them down after it. The builders hand their caller references to release,
 * and objects they put in a directory stay alive through the directory's own references.
 * HostFolder replaces the file context with one over a temporary folder, so pointers to the
 * earlier context must not be kept across its construction or destruction.
 */
#define KQ_TEST_CLASSES_IMPLEMENT
#include "engine/core/objectfiles/tests/support_objectfiles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <new>

#include <unistd.h>

#include "engine/core/containers/kqDataList.h"
#include "engine/core/files/kqFile.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/memory/kqMemoryPool.h"
#include "engine/core/object/kqObjectMemory.h"
#include "engine/core/object/kqSingleton.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqThreadManager.h"
#include "engine/core/objectfiles/kqKQBFile.h"
#include "engine/core/objectfiles/kqKQZFormat.h"
#include "engine/core/objectfiles/kqKQZSaver.h"
#include "engine/core/objectfiles/kqObjectFiles.h"
#include "engine/core/text/kqXmlOutput.h"

namespace Vyx::Core::Test
{

KQ_IMPLEMENT_CLASS(kqKqxHolder)
KQ_FIELDS(kqKqxHolder)
{
    // The C++ type of a memory or vector field does not tell what its block holds, so the element
    // kind is named here.
    KQ_FIELD(_bytes).elements<kqUnsignedCharMetaField>();
    KQ_FIELD(_moreBytes).elements<kqCharMetaField>();
    KQ_FIELD(_children).elements<kqObjectRefMetaField>();
    KQ_FIELD(_words).elements<kqStringMetaField>();
    KQ_FIELD(_childVector).elements<kqObjectRefMetaField>();
    KQ_FIELD(_all);
    KQ_FIELD(_pair);
    // The member is a plain void*, which says nothing of handles, so its meta field class is named
    // outright.
    KQ_FIELD_AS(_handle, kqHandleMetaField);
    // With -1 as the default, the id 0 that tests give their first holder is a value set on
    // purpose.
    KQ_FIELD(_id).setDefault(-1);
}

KQ_IMPLEMENT_CLASS(kqKqxInfo)
KQ_FIELDS(kqKqxInfo)
{
    KQ_FIELD(_target);
}

// The output goes to memory and path is only handed to the writer. The text is copied out by its
// size before the output object ends.
std::string writeToText(kqObjectDirectory* directory, const char* path)
{
    kqKQXFile* file = kqKQXFile::instantiateFromPool();
    kqXmlMemoryOutput out;
    EXPECT_EQ(file->writeText(path, directory, out), kSuccess);
    file->release();
    return std::string(out.getText(), out.getSize());
}

// The sizes go over freshly reset parameters, and before startUp(), so the context starts with
// them: 8 << 20 is 8,388,608 bytes for the default pool.
void startObjectFileServices()
{
    kqGetMemoryParameters() = kqMemoryParameters();
    kqGetMemoryParameters().defaultPoolSize = 8 << 20;
    kqGetMemoryParameters().staticPoolSize = 1 << 20;
    kqGetMemorySettings().started = true;
    kqMemoryContext::startUp();
}

void stopObjectFileServices()
{
    // What the tests' reads and writes made on first use ends before the pools holding it:
    // the reference system and the memory-handle context (singletons), the thread manager
    // of the file devices' threads.
    kqSingleton::releaseAll();
    kqThreadManager::shutDown();
    kqMemoryContext::shutDown();
    kqGetMemorySettings().started = false;
    kqGetMemoryParameters() = kqMemoryParameters();
}

namespace
{
// One memory context for the whole program: services made on the way (the thread manager
// of the file devices) live as long as the program.
class MemoryEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { startObjectFileServices(); }
    void TearDown() override { stopObjectFileServices(); }
};
// The variable is there for its initializer, which registers the environment before main runs the
// tests. gtest owns the object from then on and deletes it.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new MemoryEnvironment);
} // namespace

void ObjectFilesTest::SetUp()
{
    // Files find classes by name among the registered ones: the test classes register
    // first, so every test also passes on its own.
    for (kqMetaGetter get : {&kqTestChild::getClassMetaSafe, &kqAllKinds::getClassMetaSafe,
                             &kqKqxHolder::getClassMetaSafe, &kqKqxInfo::getClassMetaSafe})
        get();
    // The current manager serves the handle fields; file reads reach it from the devices'
    // threads, so its locks are on as the Core's own manager's are.
    _handles = new kqObjectHandleManager(256);
    // The locks go on before the file context is asked for, so no device thread meets the manager
    // without them.
    ASSERT_EQ(_handles->setThreadSafe(true), kSuccess);
    ASSERT_NE(kqFileContext::getInstance(), nullptr);
}

// The object-file services shut down while the manager and the file context still stand. The file
// context is destroyed too, so the next test's SetUp makes a new one, even after a HostFolder has
// remade it.
void ObjectFilesTest::TearDown()
{
    kqObjectFilesShutDown();
    delete _handles;
    _handles = nullptr;
    kqFileContext::destroyInstance();
}

// A context that already exists has made its first-use blocks, so the warm-up is needed only when
// there is none.
void BlockCountedTest::SetUp()
{
    if (!kqFileContext::getInstanceIfCreated())
    {
        kqFileContext::getInstance();
        kqFileContext::destroyInstance();
    }
    // The count is taken before the base's SetUp, so blocks taken there must be given back as
    // well.
    _blocksBefore = kqObjectPoolById(kqPoolId::kDefault)->getBlocksAllocated();
    ObjectFilesTest::SetUp();
}

// The base goes first because its services may still hold blocks. The counts must be equal, so a
// test has to release its directories and objects before its body ends.
void BlockCountedTest::TearDown()
{
    ObjectFilesTest::TearDown();
    EXPECT_EQ(kqObjectPoolById(kqPoolId::kDefault)->getBlocksAllocated(), _blocksBefore)
        << "blocks of the Default pool left allocated";
}

// A failed ASSERT returns from this helper alone: the calling test is marked as failed but goes
// on.
void ObjectFilesTest::putFile(const std::string& path, const std::string& text)
{
    kqFileContext* files = kqFileContext::getInstance();
    files->removeMemoryFile(path.c_str());
    kqFile file;
    ASSERT_EQ(file.open(path.c_str(), kqFile::kModeWrite), kSuccess);
    ASSERT_EQ(file.write(text.data(), int64_t(text.size())), int64_t(text.size()));
    ASSERT_EQ(file.close(), kSuccess);
}

std::string ObjectFilesTest::getFile(const std::string& path)
{
    kqFile file;
    // The marker tells a file that cannot be opened from an empty one, which gives an empty
    // string.
    if (file.open(path.c_str(), kqFile::kModeRead) != kSuccess)
        return "(missing)";
    std::string text(size_t(file.getSize()), '\0');
    file.read(text.data(), int64_t(text.size()));
    file.close();
    return text;
}

// The directory is returned even when the read fails, so the caller releases it whatever *result
// says. result must not be null.
kqObjectDirectory* ObjectFilesTest::readText(const std::string& text, const char* path, kqResult* result,
                                             bool rootAll)
{
    kqObjectDirectory* directory = kqObjectDirectory::instantiateFromPool();
    kqKQXFile* file = kqKQXFile::instantiateFromPool();
    file->_rootAllObjects = rootAll;
    *result = file->readText(text.data(), text.size(), path, directory);
    file->release();
    return directory;
}

// A handle over a new block of n bytes, one reference for the caller.
void* makeMemoryHandle(uint32_t n, uint8_t seed)
{
    const kqMemoryHandleServices* services = kqGetMemoryHandleServices();
    kqMemoryRefValue block{};
    // The pool is chosen before allocate(), so the block comes from the Default pool, the one
    // BlockCountedTest counts.
    block.setPoolIndex(kqObjectPoolIndex(kqObjectPoolById(kqPoolId::kDefault)));
    // The services are checked first, so no block is taken when there is nothing to make a handle
    // with.
    if (!services || !services->create || block.allocate(n, 4) != kSuccess)
        return nullptr;
    // The values wrap at 256: with seed 250, byte 1 is 250 + 13 = 263, stored as 7.
    for (uint32_t i = 0; i < n; ++i)
        static_cast<uint8_t*>(block._block)[i] = uint8_t(seed + i * 13);
    return services->create(block, true);
}

std::vector<uint8_t> handleBytes(void* handle)
{
    const kqMemoryHandleServices* services = kqGetMemoryHandleServices();
    kqMemoryRefValue locked{};
    if (!handle || services->lock(handle, &locked) != kSuccess)
        return {};
    // The bytes are copied while the handle is locked; the block's address is not used after
    // unlock().
    std::vector<uint8_t> bytes(static_cast<uint8_t*>(locked._block),
                               static_cast<uint8_t*>(locked._block) + locked._size);
    services->unlock(handle);
    return bytes;
}

kqAllKinds* makeAllKindsWithMemoryHandle(uint32_t n, uint8_t seed, std::vector<uint8_t>& written)
{
    auto* all = kqAllKinds::instantiateFromPool(nullptr);
    // A fresh object may already have a handle in this field. It is released before the new one is
    // stored, or its reference would be lost.
    void** field = static_cast<void**>(all->getMeta()->getField("_memHandle")->address(all));
    if (*field)
        kqGetMemoryHandleServices()->release(*field);
    *field = makeMemoryHandle(n, seed);
    // Read back through the handle, so written is empty when no handle could be made.
    written = handleBytes(*field);
    return all;
}

kqObjectDirectory* makeSeedDirectory(kqMetaObject* meta)
{
    kqObject* object = kqMetaObject::createInstance(meta, nullptr);
    if (!object)
        return nullptr;
    // The element is zeroed so that the seed does not depend on what the memory held before.
    if (object->isOfType(kqDataList::getClassMetaSafe()))
    {
        auto* list = static_cast<kqDataList*>(object);
        if (list->setCount(1, list->getElementSize()) == kSuccess && list->getData())
            memset(list->getData(), 0, size_t(list->getElementSize()));
    }
    kqObjectDirectory* directory = kqObjectDirectory::instantiateFromPool();
    directory->appendNamedObject(object, kqName("seed"));
    object->release();
    return directory;
}

int32_t checkSeeds(const std::string& folder, const char* extension, const char* writeVariable,
                   const std::function<std::string(kqMetaObject*)>& seedOf,
                   const std::function<bool(const std::string&)>& loads)
{
    // Only the variable's presence counts: even an empty value turns writing on.
    bool write = getenv(writeVariable) != nullptr;
    int32_t seeds = 0;
    forEachSeedClass(
        [&](kqMetaObject* meta)
        {
            SCOPED_TRACE(meta->getName());
            // A class whose fresh object holds what no file may make (a service) has no seed.
            std::string fresh = seedOf(meta);
            // A class skipped here is not counted either, so the returned number can be lower than
            // the number of classes visited.
            if (fresh.empty() || !loads(fresh))
                return;
            std::string path = folder + "/class_" + meta->getName() + "." + extension;
            // The stream is a temporary that ends with this statement, so the file is flushed and
            // closed before it is opened for reading below.
            if (write)
                std::ofstream(path, std::ios::binary) << fresh;
            std::ifstream in(path, std::ios::binary);
            std::stringstream stored;
            stored << in.rdbuf();
            // This leaves the lambda only: the remaining classes are still checked, and a missing
            // seed is not counted. One that is there but does not load fails the test and is
            // counted.
            ASSERT_FALSE(stored.str().empty()) << path << " is missing: run with " << writeVariable << "=1";
            EXPECT_TRUE(loads(stored.str())) << path;
            ++seeds;
        });
    return seeds;
}


namespace
{
template <class T> T* makeGraphObject()
{
    return T::instantiateFromPool(nullptr);
}

// The reference is set through the meta field, not by a plain pointer store, because buildGraph
// gives up its own references to the children at the end.
void setGraphRef(kqObject* owner, const char* field, kqObject* value)
{
    static_cast<kqObjectRefMetaField*>(owner->getMeta()->getField(field))->setReference(owner, value);
}

} // namespace

// A failed allocation skips the loop, since result is part of its condition. The sum is unsigned
// and cut to a byte: seed 5 and step 7 give 5 + 36 * 7 = 257 at byte 36, stored as 1, and seed -1
// gives 255 at byte 0.
kqResult fillBytes(kqObject* owner, const char* field, uint32_t n, uint32_t step, int32_t seed)
{
    auto* f = static_cast<kqMemoryRefMetaField*>(owner->getMeta()->getField(field));
    kqResult result = f->allocate(owner, n, nullptr);
    for (uint32_t i = 0; result == kSuccess && i < n; ++i)
        static_cast<uint8_t*>(f->value(owner)->_block)[i] = uint8_t(uint32_t(seed) + i * step);
    return result;
}

// The two children are not in the directory themselves and are reached only through other objects,
// each from several places, so shared references are covered as well as values. The handle fields
// need a current handle manager, which ObjectFilesTest::SetUp makes.
Graph buildGraph()
{
    // The initializers follow the order of Graph's members.
    Graph g{kqObjectDirectory::instantiateFromPool(), makeGraphObject<kqKqxHolder>(), makeGraphObject<kqAllKinds>(),
            kqObjectList::instantiateFromPool(), kqStringObjectHashTable::instantiateFromPool()};
    kqAllKinds* all = g.all;
    auto* c1 = makeGraphObject<kqTestChild>();
    auto* c2 = makeGraphObject<kqTestChild>();
    c1->_value = 11;
    c1->_label = "first child";
    c2->_value = -22;
    // Angle brackets, ampersands and quotes are characters that XML text has to escape.
    c2->_label = "<second> & \"quoted\"";
    all->_int = 5;
    all->_long = -123456789012345;
    // This is 2^64 - 1, the largest unsigned 64-bit value, which a signed one cannot hold.
    all->_ulong = 18446744073709551615ull;
    all->_float = 1.0f / 3.0f;
    all->_double = 0.375; // the double's text keeps six digits
    all->_name._string = "speaker";
    // Both parts of the name are set by hand, so the hash has to be worked out from the same text
    // as the string.
    all->_name._hash = kqNameHash("speaker");
    all->_colour = kqTestColour::Blue;
    all->_string = "text with spaces, <tags> & ampersands";
    all->_ints[2] = 9;
    all->_floats[1] = -0.75f;
    all->_strings[1] = "second string";
    all->_colours[0] = kqTestColour::Red;
    all->setFieldFromText("_handle", "game.speaker");
    all->setFieldFromText("_handles", "game.left game.right");
    setGraphRef(all, "_child", c1);
    auto* children = static_cast<kqObjectRefArrayMetaField*>(all->getMeta()->getField("_children"));
    // Slot 0 holds the same child as _child above, so one object is referenced twice by one owner.
    children->store(all, children->slots(all), c1);
    children->store(all, children->slots(all) + 1, c2);
    auto* memory = static_cast<kqMemoryRefMetaField*>(all->getMeta()->getField("_memory"));
    memory->resize(all, 3, nullptr); // the field starts with a block of its own
    for (int i = 0; i < 3; ++i)
        static_cast<int32_t*>(memory->value(all)->_block)[i] = 100 * (i + 1);
    auto* vector = static_cast<kqVectorMetaField*>(all->getMeta()->getField("_vector"));
    // These values are exact in binary and short in decimal, so they can be compared without a
    // tolerance.
    float values[] = {0.5f, 1.5f, -2.25f};
    for (float v : values)
        vector->append(all, &v);

    kqKqxHolder* h = g.holder;
    fillBytes(h, "_bytes", 1533, 7, 3);
    fillBytes(h, "_moreBytes", 1534, 7, 5);
    auto* refs = static_cast<kqMemoryRefMetaField*>(h->getMeta()->getField("_children"));
    refs->allocate(h, 3, nullptr);
    // The null in the middle gives an empty slot between two references.
    kqObject* targets[] = {c2, nullptr, all};
    for (int i = 0; i < 3; ++i)
    {
        static_cast<kqObject**>(refs->value(h)->_block)[i] = targets[i];
        // The line above is a plain store into the block and counts nothing, so the reference is
        // added by hand.
        kqAddRefObject(targets[i]);
    }
    auto* words = static_cast<kqMemoryRefMetaField*>(h->getMeta()->getField("_words"));
    // The block is raw storage, so the two strings are constructed in place; an assignment would
    // treat the bytes there as a live string.
    words->allocate(h, 2, nullptr);
    ::new (static_cast<kqStringRef*>(words->value(h)->_block)) kqStringRef("alpha beta");
    ::new (static_cast<kqStringRef*>(words->value(h)->_block) + 1) kqStringRef("gamma");
    auto* childVector = static_cast<kqVectorMetaField*>(h->getMeta()->getField("_childVector"));
    childVector->append(h, &c1); // a counted vector takes its own reference
    childVector->append(h, &c2);
    setGraphRef(h, "_all", all);
    auto* pair = static_cast<kqObjectRefArrayMetaField*>(h->getMeta()->getField("_pair"));
    pair->store(h, pair->slots(h), c2);
    pair->store(h, pair->slots(h) + 1, c1);
    h->setFieldFromText("_handle", "game.holder");
    h->_id = 77;
    g.list->append(c2);
    g.list->append(all);
    g.table->activate(4);
    g.table->insert(kqStringRef("first"), kqTRef<kqObject>(c1));
    g.directory->appendNamedObject(h, kqName("holder"));
    g.directory->appendNamedObject(all, kqName("all"));
    g.directory->appendNamedObject(g.list, kqName("list"));
    g.directory->appendNamedObject(g.table, kqName("table"));
    // Each place that holds a child has its own reference by now. Graph has no member for the
    // children, so the builder's references end here.
    c1->release();
    c2->release();
    return g;
}

// This gives back the caller's five references. The directory still holds the four named objects
// until it goes last; the pointers in g must not be used afterwards.
void releaseGraph(Graph& g)
{
    g.list->release();
    g.table->release();
    g.holder->release();
    g.all->release();
    g.directory->release();
}
std::vector<uint8_t> kqbBytesOf(kqObjectDirectory* d, bool bigEndian)
{
    kqKQBWriteOptions o;
    o.bigEndian = bigEndian;
    std::vector<uint8_t> bytes;
    std::string error;
    // A failed build is reported but does not stop the test, so the caller still gets whatever
    // bytes holds.
    EXPECT_EQ(kqKQBBuildFile(d, o, bytes, error), kSuccess) << error;
    return bytes;
}

// Holder i stands at index 2i and child i at 2i + 1. With n = 3 the order is h0 c0 h1 c1 h2 c2,
// and h0 refers to c1 at index 3. Child 0 is held by the directory alone, and the last holder is
// given no child.
kqObjectDirectory* makeHolderChain(int n, uint32_t blockSize, const HolderChain& shape)
{
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    kqKqxHolder* previous = nullptr;
    for (int i = 0; i < n; ++i)
    {
        auto* h = kqKqxHolder::instantiateFromPool();
        h->_id = shape.firstId + i;
        EXPECT_EQ(fillBytes(h, "_bytes", blockSize, shape.step, i), kSuccess);
        auto* c = kqTestChild::instantiateFromPool();
        c->_value = shape.firstValue + i;
        if (previous)
        {
            previous->_pair[0] = c;
            // The pointer was stored directly, so the holder's reference is counted here, apart
            // from the directory's.
            c->addRef();
        }
        if (shape.named)
            d->appendNamedObject(h, kqName(("holder " + std::to_string(i)).c_str()));
        else
            d->appendObject(h, kUnnamed);
        d->appendObject(c, kUnnamed);
        h->release();
        c->release();
        // h has been released above, but the directory keeps it alive, so the pointer is good for
        // the next turn.
        previous = h;
    }
    return d;
}

std::vector<uint8_t> kqzBytesOf(kqObjectDirectory* d)
{
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_EQ(kqKQZBuildFile(d, kqKQZ::kPlatformThis, kqKQZSaveOptions{}, bytes, error), kSuccess) << error;
    return bytes;
}

HostFolder::HostFolder(const char* prefix, int32_t workItems)
{
    std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
    // mkdtemp replaces the six X's in place, so pattern becomes the folder's real path. On failure
    // _path stays empty, which made(), put() and the destructor take to mean that there is no
    // folder.
    if (!mkdtemp(pattern.data()))
        return;
    _path = pattern;
    _savedItems = kqGetCoreParameters().fileItemPoolCount;
    // The old context goes before the item count and folders change, and the new one is made after
    // them, so it starts with the new settings.
    kqFileContext::destroyInstance();
    if (workItems > 0)
        kqGetCoreParameters().fileItemPoolCount = workItems;
    kqSetFileAppFolder(_path.c_str());
    kqSetFileWriteFolder(_path.c_str()); // writes stay in the folder
    kqFileContext::getInstance();
}

HostFolder::~HostFolder()
{
    if (_path.empty())
        return;
    // The same order as in the constructor: the context goes, the settings return, and a new
    // context is made before the files are removed.
    kqFileContext::destroyInstance();
    kqGetCoreParameters().fileItemPoolCount = _savedItems;
    kqSetFileAppFolder(nullptr);
    kqSetFileWriteFolder(nullptr);
    kqFileContext::getInstance();
    for (const std::string& name : _names)
        remove((_path + "/" + name).c_str());
    // rmdir removes only an empty folder, so a test that writes files by other means than put()
    // has to remove them first.
    rmdir(_path.c_str());
}

bool HostFolder::put(const std::string& name, const std::vector<uint8_t>& bytes)
{
    if (_path.empty())
        return false;
    FILE* out = fopen((_path + "/" + name).c_str(), "wb");
    if (!out)
        return false;
    // The name is noted as soon as the file exists, so a file written only in part is removed too.
    _names.push_back(name);
    bool whole = fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // fclose comes first in the condition, so the file is closed even after a short write, and an
    // error while flushing buffered bytes also gives false.
    return fclose(out) == 0 && whole;
}

} // namespace Vyx::Core::Test
