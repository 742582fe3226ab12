// The promotion picture is whatever a server sends: any bytes decode or fail, and a link is
// read only inside the picture. The first four bytes also give a raw picture's size.
#include <cstdint>
#include <vector>

#include "interface/shell/frontend/EncodedURLImageView.h"

using namespace Vyx::Shell;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    VQEncodedURLImageView view;
    view.connectionDidFinishLoading(bytes);
    if (view.isLoaded() == view.didFail() || view.isLoaded() != view.message().has_value())
        __builtin_trap();
    if (size >= 4)
    {
        const int32_t w = int32_t(data[0] << 8 | data[1]), h = int32_t(data[2] << 8 | data[3]);
        const std::vector<uint8_t> rgba(data + 4, data + size);
        if (std::optional<std::string> text = hiddenImageMessage(rgba, w, h))
            if (8 + text->size() > size_t(w) * size_t(h))
                __builtin_trap();
    }
    return 0;
}
