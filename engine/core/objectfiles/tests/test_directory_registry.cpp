// The registries of loaded directories: what leaves them when a directory goes, external
// entries onto memory blocks, and the scene information made for older scene files.
#include <cstring>
#include <initializer_list>

#include "engine/core/memory/kqAllocation.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/objectfiles/tests/support_objectfiles.h"
#include "engine/core/system/tests/kqReportCapture.h"

namespace Vyx::Core::Test
{

// Stand-ins of the scene classes that the compatibility step looks up by name.
class kqNode : public kqObject
{
    KQ_DECLARE_CLASS(kqNode, kqObject)
public:
    int32_t _id;
};

class kqSceneInfo : public kqInfo
{
    KQ_DECLARE_CLASS(kqSceneInfo, kqInfo)
public:
    kqNode* _sceneGraph;
    kqObjectList* _sceneGraphList;
    kqObject* _cameras;
};

KQ_IMPLEMENT_CLASS(kqNode)
KQ_FIELDS(kqNode)
{
    KQ_FIELD(_id);
}

KQ_IMPLEMENT_CLASS(kqSceneInfo)
KQ_FIELDS(kqSceneInfo)
{
    KQ_FIELD(_sceneGraph);
    KQ_FIELD(_sceneGraphList).construct(true).reconstruct(true);
    KQ_FIELD(_cameras);
}

namespace
{
void releaseAll(std::initializer_list<kqObject*> objects)
{
    for (kqObject* o : objects)
        o->release();
}
} // namespace

using StreamRegistry = ObjectFilesTest;

TEST_F(StreamRegistry, TheTablesStartWithTheirCapacity)
{
    kqObjectStreamManager* m = kqObjectStreamManager::getInstance();
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->_directories, nullptr);
    ASSERT_NE(m->_directoryPaths, nullptr);
    EXPECT_EQ(m->_directories->getCapacity(), 100u);
    EXPECT_EQ(m->_directoryPaths->getCapacity(), 100u);
}

