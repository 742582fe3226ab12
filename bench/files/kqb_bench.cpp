// Reading a generated 20 MiB .kqb of 50,000 objects (each with a 384-byte block, a label
// and a reference to the next) into a directory, against reading the same directory from
// its .kqx text and against one pread of the .kqb file. Each read starts from the file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/objectfiles/kqKQBFile.h"
#include "engine/core/objectfiles/kqKQXFile.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/text/kqXmlOutput.h"
#include "bench/files/support_items.h"

using namespace Vyx::Core;

namespace
{

// Makes one directory of 50,000 objects, encodes it as .kqb bytes and as .kqx text, and times
// reading each back into a new directory, with a bare pread of the .kqb as the floor. The encoded
// forms are made once, on first use, and kept in standard containers, so they outlive the Core
// that each benchmark starts and stops for itself. The binary side rereads its temporary file in
// every iteration, while the text side parses a string already in memory.
constexpr int kItems = 50000;
constexpr uint32_t kBlock = 384;

struct CoreScope
{
    // Initialized before the constructor's body runs, so it holds the parameters as they were
    // before the pool size is raised.
    kqCoreParameters saved = kqGetCoreParameters();
    CoreScope()
    {
        // Set before kqCoreRegister so that the Core starts with a Default pool size of 1 GiB. The
        // destructor puts the old parameters back only after the Core has stopped.
        kqGetCoreParameters().defaultPoolSize = 1024u << 20;
        kqCoreRegister(kqCoreHeaderVersion);
        kqBenchFileItem::getClassMetaSafe();
    }
    ~CoreScope()
    {
        kqCoreUnregister();
        kqGetCoreParameters() = saved;
    }
};

// The directory written both ways, once, with the Core started.
struct Files
{
    std::string path;
    std::vector<uint8_t> kqb;
    std::string kqx;
    // Set on the first attempt, whether it works or not. Later calls go by kqb alone, which is
    // empty after a failure, so a failed build is not tried again.
    bool made = false;
    bool make()
    {
        if (made)
            return !kqb.empty();
        made = true;
        kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
        std::vector<kqBenchFileItem*> items;
        for (int i = 0; i < kItems; ++i)
        {
            auto* o = kqBenchFileItem::instantiateFromPool(nullptr);
            o->_value = i;
            o->_weight = 0.25f;
            o->_label = ("item number " + std::to_string(i) + " of the generated file").c_str();
            auto* samples = static_cast<kqMemoryRefMetaField*>(o->getMeta()->getField("_samples"));
            samples->allocate(o, kBlock, nullptr);
            // The sum wraps at 256, so neighbouring items hold shifted patterns: item 300 starts
            // its block with 44.
            for (uint32_t b = 0; b < kBlock; ++b)
                static_cast<uint8_t*>(o->_samples._block)[b] = uint8_t(i + b);
            items.push_back(o);
            d->appendNamedObject(o, kqName(("item" + std::to_string(i)).c_str()));
        }
        // A second pass, because an item's successor must exist before it can be linked. The
        // modulo sends item 49999 back to item 0, so the references form a ring.
        for (int i = 0; i < kItems; ++i)
            items[size_t(i)]->_next = items[size_t((i + 1) % kItems)];
        std::string error;
        bool ok = kqKQBBuildFile(d, {}, kqb, error) == kSuccess;
        kqXmlMemoryOutput out;
        kqKQXFile* writer = kqKQXFile::instantiateFromPool();
        ok = ok && writer->writeText("ram:/bench.kqx", d, out) == kSuccess;
        if (ok)
            kqx.assign(out.getText(), out.getSize());
        writer->release();
        // The items point at one another in a ring, so each link is cleared before the item's own
        // reference is given up. This must wait until both encodings are written, since they
        // include the links.
        for (kqBenchFileItem* o : items)
        {
            o->_next = nullptr;
            o->release();
        }
        d->release();
        char name[] = "/tmp/kqb_bench_XXXXXX";
        int fd = mkstemp(name);
        // A partial write counts as failure, because readWhole expects the full size on disk.
        ok = ok && fd >= 0 && write(fd, kqb.data(), kqb.size()) == ssize_t(kqb.size());
        if (fd >= 0)
            close(fd);
        path = name;
        // Emptying kqb records the failure for later calls of make().
        if (!ok)
            kqb.clear();
        return ok;
    }
    ~Files()
    {
        if (!path.empty())
            unlink(path.c_str());
    }
};

Files& files()
{
    static Files f;
    return f;
}

// The caller sizes the buffer to the file, and that size is what is asked for, so a missing file
// or a short read returns false. Opening and closing are part of the timed cost.
bool readWhole(std::vector<uint8_t>& buffer)
{
    int fd = ::open(files().path.c_str(), O_RDONLY);
    bool ok = fd >= 0 && ::pread(fd, buffer.data(), buffer.size(), 0) == ssize_t(buffer.size());
    if (fd >= 0)
        ::close(fd);
    return ok;
}

void BM_Kqb_Read(benchmark::State& state)
{
    CoreScope core;
    if (!files().make())
    {
        state.SkipWithError("the file could not be made");
        return;
    }
    std::vector<uint8_t> buffer(files().kqb.size());
    for (auto _ : state)
    {
        kqObjectDirectory* directory = kqObjectDirectory::instantiateFromPool();
        std::string error;
        bool read = readWhole(buffer) && kqKQBReadBytes(buffer.data(), buffer.size(), "ram:/bench.kqb", directory,
                                                        {}, error) == kSuccess;
        // Counting and freeing the 50,000 objects happen with the clock stopped, so only filling
        // the directory is measured. The count catches a read that reports success but leaves
        // objects out.
        state.PauseTiming();
        read = read && directory->getObjectCount() == kItems;
        directory->release();
        if (!read)
        {
            state.SkipWithError(("the file did not read: " + error).c_str());
            break;
        }
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(files().kqb.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * kItems);
}
BENCHMARK(BM_Kqb_Read)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same directory from its .kqx text.
void BM_Kqx_Read_KqbDirectory(benchmark::State& state)
{
    CoreScope core;
    if (!files().make())
    {
        state.SkipWithError("the file could not be made");
        return;
    }
    const std::string& text = files().kqx;
    for (auto _ : state)
    {
        kqObjectDirectory* directory = kqObjectDirectory::instantiateFromPool();
        kqKQXFile* file = kqKQXFile::instantiateFromPool();
        // The ram: path only accompanies the text, whose pointer and size are passed directly; no
        // file is opened here.
        kqResult result = file->readText(text.data(), text.size(), "ram:/bench.kqx", directory);
        state.PauseTiming();
        bool read = result == kSuccess && directory->getObjectCount() == kItems;
        file->release();
        directory->release();
        if (!read)
        {
            state.SkipWithError("the text did not read");
            break;
        }
        state.ResumeTiming();
    }
    // These are bytes of text, not of .kqb, so objects per second is the figure to compare between
    // the two readers.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * kItems);
}
BENCHMARK(BM_Kqx_Read_KqbDirectory)->Name("BM_Kqx_Read/kqb_directory")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Pread_Kqb(benchmark::State& state)
{
    {
        // The Core is needed only to make the files, so this scope ends before the timed loop
        // starts.
        CoreScope core;
        if (!files().make())
        {
            state.SkipWithError("the file could not be made");
            return;
        }
    }
    std::vector<uint8_t> buffer(files().kqb.size());
    for (auto _ : state)
    {
        if (!readWhole(buffer))
        {
            state.SkipWithError("short read");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
}
BENCHMARK(BM_Pread_Kqb)->Name("BM_Pread/kqb_file")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
