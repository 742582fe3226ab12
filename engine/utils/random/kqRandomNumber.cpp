#include "engine/utils/random/kqRandomNumber.h"

#include <cstring>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaEnum.h"

namespace Vyx::Utils
{

namespace
{
constexpr uint32_t kMatrixA = 0x9908B0DFu;
constexpr uint32_t kUpperMask = 0x80000000u;
constexpr uint32_t kLowerMask = 0x7FFFFFFFu;

const char* const kConstantNames[] = {"N", "M"};
const int32_t kConstantValues[] = {kqMersenneTwisterRandomNumber::kStateWords,
                                   kqMersenneTwisterRandomNumber::kMiddleWord};

uint32_t twist(uint32_t a, uint32_t b, uint32_t far)
{
    uint32_t y = (a & kUpperMask) | (b & kLowerMask);
    return far ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
}
} // namespace

KQ_META_ENUM_GETTER(kqGetUtilsConstantsEnum, "constants", kConstantNames, kConstantValues, false)

void kqMersenneTwisterRandomNumber::setSeed(uint32_t seed)
{
    // Each word takes the upper halves of two successive steps of x -> 69069 x + 1.
    uint32_t x = seed;
    for (int32_t i = 0; i < kStateWords; ++i)
    {
        uint32_t next = 69069u * x + 1u;
        _mt[i] = (x & 0xFFFF0000u) | (next >> 16);
        x = 69069u * next + 1u;
    }
    _mti = kStateWords;
}

void kqMersenneTwisterRandomNumber::regenerate()
{
    constexpr int32_t n = kStateWords, m = kMiddleWord;
    int32_t k = 0;
    for (; k < n - m; ++k)
        _mt[k] = twist(_mt[k], _mt[k + 1], _mt[k + m]);
    for (; k < n - 1; ++k)
        _mt[k] = twist(_mt[k], _mt[k + 1], _mt[k + m - n]);
    _mt[n - 1] = twist(_mt[n - 1], _mt[0], _mt[m - 1]);
    _mti = 0;
}

uint32_t kqMersenneTwisterRandomNumber::nextUnsignedInt()
{
    // A stored index outside the state (a file can hold any) counts as a used-up block.
    if (_mti < 0 || _mti >= kStateWords)
        regenerate();
    uint32_t y = _mt[_mti++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

float kqMersenneTwisterRandomNumber::nextFloat()
{
    // Values from 2^32 - 128 up round to 2^32 as floats: they give the largest float below
    // 1.0 instead of 1.0 itself, so the result stays in [0, 1); every other value is as before.
    float f = float(nextUnsignedInt()) * 0x1p-32f;
    return f < 1.0f ? f : 0x1.fffffep-1f;
}

void kqMersenneTwisterRandomNumber::userReset(bool full)
{
    kqRandomNumber::userReset(full);
    // Not after reading: the state read from a file is kept.
    if (full)
        setSeed(kResetSeed);
}

uint32_t kqFloatingPointRandomNumber::_mirand = 0;

void kqFloatingPointRandomNumber::setSeed(uint32_t seed)
{
    _mirand = seed;
}

float kqFloatingPointRandomNumber::nextFloat()
{
    _mirand *= 16807u;
    // Exponent 127 and the low 23 bits as mantissa: a value in [1, 2).
    uint32_t bits = 0x3F800000u | (_mirand & 0x007FFFFFu);
    float f;
    memcpy(&f, &bits, sizeof(f));
    return f - 1.0f;
}

uint32_t kqFloatingPointRandomNumber::nextUnsignedInt()
{
    return uint32_t(nextFloat() * 4294967296.0f);
}

KQ_IMPLEMENT_ABSTRACT_CLASS(kqRandomNumber)
KQ_FIELDS(kqRandomNumber)
{
    r.abstractProxy(&kqMersenneTwisterRandomNumber::getClassMetaSafe);
}

KQ_IMPLEMENT_CLASS(kqMersenneTwisterRandomNumber)
KQ_FIELDS(kqMersenneTwisterRandomNumber)
{
    KQ_FIELD(_mti);
    KQ_FIELD(_mt);
}

KQ_IMPLEMENT_CLASS(kqFloatingPointRandomNumber)
KQ_FIELDS(kqFloatingPointRandomNumber)
{
    // The storage field's default is 1; creating objects never writes the class-wide word.
    KQ_STATIC_FIELD("_mirand", Core::kqUnsignedIntMetaField, &kqFloatingPointRandomNumber::_mirand).setDefault(1u);
}

} // namespace Vyx::Utils
