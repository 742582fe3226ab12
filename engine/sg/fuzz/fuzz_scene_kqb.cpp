// Mutated .kqb scenes: what the reader accepts is walked (parents, children, attributes),
// weighed, traversed and sorted once; a bad graph is refused or reported, never crashes.
#include <cstddef>
#include <cstdint>

#include "engine/core/objectfiles/tests/support_fuzz_kqb.h"
#include "engine/sg/fuzz/support_scene_fuzz.h"

using namespace Vyx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = Sg::TestScenes::startSceneFuzzing();
    (void)started;
    Core::kqObjectDirectory* directory = Core::kqObjectDirectory::instantiateFromPool();
    if (Core::Test::readFuzzKqb(data, size, "ram:/fuzz/scene.kqb", directory))
    {
        volatile size_t sink = Sg::TestScenes::exerciseScene(directory, Sg::TestScenes::fuzzTraversal());
        (void)sink;
    }
    Sg::TestScenes::releaseScene(directory);
    return 0;
}
