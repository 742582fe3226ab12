#pragma once
// Pseudo-random generators as reflected objects: a 32-bit Mersenne Twister whose state lives
// (and is saved) in the object, and a small multiplicative generator with one class-wide word.
#include <cstdint>

#include "engine/core/object/kqRegistration.h"

namespace Vyx::Core
{
class kqMetaEnum;
}

namespace Vyx::Utils
{

// The enumeration "constants": the generator's N = 624 state words and M = 397.
Core::kqMetaEnum* kqGetUtilsConstantsEnum();

class kqRandomNumber : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqRandomNumber, Core::kqObject)
public:
    virtual void setSeed(uint32_t seed) = 0;
    virtual uint32_t nextUnsignedInt() = 0;
    // In [0, 1).
    virtual float nextFloat() = 0;
};

class kqMersenneTwisterRandomNumber : public kqRandomNumber
{
    KQ_DECLARE_CLASS(kqMersenneTwisterRandomNumber, kqRandomNumber)
public:
    static constexpr int32_t kStateWords = 624; // N
    static constexpr int32_t kMiddleWord = 397; // M
    static constexpr uint32_t kResetSeed = 5150;

    void setSeed(uint32_t seed) override;
    uint32_t nextUnsignedInt() override;
    float nextFloat() override;
    // A reset (and so creation, which ends with one) seeds with 5150.
    void userReset(bool full) override;

    int32_t _mti;                 // next state word; 624 = the block is used up
    uint32_t _mt[kStateWords];    // the generator state

private:
    void regenerate();
};

class kqFloatingPointRandomNumber : public kqRandomNumber
{
    KQ_DECLARE_CLASS(kqFloatingPointRandomNumber, kqRandomNumber)
public:
    void setSeed(uint32_t seed) override;
    uint32_t nextUnsignedInt() override;
    float nextFloat() override;

    // Shared by every instance: seeding one reseeds them all; one thread uses it.
    static uint32_t _mirand;
};

} // namespace Vyx::Utils
