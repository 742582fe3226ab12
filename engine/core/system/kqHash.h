#pragma once
// FNV-1a hashes over byte ranges and texts. Each continues from the caller's start value
// (the 32-bit offset basis is kFnv1aBasis32). kqHashString (kqStringRef.h) is the 32-bit
// hash of a zero-terminated text from the basis.
#include "engine/core/base/kqBase.h"

namespace Vyx::Core {

inline constexpr uint32_t kFnv1aBasis32 = 0x811c9dc5u;
inline constexpr uint32_t kFnv1aPrime32 = 0x01000193u;
inline constexpr uint64_t kFnv1aBasis64 = 0xcbf29ce484222325ull;
inline constexpr uint64_t kFnv1aPrime64 = 0x100000001b3ull;

// Nothing is hashed for length <= 0.
uint32_t kqFnv1aHash32(const void* data, int length, uint32_t start);
uint64_t kqFnv1aHash64(const void* data, int64_t length, uint64_t start);
uint64_t kqFnv1aHash64String(const char* text, uint64_t start);
// Each character lowered (tolower) first.
uint64_t kqFnv1aHash64StringNoCase(const char* text, uint64_t start);

} // namespace Vyx::Core
