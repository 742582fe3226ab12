#pragma once
// Open-addressing hash tables with linear probing over two parallel arrays (keys, values).
// Removal shifts later entries back, so there are no deleted-slot markers and a table
// never degrades. Capacities are not rounded: the first probe is hash mod capacity.
// kqTUHashTable<K,V> is the template every concrete table class instantiates; the key
// kind's rules come from kqHashKey<K>, the value's from kqHashValue<V>. A table has no
// arrays until it is activated; the typed table classes are registered, and one made by its
// meta object is activated by its user like one made in C++. A table read from a file has
// its arrays restored and takes its hash function back in userInstantiate.
#include <new>

#include "engine/core/containers/kqFieldMemory.h"
#include "engine/core/containers/kqHashKeys.h"
#include "engine/core/object/kqObject.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/strings/kqName.h"

namespace Vyx::Core
{

class kqHashTable : public kqObject
{
    KQ_DECLARE_CLASS(kqHashTable, kqObject)
public:
    kqHashTable() = default;
    virtual void reset() {}
    virtual kqResult activate(uint32_t capacity)
    {
        KQ_UNUSED(capacity);
        return kFailure;
    }
    virtual bool isValid(uint32_t index) const
    {
        KQ_UNUSED(index);
        return false;
    }
    virtual uint32_t getCapacity() const { return 0; }
    // Inserts a key and a value given as the bytes of the table's key and value types
    // (object files fill tables this way); false when not stored.
    virtual bool insertFromMemory(const void* key, const void* value)
    {
        KQ_UNUSED(key);
        KQ_UNUSED(value);
        return false;
    }
    // A released table drops the references it holds before its arrays go.
    void userRelease() override { reset(); }

    int32_t getCount() const { return _hashItemCount; }
    bool getAutoRehash() const { return _autoRehash; }
    void setAutoRehash(bool on) { _autoRehash = on; }
    float getLoadFactor() const { return _loadFactor; }
    void setLoadFactor(float factor) { _loadFactor = factor; }

    kqFieldMemory _values;
    kqFieldMemory _keys;
    int32_t _hashItemCount = 0;
    bool _autoRehash = true;
    float _loadFactor = 0.5f;
    void* _hashFunc = nullptr;
};

template <class K, class V, class KT = kqHashKey<K>, class VT = kqHashValue<V>>
class kqTUHashTable : public kqHashTable
{
public:
    using HashFunction = uint32_t (*)(const K&);

    kqTUHashTable() = default;
    explicit kqTUHashTable(kqRawInit r) : kqHashTable(r) {}
    ~kqTUHashTable() override
    {
        reset();
        destroyArrays(keys(), values(), getCapacity());
        _values.freeMemory();
        _keys.freeMemory();
    }

    static uint32_t hash(const K& key) { return KT::hash(key); }

    // The hash function is never stored: a table built by a loader gets it back here.
    void userInstantiate(bool fromFile) override
    {
        kqHashTable::userInstantiate(fromFile);
        if (fromFile && !_hashFunc)
            _hashFunc = reinterpret_cast<void*>(&kqTUHashTable::hash);
    }

    uint32_t getCapacity() const override { return uint32_t(_keys.getSize() / sizeof(K)); }
    bool isValid(uint32_t index) const override { return !KT::equal(keys()[index], _emptyKey); }
    K& keyAt(uint32_t index) const { return keys()[index]; }
    V& valueAt(uint32_t index) const { return values()[index]; }

    kqResult activate(uint32_t capacity) override
    {
        if (!_hashFunc)
            _hashFunc = reinterpret_cast<void*>(&kqTUHashTable::hash);
        if (capacity == 0)
            return kFailure;
        // Entries still held are discarded without release: only fresh arrays come here.
        kqFieldMemory newValues = _values, newKeys = _keys;
        newValues.forget();
        newKeys.forget();
        newValues.setAlignment(alignof(V));
        newKeys.setAlignment(alignof(K));
        if (uint64_t(capacity) * (sizeof(K) > sizeof(V) ? sizeof(K) : sizeof(V)) > kqFieldMemory::kMaxSize ||
            !newValues.allocateZeroed(size_t(capacity) * sizeof(V)) ||
            !newKeys.allocateZeroed(size_t(capacity) * sizeof(K)))
        {
            newValues.freeMemory();
            return kFailure;
        }
        _values.freeMemory();
        _keys.freeMemory();
        _values = newValues;
        _keys = newKeys;
        for (uint32_t i = 0; i < capacity; ++i)
        {
            new (static_cast<void*>(keys() + i)) K(KT::empty());
            new (static_cast<void*>(values() + i)) V();
        }
        _hashItemCount = 0;
        return kSuccess;
    }

