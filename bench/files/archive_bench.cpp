// Every file of a 64 MiB archive of compressible data read through the mounted archive,
// against a one-shot raw inflate of the same blocks with zlib alone.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "engine/core/files/kqArchive.h"
#include "engine/core/files/kqArchiveWriter.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/system/kqCore.h"

using namespace Vyx::Core;

namespace
{

// Builds one block-compressed archive of 64 generated files of 1 MiB in a temporary folder and
// keeps a copy of its bytes in memory. One benchmark mounts the file and reads every entry whole
// through the file context; the other reads the table of contents itself and inflates each block
// straight from the memory copy. Both count the same uncompressed bytes per pass, so their
// throughputs compare directly. The mounted run rebuilds the shared file context and archive state
// around itself, because it points the app folder at the temporary one.
constexpr int kFiles = 64;
constexpr uint32_t kFileSize = 1u << 20;

std::vector<uint8_t> fileBytes(int index)
{
    static const char kWords[] = "strum chord fret tempo beat riff verse chorus bridge solo ";
    std::vector<uint8_t> bytes(kFileSize);
    // The index seeds the generator, so files differ from one another while a rerun gives the same
    // bytes.
    uint32_t x = uint32_t(index) * 2654435761u + 1;
    for (uint32_t i = 0; i < kFileSize; ++i)
    {
        if (i % 48 == 0)
            x = x * 1103515245u + 12345u;
        // The shift from the upper half of x holds for 48 bytes, so the words run on in order for
        // that long and then jump, which leaves plenty of repeats to compress. The minus one keeps
        // the terminating zero out of the text.
        bytes[i] = uint8_t(kWords[(i + (x >> 16)) % (sizeof kWords - 1)]);
    }
    return bytes;
}

struct BenchArchive
{
    std::string root, app, path;
    std::vector<uint8_t> bytes; // the whole archive, for the zlib side
    BenchArchive()
    {
        std::string pattern = "/tmp/vyx_kqa_bench_XXXXXX";
        // mkdtemp replaces the X's in place, so the folder's name can be taken from pattern only
        // after the call.
        if (!mkdtemp(pattern.data()))
            std::abort();
        root = pattern;
        app = root + "/app";
        path = app + "/bench.kqa";
        mkdir(app.c_str(), 0777);
        kqArchiveWriter::Options options;
        options.storage = kqArchiveWriter::kStorageBlocks;
        kqArchiveWriter writer(options);
        for (int i = 0; i < kFiles; ++i)
            writer.add("songs/" + std::to_string(i) + ".bin", kFileSize, [i](std::vector<uint8_t>& out) {
                out = fileBytes(i);
                return true;
            });
        kqArchiveMemorySink sink;
        if (!writer.write(sink))
            std::abort();
        bytes = sink.bytes;
        FILE* file = std::fopen(path.c_str(), "wb");
        // fclose is checked too, since buffered bytes may reach the disk only then and a full disk
        // would show up there.
        if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0)
            std::abort();
    }
    // Removes from the inside out, because rmdir takes only empty folders. Nothing here makes
    // root/tmp; if it does not exist, that rmdir simply fails and the result is ignored.
    ~BenchArchive()
    {
        ::unlink(path.c_str());
        ::rmdir(app.c_str());
        ::rmdir((root + "/tmp").c_str());
        ::rmdir(root.c_str());
    }
};

BenchArchive& benchArchive()
{
    // Built on the first call and destroyed at program exit, so both benchmarks share one archive
    // and pointers into its bytes stay valid throughout a run.
    static BenchArchive archive;
    return archive;
}

