#include "online/zqCore/zqUtilities/zqRandom.h"

#include "online/zqPlatform/zqPlatformLog.h"
#include "online/zqPlatform/zqPlatformRandom.h"
#include "online/zqPlatform/zqPlatformTime.h"

zqRandom::zqRandom()
{
    setSeed(uint32_t(zqPlatformTime::getTimeStamp()));
}

zqRandom::zqRandom(uint32_t seed)
{
    setSeed(seed);
}

void zqRandom::setSeed(uint32_t seed)
{
    if (seed == 0)
    {
        ZQ_LOG_WARN("random", "Shouldn't use 0 for seed. 12,195,257 used instead.");
        seed = kZeroSeedReplacement;
    }
    m_state = seed;
}

uint32_t zqRandom::nextUInt()
{
    // Schrage's method: 16807 × s mod (2^31 - 1) without overflow.
    const int64_t s = int64_t(m_state);
    int64_t next = 16807 * (s % 127773) - 2836 * (s / 127773);
    if (next < 1)
        next += 2147483647;
    m_state = uint32_t(next);
    return m_state;
}

void zqRandom::nextBytes(uint8_t* bytes, size_t count)
{
    for (size_t i = 0; bytes && i < count; ++i)
        bytes[i] = uint8_t(nextUInt() & 0xFF);
}

uint32_t zqTrulyRandomImpl::getRandomUInt()
{
    uint32_t value = 0;
    if (!getRandomBytes(&value, sizeof value))
        return 0;
    return value;
}

bool zqTrulyRandomImpl::getRandomBytes(void* buffer, size_t size)
{
    if (size == 0)
        return true;
    return zqPlatformRandom::getRandomBytes(buffer, size) == long(size);
}
