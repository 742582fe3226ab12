#pragma once
// Interned strings. A kqStringRef is one pointer to the characters of the one shared entry
// for its text in a kqStringPool: equal references compare by pointer, copying is one atomic
// increment, and the pointer is an ordinary zero-terminated string.
#include <atomic>

#include "engine/core/base/kqBase.h"

namespace Vyx::Core
{

class kqStringPool;
class kqStringBuffer;
struct kqStringPoolBlock;

// Header immediately ahead of an interned string's characters.
struct kqStringPoolEntry
{
    kqStringPoolBlock* block;
    std::atomic<uint32_t> refs;
    uint32_t hash; // of the text: chains compare it before the characters (fills padding)
    kqStringPoolEntry* next;

    char* text() { return reinterpret_cast<char*>(this + 1); }
    static kqStringPoolEntry* fromText(const char* text)
    {
        return reinterpret_cast<kqStringPoolEntry*>(const_cast<char*>(text)) - 1;
    }
};

// Drops one reference of an entry through the pool that owns its block.
void kqReleaseString(kqStringPoolBlock* block, kqStringPoolEntry* entry);

// 32-bit FNV-1a of a zero-terminated text (offset basis 0x811c9dc5).
uint32_t kqHashString(const char* text);

class kqStringRef
{
public:
    kqStringRef() = default;
    kqStringRef(const char* text);
    kqStringRef(const char* text, kqStringPool* pool);
    // The buffer's current text, interned in the default pool.
    explicit kqStringRef(const kqStringBuffer& buffer);
    kqStringRef(const kqStringRef& other) : _text(other._text) { addRef(); }
    kqStringRef(kqStringRef&& other) noexcept : _text(other._text) { other._text = nullptr; }
    ~kqStringRef() { clear(); }

    kqStringRef& operator=(const kqStringRef& other);
    kqStringRef& operator=(kqStringRef&& other) noexcept;
    kqStringRef& operator=(const char* text) { return set(text, nullptr); }
    kqStringRef& operator=(const kqStringBuffer& buffer);
    kqStringRef& set(const char* text, kqStringPool* pool);
    void clear();

    const char* c_str() const { return _text; }
    operator const char*() const { return _text; }
    bool isNull() const { return _text == nullptr; }

    bool operator==(const kqStringRef& other) const { return _text == other._text; }
    bool operator!=(const kqStringRef& other) const { return _text != other._text; }
    bool operator==(const char* text) const;
    bool operator!=(const char* text) const { return !(*this == text); }

    // Takes over a reference the caller already owns (as intern hands it out).
    static kqStringRef adopt(const char* internedText)
    {
        kqStringRef ref;
        ref._text = internedText;
        return ref;
    }

private:
    void addRef() const
    {
        if (_text)
            kqStringPoolEntry::fromText(_text)->refs.fetch_add(1, std::memory_order_relaxed);
    }

    const char* _text = nullptr;
};

// The entry keeps the hash of its text: string-keyed tables need not hash it again.
inline uint32_t kqHashStringRef(const kqStringRef& ref)
{
    return ref.c_str() ? kqStringPoolEntry::fromText(ref.c_str())->hash : kqHashString("");
}

} // namespace Vyx::Core
