#include "engine/core/strings/kqStringPool.h"

#include <cstring>
#include <new>

#include "engine/core/memory/kqAllocation.h"

namespace Vyx::Core {

uint32_t kqHashString(const char* text)
{
    uint32_t hash = 0x811c9dc5u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        hash = (hash ^ *p) * 0x01000193u;
    return hash;
}

kqStringPool* kqStringPool::getDefault()
{
    // Never destroyed: strings may be released during static tear-down.
    static kqStringPool* pool = [] {
        auto* p = new kqStringPool;
        p->activate();
        return p;
    }();
    return pool;
}

kqResult kqStringPool::activate()
{
    if (_items)
        return kFailure;
    _items = static_cast<kqStringPoolEntry**>(kqDefaultCalloc(_capacity, sizeof(kqStringPoolEntry*)));
    return _items ? kSuccess : kFailure;
}

const char* kqStringPool::intern(const char* text)
{
    if (!text)
        return nullptr;
    std::lock_guard<std::mutex> guard(_mutex);
    uint32_t bucket = kqHashString(text) % _capacity;
    for (kqStringPoolEntry* e = _items[bucket]; e; e = e->next)
        if (strcmp(e->text(), text) == 0)
        {
            e->refs.fetch_add(1);
            return e->text();
        }
    size_t length = strlen(text);
    auto* e = static_cast<kqStringPoolEntry*>(kqDefaultAllocate(sizeof(kqStringPoolEntry) + length + 1));
    if (!e)
        return nullptr;
    e->block = reinterpret_cast<kqStringPoolBlock*>(this);
    new (&e->refs) std::atomic<uint32_t>(1);
    e->next = _items[bucket];
    memcpy(e->text(), text, length + 1);
    _items[bucket] = e;
    if (++_count > _maxCount)
        _maxCount = _count;
    return e->text();
}

void kqStringPool::release(kqStringPoolEntry* entry)
{
    if (entry->refs.fetch_sub(1) != 1)
        return;
    std::lock_guard<std::mutex> guard(_mutex);
    if (entry->refs.load() != 0)
        return; // revived by a concurrent intern
    uint32_t bucket = kqHashString(entry->text()) % _capacity;
    for (kqStringPoolEntry** link = &_items[bucket]; *link; link = &(*link)->next)
        if (*link == entry)
        {
            *link = entry->next;
            --_count;
            kqFreeMemory(entry);
            return;
        }
}

void kqReleaseString(kqStringPoolBlock* block, kqStringPoolEntry* entry)
{
    reinterpret_cast<kqStringPool*>(block)->release(entry);
}

kqStringRef::kqStringRef(const char* text) : _text(kqStringPool::getDefault()->intern(text)) {}

kqStringRef::kqStringRef(const char* text, kqStringPool* pool)
    : _text((pool ? pool : kqStringPool::getDefault())->intern(text))
{
}

kqStringRef& kqStringRef::operator=(const kqStringRef& other)
{
    if (this != &other)
    {
        other.addRef();
        clear();
        _text = other._text;
    }
    return *this;
}

kqStringRef& kqStringRef::operator=(kqStringRef&& other) noexcept
{
    if (this != &other)
    {
        clear();
        _text = other._text;
        other._text = nullptr;
    }
    return *this;
}

kqStringRef& kqStringRef::set(const char* text, kqStringPool* pool)
{
    // Intern first, so assigning a reference its own text never frees the entry.
    const char* fresh = (pool ? pool : kqStringPool::getDefault())->intern(text);
    clear();
    _text = fresh;
    return *this;
}

void kqStringRef::clear()
{
    if (_text)
    {
        kqStringPoolEntry* e = kqStringPoolEntry::fromText(_text);
        _text = nullptr;
        kqReleaseString(e->block, e);
    }
}

bool kqStringRef::operator==(const char* text) const
{
    if (_text == text)
        return true;
    return _text && text && strcmp(_text, text) == 0;
}

} // namespace Vyx::Core
