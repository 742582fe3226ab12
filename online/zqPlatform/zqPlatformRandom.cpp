/*
 * Fills a buffer from a replaceable read call, asking again for the missing part until it is full;
 * an error or an empty read fails the whole request.
 */
#include "online/zqPlatform/zqPlatformRandom.h"

#include <atomic>
#include <cerrno>
#include <sys/random.h>

#include "online/zqPlatform/zqPlatformLog.h"

namespace zqPlatformRandom {
namespace {
long systemRead(void* buffer, size_t count)
{
    return long(getrandom(buffer, count, 0));
}
std::atomic<ReadFunction> gRead{&systemRead};
} // namespace

ReadFunction setReadFunction(ReadFunction read)
{
    return gRead.exchange(read ? read : &systemRead);
}

long getRandomBytes(void* buffer, size_t count)
{
    if (!buffer)
        return -1;
    auto* out = static_cast<unsigned char*>(buffer);
    size_t filled = 0;
    int retries = 0;
    while (filled < count)
    {
        const long got = gRead.load()(out + filled, count - filled);
        // The limit of 16 covers the whole call and is not reset by progress, so the 17th
        // interruption counts as a failure.
        if (got < 0 && errno == EINTR && retries++ < 16)
            continue;
        // Zero also fails, as the loop could otherwise spin.
        if (got <= 0)
        {
            // A short read used to count as success and left the rest of the buffer unset.
            ZQ_LOG_ERR("platform/random", "Random source filled %zu of %zu bytes.", filled, count);
            return -1;
        }
        filled += size_t(got);
    }
    return long(count);
}
} // namespace zqPlatformRandom
