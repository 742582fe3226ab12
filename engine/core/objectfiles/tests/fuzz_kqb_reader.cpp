// Feeds mutated .kqb files to the reader in both byte orders: a bad file may fail, never
// crash or leak.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
    // Small chunks too, so that refills land inside records, strings and blocks.
    options.chunkSize = size & 8 ? int32_t(5 + size % 997) : -1;
    std::string error;
    // What reads is written back too (objects read blind are given back their class).
    if (kqKQBReadBytes(data, size, "ram:/fuzz/input.kqb", directory, options, error) == kSuccess)
    {
        kqKQBWriteOptions write;
        write.bigEndian = size & 4;
        std::vector<uint8_t> bytes;
        kqKQBBuildFile(directory, write, bytes, error);
    }
    // Objects of a file may hold each other: cut what the directory holds before letting go.
    for (kqObject* o : *directory)
        if (o)
            o->reset();
    directory->release();
    return 0;
}
