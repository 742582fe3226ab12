// Platform object files loaded blocking from a file on disk, their pieces read by the file
// context's service thread through the device's I/O thread, while another thread reads a
// second file through the same context: both get their bytes, and a file refused early (its
// later pieces still in flight) leaves the counts as they were.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/files/kqFile.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/objectfiles/kqKQZFormat.h"
#include "engine/core/objectfiles/kqKQZLoader.h"
#include "engine/core/objectfiles/kqKQZSaver.h"
#include "engine/core/objectfiles/tests/support_objectfiles.h"
#include "engine/core/system/tests/kqReportCapture.h"

namespace Vyx::Core::Test
{

namespace
{

constexpr int32_t kFirstId = 0x7A11ED00;

class KqzHostReads : public ObjectFilesTest
{
protected:
    std::optional<HostFolder> _folder;

    void SetUp() override
    {
        ObjectFilesTest::SetUp();
        _folder.emplace("vyx_kqz_host");
        ASSERT_TRUE(_folder->made());
        ASSERT_NE(kqFileContext::getInstance(), nullptr);
    }
    void TearDown() override
    {
        kqKQZPiecesForTest(0, false);
        _folder.reset();
        ObjectFilesTest::TearDown();
    }
    void put(const char* name, const std::vector<uint8_t>& bytes) { ASSERT_TRUE(_folder->put(name, bytes)); }
    // n holders, each with a block and a counted reference to the next holder's child.
    std::vector<uint8_t> chain(int n, uint32_t blockSize)
    {
        kqObjectDirectory* d = makeHolderChain(n, blockSize, {kFirstId, 0, 3, false});
        std::vector<uint8_t> file = kqzBytesOf(d);
        d->release();
        return file;
    }
};

int32_t liveObjects()
{
    return kqKqxHolder::getClassMetaSafe()->getInstanceCount(false) +
           kqTestChild::getClassMetaSafe()->getInstanceCount(false);
}

TEST_F(KqzHostReads, LoadsFromDiskAndAnotherThreadsReadsBothGetTheirBytes)
{
    constexpr int kHolders = 600;
    const std::vector<uint8_t> good = chain(kHolders, 1500);
    put("chain.kqz", good);
    // The first holder names a class the file does not have: refused in the first piece.
    std::vector<uint8_t> refused = good;
    size_t idAt = size_t(kqKqxHolder::getClassMetaSafe()->getField("_id")->_offset);
    for (size_t at = kqKQZ::kFixedHeaderSize + idAt; at + 4 <= refused.size(); at += 4)
        if (memcmp(&refused[at], &kFirstId, 4) == 0)
        {
            refused[at - idAt] = 0x77;
            break;
        }
    put("refused.kqz", refused);
    std::vector<uint8_t> other(300000);
    for (size_t i = 0; i < other.size(); ++i)
        other[i] = uint8_t(i * 31 + 7);
    put("other.bin", other);
    const int32_t before = liveObjects();
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0}, reads{0};
    std::thread reader([&] {
        std::vector<uint8_t> got(other.size());
        while (!stop || reads == 0)
        {
            kqFile* f = kqFile::instantiateFromPool();
            bool same = f->open("host:/other.bin", kqFileWorkItem::kModeRead) == kSuccess &&
                        f->read(got.data(), int64_t(got.size())) == int64_t(got.size()) && got == other;
            f->close();
            f->release();
            wrong += !same;
            ++reads;
        }
    });
    kqReportCapture::start();
    for (uint32_t pieceSize : {0u, 4096u, 65536u})
    {
        SCOPED_TRACE(testing::Message() << "pieces " << pieceSize);
        kqKQZPiecesForTest(pieceSize, false);
        for (int round = 0; round < 3; ++round)
        {
            kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
            ASSERT_EQ(kqObjectDirectory::read(back, "host:/chain.kqz", kBlocking, nullptr, false), kSuccess);
            ASSERT_EQ(back->getObjectCount(), 2 * kHolders);
            auto* last = static_cast<kqKqxHolder*>(back->getObject(2 * kHolders - 2));
            EXPECT_EQ(last->_id, kFirstId + kHolders - 1);
            EXPECT_EQ(static_cast<uint8_t*>(last->_bytes._block)[1499], uint8_t(1499 * 3 + kHolders - 1));
            back->release();
            EXPECT_EQ(liveObjects(), before);
            back = kqObjectDirectory::instantiateFromPool();
            EXPECT_EQ(kqObjectDirectory::read(back, "host:/refused.kqz", kBlocking, nullptr, false), kFailure);
            EXPECT_EQ(back->getObjectCount(), 0);
            back->release();
            EXPECT_EQ(liveObjects(), before);
        }
    }
    kqReportCapture::stop();
    stop = true;
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace

} // namespace Vyx::Core::Test
