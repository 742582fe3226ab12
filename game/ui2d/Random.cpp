/*
 * Draws 16-bit random numbers from a pool-allocated generator and hashes a date and device into a
 * start-up seed. Random owns the generator, which exists only after seed or setSeed; before that,
 * draws answer 0. The generator renews its whole state block whenever its index runs off the end.
 */
#include "game/ui2d/Random.h"

#include "game/core/GameAlloc.h"
#include "game/core/MemorySystem.h"

namespace Vyx::Game {

void GameMersenneTwister::seed1998(uint32_t seed)
{
    _state[0] = seed;
    for (int i = 1; i < kStateSize; ++i)
        _state[i] = 69069u * _state[i - 1];
    // An index at the end makes next32 regenerate before its first output.
    _index = kStateSize;
}

void GameMersenneTwister::regenerate()
{
    constexpr int kShift = 397;
    constexpr uint32_t kMatrix = 0x9908b0dfu, kUpper = 0x80000000u, kLower = 0x7fffffffu;
    // Order matters: from i = 227 on, the shifted index wraps to words already renewed in this
    // pass.
    for (int i = 0; i < kStateSize; ++i)
    {
        uint32_t y = (_state[i] & kUpper) | (_state[(i + 1) % kStateSize] & kLower);
        _state[i] = _state[(i + kShift) % kStateSize] ^ (y >> 1) ^ ((y & 1u) ? kMatrix : 0u);
    }
    _index = 0;
}

uint32_t GameMersenneTwister::next32()
{
    if (_index >= kStateSize)
        regenerate();
    uint32_t y = _state[_index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
}

void Random::create()
{
    GamePool* pool = MemorySystem::getInstance().getPool(MP_PERMANENT);
    _generator = gameCreate<GameMersenneTwister>(pool);
    // release must hand back the same pool, so it is kept with the generator.
    _pool = _generator ? pool : nullptr;
}

void Random::release()
{
    gameDestroy(_generator, static_cast<GamePool*>(_pool));
    _generator = nullptr;
    _pool = nullptr;
}

void Random::seed()
{
    release();
    create();
    if (_generator)
        _generator->seed1998(uint32_t(_seed));
}

void Random::setSeed(int seed)
{
    _seed = seed;
    if (!_generator)
        create();
    if (_generator)
        _generator->seed1998(uint32_t(seed));
}

uint16_t Random::next()
{
    return _generator ? uint16_t(_generator->next32() & 0xffffu) : 0;
}

uint16_t Random::nextBelow(int n)
{
    return n < 1 ? 0 : uint16_t(int(next()) % n);
}

int Random::nextInRange(int lo, int hi)
{
    // 64 bits, as hi - lo can pass int. With lo = 3, hi = 8 and a draw of 12, the result is 3 + 12
    // % 5 = 5.
    int64_t span = int64_t(hi) - lo;
    if (span <= 0)
        return lo;
    return int(lo + int64_t(next()) % span);
}

Random& gameRandom()
{
    static Random instance(1);
    return instance;
}

uint32_t fnv1a32(std::string_view text)
{
    uint32_t hash = 0x811c9dc5u;
    // Unsigned, so bytes from 0x80 up do not sign-extend into the hash's upper bits.
    for (unsigned char c : text)
        hash = (hash ^ c) * 16777619u;
    return hash;
}

uint32_t clockSeedFrom(const LocalDate& date, std::string_view deviceId)
{
    // Months count as 31 days and years as 12 such months; the double modulo keeps a negative
    // year's digit in 0 to 9, so -3 gives 7.
    uint32_t t = uint32_t(date.second) + uint32_t(date.minute) * 60u + uint32_t(date.hour) * 3600u +
                 uint32_t(date.day) * 86400u + uint32_t(date.month) * 2678400u +
                 uint32_t(((date.year % 10) + 10) % 10) * 32140800u;
    return t ^ fnv1a32(deviceId);
}

} // namespace Vyx::Game