// A directory that goes away leaves both keys behind it, whether or not it held objects.
TEST_F(StreamRegistry, AReleasedDirectoryLeavesTheTablesEmptyOrNot)
{
    putFile("ram:/reg/empty.kqx", "<kqx/>");
    putFile("ram:/reg/full.kqx", "<kqx><object refname=\"x\" type=\"kqTestChild\" root=\"true\"/></kqx>");
    kqTestChild::getClassMetaSafe();
    kqObjectStreamManager* m = kqObjectStreamManager::getInstance();
    struct Case
    {
        const char* path;
        const char* name;
        bool registerByHand;
    };
    const Case cases[] = {
        {"ram:/reg/empty.kqx", "empty", false},
        {"ram:/reg/full.kqx", "full", false},
        {"ram:/reg/byhand.kqx", "byhand", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        kqObjectDirectory* d = nullptr;
        if (c.registerByHand)
        {
            d = kqObjectDirectory::instantiateFromPool();
            m->registerDirectory(c.path, c.name, d);
        }
        else
            d = m->loadPath(c.path, kBlocking, nullptr, false);
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(m->isLoaded(c.path));
        EXPECT_EQ(m->getDirectoryCount(), 1);
        d->release(); // the only hold: the directory goes
        EXPECT_EQ(m->getDirectoryCount(), 0);
        EXPECT_FALSE(m->isLoaded(c.path));
        EXPECT_EQ(m->findName(c.name), nullptr);
        EXPECT_EQ(m->findPath(c.path), nullptr);
    }
}

using ExternalEntries = ObjectFilesTest;

// An external entry onto a memory entry keeps the block's address and counts nothing in it.
TEST_F(ExternalEntries, AnEntryOntoAMemoryBlockLeavesItsBytesAlone)
{
    kqDirectory* d = kqDirectory::instantiateFromPool();
    kqMemoryPool* pool = d->getMemoryPool();
    auto* block = static_cast<unsigned char*>(kqDefaultAllocate(64, 16, pool));
    ASSERT_NE(block, nullptr);
    memset(block, 0x11, 64);
    ASSERT_GE(d->addMemoryEntry(block, 64, kqUnsignedCharMetaField::getGenericMetaFieldSafe(), 16, "bytes"),
              0);
    kqTestChild* object = kqTestChild::instantiateFromPool();
    ASSERT_GE(d->addObjectEntry(object, "object"), 0);

    auto* onBlock = kqExternalDirEntry::instantiateFromPool();
    onBlock->_entryName = "bytes";
    auto* onObject = kqExternalDirEntry::instantiateFromPool();
    onObject->_entryName = "object";
    auto untouched = [block] {
        for (int i = 0; i < 64; ++i)
            if (block[i] != 0x11)
                return false;
        return true;
    };
    ASSERT_TRUE(d->resolveExternalEntry(onBlock));
    EXPECT_TRUE(untouched()) << "resolving counted nothing in the block";
    ASSERT_TRUE(d->resolveExternalEntry(onObject));
    EXPECT_EQ(onBlock->_ref, block);
    EXPECT_EQ(onObject->_ref, object);
    EXPECT_EQ(object->getRefCount(), 3u) << "the object is held by its entry and the external one";
    // Resolved again, then dropped: still no byte of the block has changed.
    ASSERT_TRUE(d->resolveExternalEntry(onBlock));
    onObject->_entryName = "bytes";
    ASSERT_TRUE(d->resolveExternalEntry(onObject));
    EXPECT_EQ(object->getRefCount(), 2u) << "an entry moved onto the block let the object go";
    EXPECT_TRUE(untouched());
    onBlock->release();
    onObject->release();
    EXPECT_TRUE(untouched());
    object->release();
    d->release();
    kqFreeMemory(block);
}

// The external kinds are plain entries that hold another file's object while they point at it.
TEST_F(ExternalEntries, ExternalKindsHoldTheirObjectsAndClasses)
{
    for (kqMetaGetter kind : {&kqExternalObjectEntry::getClassMetaSafe, &kqExternalInfoEntry::getClassMetaSafe,
                              &kqExternalIndexedEntry::getClassMetaSafe, &kqExternalDirEntry::getClassMetaSafe})
        EXPECT_EQ(kind()->_parent, kqDirEntry::getClassMetaSafe()) << kind()->getName();

    kqDirectory* other = kqDirectory::instantiateFromPool();
    kqTestChild* object = kqTestChild::instantiateFromPool();
    ASSERT_GE(other->addObjectEntry(object, "object"), 0);
    kqDirectory* d = kqDirectory::instantiateFromPool();
    d->addExternalDirectory(other);
    kqMetaObject* childClass = kqTestChild::getClassMetaSafe();
    uint32_t classRefs = childClass->getRefCount();
    ASSERT_GE(d->addExternalIndexedEntry(0, 0, object), 0);
    auto* indexed = dynamic_cast<kqExternalIndexedEntry*>(d->getEntryByRef(object));
    ASSERT_NE(indexed, nullptr);
    EXPECT_EQ(indexed->getObject(), object);
    EXPECT_EQ(indexed->_entryType, kqObjectDirEntry::getClassMetaSafe());
    EXPECT_EQ(indexed->_objectType, childClass);
    EXPECT_EQ(object->getRefCount(), 3u) << "the object, its entry and the indexed entry";
    EXPECT_EQ(d->getObjectByName("object"), nullptr) << "an external entry is no object entry of this file";
    d->release();
    EXPECT_EQ(object->getRefCount(), 2u);
    EXPECT_EQ(childClass->getRefCount(), classRefs) << "the classes are let go with the entry";
    releaseAll({object, other});
}

using Compatibility = ObjectFilesTest;

TEST_F(Compatibility, AGeneratedSceneInformationListsTheRootOnce)
{
    kqSceneInfo::getClassMetaSafe(); // the scene library's classes are known by name
    kqResource* resource = kqResource::instantiateFromPool();
    kqDirectory* d = kqDirectory::instantiateFromPool();
    kqNode* root = kqNode::instantiateFromPool();
    ASSERT_GE(d->addObjectEntry(root, "root"), 0);
    resource->makeCompatible(d);
    ASSERT_EQ(d->getInfoCount(), 1);
    auto* info = dynamic_cast<kqSceneInfo*>(d->getInfo(0));
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->getNameOrNull(), "Generated kqSceneInfo for out-of-date kqb with no kqSceneInfo");
    EXPECT_EQ(info->_sceneGraph, root);
    ASSERT_NE(info->_sceneGraphList, nullptr);
    ASSERT_EQ(info->_sceneGraphList->_count, 1);
    EXPECT_EQ((*info->_sceneGraphList)[0], root);
    EXPECT_EQ(info->_cameras, nullptr);
    EXPECT_TRUE(d->_compatibleState);

    // A file that has its scene information keeps it, and is compatible all the same.
    kqDirectory* current = kqDirectory::instantiateFromPool();
    ASSERT_GE(current->addObjectEntry(root, "root"), 0);
    kqSceneInfo* own = kqSceneInfo::instantiateFromPool();
    current->addInfo(own);
    resource->makeCompatible(current);
    EXPECT_EQ(current->getInfoCount(), 1);
    EXPECT_EQ(own->_sceneGraph, nullptr);
    EXPECT_TRUE(current->_compatibleState);

    // A root that is not a node gets nothing, and the directory is still marked.
    kqDirectory* other = kqDirectory::instantiateFromPool();
    kqTestChild* notANode = kqTestChild::instantiateFromPool();
    ASSERT_GE(other->addObjectEntry(notANode, "root"), 0);
    resource->makeCompatible(other);
    EXPECT_EQ(other->getInfoCount(), 0);
    EXPECT_TRUE(other->_compatibleState);

    releaseAll({notANode, other, own, current, root, d, resource});
}


