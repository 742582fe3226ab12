// Object directories, the choice of reader and writer, the reference resolvers and the
// registry of loaded directories.
#include <algorithm>
#include <cstring>
#include <thread>

#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/objectfiles/tests/support_objectfiles.h"
#include "engine/core/system/tests/kqReportCapture.h"

namespace Vyx::Core::Test
{

using Directory = ObjectFilesTest;

namespace
{
kqTestChild* child(int value)
{
    kqTestChild* c = kqTestChild::instantiateFromPool();
    c->_value = value;
    return c;
}
} // namespace

TEST_F(Directory, NamesTypesAndOrder)
{
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    kqTestChild* a = child(1);
    kqTestChild* b = child(2);
    kqAllKinds* k = kqAllKinds::instantiateFromPool();
    ASSERT_EQ(d->appendNamedObject(a, kqName("alpha")), kSuccess);
    ASSERT_EQ(d->appendObject(k, kUnnamed), kSuccess);
    ASSERT_EQ(d->addObject(0, b, kqName("beta")), kSuccess);
    EXPECT_EQ(d->getObject(0), b);
    EXPECT_EQ(d->getObjectByName(kqName("ALPHA")), a) << "names ignore case";
    EXPECT_EQ(d->getObjectOfType(kqTestChild::getClassMetaSafe(), 1), a);
    EXPECT_EQ(d->getObjectOfType("kqTestChild", 2), nullptr);
    EXPECT_EQ(d->getObjectOfType("kqNoSuchClass", 0), nullptr);
    EXPECT_EQ(d->getObjectOfType(kqObject::getClassMetaSafe(), 2), k);
    EXPECT_TRUE(d->findObjectName(k).isEmpty());
    EXPECT_FALSE(d->isNameFree(kqName("beta")));

    // A name whose hash collides with a stored one is not that object.
    kqName forged;
    forged._string = "not-alpha";
    forged._hash = kqName("alpha")._hash;
    EXPECT_EQ(d->getObjectByName(forged), nullptr);
    EXPECT_EQ(d->getObjectByName(kqName::fromHash(kqName("alpha")._hash)), a) << "a bare hash still finds";

    // Generated names: the class name and the object count in hexadecimal, then onwards.
    kqTestChild* c = child(3);
    ASSERT_EQ(d->appendNamedObject(c, kqName("kqTestChild4")), kSuccess);
    kqTestChild* e = child(4);
    ASSERT_EQ(d->appendObject(e, kAutoGenerateName), kSuccess);
    EXPECT_STREQ(d->findObjectName(e).getText(), "kqTestChild5");
    EXPECT_EQ(d->addUniqueObject(e, kAutoGenerateName), kSuccess);
    EXPECT_EQ(d->getObjectCount(), 5);

    d->removeObject(b);
    EXPECT_EQ(d->getObjectCount(), 4);
    EXPECT_EQ(d->getObjectByName(kqName("beta")), nullptr);
    int32_t walked = 0;
    for (kqObject* o : *d)
        walked += o ? 1 : 0;
    EXPECT_EQ(walked, 4);
    for (kqObject* o : {static_cast<kqObject*>(a), static_cast<kqObject*>(b), static_cast<kqObject*>(c),
                        static_cast<kqObject*>(e), static_cast<kqObject*>(k)})
        o->release();
    d->release();
}

// Appends of many objects at once: counted again or handed over, with names or without, into
// room made beforehand that the append then needs no more of; the room never shrinks.
TEST_F(Directory, AppendsOfManyObjectsCountOrTakeTheirReferences)
{
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    kqTestChild* first = child(0);
    ASSERT_EQ(d->appendNamedObject(first, kqName("first")), kSuccess);
    first->release();
    kqObject* objects[3] = {child(1), child(2), child(3)};
    const kqName names[3] = {kqName("one"), kqName(), kqName("three")};
    EXPECT_EQ(d->reserveObjects(-1), kFailure);
    ASSERT_EQ(d->reserveObjects(6), kSuccess);
    const int32_t room = d->_objectList->getCapacity();
    EXPECT_GE(room, 7);
    EXPECT_GE(d->_nameList->getCapacity(), 7);
    ASSERT_EQ(d->reserveObjects(0), kSuccess);
    EXPECT_EQ(d->_objectList->getCapacity(), room) << "never shrinks";
    EXPECT_EQ(d->getObjectCount(), 1);

    ASSERT_EQ(d->appendObjects(objects, names, 3), kSuccess);
    EXPECT_EQ(objects[1]->getRefCount(), 2u) << "counted again";
    uint32_t counts[3];
    for (int i = 0; i < 3; ++i)
        counts[i] = objects[i]->getRefCount();
    ASSERT_EQ(d->appendTakenObjects(objects, nullptr, 3), kSuccess);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(objects[i]->getRefCount(), counts[i]) << "handed over";
    EXPECT_EQ(d->_objectList->getCapacity(), room) << "the room was enough";
    ASSERT_EQ(d->getObjectCount(), 7);
    EXPECT_EQ(d->getObject(3), objects[2]);
    EXPECT_EQ(d->getObject(6), objects[2]);
    EXPECT_EQ(d->getObjectByName(kqName("three")), objects[2]);
    EXPECT_EQ(d->getObjectByName(kqName("first")), first);
    EXPECT_TRUE(d->findObjectName(objects[1]).isEmpty());
    EXPECT_TRUE((*d->_nameList)[5].isEmpty()) << "taken without names: unnamed";
    d->release();
}

TEST_F(Directory, DependenciesAreCollectedOnce)
{
    kqObjectDirectory* a = kqObjectDirectory::instantiateFromPool();
    kqObjectDirectory* b = kqObjectDirectory::instantiateFromPool();
    kqObjectDirectory* c = kqObjectDirectory::instantiateFromPool();
    a->addDependency(b);
    a->addDependency(c);
    b->addDependency(c);
    c->addDependency(a);
    kqTObjectList<kqObjectDirectory> all;
    a->getAllDependencies(all);
    EXPECT_EQ(all._count, 2);
    all.clear();
    c->removeDependency(a);
    a->removeDependency(c);
    EXPECT_EQ(a->getDependencyCount(), 1);
    a->release();
    b->release();
    c->release();
}

TEST_F(Directory, LoadersAndSaversByExtensionAndContent)
{
    EXPECT_NE(kqObjectDirectory::findSaver("ram:/Data/SONGS.KQX"), nullptr) << "savers lower-case the name";
    EXPECT_NE(kqObjectDirectory::findSaver("ram:/a.b.kqx"), nullptr);
    EXPECT_EQ(kqObjectDirectory::findSaver("ram:/a.txt"), nullptr);
    EXPECT_NE(kqObjectDirectory::findLoader("ram:/x.kqx"), nullptr);
    EXPECT_EQ(kqObjectDirectory::findLoader("ram:/missing.dat"), nullptr);

    putFile("ram:/sniffed.bin", "<kqx><object refname=\"a\" type=\"kqTestChild\" root=\"true\"/></kqx>");
    kqObjectLoader* loader = kqObjectDirectory::findLoader("ram:/sniffed.bin");
    ASSERT_NE(loader, nullptr);
    EXPECT_STREQ(loader->getFormatName(), "Quorin XML");
    EXPECT_EQ(kqObjectLoader::findByExtension("bin"), loader) << "the extension is bound after sniffing";
    putFile("ram:/upper.KQX", "<kqx/>");
    EXPECT_EQ(kqObjectLoader::findByExtension("KQX"), nullptr);
    EXPECT_EQ(kqObjectDirectory::findLoader("ram:/upper.KQX"), loader) << "loaders sniff unknown capitals";

    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    EXPECT_EQ(kqObjectDirectory::read(d, "ram:/sniffed.bin", kBlocking, nullptr, false), kSuccess);
    EXPECT_EQ(d->getObjectCount(), 1);
    kqObjectFileOptions bad;
    bad.fileType = 7;
    EXPECT_EQ(kqObjectDirectory::read(d, "ram:/sniffed.bin", kBlocking, &bad, true), kFailure);
    EXPECT_EQ(d->getObjectCount(), 1) << "kept contents stay when the file type is unknown";
    // A read replaces the contents: a read that cannot start still leaves no stale objects.
    EXPECT_EQ(kqObjectDirectory::read(d, "ram:/sniffed.bin", kBlocking, &bad, false), kFailure);
    EXPECT_EQ(d->getObjectCount(), 0) << "an unknown file type still resets";
    EXPECT_EQ(kqObjectDirectory::read(d, "ram:/sniffed.bin", kBlocking, nullptr, false), kSuccess);
    EXPECT_EQ(kqObjectDirectory::read(d, "ram:/missing.dat", kBlocking, nullptr, false), kFailure);
    EXPECT_EQ(d->getObjectCount(), 0) << "no loader still resets";
    EXPECT_EQ(kqObjectDirectory::updateRead(d, kBlocking), kFailure);
    d->release();

    kqTDataList<kqStringRef> parts;
    kqSplitString("..a.bb..c.", ".", parts);
    ASSERT_EQ(parts._count, 3);
    EXPECT_STREQ(parts[1].c_str(), "bb");
}

TEST_F(Directory, ANewResourceHasItsDefaultsAndAnEmptyList)
{
    kqResource* resource = kqResource::instantiateFromPool();
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->_KQBChunkSize, 131072);
    EXPECT_TRUE(resource->_autoCompatibility);
    ASSERT_NE(resource->_directoryList, nullptr);
    EXPECT_EQ(resource->_directoryList->_count, 0);
    EXPECT_EQ(resource->_directoryList->getElementType(), kqDirectory::getClassMetaSafe());
    resource->release();
}

