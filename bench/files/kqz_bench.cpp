// Loading a generated .kqz of 20 MiB of objects (20,000 items, each with a 1 KiB block, a
// label and a reference to the next) from open to finished, against one pread of the same
// file into one buffer: loading is in place, so it should come close to the bare read.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqFileTypes.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/objectfiles/kqKQZSaver.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/object/kqObjectMemory.h"
#include "engine/core/system/kqCore.h"
#include "bench/files/support_items.h"

using namespace Vyx::Core;

namespace
{

constexpr int kItems = 20000;
constexpr uint32_t kBlock = 1024;

// The file in a temporary folder, written once with the Core started.
struct BenchKqz
{
    std::string root, app, path;
    size_t size = 0;
    BenchKqz()
    {
        std::string pattern = "/tmp/vyx_kqz_bench_XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        root = pattern;
        app = root + "/app";
        path = app + "/bench.kqz";
        mkdir(app.c_str(), 0777);
    }
    ~BenchKqz()
    {
        ::unlink(path.c_str());
        ::rmdir(app.c_str());
        ::rmdir(root.c_str());
    }
    bool write()
    {
        if (size)
            return true;
        kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
        auto* samples = static_cast<kqMemoryRefMetaField*>(kqBenchFileItem::getClassMetaSafe()->getField("_samples"));
        kqBenchFileItem* previous = nullptr;
        for (int i = 0; i < kItems; ++i)
        {
            auto* item = kqBenchFileItem::instantiateFromPool();
            item->_value = i;
            item->_label = "an item of the generated benchmark file";
            if (samples->allocate(item, kBlock, nullptr) != kSuccess)
                return false;
            for (uint32_t b = 0; b < kBlock; ++b)
                static_cast<uint8_t*>(item->_samples._block)[b] = uint8_t(b * 7 + i);
            if (previous)
                previous->_next = item;
            d->appendObject(item, kUnnamed);
            item->release();
            previous = item;
        }
        std::vector<uint8_t> bytes;
        std::string error;
        bool built = kqKQZBuildFile(d, 4, kqKQZSaveOptions{}, bytes, error) == kSuccess;
        d->release();
        FILE* out = built ? fopen(path.c_str(), "wb") : nullptr;
        bool written = out && fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
        if (out)
            fclose(out);
        size = written ? bytes.size() : 0;
        return written;
    }
};

BenchKqz& benchKqz()
{
    static BenchKqz file;
    return file;
}

// The game's configuration: the Core started, its memory context active.
struct CoreScope
{
    kqCoreParameters saved = kqGetCoreParameters();
    CoreScope()
    {
        kqGetCoreParameters().defaultPoolSize = 256 << 20;
        kqFileContext::destroyInstance();
        kqSetFileAppFolder(benchKqz().app.c_str());
        kqCoreRegister(kqCoreHeaderVersion);
        kqBenchFileItem::getClassMetaSafe();
    }
    ~CoreScope()
    {
        kqCoreUnregister();
        kqFileContext::destroyInstance();
        kqSetFileAppFolder(nullptr);
        kqGetCoreParameters() = saved;
    }
};

void BM_Kqz_Load(benchmark::State& state)
{
    CoreScope core;
    if (!benchKqz().write())
    {
        state.SkipWithError("the file could not be written");
        return;
    }
    for (auto _ : state)
    {
        kqObjectDirectory* directory = kqObjectDirectory::instantiateFromPool();
        kqResult result = kqObjectDirectory::read(directory, "host:/bench.kqz", kBlocking, nullptr, false);
        state.PauseTiming();
        bool read = result == kSuccess && directory->getObjectCount() == kItems;
        directory->release();
        if (!read)
        {
            state.SkipWithError("the file did not load");
            break;
        }
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(benchKqz().size));
    state.SetItemsProcessed(int64_t(state.iterations()) * kItems);
}
BENCHMARK(BM_Kqz_Load)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Kqz_Pread(benchmark::State& state)
{
    {
        CoreScope core;
        if (!benchKqz().write())
        {
            state.SkipWithError("the file could not be written");
            return;
        }
    }
    // Like the load: the same file, opened by its path and closed again every time, its
    // pages in the page cache for both (the file was just written, and both run warm).
    std::vector<char> buffer(benchKqz().size);
    for (auto _ : state)
    {
        int fd = ::open(benchKqz().path.c_str(), O_RDONLY);
        ssize_t got = fd >= 0 ? ::pread(fd, buffer.data(), buffer.size(), 0) : -1;
        if (fd >= 0)
            ::close(fd);
        if (got != ssize_t(buffer.size()))
        {
            state.SkipWithError("short read");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(benchKqz().size));
}
BENCHMARK(BM_Kqz_Pread)->Unit(benchmark::kMillisecond)->UseRealTime();

// The load's reads and nothing else: the same file through the file context, in the pieces
// the loader cuts (an eighth of the file context's items), each handed to its service
// thread, into one block of the default pool. What a load could come to with checks that
// cost nothing; against BM_Kqz_Pread, what the reads alone cost on this host.
void BM_Kqz_ReadPieces(benchmark::State& state)
{
    CoreScope core;
    if (!benchKqz().write())
    {
        state.SkipWithError("the file could not be written");
        return;
    }
    const uint32_t size = uint32_t(benchKqz().size);
    const uint32_t pieces = uint32_t(std::max(1, kqGetFileObjectCount() / 8));
    const uint32_t piece = std::max<uint32_t>((size + pieces - 1) / pieces, 1u << 20);
    kqMemoryPool* pool = kqObjectPoolById(kqPoolId::kDefault);
    auto* block = static_cast<uint8_t*>(kqGetObjectMemoryHooks().allocate(pool, size, 16));
    kqFileContext* files = kqFileContext::getInstance();
    std::vector<kqFileWorkItem*> items;
    for (auto _ : state)
    {
        kqFileDescriptor* file = nullptr;
        kqFileWorkItem* opened = files->open("host:/bench.kqz", kqFileWorkItem::kModeRead, file, true);
        bool read = block && opened && opened->getStatus() == kqFileWorkItem::kStatusComplete;
        kqReleaseObject(opened);
        for (uint32_t at = 0; read && at < size; at += piece)
        {
            kqFileWorkItem* item = files->queueRead(block + at, std::min(piece, size - at), at, file, false);
            read = item && files->serviceInBackground(item) == kSuccess;
            if (item)
                items.push_back(item);
        }
        for (kqFileWorkItem* item : items)
        {
            files->waitForBackgroundItem(item);
            read = read && item->getStatus() == kqFileWorkItem::kStatusComplete && item->_bytesProcessed == item->_size;
            kqReleaseObject(item);
        }
        items.clear();
        if (file)
            kqReleaseObject(files->close(file, true));
        kqReleaseObject(file);
        if (!read)
        {
            state.SkipWithError("the file could not be read");
            break;
        }
    }
    if (block)
        kqGetObjectMemoryHooks().free(pool, block, size);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
BENCHMARK(BM_Kqz_ReadPieces)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
