// Mutated .kqx scenes: what the reader accepts is walked (parents, children, attributes),
// weighed, traversed and sorted once; a bad graph is refused or reported, never crashes.
#include <cstddef>
#include <cstdint>

#include "engine/core/objectfiles/kqKQXFile.h"
#include "engine/sg/fuzz/support_scene_fuzz.h"

using namespace Vyx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = Sg::TestScenes::startSceneFuzzing();
    (void)started;
    Core::kqObjectDirectory* directory = Core::kqObjectDirectory::instantiateFromPool();
    Core::kqKQXFile* file = Core::kqKQXFile::instantiateFromPool();
    file->_rootAllObjects = true;
    if (file->readText(reinterpret_cast<const char*>(data), size, "ram:/fuzz/scene.kqx", directory) == Core::kSuccess)
    {
        volatile size_t sink = Sg::TestScenes::exerciseScene(directory, Sg::TestScenes::fuzzTraversal());
        (void)sink;
    }
    file->release();
    Sg::TestScenes::releaseScene(directory);
    return 0;
}