    bool insert(const K& key, const V& value) { return _hashFunc && insert(key, value, callHash(key)); }
    bool insertFromMemory(const void* key, const void* value) override
    {
        return insert(*static_cast<const K*>(key), *static_cast<const V*>(value));
    }
    bool lookup(const K& key, V& value) const
    {
        return _hashFunc && lookupWithHash(key, callHash(key), value);
    }
    void remove(const K& key)
    {
        if (_hashFunc)
            remove(key, callHash(key));
    }
    // The value slot of a key, or null.
    V* find(const K& key) const
    {
        if (!_hashFunc || KT::equal(key, _emptyKey))
            return nullptr;
        int64_t slot = findSlot(key, callHash(key));
        return slot < 0 ? nullptr : values() + slot;
    }

    bool insert(const K& key, const V& value, uint32_t hash)
    {
        uint32_t c = getCapacity();
        if (c == 0 || KT::equal(key, _emptyKey))
            return false;
        uint32_t slot = hash % c;
        for (uint32_t probe = 0; probe < c; ++probe)
        {
            K& k = keys()[slot];
            bool empty = KT::equal(k, _emptyKey);
            if (empty || KT::equal(k, key))
            {
                if (empty)
                    ++_hashItemCount;
                k = key;
                values()[slot] = value;
                if (_autoRehash && float(_hashItemCount) / float(c) > _loadFactor)
                    setCapacity(2 * c);
                return true;
            }
            if (++slot == c)
                slot = 0;
        }
        if (!_autoRehash || setCapacity(2 * c) != kSuccess)
            return false;
        _autoRehash = false;
        bool stored = insert(key, value, hash);
        _autoRehash = true;
        return stored;
    }

    bool lookupWithHash(const K& key, uint32_t hash, V& value) const
    {
        uint32_t c = getCapacity();
        if (c == 0 || KT::equal(key, _emptyKey))
            return false;
        // The value lies in the second array: its line is asked for beside the key's, so the
        // two misses of a lookup in a large table overlap (decision 763).
        const uint32_t start = hash % c;
        __builtin_prefetch(values() + start);
        int64_t slot = findSlotFrom(key, start, c);
        if (slot < 0)
            return false;
        value = values()[slot];
        return true;
    }

    void remove(const K& key, uint32_t hash)
    {
        if (KT::equal(key, _emptyKey))
            return;
        int64_t found = findSlot(key, hash);
        if (found < 0)
            return;
        uint32_t c = getCapacity();
        uint32_t hole = uint32_t(found);
        uint32_t j = hole;
        for (uint32_t scanned = 1; scanned < c; ++scanned)
        {
            if (++j == c)
                j = 0;
            if (KT::equal(keys()[j], _emptyKey))
                break;
            uint32_t h = callHash(keys()[j]) % c;
            bool move = j > hole ? (h <= hole || h > j) : (j < h && h <= hole);
            if (move)
            {
                keys()[hole] = static_cast<K&&>(keys()[j]);
                values()[hole] = static_cast<V&&>(values()[j]);
                hole = j;
            }
        }
        keys()[hole] = KT::empty();
        VT::clear(values()[hole]);
        --_hashItemCount;
    }

    // Rehashes into a new capacity; fails (table unchanged) when the arrays cannot be had.
    kqResult setCapacity(uint32_t capacity)
    {
        uint32_t c = getCapacity();
        if (capacity == 0)
            return kFailure;
        kqFieldMemory oldKeys = _keys;
        kqFieldMemory oldValues = _values;
        _keys.forget();
        _values.forget();
        int32_t oldCount = _hashItemCount;
        if (activate(capacity) != kSuccess)
        {
            _keys = oldKeys;
            _values = oldValues;
            _hashItemCount = oldCount;
            return kFailure;
        }
        K* ok = static_cast<K*>(oldKeys.get());
        V* ov = static_cast<V*>(oldValues.get());
        for (uint32_t i = 0; i < c; ++i)
        {
            if (KT::equal(ok[i], _emptyKey))
                continue;
            insert(ok[i], ov[i], callHash(ok[i]));
            ok[i] = KT::empty();
            VT::clear(ov[i]);
        }
        destroyArrays(ok, ov, c);
        oldKeys.freeMemory();
        oldValues.freeMemory();
        return kSuccess;
    }

