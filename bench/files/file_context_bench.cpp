// Blocking 64 KiB reads of a 64 MiB file: through the file context against plain pread.
// The file lives in a temporary folder made by the set-up and removed afterwards.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/core/files/kqFileContext.h"
#include "engine/core/platform/kqOsxStorageDevice.h"

using namespace Vyx::Core;

namespace
{

// Reads a 64 MiB file front to back in 64 KiB steps, starting over at the end, once with pread and
// once through the file context. Both go through one loop that takes the read as a callable, so
// offsets, checks and byte counts are the same. The file is made on first use and shared by all
// runs. The context run is measured twice, with the device's inline transfers on and off.
constexpr size_t kFileSize = size_t(64) << 20;
constexpr uint32_t kReadSize = 64u << 10;

struct BenchFile
{
    std::string root;
    std::string app;
    std::string path;
    BenchFile()
    {
        std::string pattern = "/tmp/vyx_files_bench_XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        root = pattern;
        app = root + "/app";
        path = app + "/big.bin";
        mkdir(app.c_str(), 0777);
        std::vector<char> chunk(1 << 20);
        for (size_t i = 0; i < chunk.size(); ++i)
            chunk[i] = char(i * 31);
        int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        // The same 1 MiB chunk is written 64 times; a short write aborts, since a smaller file
        // would make later reads fail.
        for (size_t done = 0; done < kFileSize; done += chunk.size())
            if (::write(fd, chunk.data(), chunk.size()) != ssize_t(chunk.size()))
                std::abort();
        ::close(fd);
    }
    ~BenchFile()
    {
        ::unlink(path.c_str());
        ::rmdir(app.c_str());
        ::rmdir((root + "/tmp").c_str());
        ::rmdir(root.c_str());
    }
};

BenchFile& benchFile()
{
    static BenchFile file;
    return file;
}

// Every read of the file once, in order; the throughput counts bytes.
template <typename ReadFn> void readWholeFile(benchmark::State& state, ReadFn readAt)
{
    std::vector<char> buffer(kReadSize);
    uint64_t offset = 0;
    for (auto _ : state)
    {
        size_t got = readAt(buffer.data(), offset);
        // Failures need no separate path: pread's -1 turns into a huge size_t and a failed work
        // item gives 0, and neither equals kReadSize.
        if (got != kReadSize)
        {
            state.SkipWithError("short read");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
        // The file is an exact multiple of the read size, so the last offset, 67043328, plus 65536
        // wraps to 0 and no read crosses the end.
        offset = (offset + kReadSize) % kFileSize;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kReadSize);
}

void BM_Pread(benchmark::State& state)
{
    int fd = ::open(benchFile().path.c_str(), O_RDONLY);
    readWholeFile(state, [fd](char* buffer, uint64_t offset)
                  { return size_t(::pread(fd, buffer, kReadSize, off_t(offset))); });
    ::close(fd);
}

// range(0): 1 carries blocking transfers on the calling thread, 0 hands every one to the
// device's I/O thread.
void BM_FileContext_Read(benchmark::State& state)
{
    kqFileContext::destroyInstance();
    kqSetFileAppFolder(benchFile().app.c_str());
    kqFileContext* context = kqFileContext::getInstance();
    kqFileDescriptor* file = nullptr;
    kqFileWorkItem* open = context->open("host:/big.bin", kqFileWorkItem::kModeRead, file, true);
    if (!open || open->getStatus() != kqFileWorkItem::kStatusComplete)
    {
        state.SkipWithError("open failed");
        return;
    }
    // Only the work item is given up here; the descriptor in file stays open for the reads.
    open->release();
    // The platform device that serves the file (the path may reach it through a virtual one).
    auto* device = dynamic_cast<kqOsxStorageDevice*>(file->_device->getServingDevice());
    if (!device)
    {
        state.SkipWithError("no platform device");
        return;
    }
    device->setInlineBlockingTransfers(state.range(0) != 0);
    readWholeFile(state,
                  [&](char* buffer, uint64_t offset)
                  {
                      kqFileWorkItem* item = context->queueRead(buffer, kReadSize, offset, file, true);
                      // The byte count is copied before the release, after which the item must not
                      // be touched. A null item counts as 0 bytes.
                      size_t got = item && item->getStatus() == kqFileWorkItem::kStatusComplete
                                       ? item->_bytesProcessed
                                       : 0;
                      if (item)
                          item->release();
                      return got;
                  });
    // The file is closed and its descriptor released while the context still exists; the app
    // folder is reset only after the context is gone.
    kqFileWorkItem* close = context->close(file, true);
    if (close)
        close->release();
    file->release();
    kqFileContext::destroyInstance();
    kqSetFileAppFolder(nullptr);
}

BENCHMARK(BM_Pread)->UseRealTime();
// Wall time matters here: with Arg(0) the calling thread waits while another does the transfer,
// and its own CPU time would leave that out.
BENCHMARK(BM_FileContext_Read)->Arg(1)->Arg(0)->UseRealTime();

} // namespace
