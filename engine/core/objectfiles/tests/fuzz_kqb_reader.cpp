// Feeds mutated .kqb files to the reader in both byte orders: a bad file may fail, never
// crash or leak.
#include <cstddef>
#include <cstdint>
#include <string>

#define KQ_TEST_CLASSES_IMPLEMENT
#include "engine/core/objectfiles/kqKQBFile.h"
#include "engine/core/objectfiles/tests/support_fuzz.h"

using namespace Vyx::Core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = Test::startFuzzServices();
    (void)started;
    kqObjectDirectory* directory = kqObjectDirectory::instantiateFromPool();
    kqKQBReadOptions options;
    options.blindObjects = size & 1;
    options.rootAllObjects = size & 2;
    std::string error;
    kqKQBReadBytes(data, size, "ram:/fuzz/input.kqb", directory, options, error);
    // Objects of a file may hold each other: cut what the directory holds before letting go.
    for (kqObject* o : *directory)
        if (o)
            o->reset();
    directory->release();
    return 0;
}