TEST_F(Directory, HandlersLiveInTheClassTablesAndTheirMetaObjects)
{
    kqObjectLoader::ensureLoaders();
    kqObjectSaver::ensureSavers();
    kqObjectLoader* loader = kqObjectLoader::findByExtension("kqx");
    kqObjectSaver* saver = kqObjectSaver::findByExtension("kqx");
    ASSERT_NE(loader, nullptr);
    ASSERT_NE(saver, nullptr);
    auto* loaderMeta = dynamic_cast<kqObjectLoaderMetaObject*>(kqKQXObjectLoader::getClassMetaSafe());
    auto* saverMeta = dynamic_cast<kqObjectSaverMetaObject*>(kqKQXObjectSaver::getClassMetaSafe());
    ASSERT_NE(loaderMeta, nullptr);
    ASSERT_NE(saverMeta, nullptr);
    EXPECT_EQ(loaderMeta->_loader, loader);
    EXPECT_EQ(saverMeta->_saver, saver);
    kqTRef<kqObject>* held = kqObjectSaver::getSaverTable()->find(kqStringRef("kqx"));
    ASSERT_NE(held, nullptr) << "savers are keyed by extension";
    EXPECT_EQ(held->get(), saver);
    EXPECT_GE(kqObjectLoader::_testFileMaxSize, loader->getTestFileMemorySize());
    // One loader per format: the XML, the platform and the binary file.
    kqObjectLoader* platform = kqObjectLoader::findByExtension("kqz");
    kqObjectLoader* binary = kqObjectLoader::findByExtension("kqb");
    ASSERT_NE(platform, nullptr);
    ASSERT_NE(binary, nullptr);
    EXPECT_EQ(kqObjectLoader::getLoaderCount(), 3);
    std::vector<kqObjectLoader*> seen = {kqObjectLoader::getLoader(0), kqObjectLoader::getLoader(1),
                                         kqObjectLoader::getLoader(2)};
    for (kqObjectLoader* one : {loader, platform, binary})
        EXPECT_NE(std::find(seen.begin(), seen.end(), one), seen.end());
    EXPECT_EQ(kqObjectLoader::getLoader(3), nullptr);

    // Shut-down lets both tables go; the next use builds them again from the classes.
    kqObjectLoader::releaseLoaders();
    kqObjectSaver::releaseSavers();
    EXPECT_EQ(kqObjectLoader::getLoaderTable(), nullptr);
    EXPECT_EQ(kqObjectSaver::getSaverTable(), nullptr);
    EXPECT_EQ(loaderMeta->_loader, nullptr);
    EXPECT_EQ(kqObjectLoader::findByExtension("kqx"), nullptr);
    EXPECT_NE(kqObjectDirectory::findLoader("ram:/again.kqx"), nullptr);
    EXPECT_NE(kqObjectDirectory::findSaver("ram:/again.kqx"), nullptr);
    EXPECT_NE(loaderMeta->_loader, nullptr);
    EXPECT_NE(saverMeta->_saver, nullptr);
}

