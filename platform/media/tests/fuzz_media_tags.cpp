// Outside media files and their tag texts: the first byte picks the reader (the whole file
// through TagLib, a play-count field, a date field), the rest is the input.
#include "platform/media/vxm.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    const int kind = data[0] % 3;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if (kind == 0)
    {
        // TagLib picks the reader by the name's extension: the second byte picks one.
        static const char* const kinds[] = {".ogg", ".mp3", ".flac", ".opus"};
        const std::string path = "/tmp/fuzz_media_tags_" + std::to_string(::getpid()) + kinds[rest.empty() ? 0 : rest[0] & 3];
        if (std::FILE* f = std::fopen(path.c_str(), "wb"))
        {
            std::fwrite(rest.data(), 1, rest.size(), f);
            std::fclose(f);
            vxm::MediaItem item;
            vxm::readItem(path, &item);
            std::remove(path.c_str());
        }
    }
    else if (kind == 1)
    {
        uint32_t count = 0;
        vxm::parsePlayCount(rest, &count);
    }
    else
    {
        int64_t seconds = 0;
        vxm::parseDate(rest, &seconds);
    }
    return 0;
}
