#pragma once
// Records which memory pool each block taken through the object model's memory seam was
// asked of. The pools are identities only (never activated): every block is served by the
// default pool, so a test sees the routing without a memory context.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "engine/core/memory/kqAllocation.h"
#include "engine/core/memory/kqHeapMemoryPool.h"
#include "engine/core/object/kqObjectMemory.h"

namespace VyxTest
{

class MemorySeamRecorder
{
public:
    MemorySeamRecorder() : _saved(Vyx::Core::kqGetObjectMemoryHooks())
    {
        active() = this;
        Vyx::Core::kqObjectMemoryHooks hooks = _saved;
        hooks.poolById = [](int id) { return active()->poolFor(id); };
        hooks.poolIndex = [](Vyx::Core::kqMemoryPool* pool) { return active()->indexOf(pool); };
        hooks.poolAtIndex = [](uint32_t index) { return active()->atIndex(index); };
        hooks.allocate = [](Vyx::Core::kqMemoryPool* pool, size_t size, size_t alignment)
        {
            void* block = Vyx::Core::kqDefaultAllocate(size, alignment);
            if (block)
            {
                active()->_live[block] = pool;
                ++active()->_taken[pool];
            }
            return block;
        };
        hooks.free = [](Vyx::Core::kqMemoryPool* pool, void* block, size_t)
        {
            auto it = active()->_live.find(block);
            if (it == active()->_live.end() || it->second != pool)
                ++active()->_mismatchedFrees;
            else
                active()->_live.erase(it);
            Vyx::Core::kqFreeMemory(block);
        };
        Vyx::Core::kqSetObjectMemoryHooks(hooks);
    }
    ~MemorySeamRecorder()
    {
        Vyx::Core::kqSetObjectMemoryHooks(_saved);
        active() = nullptr;
    }
    MemorySeamRecorder(const MemorySeamRecorder&) = delete;
    MemorySeamRecorder& operator=(const MemorySeamRecorder&) = delete;

    // The identity pool of an ID (the IDs the engine names get one each).
    Vyx::Core::kqMemoryPool* poolFor(int id)
    {
        for (size_t i = 0; i < kIds.size(); ++i)
            if (kIds[i] == id)
                return &_pools[i];
        return nullptr;
    }
    // Blocks still held, per pool.
    int liveIn(const Vyx::Core::kqMemoryPool* pool) const
    {
        int n = 0;
        for (const auto& [block, owner] : _live)
            n += owner == pool ? 1 : 0;
        return n;
    }
    // Blocks ever taken, per pool (null: asked of no pool).
    int takenFrom(const Vyx::Core::kqMemoryPool* pool) const
    {
        auto it = _taken.find(const_cast<Vyx::Core::kqMemoryPool*>(pool));
        return it == _taken.end() ? 0 : it->second;
    }
    int liveTotal() const { return int(_live.size()); }
    int mismatchedFrees() const { return _mismatchedFrees; }

private:
    static inline const std::vector<int> kIds = {Vyx::Core::kqPoolId::kStatic, Vyx::Core::kqPoolId::kString,
                                                 Vyx::Core::kqPoolId::kTemporary};
    static MemorySeamRecorder*& active()
    {
        static MemorySeamRecorder* a = nullptr;
        return a;
    }
    uint32_t indexOf(Vyx::Core::kqMemoryPool* pool)
    {
        for (size_t i = 0; i < kIds.size(); ++i)
            if (pool == &_pools[i])
                return uint32_t(100 + i);
        return 0;
    }
    Vyx::Core::kqMemoryPool* atIndex(uint32_t index)
    {
        return index >= 100 && index < 100 + kIds.size() ? &_pools[index - 100] : nullptr;
    }

    Vyx::Core::kqObjectMemoryHooks _saved;
    Vyx::Core::kqHeapMemoryPool _pools[3];
    std::map<void*, Vyx::Core::kqMemoryPool*> _live;
    std::map<Vyx::Core::kqMemoryPool*, int> _taken;
    int _mismatchedFrees = 0;
};

} // namespace VyxTest
