// A downloaded content pack's archive check over any bytes: it answers (pass or the failed
// check's line) and never reads outside them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/core/ContentPacks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    const std::string why = Vyx::Game::checkPackArchive(bytes, 1);
    // A failure names its check.
    if (!why.empty() && why.find(':') == std::string::npos)
        abort();
    return 0;
}