    void reset() override
    {
        uint32_t c = getCapacity();
        for (uint32_t i = 0; i < c; ++i)
        {
            keys()[i] = KT::empty();
            VT::clear(values()[i]);
        }
        _hashItemCount = 0;
    }

private:
    K* keys() const { return static_cast<K*>(_keys.get()); }
    V* values() const { return static_cast<V*>(_values.get()); }
    // The table's own hash is called inline; another stored function through its pointer.
    uint32_t callHash(const K& key) const
    {
        if (_hashFunc == reinterpret_cast<void*>(&kqTUHashTable::hash))
            return KT::hash(key);
        return reinterpret_cast<HashFunction>(_hashFunc)(key);
    }
    static size_t alignArg(size_t alignment) { return alignment > 16 ? alignment : 0; }

    int64_t findSlot(const K& key, uint32_t hash) const
    {
        uint32_t c = getCapacity();
        return c == 0 ? -1 : findSlotFrom(key, hash % c, c);
    }

    int64_t findSlotFrom(const K& key, uint32_t slot, uint32_t c) const
    {
        for (uint32_t probe = 0; probe < c; ++probe)
        {
            const K& k = keys()[slot];
            if (KT::equal(k, key))
                return slot;
            if (KT::equal(k, _emptyKey))
                return -1;
            if (++slot == c)
                slot = 0;
        }
        return -1;
    }

    static void destroyArrays(K* k, V* v, uint32_t c)
    {
        if constexpr (!std::is_trivially_destructible_v<K>)
            for (uint32_t i = 0; i < c; ++i)
                k[i].~K();
        if constexpr (!std::is_trivially_destructible_v<V>)
            for (uint32_t i = 0; i < c; ++i)
                v[i].~V();
    }

    // Made by a meta object a table runs no constructor: the empty key is never a member.
    static inline const K _emptyKey = KT::empty();
};

// A key/value-typed table: a registered class over kqTUHashTable<K, V> with kqHashTable as
// its parent; its field callback gives "_values" and "_keys" their element kinds.
#define KQ_DECLARE_HASH_TABLE(X, K, V)                                                                       \
    using X##Base = ::Vyx::Core::kqTUHashTable<K, V>;                                                        \
    class X : public X##Base                                                                                 \
    {                                                                                                        \
        KQ_DECLARE_CLASS_OVER(X, X##Base, ::Vyx::Core::kqHashTable)                                          \
        X() = default;                                                                                       \
    };

KQ_DECLARE_HASH_TABLE(kqIntIntHashTable, int32_t, int32_t)
// Objects by address here (pointer-sized keys); the values are the read-only content hashes.
KQ_DECLARE_HASH_TABLE(kqIntUnsignedIntHashTable, void*, uint32_t)
KQ_DECLARE_HASH_TABLE(kqIntFloatHashTable, int32_t, float)
KQ_DECLARE_HASH_TABLE(kqIntRawRefHashTable, int32_t, void*)
KQ_DECLARE_HASH_TABLE(kqIntStringHashTable, int32_t, kqStringRef)
KQ_DECLARE_HASH_TABLE(kqUnsignedIntStringHashTable, uint32_t, kqStringRef)
KQ_DECLARE_HASH_TABLE(kqIntObjectHashTable, int32_t, kqTRef<kqObject>)
// Vertices are addresses here (pointer-sized keys); the values are the vertices' lists.
KQ_DECLARE_HASH_TABLE(kqIntRawRefListHashTable, void*, kqTRef<kqRawRefList>)
KQ_DECLARE_HASH_TABLE(kqObjectIntHashTable, kqTRef<kqObject>, int32_t)
KQ_DECLARE_HASH_TABLE(kqNonRefCountedObjectIntHashTable, kqObject*, int32_t)
KQ_DECLARE_HASH_TABLE(kqStringIntHashTable, kqStringRef, int32_t)
KQ_DECLARE_HASH_TABLE(kqStringUnsignedIntHashTable, kqStringRef, uint32_t)
KQ_DECLARE_HASH_TABLE(kqStringObjectHashTable, kqStringRef, kqTRef<kqObject>)
// Keys are interned texts held without a reference (their owner keeps them).
KQ_DECLARE_HASH_TABLE(kqNonRefStringObjectHashTable, const char*, kqTRef<kqObject>)
KQ_DECLARE_HASH_TABLE(kqStringNonRefObjectHashTable, kqStringRef, kqObject*)
KQ_DECLARE_HASH_TABLE(kqNameObjectHashTable, kqName, kqTRef<kqObject>)
KQ_DECLARE_HASH_TABLE(kqNameNonRefObjectHashTable, kqName, kqObject*)
// A table whose user keeps its own key and value layout in the generic byte arrays.
class kqHandleTable : public kqHashTable
{
    KQ_DECLARE_CLASS(kqHandleTable, kqHashTable)
    kqHandleTable() = default;
};

} // namespace Vyx::Core
