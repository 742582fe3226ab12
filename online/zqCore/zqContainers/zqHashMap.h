#pragma once
// A chained hash map over SDK memory. The bucket count is a power of two (buckets are picked
// with a mask) and doubles when the size would pass bucket count × load factor. A present key
// is refused by put, never replaced. Each entry is its own node; nodes come from chunks of 32
// that the map keeps until it is destroyed, so a put or remove rarely reaches the allocator.
// One thread per map.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "online/zqCore/zqMemory/zqMemory.h"
#include "online/zqCore/zqUtilities/zqBitOperations.h"
#include "online/zqPlatform/zqPlatformLog.h"

// Hashes a key by its bytes in memory order as a base-31 polynomial, first byte highest.
template <typename K> struct zqHashingClass
{
    static_assert(std::has_unique_object_representations_v<K>, "keys are hashed by their bytes");
    uint32_t getHash(const K& key) const
    {
        // Σ byte[i] × 31^(n-1-i) on 32 bits: the same value as h = h × 31 + byte, with the
        // products independent of each other.
        const auto* bytes = reinterpret_cast<const uint8_t*>(&key);
        uint32_t h = 0;
        uint32_t power = 1;
        for (size_t i = sizeof(K); i-- > 0;)
        {
            h += uint32_t(bytes[i]) * power;
            power *= 31u;
        }
        return h;
    }
    bool equals(const K& a, const K& b) const { return memcmp(&a, &b, sizeof(K)) == 0; }
};