TEST_F(Directory, BuiltInResolversRoundTripNames)
{
    kqExternalReferenceSystem* system = kqExternalReferenceSystem::getInstance();
    ASSERT_NE(system, nullptr);
    kqReferenceResolverSet* set = system->getGlobalSet();
    ASSERT_NE(set->find("metaobject"), nullptr);
    ASSERT_NE(set->find("metafield"), nullptr);

    kqMetaObject* meta = kqTestChild::getClassMetaSafe();
    kqHandleName name;
    ASSERT_EQ(set->makeReference(meta, nullptr, name), kSuccess);
    EXPECT_STREQ(name._ns.getText(), "metaobject");
    EXPECT_STREQ(name._name.getText(), "kqTestChild");
    kqObject* back = set->resolveReference(name, nullptr);
    EXPECT_EQ(back, meta);
    kqReleaseObject(back);

    kqMetaField* field = meta->getField("_value");
    ASSERT_EQ(set->makeReference(field, nullptr, name), kSuccess);
    EXPECT_STREQ(name._ns.getText(), "metafield");
    EXPECT_STREQ(name._name.getText(), "kqTestChild::_value");
    back = set->resolveReference(name, nullptr);
    EXPECT_EQ(back, field);
    kqReleaseObject(back);

    const struct
    {
        const char* ns;
        const char* text;
        bool found;
    } rows[] = {
        {"metafield", "kqIntMetaField", true},     {"metafield", "kqTestChild", false},
        {"metafield", "kqNoClass::_value", false}, {"metaobject", "kqNoSuchClass", false},
        {"nowhere", "kqTestChild", false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.text);
        kqObject* o = set->resolveReference(kqHandleName(kqName(row.ns), kqName(row.text)), nullptr);
        EXPECT_EQ(o != nullptr, row.found);
        kqReleaseObject(o);
    }
    std::string longClass(300, 'a');
    EXPECT_EQ(set->find("metafield")->resolveReference((longClass + "::_value").c_str(), nullptr), nullptr);

    kqTestChild* plain = child(1);
    EXPECT_EQ(set->makeReference(plain, nullptr, name), kFailure) << "an ordinary object has no outside name";
    plain->release();
}

