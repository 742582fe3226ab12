// Mutated .kqb and .kqz files of the scene graph's extras (materials, effects and technique
// passes, user information and properties, sequences, spatial trees, occlusion): what the
// readers accept is asked what its users ask, then walked, traversed and sorted once.
#include <cstddef>
#include <cstdint>

#include "engine/sg/fuzz/support_sg_extras_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return Vyx::Sg::TestScenes::runSgExtras(data, size);
}
