/*
 * Folds bytes into a running FNV-1a hash, XOR before multiply, and returns the start value
 * unchanged for null or empty input.
 */
#include "engine/core/system/kqHash.h"

#include <cctype>

namespace Vyx::Core {

uint32_t kqFnv1aHash32(const void* data, int length, uint32_t hash)
{
    const auto* p = static_cast<const unsigned char*>(data);
    for (int i = 0; p && i < length; ++i)
        hash = (hash ^ p[i]) * kFnv1aPrime32;
    return hash;
}

uint64_t kqFnv1aHash64(const void* data, int64_t length, uint64_t hash)
{
    const auto* p = static_cast<const unsigned char*>(data);
    for (int64_t i = 0; p && i < length; ++i)
        hash = (hash ^ p[i]) * kFnv1aPrime64;
    return hash;
}

// The terminator is not mixed in, so hashing "ab" and continuing with "c" equals hashing "abc".
uint64_t kqFnv1aHash64String(const char* text, uint64_t hash)
{
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p; ++p)
        hash = (hash ^ *p) * kFnv1aPrime64;
    return hash;
}

uint64_t kqFnv1aHash64StringNoCase(const char* text, uint64_t hash)
{
    // Reading through unsigned char keeps bytes above 127 non-negative, as tolower requires.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p; ++p)
        hash = (hash ^ unsigned(tolower(*p) & 0xFF)) * kFnv1aPrime64;
    return hash;
}

} // namespace Vyx::Core