TEST_F(Directory, ResolverContextsKeepTheFolderAndSharedData)
{
    kqReferenceResolverContext* context = kqReferenceResolverContext::instantiateFromPool();
    const char* rows[][2] = {
        {"ram:/a/b/file.kqx", "ram:/a/b"}, {"dir\\sub\\file.kqx", "dir\\sub"}, {"file.kqx", ""}, {"", ""}};
    for (const auto& row : rows)
    {
        context->setBasePath(row[0]);
        EXPECT_STREQ(context->getBasePath(), row[1]);
    }
    kqTestChild* c = child(5);
    EXPECT_EQ(context->getData("key"), nullptr);
    context->setData("key", c);
    context->setData("key", c);
    EXPECT_EQ(context->getData("key"), c);
    context->release();
    EXPECT_EQ(c->getRefCount(), 1u);
    c->release();
}

TEST_F(Directory, AFileResolverNamesObjectsOfItsNamespace)
{
    // A resolver of the caller's: objects with a label are written by label.
    class Labels : public kqReferenceResolver
    {
    };
    kqReferenceResolverSet* set = kqReferenceResolverSet::instantiateFromPool();
    kqReferenceResolver* none = kqReferenceResolver::instantiateFromPool();
    none->setName("plain");
    set->add(none);
    EXPECT_EQ(set->find("plain"), none);
    kqReferenceResolver* other = kqReferenceResolver::instantiateFromPool();
    other->setName("plain");
    set->add(other);
    EXPECT_EQ(set->find("plain"), other) << "one resolver per namespace";
    EXPECT_EQ(set->getCount(), 1);
    EXPECT_EQ(none->getRefCount(), 1u) << "the replaced resolver is let go";
    auto* copy = static_cast<kqReferenceResolverSet*>(set->createCopy(0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->find("plain"), other) << "a copy shares the resolvers";
    copy->release();
    other->release();
    set->remove("plain");
    EXPECT_EQ(set->find("plain"), nullptr);
    EXPECT_EQ(set->getCount(), 0);
    none->release();
    set->release();
}

using Registry = ObjectFilesTest;

TEST_F(Registry, LoadsAreSharedByNameAndPathAndCounted)
{
    putFile("ram:/reg/songs.kqx", "<kqx><object refname=\"first\" type=\"kqTestChild\" root=\"true\"/>"
                                  "<object refname=\"second\" type=\"kqTestChild\" root=\"true\"/></kqx>");
    putFile("ram:/other/songs.kqx", "<kqx/>");
    kqObjectStreamManager* m = kqObjectStreamManager::getInstance();
    kqObjectDirectory* a = m->loadPath("ram:/reg/songs.kqx", kBlocking, nullptr, true);
    ASSERT_NE(a, nullptr);
    kqObjectDirectory* b = m->loadPath("ram:/reg/songs.kqx", kBlocking, nullptr, true);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->_loadCount, 2);
    EXPECT_STREQ(a->_name.getText(), "songs");
    EXPECT_TRUE(m->isLoaded("ram:/reg/songs.kqx"));
    kqObjectDirectory* byPath = m->findPath("ram:/reg/songs.kqx");
    kqObjectDirectory* byName = m->findName("songs");
    EXPECT_EQ(byPath, a);
    EXPECT_EQ(byName, a);
    kqReleaseObject(byPath);
    kqReleaseObject(byName);

    // Handles named after the directory and the entry find the objects.
    kqHandle handle = _handles->lookupHandle(kqHandleName(kqName("songs"), kqName("second")));
    EXPECT_EQ(handle.getObject(), a->getObject(1));

    // A second path whose file name is taken: with the check it belongs to another directory.
    EXPECT_EQ(m->loadPath("ram:/other/songs.kqx", kBlocking, nullptr, false), a)
        << "the name is known and the path unregistered: the directory reads it in";
    kqObjectDirectory* unchecked = m->load("ram:/third/songs.kqx", nullptr, kBlocking, nullptr, false, false);
    EXPECT_EQ(unchecked, a) << "without the check a known name reads nothing";
    kqReleaseObject(unchecked);
    a->release(); // the reference of the unchecked load of other/songs

    m->remove(a);
    EXPECT_EQ(a->_loadCount, 1);
    EXPECT_TRUE(m->isLoaded("ram:/reg/songs.kqx"));
    m->remove(a);
    EXPECT_FALSE(m->isLoaded("ram:/reg/songs.kqx"));
    EXPECT_EQ(m->removeName("songs"), kFailure);
    EXPECT_EQ(m->removePath("ram:/reg/songs.kqx"), kFailure);
    EXPECT_EQ(handle.getObject(), nullptr) << "unbinding drops the objects from their handles";
    a->release();
    b->release();
}