using InfoFields = ObjectFilesTest;

// Every form reaches the same object; what does not fit gives null.
TEST_F(InfoFields, EveryFormFindsTheObjectOfAnInformationField)
{
    kqResource* resource = kqResource::instantiateFromPool();
    kqDirectory* d = kqDirectory::instantiateFromPool();
    d->setName("scene");
    resource->addDirectory(d);
    kqKqxInfo* info = kqKqxInfo::instantiateFromPool();
    kqTestChild* target = kqTestChild::instantiateFromPool();
    info->_target = target;
    target->addRef();
    d->addInfo(info);
    const char* infoName = info->getNameOrNull();
    kqMetaField* field = info->getMeta()->getField("_target");
    ASSERT_NE(field, nullptr);

    const kqResource* r = resource;
    kqObject* found[] = {
        r->getInfoField(d, info, field),           r->getInfoField(d, info, "_target"),
        r->getInfoField(d, infoName, field),       r->getInfoField(d, infoName, "_target"),
        r->getInfoField("scene", info, field),     r->getInfoField("scene", info, "_target"),
        r->getInfoField("scene", infoName, field), r->getInfoField("scene", infoName, "_target"),
    };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(found[i], target) << "form " << i;

    kqKqxInfo* stranger = kqKqxInfo::instantiateFromPool();
    stranger->_target = target;
    target->addRef();
    kqMetaField* name = info->getMeta()->getField("_name");
    kqMetaField* foreign = kqKqxHolder::getClassMetaSafe()->getField("_all");
    EXPECT_EQ(r->getInfoField(d, stranger, field), nullptr) << "not an information object of the directory";
    EXPECT_EQ(r->getInfoField("other", infoName, "_target"), nullptr) << "no such directory";
    EXPECT_EQ(r->getInfoField("scene", "noInfo", "_target"), nullptr) << "no such information object";
    EXPECT_EQ(r->getInfoField("scene", infoName, "_noField"), nullptr) << "no such field";
    EXPECT_EQ(r->getInfoField(d, info, name), nullptr) << "not an object-reference field";
    EXPECT_EQ(r->getInfoField(d, info, foreign), nullptr) << "a field of another class";
    EXPECT_EQ(r->getInfoFieldOfType("scene", "kqKqxInfo", "_target"), target);

    releaseAll({stranger, info, target, d, resource});
}


using DirectoryParts = ObjectFilesTest;

