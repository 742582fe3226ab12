#pragma once
// zqRandom: the Park-Miller minimal standard generator (never for keys or anything secret).
// zqTrulyRandomImpl: the system's random source, for keys, IV seeds and identifiers.
#include <cstddef>
#include <cstdint>

class zqRandom
{
public:
    static constexpr uint32_t kZeroSeedReplacement = 12195257u;

    // Seeds from the low 32 bits of the wall-clock microsecond stamp.
    zqRandom();
    explicit zqRandom(uint32_t seed);
    void setSeed(uint32_t seed);
    uint32_t getSeed() const { return m_state; }
    // Advances once; a value in 1 ... 2^31 - 1.
    uint32_t nextUInt();
    void nextBytes(uint8_t* bytes, size_t count);
    // nextUInt × 2^-31, in [0, 1): the top values would round up to 1.0f, so they stop at the
    // largest float below 1.
    float nextFraction()
    {
        const float f = float(double(nextUInt()) * (1.0 / 2147483648.0));
        return f < 1.0f ? f : 0.99999994f;
    }
    // The integer part of nextUInt × 100 × 2^-31: 0 ... 99.
    uint32_t nextPercentage() { return uint32_t(double(nextUInt()) * 100.0 / 2147483648.0); }

private:
    uint32_t m_state = kZeroSeedReplacement;
};

class zqTrulyRandomImpl
{
public:
    // Four bytes of the system source; 0 (logged) when the source failed.
    uint32_t getRandomUInt();
    // True only when every byte was filled.
    bool getRandomBytes(void* buffer, size_t size);
};
