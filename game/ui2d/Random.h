#pragma once
// The game's random numbers: a Mersenne Twister (MT19937 with its standard tempering) seeded
// by the 1998 initialisation, which fills the 624 state words from the seed with the
// multiplier 69069 (std::mt19937's seeding differs). gameRandom is the one global instance.
#include <array>
#include <cstdint>
#include <string_view>

namespace Vyx::Game {

class GameMersenneTwister
{
public:
    static constexpr int kStateSize = 624;

    explicit GameMersenneTwister(uint32_t seed = 4357) { seed1998(seed); }
    void seed1998(uint32_t seed);
    uint32_t next32();
    const std::array<uint32_t, kStateSize>& state() const { return _state; }

private:
    void regenerate();

    std::array<uint32_t, kStateSize> _state{};
    int _index = kStateSize;
};

class Random
{
public:
    explicit Random(int seed = 1) : _seed(seed) {}
    ~Random() { release(); }
    Random(const Random&) = delete;
    Random& operator=(const Random&) = delete;

    // A fresh generator seeded with the stored seed.
    void seed();
    // Stores the seed and reseeds (creating the generator when there is none).
    void setSeed(int seed);
    // The low 16 bits of the next output; 0 while there is no generator.
    uint16_t next();
    // next() modulo n; n below 1 answers 0 (callers pass lengths of non-empty lists).
    uint16_t nextBelow(int n);
    // A value from lo up to hi - 1; lo when the range is empty.
    int nextInRange(int lo, int hi);
    int getSeed() const { return _seed; }
    bool isSeeded() const { return _generator != nullptr; }
    void release();

private:
    void create();

    // From the permanent pool when the game's pools exist, else the heap.
    GameMersenneTwister* _generator = nullptr;
    void* _pool = nullptr;
    int _seed;
};

Random& gameRandom();

// The local time and device the start-up seed is made from; both are injectable.
struct LocalDate
{
    int year = 1970;
    int month = 1; // 1 to 12
    int day = 1;   // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// 32-bit FNV-1a (offset basis 0x811c9dc5, prime 16777619) over the text's bytes.
uint32_t fnv1a32(std::string_view text);

// second + minute x 60 + hour x 3600 + day x 86400 + month x 2678400 + (year mod 10) x 32140800,
// exclusive-or the hash of the device identifier.
uint32_t clockSeedFrom(const LocalDate& date, std::string_view deviceId);

} // namespace Vyx::Game
