// Feeds mutated .kqz files to the loader: a bad file may fail, never crash, leak or change a
// count it did not make.
#include <cstddef>
#include <cstdint>

#define KQ_TEST_CLASSES_IMPLEMENT
#include "engine/core/files/kqFile.h"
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
    options.rootAllObjects = size > 0 && (data[size - 1] & 1);
    options.fileType = kKQZ;
    kqObjectDirectory::read(directory, "ram:/fuzz/input.kqz", kBlocking, &options, false);
    directory->release();
    return 0;
}
