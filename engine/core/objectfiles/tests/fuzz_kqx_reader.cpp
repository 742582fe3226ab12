// Feeds mutated .kqx documents to the reader: a bad document may fail, never crash or leak.
#include <cstddef>
#include <cstdint>

#define KQ_TEST_CLASSES_IMPLEMENT
#include "engine/core/objectfiles/kqKQXFile.h"
#include "engine/core/objectfiles/tests/support_fuzz.h"

using namespace Vyx::Core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = Test::startFuzzServices();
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
