// Reference counting against std::shared_ptr, and creation through a meta object against
// plain new and delete of the same fields.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <thread>

#include "engine/core/memory/kqAllocation.h"
#include "engine/core/system/kqCore.h"

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqObjectMemory.h"

using namespace Vyx::Core;

namespace
{

// Eight plain fields (defaults in the class image, no field pass runs for them).
class BenchPlain : public kqObject
{
    KQ_DECLARE_CLASS(BenchPlain, kqObject)
public:
    int32_t _a, _b, _c, _d;
    float _e, _f;
    double _g;
    bool _h;
};
KQ_IMPLEMENT_CLASS(BenchPlain)
KQ_FIELDS(BenchPlain)
{
    KQ_FIELD(_a).setDefault(1);
    KQ_FIELD(_b).setDefault(2);
    KQ_FIELD(_c);
    KQ_FIELD(_d);
    KQ_FIELD(_e).setDefault(1.0f);
    KQ_FIELD(_f);
    KQ_FIELD(_g).setDefault(0.5);
    KQ_FIELD(_h).setDefault(true);
}

// The ten fields: the plain ones and two that own something (a string, an object reference).
class BenchTen : public BenchPlain
{
    KQ_DECLARE_CLASS(BenchTen, BenchPlain)
public:
    kqStringRef _i;
    kqObject* _j;
};
KQ_IMPLEMENT_CLASS(BenchTen)
KQ_FIELDS(BenchTen)
{
    KQ_FIELD(_i);
    KQ_FIELD(_j);
}

struct PlainTen
{
    int32_t a = 1, b = 2, c = 0, d = 0;
    float e = 1.0f, f = 0;
    double g = 0.5;
    bool h = true;
    kqStringRef i;
    kqObject* j = nullptr;
};

void BM_RefCount_AddRelease(benchmark::State& state)
{
    BenchTen* o = BenchTen::instantiateFromPool(nullptr);
    for (auto _ : state)
    {
        o->addRef();
        benchmark::DoNotOptimize(o);
        o->release();
    }
    o->release();
}
BENCHMARK(BM_RefCount_AddRelease);

void BM_SharedPtr_Copy(benchmark::State& state)
{
    // With a second thread alive the library counts atomically, as it does in the engine.
    std::thread([] {}).join();
    auto p = std::make_shared<PlainTen>();
    for (auto _ : state)
    {
        std::shared_ptr<PlainTen> copy = p;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_SharedPtr_Copy);

void BM_Create_Meta(benchmark::State& state)
{
    kqMetaObject* meta = BenchTen::getClassMetaSafe();
    for (auto _ : state)
    {
        kqObject* o = kqMetaObject::createInstance(meta, nullptr);
        benchmark::DoNotOptimize(o);
        o->release();
    }
}
BENCHMARK(BM_Create_Meta);

// The game's configuration: the Core started, the memory context active, objects in the
// Default pool.
void BM_Create_Meta_Core(benchmark::State& state)
{
    kqCoreRegister(kqCoreHeaderVersion);
    kqMetaObject* meta = BenchTen::getClassMetaSafe();
    for (auto _ : state)
    {
        kqObject* o = kqMetaObject::createInstance(meta, nullptr);
        benchmark::DoNotOptimize(o);
        o->release();
    }
    kqCoreUnregister();
}
BENCHMARK(BM_Create_Meta_Core);

// The same with the Core's lookups but an allocator that costs nothing (one block handed out
// and taken back): what creation and release cost apart from the pool.
alignas(64) unsigned char g_slot[256];
static_assert(sizeof(BenchTen) <= sizeof(g_slot));
size_t g_slotSize = 0; // the class's creation size
bool g_slotTaken = false;
kqObjectMemoryHooks g_savedHooks;
void* slotAllocate(kqMemoryPool* pool, size_t size, size_t alignment)
{
    if (size != g_slotSize || g_slotTaken)
        return g_savedHooks.allocate(pool, size, alignment);
    g_slotTaken = true;
    return g_slot;
}
void slotFree(kqMemoryPool* pool, void* block, size_t size)
{
    if (block == g_slot)
        g_slotTaken = false;
    else
        g_savedHooks.free(pool, block, size);
}

void createWithoutPool(benchmark::State& state, kqMetaObject* meta)
{
    kqCoreRegister(kqCoreHeaderVersion);
    meta->getCreationPlan(); // the class's image is not the slot
    g_slotSize = size_t(meta->_sizeofSize);
    g_savedHooks = kqGetObjectMemoryHooks();
    kqObjectMemoryHooks hooks = g_savedHooks;
    hooks.allocate = slotAllocate;
    hooks.free = slotFree;
    kqSetObjectMemoryHooks(hooks);
    for (auto _ : state)
    {
        kqObject* o = kqMetaObject::createInstance(meta, nullptr);
        benchmark::DoNotOptimize(o);
        o->release();
    }
    kqSetObjectMemoryHooks(g_savedHooks);
    kqCoreUnregister();
}

void BM_Create_Meta_Core_NoPool(benchmark::State& state)
{
    createWithoutPool(state, BenchTen::getClassMetaSafe());
}
BENCHMARK(BM_Create_Meta_Core_NoPool);

void BM_Create_Meta_Core_NoPool_Plain(benchmark::State& state)
{
    createWithoutPool(state, BenchPlain::getClassMetaSafe());
}
BENCHMARK(BM_Create_Meta_Core_NoPool_Plain);

void BM_Create_New(benchmark::State& state)
{
    for (auto _ : state)
    {
        auto* p = new PlainTen;
        benchmark::DoNotOptimize(p);
        delete p;
    }
}
BENCHMARK(BM_Create_New);

// Creation with the Core split in two: the object model's part is BM_Create_Meta_Core_NoPool
// (its goal: within 2x of BM_Create_New), the pool's part is this, the Default pool's allocate
// and free of the class's block as creation and release ask for it, against malloc and free
// of the same size.
void BM_Create_Meta_Core_PoolPart(benchmark::State& state)
{
    kqCoreRegister(kqCoreHeaderVersion);
    kqMetaObject* meta = BenchTen::getClassMetaSafe();
    meta->getCreationPlan();
    const size_t size = size_t(meta->_sizeofSize);
    for (auto _ : state)
    {
        kqMemoryPool* pool = kqObjectPoolById(kqPoolId::kDefault);
        void* block = kqGetObjectMemoryHooks().allocate(pool, size, 0);
        benchmark::DoNotOptimize(block);
        kqObjectFree(kqObjectPoolAtIndex(kqObjectPoolIndex(pool)), block, size);
    }
    kqCoreUnregister();
}
BENCHMARK(BM_Create_Meta_Core_PoolPart);

void BM_Create_Malloc(benchmark::State& state)
{
    const size_t size = size_t(BenchTen::getClassMetaSafe()->_sizeofSize);
    for (auto _ : state)
    {
        void* block = malloc(size);
        benchmark::DoNotOptimize(block);
        free(block);
    }
}
BENCHMARK(BM_Create_Malloc);

// The allocation path alone, for reading the two creation numbers.
void BM_Allocate_Default(benchmark::State& state)
{
    for (auto _ : state)
    {
        void* p = kqDefaultAllocate(sizeof(BenchTen), 0, nullptr);
        benchmark::DoNotOptimize(p);
        kqFreeMemory(p);
    }
}
BENCHMARK(BM_Allocate_Default);

} // namespace