template <typename K, typename V, typename H = zqHashingClass<K>> class zqHashMap
{
public:
    ZQ_MEMORY_OPERATORS
    // The largest bucket count (2^31).
    static constexpr uint32_t kMaxBuckets = 0x80000000u;

    explicit zqHashMap(uint32_t initialCapacity = 16, float loadFactor = 0.75f) : m_loadFactor(loadFactor)
    {
        allocateBuckets(bucketCountFor(initialCapacity));
    }
    ~zqHashMap()
    {
        clear();
        zqMemory::deallocate(m_buckets);
        while (m_chunks)
        {
            Chunk* next = m_chunks->next;
            zqMemory::deallocate(m_chunks);
            m_chunks = next;
        }
    }
    zqHashMap(const zqHashMap&) = delete;
    zqHashMap& operator=(const zqHashMap&) = delete;

    uint32_t getSize() const { return m_size; }
    uint32_t getBucketCount() const { return m_bucketCount; }
    uint32_t getThreshold() const { return m_threshold; }

    bool put(const K& key, const V& value)
    {
        if (!m_buckets)
            return false;
        uint32_t index = bucketOf(key);
        for (Node* n = m_buckets[index]; n; n = n->next)
            if (m_hashing.equals(n->key, key))
                return false;
        if (uint64_t(m_size) + 1 > m_threshold && m_bucketCount < kMaxBuckets)
        {
            resize(m_bucketCount * 2);
            index = bucketOf(key);
        }
        Node* node = acquire(value, key, m_buckets[index]);
        if (!node)
            return false;
        m_buckets[index] = node;
        ++m_size;
        return true;
    }

    bool get(const K& key, V* value) const
    {
        if (m_size == 0)
            return false;
        for (Node* n = m_buckets[bucketOf(key)]; n; n = n->next)
        {
            if (m_hashing.equals(n->key, key))
            {
                if (value)
                    *value = n->value;
                return true;
            }
        }
        return false;
    }

    // The stored value itself, or null: valid until the table next changes.
    const V* find(const K& key) const
    {
        if (m_size == 0)
            return nullptr;
        for (Node* n = m_buckets[bucketOf(key)]; n; n = n->next)
            if (m_hashing.equals(n->key, key))
                return &n->value;
        return nullptr;
    }

    bool contains(const K& key) const { return get(key, nullptr); }

    bool remove(const K& key, V* value)
    {
        if (m_size == 0)
            return false;
        Node** link = &m_buckets[bucketOf(key)];
        for (Node* n = *link; n; link = &n->next, n = n->next)
        {
            if (m_hashing.equals(n->key, key))
            {
                *link = n->next;
                if (value)
                    *value = n->value;
                release(n);
                --m_size;
                return true;
            }
        }
        return false;
    }
    bool remove(const K& key) { return remove(key, nullptr); }

    // Grows to nextPowerOf2(n) buckets (at most 2^31); never shrinks.
    bool resize(uint32_t n)
    {
        const uint32_t count = bucketCountFor(n);
        if (m_bucketCount >= count)
            return false;
        Node** old = m_buckets;
        const uint32_t oldCount = m_bucketCount;
        if (!allocateBuckets(count))
        {
            m_buckets = old;
            m_bucketCount = oldCount;
            return false;
        }
        // Nodes move to their new chains (the same entries, no copies).
        for (uint32_t b = 0; b < oldCount; ++b)
        {
            for (Node* n = old[b]; n;)
            {
                Node* next = n->next;
                const uint32_t index = bucketOf(n->key);
                n->next = m_buckets[index];
                m_buckets[index] = n;
                n = next;
            }
        }
        zqMemory::deallocate(old);
        return true;
    }

    void clear()
    {
        for (uint32_t b = 0; m_buckets && b < m_bucketCount; ++b)
        {
            for (Node* n = m_buckets[b]; n;)
            {
                Node* next = n->next;
                release(n);
                n = next;
            }
            m_buckets[b] = nullptr;
        }
        m_size = 0;
    }

    // Calls f(key, value) for every entry (not to be changed meanwhile).
    template <typename F> void forEach(F&& f) const
    {
        for (uint32_t b = 0; m_buckets && b < m_bucketCount; ++b)
            for (Node* n = m_buckets[b]; n; n = n->next)
                f(n->key, n->value);
    }

    // Buckets for a requested capacity: nextPowerOf2 gives 0 for 0 and above 2^31, which
    // used to make a zero-bucket table whose mask indexed anywhere.
    static uint32_t bucketCountFor(uint32_t capacity)
    {
        if (capacity == 0)
            return 1;
        const uint32_t p = zqBitOperations::nextPowerOf2(capacity);
        return p == 0 ? kMaxBuckets : p;
    }

private:
    struct Node
    {
        V value;
        K key;
        Node* next;
    };
    static constexpr uint32_t kChunkNodes = 32;
    union Slot
    {
        Slot* nextFree;
        alignas(Node) unsigned char storage[sizeof(Node)];
    };
    struct Chunk
    {
        Chunk* next;
        Slot slots[kChunkNodes];
    };

    Node* acquire(const V& value, const K& key, Node* next)
    {
        Slot* slot = m_freeSlots;
        if (slot)
            m_freeSlots = slot->nextFree;
        else
        {
            if (!m_chunks || m_chunkUsed == kChunkNodes)
            {
                auto* chunk = static_cast<Chunk*>(zqMemory::allocate(sizeof(Chunk)));
                if (!chunk)
                    return nullptr;
                chunk->next = m_chunks;
                m_chunks = chunk;
                m_chunkUsed = 0;
            }
            slot = &m_chunks->slots[m_chunkUsed++];
        }
        return ::new (static_cast<void*>(slot->storage)) Node{value, key, next};
    }
    void release(Node* node)
    {
        node->~Node();
        Slot* slot = reinterpret_cast<Slot*>(node);
        slot->nextFree = m_freeSlots;
        m_freeSlots = slot;
    }

    bool allocateBuckets(uint32_t count)
    {
        auto* buckets = static_cast<Node**>(zqMemory::allocateZeroed(count, sizeof(Node*)));
        if (!buckets)
            return false;
        m_buckets = buckets;
        m_bucketCount = count;
        m_threshold = uint32_t(double(count) * double(m_loadFactor));
        return true;
    }

    uint32_t bucketOf(const K& key) const { return m_hashing.getHash(key) & (m_bucketCount - 1); }

    uint32_t m_size = 0;
    uint32_t m_bucketCount = 0;
    float m_loadFactor;
    uint32_t m_threshold = 0;
    Node** m_buckets = nullptr;
    H m_hashing;
    Chunk* m_chunks = nullptr;
    uint32_t m_chunkUsed = 0;
    Slot* m_freeSlots = nullptr;
};