TEST_F(Registry, AFailedLoadRegistersNothing)
{
    putFile("ram:/reg/bad.kqx", "<notkqx/>");
    kqObjectStreamManager* m = kqObjectStreamManager::getInstance();
    kqReportCapture::start();
    EXPECT_EQ(m->loadPath("ram:/reg/bad.kqx", kBlocking, nullptr, true), nullptr);
    EXPECT_EQ(m->loadPath("ram:/reg/none.kqx", kBlocking, nullptr, true), nullptr);
    kqReportCapture::stop();
    EXPECT_EQ(m->getDirectoryCount(), 0);
    EXPECT_EQ(m->findName("bad"), nullptr);
}

TEST_F(Registry, ReloadKeepsTheLoadCount)
{
    putFile("ram:/reg/r.kqx", "<kqx><object refname=\"x\" type=\"kqTestChild\" root=\"true\"/></kqx>");
    kqObjectStreamManager* m = kqObjectStreamManager::getInstance();
    kqObjectDirectory* a = m->loadPath("ram:/reg/r.kqx", kBlocking, nullptr, true);
    a->release();
    putFile("ram:/reg/r.kqx", "<kqx><object refname=\"x\" type=\"kqTestChild\" root=\"true\"/>"
                              "<object refname=\"y\" type=\"kqTestChild\" root=\"true\"/></kqx>");
    kqObjectDirectory* b = m->reloadPath("ram:/reg/r.kqx", kBlocking, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->_loadCount, 1);
    EXPECT_EQ(b->getObjectCount(), 2);
    m->remove(b);
    b->release();
}

} // namespace Vyx::Core::Test

