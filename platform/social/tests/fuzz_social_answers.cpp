// What the provider and the disk hand the social client: the first byte picks the reader (a
// redirect's query, a percent-encoded text, a saved session file opened with a fixed key),
// the rest is the input.
#include "platform/social/vxs.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > (1u << 16))
        return 0;
    const int kind = data[0] % 3;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if (kind == 0)
    {
        std::map<std::string, std::string> query;
        vxs::parseQuery(rest, &query);
    }
    else if (kind == 1)
    {
        std::string out;
        vxs::percentDecode(rest, &out);
    }
    else
    {
        const std::string path = "/tmp/fuzz_social_session_" + std::to_string(::getpid());
        if (std::FILE* f = std::fopen(path.c_str(), "wb"))
        {
            std::fwrite(rest.data(), 1, rest.size(), f);
            std::fclose(f);
            vxs::Config c;
            c.appKey = "0123456789abcdef0123456789abcdef";
            c.sessionFile = path;
            c.hasSealKey = true;
            vxs::Session s(c);
            s.resume();
            std::remove(path.c_str());
        }
    }
    return 0;
}
