// A load whose directory has no room for the root's objects fails, saying so: it never
// reports success with the objects missing. What the file made goes when nothing holds it.
#include <string>
#include <vector>

#include "engine/core/memory/kqHeapMemoryPool.h"
#include "engine/core/objectfiles/kqKQZFormat.h"
#include "engine/core/objectfiles/kqKQZSaver.h"
#include "engine/core/objectfiles/tests/support_objectfiles.h"
#include "engine/core/system/tests/kqReportCapture.h"

namespace Vyx::Core::Test
{

namespace
{

class KqzDirectoryRoomTest : public BlockCountedTest
{
};

TEST_F(KqzDirectoryRoomTest, ADirectoryWithoutRoomForTheRootFailsTheLoad)
{
    constexpr int kChildren = 4000;
    kqObjectDirectory* source = kqObjectDirectory::instantiateFromPool();
    for (int i = 0; i < kChildren; ++i)
    {
        auto* c = kqTestChild::instantiateFromPool();
        c->_value = i;
        source->appendObject(c, kUnnamed);
        c->release();
    }
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_EQ(kqKQZBuildFile(source, kqKQZ::kPlatformThis, kqKQZSaveOptions{}, bytes, error), kSuccess) << error;
    source->release();
    putFile("ram:/room.kqz", std::string(bytes.begin(), bytes.end()));
    const int32_t before = kqTestChild::getClassMetaSafe()->getInstanceCount(false);

    // The directory and its lists live in a pool far smaller than the lists of 4,000 objects.
    std::vector<uint8_t> region(64u << 10);
    kqHeapMemoryPool pool;
    ASSERT_EQ(pool.setMemory(region.data(), region.size()), kSuccess);
    ASSERT_EQ(pool.activate(), kSuccess);
    for (bool rootAll : {false, true})
    {
        SCOPED_TRACE(rootAll ? "every object" : "the root's objects");
        kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool(&pool);
        ASSERT_NE(d, nullptr);
        kqObjectFileOptions options;
        options.rootAllObjects = rootAll;
        kqReportCapture::start();
        EXPECT_EQ(kqObjectDirectory::read(d, "ram:/room.kqz", kBlocking, &options, false), kFailure);
        kqReportCapture::stop();
        // The pool says what it could not give; the load says what that meant.
        bool said = false;
        for (const std::string& text : kqReportCapture::texts())
            said = said || text.find("kqz: ram:/room.kqz: no memory for the directory's lists") != std::string::npos;
        EXPECT_TRUE(said);
        EXPECT_EQ(d->getObjectCount(), 0);
        d->release();
        EXPECT_EQ(kqTestChild::getClassMetaSafe()->getInstanceCount(false), before);
    }
    pool.deactivate();

    // With room, the same file loads whole.
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    ASSERT_EQ(kqObjectDirectory::read(d, "ram:/room.kqz", kBlocking, nullptr, false), kSuccess);
    EXPECT_EQ(d->getObjectCount(), kChildren);
    d->release();
}

} // namespace

} // namespace Vyx::Core::Test