namespace Vyx::Core::Test
{

using Entries = ObjectFilesTest;

TEST_F(Entries, EntriesStandInUnsignedAddressOrder)
{
    kqDirectory* d = kqDirectory::instantiateFromPool();
    auto at = [](uintptr_t a) { return reinterpret_cast<void*>(a); };
    EXPECT_EQ(d->addRawEntry(at(0x3000), "c"), 0);
    EXPECT_EQ(d->addRawEntry(at(0x1000), "a"), 0);
    EXPECT_EQ(d->addRawEntry("b", at(0x2000)), 1);
    EXPECT_EQ(d->addRawEntry(at(uintptr_t(0x80000000u) + 0x10), "high"), 3);
    EXPECT_EQ(d->addRawEntry(at(0x2000), "again"), -1);
    EXPECT_EQ(d->addRawEntry(nullptr, "null"), -1);
    const uintptr_t order[] = {0x1000, 0x2000, 0x3000, uintptr_t(0x80000000u) + 0x10};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(d->getRef(i), at(order[i]));
    EXPECT_TRUE(d->hasEntryFor(at(0x3000)));
    EXPECT_EQ(d->getRefByName("b"), at(0x2000));
    EXPECT_EQ(d->removeEntryByName("nothing"), -1);
    EXPECT_EQ(d->removeEntryByName("b"), 1);
    EXPECT_EQ(d->removeEntryByRef(at(0x1000)), 0);
    EXPECT_EQ(d->getEntryCount(), 2);
    d->release();
}

TEST_F(Entries, ObjectTreesAndReplacedReferences)
{
    kqDirectory* d = kqDirectory::instantiateFromPool();
    kqKqxHolder* h = kqKqxHolder::instantiateFromPool();
    kqTestChild* a = child(1);
    kqTestChild* b = child(2);
    auto* pair = static_cast<kqObjectRefArrayMetaField*>(h->getMeta()->getField("_pair"));
    pair->store(h, pair->slots(h), a);
    pair->store(h, pair->slots(h) + 1, a);
    EXPECT_GE(d->addObjectTree(h, "root"), 0);
    EXPECT_EQ(d->getEntryCount(), 2) << "the holder and its child, once";
    EXPECT_EQ(d->getObjectByName("root"), h);
    EXPECT_EQ(d->addObjectEntry(h, nullptr), -1);
    EXPECT_EQ(d->replaceRef(a, b), 3) << "the entry and both array slots";
    EXPECT_EQ(h->_pair[1], b);
    EXPECT_EQ(a->getRefCount(), 1u);
    // The metaobject resolver names a class: it becomes an external entry.
    EXPECT_GE(d->addExternalObject(kqTestChild::getClassMetaSafe(), "class"), 0);
    auto* external = dynamic_cast<kqExternalObjectEntry*>(d->getEntryByName("class"));
    ASSERT_NE(external, nullptr);
    EXPECT_STREQ(external->_resolveNamespace.c_str(), "metaobject");
    EXPECT_EQ(d->addExternalObject(a, "plain"), -1) << "an ordinary object has no outside name";
    a->release();
    b->release();
    h->release();
    d->release();
}

TEST_F(Entries, InformationObjectsAreNamedPerClass)
{
    kqDirectory* d = kqDirectory::instantiateFromPool();
    kqInfo* first = kqInfo::instantiateFromPool();
    kqInfo* second = kqInfo::instantiateFromPool();
    kqKqxInfo* derived = kqKqxInfo::instantiateFromPool();
    d->addInfo(first);
    d->addInfo(derived);
    d->addInfo(second);
    d->addInfo(second);
    EXPECT_STREQ(first->getNameOrNull(), "kqInfo0");
    EXPECT_STREQ(second->getNameOrNull(), "kqInfo1");
    EXPECT_STREQ(derived->getNameOrNull(), "kqKqxInfo0");
    EXPECT_EQ(d->getInfoCount(), 3);
    EXPECT_EQ(d->getInfo(-1), nullptr);
    EXPECT_EQ(d->getInfo(3), nullptr);
    EXPECT_EQ(d->getInfoByName("kqInfo1"), second);
    EXPECT_EQ(first->_directory, d);
    d->removeInfoByName("kqInfo0");
    EXPECT_EQ(first->_directory, nullptr);
    EXPECT_EQ(d->getMemoryPool(0), nullptr);
    d->setHandleName(42, "song.intro");
    EXPECT_STREQ(d->getHandleName(42), "song.intro");
    EXPECT_EQ(d->getHandleName(43), nullptr);
    first->release();
    second->release();
    derived->release();
    d->release();
}

TEST_F(Entries, ResourcesFindLoadAndReleaseDirectories)
{
    kqResource* global = kqResource::createGlobal();
    ASSERT_NE(global, nullptr);
    kqDirectory* system = global->findDirectory("system");
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->getLoadedRefCount(), 1);

