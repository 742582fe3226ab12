// Feeds mutated .kqz files to the loader: a bad file may fail, never crash, leak or change a
// count it did not make.
#include <cstddef>
#include <cstdint>

#define KQ_TEST_CLASSES_IMPLEMENT
#include "engine/core/files/kqFile.h"
#include "engine/core/objectfiles/kqKQZLoader.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/objectfiles/tests/support_fuzz.h"

using namespace Vyx::Core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = Test::startFuzzServices();
    if (!started)
        return 0;
    kqFileContext::getInstance()->removeMemoryFile("ram:/fuzz/input.kqz");
    kqFile file;
    if (file.open("ram:/fuzz/input.kqz", kqFile::kModeWrite) != kSuccess)
        return 0;
    file.write(data, int64_t(size));
    file.close();
    kqObjectDirectory* directory = kqObjectDirectory::instantiateFromPool();
    kqObjectFileOptions options;
    // The last byte also picks how the sections are read: in small pieces (the checks then
    // follow the pieces) and with every check of what lies ahead left to the end.
    uint8_t last = size > 0 ? data[size - 1] : 0;
    options.rootAllObjects = last & 1;
    options.fileType = kKQZ;
    kqKQZPiecesForTest((last & 2) ? 64u << ((last >> 3) & 3) : 0, (last & 4) != 0);
    kqObjectDirectory::read(directory, "ram:/fuzz/input.kqz", kBlocking, &options, false);
    kqKQZPiecesForTest(0, false);
    directory->release();
    return 0;
}
