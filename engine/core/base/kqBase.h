#pragma once
// What every engine file needs: the result type, fixed-width integers and the namespace.
#include <cstddef>
#include <cstdint>

namespace Vyx::Core {

// 0 success, 1 failure: stored in files and compared by value, so it stays an enum of int.
enum kqResult : int
{
    kSuccess = 0,
    kFailure = 1,
};

inline constexpr bool kqSucceeded(kqResult r) { return r == kSuccess; }
inline constexpr bool kqFailed(kqResult r) { return r != kSuccess; }

} // namespace Vyx::Core

#define KQ_UNUSED(x) (void)(x)
#define KQ_ARRAY_COUNT(a) (sizeof(a) / sizeof((a)[0]))
#if defined(__GNUC__)
#define KQ_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define KQ_PRINTF_FORMAT(fmt, args)
#endif
