// Reference counting against std::shared_ptr, and creation through a meta object against
// plain new and delete of the same fields.
#include <benchmark/benchmark.h>

#include <memory>
#include <thread>

#include "engine/core/memory/kqAllocation.h"
#include "engine/core/system/kqCore.h"

#include "engine/core/object/kqFieldRegistrar.h"

using namespace Vyx::Core;

namespace
{

class BenchTen : public kqObject
{
    KQ_DECLARE_CLASS(BenchTen, kqObject)
public:
    int32_t _a, _b, _c, _d;
    float _e, _f;
    double _g;
    bool _h;
    kqStringRef _i;
    kqObject* _j;
};
KQ_IMPLEMENT_CLASS(BenchTen)
KQ_FIELDS(BenchTen)
{
    KQ_FIELD(_a).setDefault(1);
    KQ_FIELD(_b).setDefault(2);
    KQ_FIELD(_c);
    KQ_FIELD(_d);
    KQ_FIELD(_e).setDefault(1.0f);
    KQ_FIELD(_f);
    KQ_FIELD(_g).setDefault(0.5);
    KQ_FIELD(_h).setDefault(true);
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