void BM_Archive_Read(benchmark::State& state)
{
    BenchArchive& bench = benchArchive();
    // The game's configuration: the Core started, its memory context active.
    kqCoreRegister(kqCoreHeaderVersion);
    // The old context goes before the app folder changes, so getInstance below makes one with the
    // new folder already set.
    kqFileContext::destroyInstance();
    kqSetFileAppFolder(bench.app.c_str());
    kqFileContext* context = kqFileContext::getInstance();
    kqArchive::shutdown();
    kqArchive::initialize();
    kqArchive* archive = kqArchive::instantiateFromPool(nullptr);
    if (archive->mount("host:/bench.kqa", nullptr) != kSuccess)
    {
        state.SkipWithError("mount failed");
        archive->release();
        return;
    }
    std::vector<kqFileDescriptor*> files(kFiles, nullptr);
    // The names match those given to the writer, songs/0.bin to songs/63.bin. The open's work item
    // is released at once, while the descriptor in files[i] is kept for the reads; a slot still
    // null counts as a failed read below.
    for (int i = 0; i < kFiles; ++i)
        if (kqFileWorkItem* open =
                context->open(("songs/" + std::to_string(i) + ".bin").c_str(), kqFileWorkItem::kModeRead, files[i], true))
            open->release();
    std::vector<uint8_t> buffer(kFileSize);
    for (auto _ : state)
        for (int i = 0; i < kFiles; ++i)
        {
            kqFileWorkItem* item = files[i] ? context->queueRead(buffer.data(), kFileSize, 0, files[i], true) : nullptr;
            bool read = item && item->getStatus() == kqFileWorkItem::kStatusComplete;
            if (item)
                item->release();
            if (!read)
            {
                state.SkipWithError("read failed");
                break;
            }
            benchmark::DoNotOptimize(buffer.data());
        }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFiles * kFileSize);
    // Teardown runs against the set-up: descriptors close before the archive they read from is
    // unmounted, and the Core goes last.
    for (kqFileDescriptor* file : files)
        if (file)
        {
            if (kqFileWorkItem* close = context->close(file, true))
                close->release();
            file->release();
        }
    archive->unmount();
    archive->release();
    kqArchive::shutdown();
    kqFileContext::destroyInstance();
    kqSetFileAppFolder(nullptr);
    kqCoreUnregister();
}

void BM_Inflate_Raw(benchmark::State& state)
{
    BenchArchive& bench = benchArchive();
    uint32_t words[12];
    bool swapped = false;
    if (!kqArchiveReadHeader(bench.bytes.data(), bench.bytes.size(), words, swapped, nullptr))
    {
        state.SkipWithError("bad archive");
        return;
    }
    // Rounds the byte size up to whole 32-bit words: 10 bytes give (10 + 3) / 4 = 3 words. The
    // copy also gives the table the alignment that a byte vector does not promise.
    std::vector<uint32_t> toc((words[kqArchiveWordTocSize] + 3) / 4);
    std::memcpy(toc.data(), bench.bytes.data() + kqArchiveHeaderSize, words[kqArchiveWordTocSize]);
    kqArchiveIndex index;
    kqArchiveLoadToc(toc.data(), words, swapped, bench.bytes.size(), index, nullptr);
    struct Block
    {
        const uint8_t* data;
        uint32_t length;
        uint32_t size;
    };
    std::vector<Block> blocks;
    for (uint32_t f = 0; f < index.count; ++f)
        for (uint32_t k = 0; k < kqArchiveBlockCount(index.infos[f].size); ++k)
        {
            kqArchiveBlockPlace place;
            index.block(index.infos[f], k, place);
            const uint8_t* at = bench.bytes.data() + index.infos[f].offset + place.start;
            // A block starts with its compressed length in two bytes, high byte first: 0x12 0x34
            // means 4660 bytes follow. The data pointer skips those two, and place.length is the
            // size expected after inflating.
            blocks.push_back({at + 2, uint32_t(at[0]) << 8 | at[1], place.length});
        }
    std::vector<uint8_t> buffer(kqArchiveBlockSize);
    for (auto _ : state)
        for (const Block& b : blocks)
        {
            z_stream stream;
            std::memset(&stream, 0, sizeof stream);
            // Negative window bits select raw deflate, without zlib header or checksum, with a 32
            // KiB window. The memset before it leaves the allocator fields null, which makes zlib
            // use its own.
            inflateInit2(&stream, -15);
            stream.next_in = const_cast<Bytef*>(b.data);
            stream.avail_in = b.length;
            stream.next_out = buffer.data();
            stream.avail_out = b.size;
            if (inflate(&stream, Z_FINISH) != Z_STREAM_END)
                state.SkipWithError("inflate failed");
            inflateEnd(&stream);
            benchmark::DoNotOptimize(buffer.data());
        }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFiles * kFileSize);
}

BENCHMARK(BM_Archive_Read)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Inflate_Raw)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