    kqResource* local = kqResource::instantiateFromPool();
    EXPECT_EQ(local->findDirectory("system"), system) << "names fall back to the global registry";
    EXPECT_EQ(local->load("system"), system);
    EXPECT_EQ(system->getLoadedRefCount(), 2);

    putFile("ram:/abs/scene.kqx", "<kqx><object refname=\"root\" type=\"kqTestChild\" root=\"true\"/></kqx>");
    local->_absoluteFilePath = "ram:/abs";
    kqDirectory* scene = local->load("scene.kqx");
    ASSERT_NE(scene, nullptr) << "the absolute folder joined with the name";
    EXPECT_TRUE(local->isLoaded(scene));
    EXPECT_NE(scene->getObjectByName("root"), nullptr);
    EXPECT_EQ(local->load("scene.kqx"), scene);
    local->release("scene.kqx");
    EXPECT_EQ(local->findDirectory("scene.kqx"), scene) << "held twice, released once";
    local->release("scene.kqx");
    EXPECT_EQ(local->findDirectory("scene.kqx"), nullptr);
    kqReportCapture::start();
    EXPECT_EQ(local->load("missing.kqx"), nullptr);
    kqReportCapture::stop();

    EXPECT_TRUE(local->makeCompatible("unknown")) << "automatic compatibility with an unknown name";
    local->_autoCompatibility = false;
    EXPECT_FALSE(local->makeCompatible("system"));
    local->release();
    kqResource::destroyGlobal();
    EXPECT_EQ(kqResource::getGlobal(), nullptr);
}

} // namespace Vyx::Core::Test