// The directory is a list of its entries, and its parts are objects made with it.
TEST_F(DirectoryParts, TheDirectoryIsAListOfEntriesWithOwnedParts)
{
    kqDirectory* d = kqDirectory::instantiateFromPool();
    EXPECT_EQ(d->getElementType(), kqDirEntry::getClassMetaSafe());
    EXPECT_TRUE(d->isOfType(kqObjectList::getClassMetaSafe()));
    struct Part
    {
        kqObject* object;
        kqMetaGetter type;
    } parts[] = {
        {d->_externalDirectoryList, &kqDirectoryList::getClassMetaSafe},
        {d->_infoList, &kqInfoList::getClassMetaSafe},
        {d->_stringTable, &kqStringRefList::getClassMetaSafe},
        {d->_resolverContext, &kqReferenceResolverContext::getClassMetaSafe},
        {d->_handleNames, &kqUnsignedIntStringHashTable::getClassMetaSafe},
    };
    for (const Part& p : parts)
    {
        ASSERT_NE(p.object, nullptr) << p.type()->getName();
        EXPECT_EQ(p.object->getMeta(), p.type());
    }
    EXPECT_EQ(d->_resolverContext->_rootObjects, static_cast<kqObject*>(d->_infoList))
        << "resolvers search the information objects";
    kqInfo* info = kqInfo::instantiateFromPool();
    d->addInfo(info);
    EXPECT_EQ(d->_resolverContext->getRootObjectCount(), 1);
    EXPECT_EQ(d->_resolverContext->getRootObject(0), info);
    info->release();
    EXPECT_EQ(d->getLoadedRefCount(), 0);

    // Entries are the list's elements; pool positions and dependencies are vectors.
    EXPECT_EQ(d->addRawEntry(reinterpret_cast<void*>(uintptr_t(0x2000)), "b"), 0);
    EXPECT_EQ(d->_count, 1);
    EXPECT_EQ((*d)[0]->_ref, reinterpret_cast<void*>(uintptr_t(0x2000)));
    kqMemoryPool* pool = d->getMemoryPool();
    EXPECT_EQ(d->getMemoryPoolIndex(pool), 0);
    EXPECT_EQ(d->getMemoryPoolIndex(pool), 0);
    EXPECT_EQ(d->getMemoryPool(0), pool);
    kqObjectDirectory* dependency = kqObjectDirectory::instantiateFromPool();
    d->addDependency(dependency);
    EXPECT_EQ(d->getDependencyCount(), 1);
    EXPECT_EQ(d->getDependency(0), dependency);
    EXPECT_EQ(dependency->getRefCount(), 2u) << "the vector holds the directory";
    dependency->release();
    d->release();
}


TEST_F(DirectoryParts, AnXmlFileOwnsItsNameIndexAndDeferredBlocks)
{
    kqKQXFile* file = kqKQXFile::instantiateFromPool();
    ASSERT_NE(file->_nameIndexHash, nullptr);
    ASSERT_NE(file->_deferredBinaries, nullptr);
    EXPECT_EQ(file->_nameIndexHash->getMeta(), kqStringIntHashTable::getClassMetaSafe());
    EXPECT_EQ(file->_deferredBinaries->getMeta(), kqMemoryList::getClassMetaSafe());
    EXPECT_NE(dynamic_cast<kqVectorMetaField*>(file->getMeta()->getField("_dependencies")), nullptr);
    kqObjectDirectory* dependency = kqObjectDirectory::instantiateFromPool();
    ASSERT_EQ(file->dependencies().append(dependency), kSuccess);
    EXPECT_EQ(file->dependencies().count(), 1);
    file->release();
    EXPECT_EQ(dependency->getRefCount(), 1u) << "the file let its dependency go";
    dependency->release();
}

TEST_F(DirectoryParts, AnObjectDirectoryStoresItsContentsAndNotItsLoadState)
{
    kqMetaObject* meta = kqObjectDirectory::getClassMetaSafe();
    struct Row
    {
        const char* field;
        bool persistent;
    } rows[] = {
        {"_name", true},         {"_path", true},           {"_objectList", true}, {"_nameList", true},
        {"_dependencies", true}, {"_memory", false},        {"_nameObjectHash", false},
        {"_loader", false},      {"_loaderData", false},    {"_loadCount", false}, {"_debugObjects", false},
    };
    for (const Row& row : rows)
    {
        kqMetaField* field = meta->getField(row.field);
        ASSERT_NE(field, nullptr) << row.field;
        EXPECT_EQ(field->isPersistent(), row.persistent) << row.field;
    }
    EXPECT_NE(dynamic_cast<kqNameMetaField*>(meta->getField("_name")), nullptr);
    EXPECT_NE(dynamic_cast<kqVectorMetaField*>(meta->getField("_dependencies")), nullptr);

    // The memory list comes with the first block and takes the block with it.
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    d->setName("named");
    EXPECT_EQ(d->_memory, nullptr);
    kqMemoryRefValue block{};
    ASSERT_EQ(block.allocate(32, 16), kSuccess);
    ASSERT_EQ(d->appendMemory(block), kSuccess);
    ASSERT_NE(d->_memory, nullptr);
    EXPECT_EQ(d->getMemoryCount(), 1);
    EXPECT_EQ(d->getMemory(0)->_block, block._block);
    d->reset();
    EXPECT_EQ(d->_memory, nullptr);
    EXPECT_EQ(d->getMemoryCount(), 0);
    d->release();
}

} // namespace Vyx::Core::Test
