// Gateway replies come from any host on the LAN: every reader takes each input, cut at any
// length, without a crash or a read past its terminator. The first byte picks the reader.
#include <cstdint>
#include <cstring>
#include <vector>

#include "online/zqNet/zqUPnP/zqUPnPReplies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 8192)
        return 0;
    std::vector<char> text(data + 1, data + size);
    text.push_back('\0');
    const zqInetAddr sender("127.0.0.1");
    zqInetAddr address;
    switch (data[0])
    {
    case 'S':
    {
        zqAddr device;
        char path[zqUPnPReplies::kDescriptionPathSize];
        uint32_t length = 0;
        if (zqUPnPReplies::readSearchResponse(text.data(), sender, device, path, sizeof path, &length) &&
            (length >= sizeof path || strlen(path) != length || device.getAddress() != sender))
            __builtin_trap();
        break;
    }
    case 'D':
    {
        zqUPnPReplies::Description d;
        d.device = zqAddr("127.0.0.1:5000");
        if (zqUPnPReplies::readDescription(text.data(), d) &&
            (strnlen(d.controlURL, sizeof d.controlURL) >= sizeof d.controlURL || d.device.getAddress() != sender ||
             strpbrk(d.controlURL, " \r\n\t")))
            __builtin_trap();
        break;
    }
    case 'E': zqUPnPReplies::readExternalAddress(text.data(), address); break;
    case 'O': zqUPnPReplies::readMappingOwner(text.data(), address); break;
    default: break;
    }
    return 0;
}
