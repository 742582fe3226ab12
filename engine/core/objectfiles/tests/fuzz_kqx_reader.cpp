// Feeds mutated .kqx documents to the reader: a bad document may fail, never crash or leak.
#include <cstddef>
#include <cstdint>

#define KQ_TEST_CLASSES_IMPLEMENT
#include "engine/core/catalogue/kqCoreLists.h"
#include "engine/core/catalogue/kqCoreRegistration.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/memory/kqMemoryPool.h"
#include "engine/core/object/tests/support_classes.h"
#include "engine/core/objectfiles/kqKQXFile.h"
#include "engine/core/objectfiles/kqObjectFiles.h"
#include "engine/core/system/kqReportHandler.h"

using namespace Vyx::Core;

namespace
{
int quiet(int, const char*)
{
    return 0;
}

bool startOnce()
{
    kqGetMemoryParameters().defaultPoolSize = 16 << 20;
    kqGetMemorySettings().started = true;
    kqMemoryContext::startUp();
    kqReportHandler::setOutputFunction(&quiet);
    // Every class a seed names (one per class a file may make) is registered.
    kqCoreRegisterMetaObjects();
    Test::kqAllKinds::getClassMetaSafe();
    Test::kqTestChild::getClassMetaSafe();
    kqObjectList::getClassMetaSafe();
    kqIntList::getClassMetaSafe();
    kqStringObjectHashTable::getClassMetaSafe();
    kqStringIntHashTable::getClassMetaSafe();
    kqObjectFilesStartUp(nullptr);
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = startOnce();
    (void)started;
    kqObjectDirectory* directory = kqObjectDirectory::instantiateFromPool();
    kqKQXFile* file = kqKQXFile::instantiateFromPool();
    file->_rootAllObjects = size > 0 && (data[0] & 1);
    file->readText(reinterpret_cast<const char*>(data), size, "ram:/fuzz/input.kqx", directory);
    // Objects of a document may hold each other (a list holding itself): cut what the
    // directory holds before letting go, so nothing is kept alive by a cycle.
    for (kqObject* o : *directory)
        if (o)
            o->reset();
    file->release();
    directory->release();
    return 0;
}
