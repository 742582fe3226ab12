// Platform object files read in pieces: the checks follow the pieces that have landed, and
// what lies ahead of them (references, blocks) is checked once every piece is in. Files of
// many small pieces load as the whole file does, and refuse what it refuses.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <random>
#include <string>
#include <vector>

#include "engine/core/files/kqFileContext.h"
#include "engine/core/objectfiles/kqKQZFormat.h"
#include "engine/core/objectfiles/kqKQZLoader.h"
#include "engine/core/objectfiles/kqKQZSaver.h"
#include "engine/core/objectfiles/tests/support_objectfiles.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/tests/kqReportCapture.h"

namespace Vyx::Core::Test
{

namespace
{

// Holder i carries the id kMagicId + i and child i the value kMagicId + 0x10000 + i, so one word
// search finds either image. The two ranges stay apart while a chain has at most 0x10000 holders.
constexpr int32_t kMagicId = 0x7A11ED00;

// Each test makes a chain, turns it into file bytes, perhaps patches words in them, and loads them
// back under a chosen piece size. The static helpers find images by their id words, so no test
// depends on fixed file offsets.
class KqzPiecesTest : public ObjectFilesTest
{
protected:
    void TearDown() override
    {
        // The piece settings outlive a single load, so they go back to 0 and false here; otherwise
        // the next test would read with this one's pieces.
        kqKQZPiecesForTest(0, false);
        ObjectFilesTest::TearDown();
    }

    // n holders and n children, in turn; holder i holds child i + 1 by a counted reference
    // (an object further on in the file) and a block of its own.
    kqObjectDirectory* makeChain(int n, uint32_t blockSize)
    {
        // The 5 is the step of the block pattern: byte j of holder i's block is uint8_t(j * 5 +
        // i), which the tests compute again after loading.
        return makeHolderChain(n, blockSize, {kMagicId, kMagicId + 0x10000, 5, true});
    }

    std::vector<uint8_t> build(kqObjectDirectory* d) { return kqzBytesOf(d); }

    kqObjectDirectory* load(const std::vector<uint8_t>& bytes, kqResult& result, bool blocking)
    {
        putFile("ram:/pieces.kqz", std::string(bytes.begin(), bytes.end()));
        // The directory is returned whether or not the read succeeded, and the caller must release
        // it in both cases.
        kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
        result = kqObjectDirectory::read(d, "ram:/pieces.kqz", blocking ? kBlocking : kNonBlocking, nullptr, false);
        // _loader stays set while a non-blocking read is under way. Each turn lets the file
        // context move on before the loader is asked again; the turn limit keeps a stalled read
        // from hanging the test.
        for (int turn = 0; result == kSuccess && d->_loader && turn < 100000; ++turn)
        {
            kqFileContext::getInstance()->update();
            result = kqObjectDirectory::updateRead(d, kNonBlocking);
        }
        return d;
    }

