#define KQ_TEST_CLASSES_IMPLEMENT
#include "engine/core/objectfiles/tests/support_objectfiles.h"

#include <cstring>
#include <new>

#include "engine/core/files/kqFile.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/objectfiles/kqObjectFiles.h"
#include "engine/core/text/kqXmlOutput.h"

namespace Vyx::Core::Test
{

KQ_IMPLEMENT_CLASS(kqKqxHolder)
KQ_FIELDS(kqKqxHolder)
{
    KQ_FIELD(_bytes).elements<kqUnsignedCharMetaField>();
    KQ_FIELD(_moreBytes).elements<kqCharMetaField>();
    KQ_FIELD(_children).elements<kqObjectRefMetaField>();
    KQ_FIELD(_words).elements<kqStringMetaField>();
    KQ_FIELD(_childVector).elements<kqObjectRefMetaField>();
    KQ_FIELD(_all);
    KQ_FIELD(_pair);
    KQ_FIELD_AS(_handle, kqHandleMetaField);
    KQ_FIELD(_id).setDefault(-1);
}

KQ_IMPLEMENT_CLASS(kqKqxInfo)
KQ_FIELDS(kqKqxInfo)
{
    KQ_FIELD(_target);
}

namespace
{
using Data = kqHandle::Data;

// Keeps one reference of a handle without a destructor running.
void* keep(kqHandle handle)
{
    alignas(kqHandle) unsigned char slot[sizeof(kqHandle)];
    auto* held = ::new (slot) kqHandle(static_cast<kqHandle&&>(handle));
    return held->getData();
}

const kqHandleServices kServices = {
    [](void* h) { keep(kqHandle::fromData(static_cast<Data*>(h))); },
    [](void* h) { kqHandle::adopt(static_cast<Data*>(h)); },
    [](void* h) { return static_cast<Data*>(h)->_name._hash; },
    [](void* h) { return static_cast<Data*>(h)->_ns._hash; },
    [](void* h) { return static_cast<Data*>(h)->_name.getText(); },
    [](void* h) { return static_cast<Data*>(h)->_ns.getText(); },
    [](void* h) { return kqHandle::fromData(static_cast<Data*>(h)).getText(); },
    [](const char* text, int32_t* consumed) -> void*
    {
        kqObjectHandleManager* m = kqObjectHandleManager::getCurrent();
        if (!m || !text)
            return nullptr;
        kqHandle h = m->getHandle(text);
        if (h.isNull())
            return nullptr;
        *consumed = int32_t(strlen(text));
        return keep(static_cast<kqHandle&&>(h));
    },
    [](uint32_t nsHash, const char* ns, uint32_t nameHash, const char* name) -> void*
    {
        kqObjectHandleManager* m = kqObjectHandleManager::getCurrent();
        if (!m)
            return nullptr;
        kqName n = name ? kqName(name) : kqName::fromHash(nameHash);
        kqName s = ns ? kqName(ns) : kqName::fromHash(nsHash);
        return keep(m->getHandle(kqHandleName(s, n)));
    },
};
} // namespace

void installHandleServices(bool on)
{
    kqSetHandleServices(on ? &kServices : nullptr);
}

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
    _handles = new kqObjectHandleManager(256);
    installHandleServices(true);
    ASSERT_NE(kqFileContext::getInstance(), nullptr);
}

void ObjectFilesTest::TearDown()
{
    kqObjectFilesShutDown();
    installHandleServices(false);
    delete _handles;
    _handles = nullptr;
    kqFileContext::destroyInstance();
}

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
    if (file.open(path.c_str(), kqFile::kModeRead) != kSuccess)
        return "(missing)";
    std::string text(size_t(file.getSize()), '\0');
    file.read(text.data(), int64_t(text.size()));
    file.close();
    return text;
}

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

} // namespace Vyx::Core::Test
