#pragma once
// Math values read from and written to text with a caller's scanf / printf format, or read
// with the numeric list grammar of the vector text when no format is given. A format is
// checked against the value before use: exactly one conversion per component, each of the
// component's kind (floats %f %e %g %a, doubles %lf ..., bytes %hhu %hhd %hhx %hho or %c
// when reading, %d %u %x %o %c when writing); no %n, no positional or '*' arguments when
// writing. Decimal text is the C form whatever the process locale.
#include "engine/core/strings/kqStringRef.h"
#include "engine/math/linear/kqMatrix44.h"
#include "engine/math/quaternion/kqQuaternion.h"
#include "engine/math/volume/kqVolume.h"

namespace Vyx::Utils
{

// True exactly when every component was read. A format that does not fit the value is
// refused before anything is read; without a format the volumes cannot be read.
// Components read before a failure keep their new values (a plane or ray is set only when
// all six numbers were read).
#define KQ_UTILS_VALUE_TEXT_TYPES(X)                                                                         \
    X(Math::kqVec2f)                                                                                         \
    X(Math::kqVec2d)                                                                                         \
    X(Math::kqVec3f)                                                                                         \
    X(Math::kqVec3d)                                                                                         \
    X(Math::kqVec3uc)                                                                                        \
    X(Math::kqVec4f)                                                                                         \
    X(Math::kqVec4d)                                                                                         \
    X(Math::kqVec4uc)                                                                                        \
    X(Math::kqQuaternionf)                                                                                   \
    X(Math::kqQuaterniond)                                                                                   \
    X(Math::kqMatrix44f)                                                                                     \
    X(Math::kqMatrix44d)                                                                                     \
    X(Math::kqAABox)                                                                                         \
    X(Math::kqSphere)                                                                                        \
    X(Math::kqPlane)                                                                                         \
    X(Math::kqRay)

#define KQ_UTILS_VALUE_TEXT_DECLARE(T)                                                                       \
    bool parseValueText(const char* text, T& value, const char* format);                                     \
    Core::kqStringRef formatValueText(const T& value, const char* format);
// The text of the components in order (floats passed as doubles, bytes as ints); a null
// string for a missing format or one that does not fit the value. A plane writes its centre
// and normal, a ray its start and end point.
KQ_UTILS_VALUE_TEXT_TYPES(KQ_UTILS_VALUE_TEXT_DECLARE)
#undef KQ_UTILS_VALUE_TEXT_DECLARE

// The format checks, for tools and tests: the conversions of a scanf (reading) or printf
// (writing) format fit count components of the kind.
enum class kqValueComponent
{
    Float,
    Double,
    Byte
};
bool kqScanFormatFits(const char* format, kqValueComponent kind, int count);
bool kqPrintFormatFits(const char* format, kqValueComponent kind, int count);

} // namespace Vyx::Utils
