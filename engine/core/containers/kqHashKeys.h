#pragma once
// What a hash table needs of its key and value types: the empty key, the 32-bit hash and
// equality of keys, and the null value written into an emptied value slot. Addresses are
// hashed by folding their 64 bits to 32.
#include <cstring>
#include <type_traits>

#include "engine/core/containers/kqContainerRef.h"
#include "engine/core/strings/kqStringRef.h"

namespace Vyx::Core
{

// Thomas Wang's 32-bit integer hash.
constexpr uint32_t kqHashInt(uint32_t key)
{
    key += ~(key << 15);
    key ^= key >> 10;
    key += key << 3;
    key ^= key >> 6;
    key += ~(key << 11);
    key ^= key >> 16;
    return key;
}

constexpr uint32_t kqFoldAddress(uintptr_t address)
{
    return uint32_t(uint64_t(address) ^ (uint64_t(address) >> 32));
}

inline constexpr uint32_t kqIntEmptyKey = 0xFAFAFAFAu;

template <class K, class Enable = void> struct kqHashKey;

template <> struct kqHashKey<int32_t>
{
    static int32_t empty() { return int32_t(kqIntEmptyKey); }
    static uint32_t hash(int32_t k) { return kqHashInt(uint32_t(k)); }
    static bool equal(int32_t a, int32_t b) { return a == b; }
};

// Unsigned integer keys: 0 is empty; the hash is the value (the low half for 64 bits).
template <class K> struct kqHashKey<K, std::enable_if_t<std::is_unsigned_v<K>>>
{
    static K empty() { return 0; }
    static uint32_t hash(K k) { return uint32_t(k); }
    static bool equal(K a, K b) { return a == b; }
};

// Raw object pointers: not owned, hashed by address.
template <class T> struct kqHashKey<T*, std::enable_if_t<!std::is_same_v<std::remove_cv_t<T>, char>>>
{
    static T* empty() { return nullptr; }
    static uint32_t hash(T* k) { return kqFoldAddress(reinterpret_cast<uintptr_t>(k)); }
    static bool equal(T* a, T* b) { return a == b; }
};

// The caller's text, stored as the pointer and compared by text.
template <> struct kqHashKey<const char*>
{
    static const char* empty() { return nullptr; }
    static uint32_t hash(const char* k) { return kqHashString(k); }
    static bool equal(const char* a, const char* b) { return a == b || (a && b && strcmp(a, b) == 0); }
};

template <> struct kqHashKey<kqStringRef>
{
    static kqStringRef empty() { return kqStringRef(); }
    static uint32_t hash(const kqStringRef& k) { return kqHashStringRef(k); }
    static bool equal(const kqStringRef& a, const kqStringRef& b) { return a == b; }
};

template <class T> struct kqHashKey<kqTRef<T>>
{
    static kqTRef<T> empty() { return kqTRef<T>(); }
    static uint32_t hash(const kqTRef<T>& k)
    {
        return kqHashInt(kqFoldAddress(reinterpret_cast<uintptr_t>(k.get())));
    }
    static bool equal(const kqTRef<T>& a, const kqTRef<T>& b) { return a.get() == b.get(); }
};

// Null value of a value slot that is emptied.
template <class V> struct kqHashValue
{
    static void clear(V& v)
    {
        if constexpr (std::is_same_v<V, int32_t>)
            v = int32_t(kqIntEmptyKey);
        else if constexpr (std::is_arithmetic_v<V> || std::is_pointer_v<V>)
            v = V();
        else if constexpr (std::is_default_constructible_v<V> && !std::is_trivially_destructible_v<V>)
            v = V();
        // Plain records (vectors, matrices) are left as they are.
    }
};

} // namespace Vyx::Core
