#pragma once
// A fixed cookie key for the seeds and the fuzzer: while it is in place the random source
// gives bytes 1, 2, 3, ... and the cookie key is drawn afresh from it.
#include <cstddef>
#include <cstdint>

#include "online/zqConnection/zqPacket/zqCookie.h"
#include "online/zqPlatform/zqPlatformRandom.h"

namespace zqtest
{

inline long countingBytes(void* buffer, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        static_cast<uint8_t*>(buffer)[i] = uint8_t(i + 1);
    return long(count);
}

class FixedCookieKey
{
public:
    FixedCookieKey()
    {
        m_previous = zqPlatformRandom::setReadFunction(countingBytes);
        zqForgetCookieKey();
        uint8_t key[ZQ_COOKIE_KEY_SIZE];
        zqCookieKey(key);
    }
    ~FixedCookieKey()
    {
        zqForgetCookieKey();
        zqPlatformRandom::setReadFunction(m_previous);
    }

private:
    zqPlatformRandom::ReadFunction m_previous = nullptr;
};

} // namespace zqtest