    // Where the image of the object with this id word starts in the file.
    static size_t imageOf(const std::vector<uint8_t>& bytes, int32_t id, kqMetaObject* meta, const char* field)
    {
        size_t idAt = size_t(meta->getField(field)->_offset);
        // The first matching word wins, so the id must not turn up earlier in the file as other
        // data. The at >= idAt test keeps the subtraction from wrapping below zero.
        for (size_t at = kqKQZ::kFixedHeaderSize; at + 4 <= bytes.size(); at += 4)
            if (memcmp(&bytes[at], &id, 4) == 0 && at >= idAt)
                return at - idAt;
        ADD_FAILURE() << "no image of " << id;
        return 0;
    }
    static size_t holderAt(const std::vector<uint8_t>& bytes, int i)
    {
        return imageOf(bytes, kMagicId + i, kqKqxHolder::getClassMetaSafe(), "_id");
    }
    static size_t childAt(const std::vector<uint8_t>& bytes, int i)
    {
        return imageOf(bytes, kMagicId + 0x10000 + i, kqTestChild::getClassMetaSafe(), "_value");
    }
    static uint32_t word(const std::vector<uint8_t>& bytes, size_t at)
    {
        uint32_t v;
        memcpy(&v, &bytes[at], 4);
        return v;
    }
    static void setWord(std::vector<uint8_t>& bytes, size_t at, uint32_t v) { memcpy(&bytes[at], &v, 4); }
};

int32_t liveObjects()
{
    // Source chains count too while they are alive, so tests compare this with a value taken after
    // the chain was built, not with zero.
    return kqKqxHolder::getClassMetaSafe()->getInstanceCount(false) +
           kqTestChild::getClassMetaSafe()->getInstanceCount(false);
}

TEST_F(KqzPiecesTest, ManyPiecesLoadAsTheWholeFileDoes)
{
    constexpr int kHolders = 300;
    kqObjectDirectory* d = makeChain(kHolders, 1000);
    std::vector<uint8_t> bytes = build(d);
    ASSERT_GT(bytes.size(), 300000u);
    struct Case
    {
        // A size of 0 stands for the loader's usual pieces.
        uint32_t pieceSize;
        bool checkLate, blocking;
    };
    const Case cases[] = {{0, false, true},    {0, false, false},   {4096, false, true}, {4096, true, true},
                          {4096, true, false}, {65536, false, false}, {65536, true, true}, {1000, true, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "pieces " << c.pieceSize << (c.checkLate ? ", late" : "")
                                        << (c.blocking ? ", blocking" : ", step by step"));
        // The setting has to be in place before the load starts.
        kqKQZPiecesForTest(c.pieceSize, c.checkLate);
        kqResult result;
        kqObjectDirectory* back = load(bytes, result, c.blocking);
        ASSERT_EQ(result, kSuccess);
        ASSERT_EQ(back->getObjectCount(), 2 * kHolders);
        for (int32_t i = 0; i < 2 * kHolders; ++i)
        {
            ASSERT_TRUE(d->getObject(i)->isAlikeDeep(back->getObject(i))) << i;
            EXPECT_EQ(back->getObjectName(i).getHash(), d->getObjectName(i).getHash());
        }
        for (int32_t i = 0; i < kHolders; ++i)
        {
            auto* h = static_cast<kqKqxHolder*>(back->getObject(2 * i));
            // Holders sit at even indices and children at odd ones, so holder i's child i + 1 is
            // at 2 * (i + 1) + 1 = 2 * i + 3. Holder 0 points at index 3; the last holder has no
            // next child and holds null.
            kqObject* next = i + 1 < kHolders ? back->getObject(2 * i + 3) : nullptr;
            EXPECT_EQ(h->_pair[0], next) << i;
            // No holder comes before child 0, so only the directory counts it.
            EXPECT_EQ(back->getObject(2 * i + 1)->getRefCount(), i ? 2u : 1u) << "the directory and the holder before";
            // The block's last byte shows that the whole block arrived: for holder 0 it is 4995
            // modulo 256, which is 131.
            EXPECT_EQ(static_cast<uint8_t*>(h->_bytes._block)[999], uint8_t(999 * 5 + i));
        }
        back->release();
    }
    d->release();
}

TEST_F(KqzPiecesTest, WhatLiesAheadIsCheckedOnceEveryPieceIsIn)
{
    constexpr int kHolders = 64;
    kqObjectDirectory* d = makeChain(kHolders, 256);
    const std::vector<uint8_t> good = build(d);
    size_t first = holderAt(good, 0);
    size_t pairAt = size_t(kqKqxHolder::getClassMetaSafe()->getField("_pair")->_offset);
    size_t bytesAt = size_t(kqKqxHolder::getClassMetaSafe()->getField("_bytes")->_offset);
    // Holder 0 points at child 1; the images of one section lie as far apart as in the file.
    uint32_t second = word(good, first + pairAt);
    // Moves the known encoded pointer by the distance between two images. This holds only while
    // both lie in the same section and the sum stays within the offset bits, which a chain this
    // small does.
    auto encoded = [&](size_t image) { return second + uint32_t(image - childAt(good, 1)); };
    uint32_t lastChild = encoded(childAt(good, kHolders - 1)), lastHolder = encoded(holderAt(good, kHolders - 1));
    // More than 4096 bytes is over eight pieces of 512, so the target lies well beyond the piece
    // that holds the reference.
    ASSERT_GT(lastChild - second, 4096u) << "far enough for several pieces";
    struct Case
    {
        const char* what;
        size_t at;
        uint32_t value;
        bool loads;
    };
    // Each case changes the value of a slot that is already listed, so the location lists stay
    // valid and only the target is judged. The word 8 bytes into _bytes is its encoded block
    // pointer.
    const Case cases[] = {
        {"a reference to the last child", first + pairAt, lastChild, true},
        {"a reference into the middle of the last child", first + pairAt, lastChild + 8, false},
        {"a reference to a holder where a child belongs", first + pairAt, lastHolder, false},
        {"a block over the last holder's image", first + bytesAt + 8, lastHolder, false},
    };
    const int32_t before = liveObjects();
    for (uint32_t pieceSize : {0u, 512u})
        for (bool late : {false, true})
            for (const Case& c : cases)
            {
                SCOPED_TRACE(testing::Message() << c.what << ", pieces " << pieceSize << (late ? ", late" : ""));
                kqKQZPiecesForTest(pieceSize, late);
                std::vector<uint8_t> bytes = good;
                setWord(bytes, c.at, c.value);
                kqReportCapture::start();
                kqResult result;
                kqObjectDirectory* back = load(bytes, result, true);
                kqReportCapture::stop();
                EXPECT_EQ(result == kSuccess, c.loads);
                // A refused load must leave the directory empty, not partly filled.
                EXPECT_EQ(back->getObjectCount(), c.loads ? 2 * kHolders : 0);
                back->release();
                EXPECT_EQ(liveObjects(), before);
            }
    d->release();
}

TEST_F(KqzPiecesTest, MutatedFilesInPiecesLoadOrFailCleanly)
{
    kqObjectDirectory* d = makeChain(24, 96);
    const std::vector<uint8_t> good = build(d);
    // The fixed seed makes a failing round repeatable.
    std::mt19937 random(125);
    const int32_t before = liveObjects();
    kqReportCapture::start();
    for (int i = 0; i < 2000; ++i)
    {
        // Sizes run through 256, 512 and 1024 while lateness and blocking change with i modulo 4,
        // so every 12 rounds cover all combinations.
        kqKQZPiecesForTest(256u << (i % 3), i % 2 == 0);
        std::vector<uint8_t> bytes = good;
        // One to three bytes change, all behind the fixed header. A new byte may equal the old
        // one, so either result is accepted and only the object count is checked.
        for (int f = 1 + int(random() % 3); f > 0; --f)
            bytes[kqKQZ::kFixedHeaderSize + random() % (bytes.size() - kqKQZ::kFixedHeaderSize)] = uint8_t(random());
        kqResult result;
        kqObjectDirectory* back = load(bytes, result, i % 4 < 2);
        back->release();
        // Stops at the first difference, since one leaked object would upset the count in all
        // later rounds.
        ASSERT_EQ(liveObjects(), before) << i;
    }
    kqReportCapture::stop();
    d->release();
}

TEST_F(KqzPiecesTest, AFileOfMorePiecesThanTheContextHasWorkItemsStillLoads)
{
    // About 1.5 MB: two pieces of the usual size and a head, more than a context of three
    // work items can hold beside the header block's read.
    kqObjectDirectory* d = makeChain(1400, 1000);
    const std::vector<uint8_t> bytes = build(d);
    ASSERT_GT(bytes.size(), 1400000u);
    HostFolder folder("vyx_kqz_items", 3);
    ASSERT_TRUE(folder.made());
    ASSERT_TRUE(folder.put("big.kqz", bytes));
    ASSERT_NE(kqFileContext::getInstance(), nullptr);
    for (bool blocking : {true, false})
    {
        SCOPED_TRACE(blocking ? "blocking" : "step by step");
        kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
        kqResult result = kqObjectDirectory::read(back, "host:/big.kqz", blocking ? kBlocking : kNonBlocking, nullptr, false);
        for (int turn = 0; result == kSuccess && back->_loader && turn < 1000000; ++turn)
        {
            kqFileContext::getInstance()->update();
            result = kqObjectDirectory::updateRead(back, kNonBlocking);
        }
        EXPECT_EQ(result, kSuccess);
        ASSERT_EQ(back->getObjectCount(), 2800);
        // Index 2798 is holder 1399, the last one. Its block ends in 6394 modulo 256, which is
        // 250.
        auto* last = static_cast<kqKqxHolder*>(back->getObject(2798));
        EXPECT_EQ(last->_id, kMagicId + 1399);
        EXPECT_EQ(static_cast<uint8_t*>(last->_bytes._block)[999], uint8_t(999 * 5 + 1399));
        back->release();
    }
    d->release();
}

// The count includes the "." and ".." entries and the descriptor opendir itself uses, so only the
// difference between two calls means anything. It returns 0 if the folder can't be opened.
int openFileCount()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd"))
    {
        while (readdir(d))
            ++n;
        closedir(d);
    }
    return n;
}

TEST_F(KqzPiecesTest, ALoadRefusedForWantOfWorkItemsClosesItsFile)
{
    // A hundred blocks of 2000 bytes make over 200000 bytes, about 49 pieces of 4 KiB.
    kqObjectDirectory* d = makeChain(100, 2000);
    const std::vector<uint8_t> bytes = build(d);
    HostFolder folder("vyx_kqz_close", 16);
    ASSERT_TRUE(folder.made());
    ASSERT_TRUE(folder.put("short.kqz", bytes));
    kqFileContext* files = kqFileContext::getInstance();
    ASSERT_NE(files, nullptr);
    // Pieces of 4 KiB: far more of them than the context's 16 work items, some held elsewhere.
    kqKQZPiecesForTest(4096, false);
    const int32_t before = liveObjects();
    kqReportCapture::start();
    for (int held : {0, 6, 12})
    {
        SCOPED_TRACE(testing::Message() << held << " items held elsewhere");
        std::vector<kqFileWorkItem*> items;
        // create may give null once the pool is used up; such items are left out.
        for (int i = 0; i < held; ++i)
            if (kqFileWorkItem* item = kqFileWorkItem::create(files->getWorkItemPool()))
                items.push_back(item);
        // Taken just before the read, so that only a descriptor left open by the load can change
        // it.
        const int open = openFileCount();
        kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
        EXPECT_EQ(kqObjectDirectory::read(back, "host:/short.kqz", kBlocking, nullptr, false), kFailure);
        back->release();
        EXPECT_EQ(openFileCount(), open) << "the file is closed";
        EXPECT_EQ(liveObjects(), before);
        // Returned before the next round; otherwise the held items would add up to 18, more than
        // the 16 there are.
        for (kqFileWorkItem* item : items)
            item->release();
    }
    kqReportCapture::stop();
    d->release();
}

} // namespace

} // namespace Vyx::Core::Test