namespace Vyx::Core::Test
{

TEST_F(Directory, TheNameTableComparesTextsToo)
{
    kqObjectDirectory::_useNameObjectHashTable = true;
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    kqTestChild* a = child(1);
    kqTestChild* b = child(2);
    d->appendNamedObject(a, kqName("alpha"));
    // A second name with the same hash, as a colliding text would have.
    kqName twin;
    twin._string = "other";
    twin._hash = kqName("alpha")._hash;
    d->appendNamedObject(b, twin);
    EXPECT_EQ(d->getObjectByName(kqName("alpha")), a);
    EXPECT_EQ(d->getObjectByName(twin), b);
    d->removeObject(b);
    EXPECT_EQ(d->getObjectByName(kqName("alpha")), a);
    EXPECT_EQ(d->getObjectByName(twin), nullptr);
    kqObjectDirectory::_useNameObjectHashTable = false;
    a->release();
    b->release();
    d->release();
}

} // namespace Vyx::Core::Test

namespace Vyx::Core::Test
{

TEST_F(Directory, UnresolvedEntryKindsDescribeNativeRecords)
{
    auto* one = kqKQXUnresolvedEntryArrayMetaField::instantiateFromPool();
    const uint32_t record = uint32_t(sizeof(kqKQXUnresolvedEntry));
    EXPECT_EQ(one->getSize(), record);
    EXPECT_EQ(one->computeTypeSize(), record);
    one->_num = 4000;
    EXPECT_EQ(one->getSize(), 4000u * record <= 0xffffu ? 4000u * record : 0u)
        << "refused past the 16 bits of a field's size, never cut to them";
    one->_num = 0;
    EXPECT_EQ(one->getSize(), 0u);
    EXPECT_EQ(one->computeTypeSize(), record);
    one->release();
    kqKQXUnresolvedEntryList* list = kqKQXUnresolvedEntryList::instantiateFromPool();
    list->append(kqKQXUnresolvedEntry{nullptr, nullptr, 3, nullptr, "this.x"});
    EXPECT_EQ(list->_count, 1);
    EXPECT_STREQ(kqKQXUnresolvedEntryList::getClassMetaSafe()->_parent->getName(), "kqDataList");
    list->release();
}

// The file being read on a thread: the innermost of nested reads, the outer one again after
// it, nothing once a read ends, failed or not; another thread has its own.
TEST_F(Directory, TheFileBeingReadIsTheInnermostAndEndsWithItsRead)
{
    EXPECT_EQ(kqObjectDirectory::getFileBeingRead(), nullptr);
    {
        kqObjectDirectory::FileBeingRead outer("ram:/a.kqx");
        {
            kqObjectDirectory::FileBeingRead inner("ram:/deep/b.kqb");
            EXPECT_STREQ(kqObjectDirectory::getFileBeingRead(), "ram:/deep/b.kqb");
            const char* elsewhere = "unset";
            std::thread([&] { elsewhere = kqObjectDirectory::getFileBeingRead(); }).join();
            EXPECT_EQ(elsewhere, nullptr);
        }
        EXPECT_STREQ(kqObjectDirectory::getFileBeingRead(), "ram:/a.kqx");
        // A read that fails midway leaves the outer file named.
        putFile("ram:/bad.kqx", "<notkqx/>");
        kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
        kqReportCapture::start();
        EXPECT_EQ(kqObjectDirectory::read(d, "ram:/bad.kqx", kBlocking, nullptr, false), kFailure);
        EXPECT_EQ(kqObjectDirectory::read(d, "ram:/none.kqb", kBlocking, nullptr, false), kFailure);
        kqReportCapture::stop();
        d->release();
        EXPECT_STREQ(kqObjectDirectory::getFileBeingRead(), "ram:/a.kqx");
    }
    EXPECT_EQ(kqObjectDirectory::getFileBeingRead(), nullptr);
}

} // namespace Vyx::Core::Test
