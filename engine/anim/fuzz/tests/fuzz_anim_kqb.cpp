// Mutated .kqb animation files: whatever the reader accepts is bound, posed and run
// (skeletons, animations, bindings, transitions, states and elements); a bad file is refused
// or reported, never crashes or reads past its data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/anim/fuzz/support_anim_fuzz.h"
#include "engine/core/objectfiles/tests/support_fuzz_kqb.h"

using namespace Vyx;

namespace
{
bool start()
{
    const bool started = Anim::TestFuzz::startAnimFuzzing();
    std::atexit([] { Anim::TestFuzz::stopAnimFuzzing(); });
    return started;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = start();
    (void)started;
    Core::kqObjectDirectory* directory = Core::kqObjectDirectory::instantiateFromPool();
    if (Core::Test::readFuzzKqb(data, size, "ram:/fuzz/anim.kqb", directory))
    {
        volatile size_t sink = Anim::TestFuzz::exerciseAnimDirectory(directory);
        (void)sink;
    }
    directory->release();
    return 0;
}
