// Image files on several threads at once: the externalimages resolver, reached by every thread
// that reads or writes object files, walks, grows and prunes its list under one lock; PNG loads
// and saves each carry their own libpng pool.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/files/kqFile.h"
#include "engine/core/objectfiles/kqReferenceResolver.h"
#include "engine/core/strings/kqObjectHandleManager.h"
#include "engine/core/system/kqCore.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/gfx/image/files/kqImageDecode.h"
#include "engine/gfx/image/files/kqImageFiles.h"
#include "engine/gfx/image/files/kqPngCodec.h"
#include "engine/gfx/image/files/tests/support_image_fixtures.h"

using namespace Vyx;
using namespace Vyx::Gfx;
using namespace Vyx::Gfx::Test;

namespace
{

// Registration brackets each test, so whatever a test takes from the engine has to be released,
// and its threads joined, before TearDown unregisters the core.
class ImageFileThreads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        kqGfxRegister();
    }
    void TearDown() override { Core::kqCoreUnregister(); }

    // A failed ASSERT leaves only this helper, not the test that called it; the test runs on with
    // the failure recorded.
    static void putFile(const char* path, const Bytes& bytes)
    {
        Core::kqFile f;
        ASSERT_EQ(f.open(path, Core::kqFile::kModeWrite), Core::kSuccess);
        ASSERT_EQ(f.write(bytes.data(), int64_t(bytes.size())), int64_t(bytes.size()));
        f.close();
    }
};

TEST_F(ImageFileThreads, ThreadsResolveAndReferToImagesAtOnce)
{
    // The threads below create contexts and resolve names through engine services, so the handle
    // manager has to exist before they start.
    ASSERT_NE(Core::kqObjectHandleManager::getCurrent(), nullptr);
    const char* names[] = {"a.bmp", "b.bmp", "c.bmp", "d.bmp"};
    for (const char* name : names)
        putFile((std::string("ram:/mt/") + name).c_str(), writeBmpFixture(24, 1, 1, {}, {{1, 2, 3}}));
    kqImageReferenceResolver* resolver = kqImageReferenceResolver::instantiateFromPool(nullptr);
    std::atomic<int> misses{0};
    std::vector<std::thread> threads;
    // Each thread starts at a different name and steps through all four, so at one moment the
    // threads tend to work on different images: thread 2 at i = 5 takes index 7 % 4 = 3, "d.bmp".
    // Over 40 rounds each thread asks for each name ten times.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                // The base path is changed twice per round, so every thread needs a context of its
                // own; only the resolver is shared.
                Core::kqReferenceResolverContext* context =
                    Core::kqReferenceResolverContext::instantiateFromPool(nullptr);
                for (int i = 0; i < 40; ++i)
                {
                    // Reading grows the list; writing walks it and drops images that are gone.
                    context->setBasePath("ram:/mt/file.kqx");
                    Core::kqObject* image = resolver->resolveReference(names[(i + t) % 4], context);
                    if (!image)
                    {
                        misses.fetch_add(1);
                        continue;
                    }
                    // The base path now names another directory than the one the image was
                    // resolved from, yet the reference must come back as the bare name first
                    // given.
                    context->setBasePath("data/file.kqx");
                    Core::kqStringRef text = resolver->makeReference(image, context);
                    if (!text.c_str() || strcmp(text.c_str(), names[(i + t) % 4]) != 0)
                        misses.fetch_add(1);
                    // Dropping the reference every round is what lets images go away while other
                    // threads are walking the list.
                    image->release();
                }
                context->release();
            });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(misses.load(), 0);
    resolver->release();
}

TEST_F(ImageFileThreads, PngLoadsAndSavesRunOnSeveralThreadsAtOnce)
{
    // libpng's pool is its memory pointer, not a process-wide variable one call clears.
    PngFixture png;
    png.colourType = 6;
    // The samples run from 0 to 59 x 3 = 177, so each fits in a byte and no two are alike; a
    // swapped channel or row would show in the comparison.
    for (int i = 0; i < 5 * 3 * 4; ++i)
        png.samples.push_back(uint32_t(i * 3));
    const Bytes file = writePngFixture(png);
    // Decoded once before any thread starts, this result is the reference that the threads only
    // read.
    kqImageBufferSink first;
    kqMemoryByteSource once(file.data(), file.size());
    ASSERT_TRUE(kqReadPng(once, first).ok());
    std::atomic<int> misses{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 30; ++i)
                {
                    kqImageBufferSink sink;
                    kqMemoryByteSource source(file.data(), file.size());
                    if (!kqReadPng(source, sink).ok() || sink.data != first.data)
                        misses.fetch_add(1);
                    kqPngPicture picture;
                    picture.format = "r8g8b8a8";
                    picture.width = sink.width;
                    picture.height = sink.height;
                    // The picture borrows the sink's pixels, so the sink has to outlive the
                    // kqWritePng call. The rows are packed, which makes the stride exactly four
                    // bytes per pixel.
                    picture.pixels = sink.data[0].data();
                    picture.stride = size_t(sink.width) * 4;
                    kqBufferByteTarget written;
                    if (kqWritePng(picture, written, nullptr) != nullptr || written.bytes.empty())
                        misses.fetch_add(1);
                }
            });
    // The workers only count misses; the total is checked after the joins, when no thread can
    // still add to it.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(misses.load(), 0);
}

} // namespace
