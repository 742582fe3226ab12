// Platform object files whose reads do not land whole: wherever the file is cut (before the
// images, between pieces, or in the last plain block, after the slots were patched), the load
// fails with one message and gives back everything it made or took.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqStorageDevice.h"
#include "engine/core/files/tests/support_devices.h"
#include "engine/core/memory/kqMemoryHandle.h"
#include "engine/core/memory/kqMemoryPool.h"
#include "engine/core/objectfiles/kqKQZFormat.h"
#include "engine/core/objectfiles/kqKQZLoader.h"
#include "engine/core/objectfiles/kqKQZSaver.h"
#include "engine/core/objectfiles/kqObjectFiles.h"
#include "engine/core/objectfiles/tests/support_objectfiles.h"
#include "engine/core/strings/kqHandle.h"
#include "engine/core/system/tests/kqReportCapture.h"

namespace Vyx::Core::Test
{

using namespace kqKQZ;
using namespace Vyx::Core::Testing;

// Files held in memory by their last path component. Reads of the one file named that
// reach the cut come back short (only the bytes before it) or fail outright.
class CutDevice : public kqPhysicalStorageDevice
{
    KQ_DECLARE_CLASS(CutDevice, kqPhysicalStorageDevice)
public:
    using Item = kqFileWorkItem;
    // The largest offset there is: no read can end beyond it, so a device set to it cuts nothing.
    static constexpr uint64_t kNoCut = ~uint64_t(0);
    // A request as it was asked for, not as it was answered, so the log shows the loader's own
    // division of the file.
    struct Read
    {
        uint64_t offset;
        uint32_t size;
    };
    struct File
    {
        std::vector<uint8_t> bytes;
    };

    static CutDevice* make() { return instantiateFromPool(nullptr); }
    // No destructor runs for objects made by the meta object: the containers let go here.
    void userRelease() override
    {
        // Swapping with an empty temporary hands the memory back at once, which clear() need not
        // do for a vector or a string. The base class's part comes last.
        std::map<std::string, File>().swap(files);
        std::vector<Read>().swap(reads);
        std::string().swap(cutFile);
        kqPhysicalStorageDevice::userRelease();
    }
    kqResult open(Item* item) override
    {
        auto found = files.find(baseName(item->_path.c_str()));
        if (found == files.end() || (item->_flags & Item::kModeWrite))
            return unsupported(item);
        // The handle is the address of the map entry, which read() casts back to reach name and
        // bytes. A std::map keeps its entries in place when others are added, so the address stays
        // good while the file is open.
        return openAtOnce(item, &*found, found->second.bytes.size());
    }
    kqResult close(Item* item) override { return closeAtOnce(item); }
    kqResult read(Item* item) override
    {
        auto* file = static_cast<std::pair<const std::string, File>*>(item->_file->_handle);
        const std::vector<uint8_t>& bytes = file->second.bytes;
        // The request is first limited to the file's size. The cut is then compared with that end,
        // so a read that ends exactly at the cut lands whole.
        uint64_t end = std::min<uint64_t>(item->_offset + item->_size, bytes.size());
        bool cut = false;
        {
            // The lock covers the cut's settings and the log, which the test changes from outside.
            // The bytes are copied after it is let go.
            std::lock_guard<std::mutex> guard(lock);
            if (file->first == cutFile)
            {
                reads.push_back({item->_offset, item->_size});
                cut = end > cutAt;
            }
        }
        // The failing form answers before a byte is copied, while the short form below delivers
        // what lies before the cut.
        if (cut && failAtCut)
            return unsupported(item);
        if (cut)
            end = std::max<uint64_t>(cutAt, item->_offset);
        // With a cut at 5000, a read of 4096 bytes at 4096 delivers 904, and one at 8192 delivers
        // none.
        uint64_t n = item->_offset < end ? end - item->_offset : 0;
        if (n)
            memcpy(item->_buffer, bytes.data() + item->_offset, n);
        // A short read is reported as a transfer of fewer bytes, not as an error, so noticing it
        // is left to the caller.
        return transferred(item, n);
    }
    // open, read and close finish inside their own call, so there is no pending work to cancel or
    // wait for.
    kqResult cancel(Item*) override { return kSuccess; }
    kqResult waitWorkItem(Item*, bool) override { return kSuccess; }
    kqResult activate() override
    {
        // Every read reaches read() whole: no buffer joins or splits them.
        _optimalTransferSize = 1;
        _readMediaAlignment = 1;
        _memoryAlignment = 1;
        return kqPhysicalStorageDevice::activate();
    }

    // Name, offset and manner change under one lock, so a read sees either the old cut or the new
    // one. The log starts over, and takeReads() then returns the reads made since this call.
    void cut(const std::string& name, uint64_t at, bool fail)
    {
        std::lock_guard<std::mutex> guard(lock);
        cutFile = name;
        cutAt = at;
        failAtCut = fail;
        reads.clear();
    }
    // Swapping hands over the log and leaves an empty one behind.
    std::vector<Read> takeReads()
    {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<Read> out;
        out.swap(reads);
        return out;
    }

    // Not covered by the lock: makeFiles() puts in both files before the first load begins.
    std::map<std::string, File> files;

private:
    // The folder is ignored: "cut:/lib/dep.kqz" is looked up as "dep.kqz". A path without a slash
    // is used whole, and a null path gives an empty name.
    static std::string baseName(const char* path)
    {
        const char* slash = path ? strrchr(path, '/') : nullptr;
        return slash ? slash + 1 : path ? path : "";
    }
    std::mutex lock;
    std::string cutFile;
    uint64_t cutAt = kNoCut;
    bool failAtCut = false;
    std::vector<Read> reads;
};

KQ_IMPLEMENT_CLASS(CutDevice)
KQ_NO_FIELDS(CutDevice)

namespace
{

// 24576 bytes, the length of six small pieces, so a cut near the end leaves several whole pieces
// of the block before it.
constexpr uint32_t kPlainBytes = 24 * 1024;
constexpr uint32_t kSmallPieces = 4096;
const char* const kMessage = "the file could not be read whole";
// Each text is used by one string of the source, and census() reads the reference count of each
// one's pool entry.
const char* const kTexts[] = {"short child 0", "short child 1", "short word one"};

uint8_t plainByte(uint32_t i)
{
    // The sum is cut to a byte: 0 gives 3, 1 gives 10 and 37 gives 262 - 256 = 6. The pattern
    // repeats after 256 bytes and not sooner, because 7 is odd.
    return uint8_t(i * 7 + 3);
}

// Where in the file: the section table gives each section's file offset.
uint32_t fileOffsetOf(const std::vector<uint8_t>& bytes, uint32_t encoded)
{
    // A table entry is 16 bytes with the section's file offset in its second word, so for section
    // 1 it is read 20 bytes into the table. The offset within the section is added to it.
    return load32(bytes.data() + kSectionTableOffset + 16 * sectionOf(encoded) + 4) + offsetOf(encoded);
}

// The locations of one list of the header block.
std::vector<uint32_t> listOf(const std::vector<uint8_t>& bytes, uint32_t code)
{
    std::vector<uint32_t> out;
    const uint8_t* block = bytes.data() + kFixedHeaderSize;
    uint32_t at = kBlockHeaderSize;
    // Walks the chunks behind the block's own header. The lists differ in length, so the next one
    // is found by adding the size that each chunk states for itself.
    for (uint32_t i = 0; i < load32(block + 16); ++i)
    {
        const uint8_t* c = block + at;
        if (load32(c) == code)
        {
            // The packed locations start where the word at 20 says and run to the chunk's end: a
            // chunk of 64 bytes whose data starts at 24 gives the reader 40. The word at 12 is the
            // number of locations.
            kqKQZNibbleReader r(c + load32(c + 20), load32(c + 16) - load32(c + 20));
            r.getLocations(load32(c + 12), out);
        }
        at += load32(c + 16);
    }
    return out;
}

// What a load may leave behind or change, taken before and after it.
struct Census
{
    uint32_t defaultBlocks;
    std::vector<int32_t> live;
    std::vector<uint32_t> refs;
    // The lists are compared place by place, so census() has to fill them in the same order each
    // time.
    bool operator==(const Census& o) const
    {
        return defaultBlocks == o.defaultBlocks && live == o.live && refs == o.refs;
    }
};

// Lets a failed comparison print both counts in full, which shows what was left behind.
std::ostream& operator<<(std::ostream& out, const Census& c)
{
    out << "blocks " << c.defaultBlocks << ", live";
    for (int32_t n : c.live)
        out << ' ' << n;
    out << ", refs";
    for (uint32_t n : c.refs)
        out << ' ' << n;
    return out;
}

// Each test loads main.kqz from the device, whole or cut. The base's setup runs first and its
// teardown last, so everything made here has to be gone before the base finishes.
class KqzShortReadsTest : public BlockCountedTest
{
protected:
    void SetUp() override
    {
        BlockCountedTest::SetUp();
        _device = CutDevice::make();
        // A fatal check inside a helper only leaves that helper. This form also stops the setup,
        // so no files are built on a device that was not added.
        ASSERT_NO_FATAL_FAILURE(addTestDevice(_device, "cut"));
        makeFiles();
    }
    void TearDown() override
    {
        // The piece size is set through a free function, not kept in the fixture, so it is put
        // back before another test loads.
        kqKQZPiecesForTest(0, false);
        kqReleaseObject(_loadedDependency);
        kqReleaseObject(_source);
        // Only the holder's handle is given back here. The speaker's reference was released in
        // makeFiles(), and releasing it again would be one too many.
        const kqHandleServices* handles = kqGetHandleServices();
        if (_holderHandle && handles)
            handles->release(_holderHandle);
        if (_outside)
        {
            // The binding goes while the object is still alive, so the handle does not point at a
            // released object.
            _handles->unbindObject(_outside);
            _outside->release();
        }
        kqObjectFilesShutDown(); // the loaded dependency's registration goes before the device
        if (kqFileContext* files = kqFileContext::getInstanceIfCreated())
            files->removeStorageDevice(_device);
        kqReleaseObject(_device);
        BlockCountedTest::TearDown();
    }

    std::vector<uint8_t> build(kqObjectDirectory* d) { return kqzBytesOf(d); }

    // A dependency holding "shared" (loaded once and held, as a game holds its libraries), an
    // object known through its handle, and a file reaching both, with strings, a handle, a
    // memory handle and a plain block of bytes.
    void makeFiles()
    {
        kqObjectDirectory* dep = kqObjectDirectory::instantiateFromPool();
        auto* shared = kqTestChild::instantiateFromPool();
        shared->_value = 1234;
        dep->appendNamedObject(shared, kqName("shared"));
        _device->files["dep.kqz"].bytes = build(dep);
        // Name and path are set after the dependency's own bytes are built. They match those it is
        // loaded under below, so main.kqz refers to the directory the test holds.
        dep->setName("dep");
        dep->setPath("cut:/lib/dep.kqz");

        // Belongs to no directory and is known as game.speaker, so the file can reach it by that
        // handle but cannot contain it.
        _outside = kqTestChild::instantiateFromPool();
        _outside->_value = 77;
        _handles->addNamespace(kqStringRef("game"));
        ASSERT_FALSE(_handles->add(_outside, kqHandleName(kqName("game"), kqName("speaker")), false).isNull());

        _source = kqObjectDirectory::instantiateFromPool();
        auto* h = kqKqxHolder::instantiateFromPool();
        h->_id = 0x5407;
        kqTestChild* c[2];
        for (int i = 0; i < 2; ++i)
        {
            c[i] = kqTestChild::instantiateFromPool();
            c[i]->_value = 500 + i;
            c[i]->_label = kTexts[i];
        }
        kqMetaObject* meta = h->getMeta();
        auto* children = static_cast<kqMemoryRefMetaField*>(meta->getField("_children"));
        ASSERT_EQ(children->allocate(h, 2, nullptr), kSuccess);
        for (int i = 0; i < 2; ++i)
        {
            // The block's pointers are written directly, which counts nothing, so a reference is
            // added for each.
            c[i]->addRef();
            static_cast<kqObject**>(h->_children._block)[i] = c[i];
        }
        auto* words = static_cast<kqMemoryRefMetaField*>(meta->getField("_words"));
        ASSERT_EQ(words->allocate(h, 1, nullptr), kSuccess);
        new (h->_words._block) kqStringRef(kTexts[2]);
        // The two links that leave the file: one object of the dependency, found by name, and one
        // found through its handle.
        h->_pair[0] = shared;
        shared->addRef();
        h->_pair[1] = _outside;
        _outside->addRef();
        h->setFieldFromText("_handle", "game.holder");
        std::vector<uint8_t> written;
        h->_all = makeAllKindsWithMemoryHandle(900, 5, written);
        // The plain block is laid out last, behind everything the checks read: the block of
        // the last root object, which reaches nothing.
        auto* tail = kqKqxHolder::instantiateFromPool();
        tail->_id = 0x5408;
        auto* plain = static_cast<kqMemoryRefMetaField*>(meta->getField("_bytes"));
        ASSERT_EQ(plain->allocate(tail, kPlainBytes, nullptr), kSuccess);
        for (uint32_t i = 0; i < kPlainBytes; ++i)
            static_cast<uint8_t*>(tail->_bytes._block)[i] = plainByte(i);
        // The order is relied on: slot 0 is the holder, 1 and 2 are the children whose labels
        // census() reads, and the tail comes last so that its plain block ends the file.
        _source->appendNamedObject(h, kqName("holder"));
        _source->appendNamedObject(c[0], kqName("first"));
        _source->appendObject(c[1], kUnnamed);
        _source->appendNamedObject(h->_all, kqName("all")); // what it reaches is laid out before the tail
        _source->appendNamedObject(tail, kqName("tail"));
        tail->release();
        // Added before the file is built, as the link to "shared" is to be saved as one into this
        // dependency.
        _source->addDependency(dep);
        h->release();
        for (kqTestChild* child : c)
            child->release();
        // The test keeps its own copy of the bytes, from which it works out where to cut.
        _main = build(_source);
        _device->files["main.kqz"].bytes = _main;
        shared->release();
        dep->release();
        // One entry in each of the four lists shows that the saver wrote every kind of link.
        // Without these checks a missing one would go unnoticed and its resolving would not be
        // tested.
        ASSERT_EQ(listOf(_main, kChunkResolveNamedExternals).size(), 1u);
        ASSERT_EQ(listOf(_main, kChunkResolveExternals).size(), 1u);
        ASSERT_EQ(listOf(_main, kChunkResolveHandles).size(), 1u);
        ASSERT_EQ(listOf(_main, kChunkResolveMemoryHandles).size(), 1u);

        // Loaded beforehand and held to the end, so a load of main.kqz finds it present and its
        // reference count can be compared before and after.
        _loadedDependency = kqObjectStreamManager::getInstance()->load("cut:/lib/dep.kqz", "dep", kBlocking, nullptr,
                                                                       true, true);
        ASSERT_NE(_loadedDependency, nullptr);
        // The loaded copy, a different object from the one built above. Links in a loaded main.kqz
        // have to lead to this one.
        _shared = static_cast<kqTestChild*>(_loadedDependency->getObjectByName(kqName("shared")));
        ASSERT_NE(_shared, nullptr);
        const kqHandleServices* handles = kqGetHandleServices();
        int32_t consumed = 0;
        _holderHandle = handles->fromText("game.holder", &consumed);
        _speakerHandle = handles->fromText("game.speaker", &consumed);
        ASSERT_NE(_holderHandle, nullptr);
        ASSERT_NE(_speakerHandle, nullptr);
        // The pointer stays usable after the release, and census() goes on reading the count
        // through it.
        handles->release(_speakerHandle); // the binding keeps it
    }

    // Where the plain block's bytes start in the file.
    uint32_t plainStart() const
    {
        std::vector<uint8_t> head(64);
        // 64 bytes of the pattern are enough to recognise the block. The pattern comes round again
        // after 256 bytes, but the search returns the first place, which is the block's start.
        for (uint32_t i = 0; i < head.size(); ++i)
            head[i] = plainByte(i);
        auto at = std::search(_main.begin() + kFixedHeaderSize, _main.end(), head.begin(), head.end());
        EXPECT_NE(at, _main.end());
        return uint32_t(at - _main.begin());
    }

    kqObjectDirectory* load(kqResult& result, bool blocking)
    {
        kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
        result = kqObjectDirectory::read(d, "cut:/lib/main.kqz", blocking ? kBlocking : kNonBlocking, nullptr, false);
        // A load in steps goes on until it fails or the directory has no loader left. The limit on
        // turns keeps a load that makes no progress from hanging the test.
        for (int turn = 0; result == kSuccess && d->_loader && turn < 100000; ++turn)
        {
            // The file context is updated first, so that reads which have finished are there for
            // the loader's next step.
            kqFileContext::getInstance()->update();
            result = kqObjectDirectory::updateRead(d, kNonBlocking);
        }
        // Returned after a failure too, so the caller can check that it is empty and has to
        // release it.
        return d;
    }

    // Has to be taken with no loaded main.kqz alive, since the classes counted are those the file
    // creates. The source's objects are in the counts as well, but they stay the same between two
    // calls.
    Census census() const
    {
        Census c{kqObjectPoolById(kqPoolId::kDefault)->getBlocksAllocated(), {}, {}};
        for (kqMetaGetter get : {&kqTestChild::getClassMetaSafe, &kqKqxHolder::getClassMetaSafe,
                                 &kqAllKinds::getClassMetaSafe, &kqObjectDirectory::getClassMetaSafe,
                                 &kqObjectList::getClassMetaSafe})
            c.live.push_back(get()->getInstanceCount(false));
        // The file's memory handles are records of the handle context, made by the load.
        c.live.push_back(int32_t(kqMemoryHandleContext::get()->getRecordsInUse()));
        // The things a load takes hold of outside its own file: two objects, the dependency and
        // two handles. A reference left behind by a failed load raises one of these.
        c.refs = {_shared->getRefCount(),
                  _loadedDependency->getRefCount(),
                  _outside->getRefCount(),
                  static_cast<kqHandle::Data*>(_speakerHandle)->refs.load(),
                  static_cast<kqHandle::Data*>(_holderHandle)->refs.load()};
        // The source's strings lead to the pool entries of the file's three texts, where a
        // reference kept by a loaded string would show.
        auto* source = static_cast<kqKqxHolder*>(_source->getObjectByName(kqName("holder")));
        for (kqStringRef* s : {&static_cast<kqTestChild*>(_source->getObject(1))->_label,
                               &static_cast<kqTestChild*>(_source->getObject(2))->_label,
                               static_cast<kqStringRef*>(source->_words._block)})
            c.refs.push_back(kqStringPoolEntry::fromText(s->c_str())->refs.load());
        c.refs.push_back(sourceMemoryHandleRefs());
        return c;
    }

    // The references on the source's memory handle: none of the file's handles share it.
    uint32_t sourceMemoryHandleRefs() const
    {
        auto* all = static_cast<kqKqxHolder*>(_source->getObject(0))->_all;
        // The field's address comes from the meta object. What is stored there is the handle
        // itself, hence the pointer to a pointer.
        void* handle = *static_cast<void**>(all->getMeta()->getField("_memHandle")->address(all));
        return static_cast<kqHandleMemory*>(handle)->refCount();
    }

    // The whole file loads, equal to its source, with what lies outside it found.
    void expectLoadsEqual(bool blocking)
    {
        kqResult result;
        kqObjectDirectory* back = load(result, blocking);
        ASSERT_EQ(result, kSuccess);
        ASSERT_EQ(back->getObjectCount(), _source->getObjectCount());
        for (int32_t i = 0; i < _source->getObjectCount(); ++i)
        {
            EXPECT_EQ(back->getObjectName(i).getHash(), _source->getObjectName(i).getHash());
            // Compares contents through everything the object reaches, so the differing addresses
            // of source and copy do not matter.
            EXPECT_TRUE(back->getObject(i)->isAlikeDeep(_source->getObject(i))) << i;
        }
        auto* h = static_cast<kqKqxHolder*>(back->getObject(0));
        // Here the address itself is compared: an equal copy of the outside object would be wrong.
        EXPECT_EQ(h->_pair[0], _shared);
        EXPECT_EQ(h->_pair[1], _outside);
        auto* tail = static_cast<kqKqxHolder*>(back->getObjectByName(kqName("tail")));
        ASSERT_NE(tail, nullptr);
        ASSERT_EQ(tail->_bytes._size, kPlainBytes);
        // The last byte shows that the block arrived to its end: byte 24575 is 252.
        EXPECT_EQ(static_cast<uint8_t*>(tail->_bytes._block)[kPlainBytes - 1], plainByte(kPlainBytes - 1));
        void* handle = *static_cast<void**>(h->_all->getMeta()->getField("_memHandle")->address(h->_all));
        auto* source = static_cast<kqKqxHolder*>(_source->getObject(0))->_all;
        void* sourceHandle = *static_cast<void**>(source->getMeta()->getField("_memHandle")->address(source));
        // The loaded handle has a record of its own, so the bytes behind the two handles are
        // compared and not the handles.
        EXPECT_EQ(handleBytes(handle), handleBytes(sourceHandle));
        ASSERT_EQ(back->getDependencyCount(), 1);
        EXPECT_EQ(back->getDependency(0), _loadedDependency);
        back->release();
    }

    // A load of the file cut at that offset fails with the one message and leaves every
    // count as it was.
    void expectCleanFailure(uint64_t cutAt, bool fail, bool blocking, const char* message = kMessage)
    {
        // Taken before the directory is made and again after it is released, because directories
        // are among the classes counted.
        const Census before = census();
        _device->cut("main.kqz", cutAt, fail);
        kqReportCapture::start();
        kqResult result;
        kqObjectDirectory* back = load(result, blocking);
        kqReportCapture::stop();
        // Lifted straight after the load, so later loads in the same test read the whole file.
        _device->cut("", CutDevice::kNoCut, false);
        EXPECT_EQ(result, kFailure);
        // A failed load must not leave a half-filled directory: neither objects nor dependencies
        // stay listed.
        EXPECT_EQ(back->getObjectCount(), 0);
        EXPECT_EQ(back->getDependencyCount(), 0);
        back->release();
        // Exactly one message for the whole load, however many pieces were still to come when the
        // cut was met.
        ASSERT_EQ(kqReportCapture::texts().size(), 1u);
        EXPECT_NE(kqReportCapture::texts()[0].find(message), std::string::npos) << kqReportCapture::texts()[0];
        EXPECT_EQ(census(), before);
    }

    CutDevice* _device = nullptr;
    std::vector<uint8_t> _main;
    kqObjectDirectory* _source = nullptr;
    kqObjectDirectory* _loadedDependency = nullptr;
    kqTestChild* _shared = nullptr;
    kqTestChild* _outside = nullptr;
    void* _holderHandle = nullptr;
    void* _speakerHandle = nullptr;
};

TEST_F(KqzShortReadsTest, TheFileUncutLoadsEqual)
{
    // Runs both piece sizes in both ways of loading without a cut, so a failure in the cut tests
    // can be put down to the cut.
    for (uint32_t pieces : {0u, kSmallPieces})
        for (bool blocking : {true, false})
        {
            SCOPED_TRACE(testing::Message() << "pieces " << pieces << (blocking ? ", blocking" : ", step by step"));
            kqKQZPiecesForTest(pieces, false);
            expectLoadsEqual(blocking);
        }
}

TEST_F(KqzShortReadsTest, ACutReadFailsTheLoadAndGivesBackWhatItTook)
{
    const uint32_t plain = plainStart();
    // Every image and every block the checks read lies before the plain block, which ends
    // its section: with small pieces, a cut in its last piece comes after the patches.
    uint32_t firstImage = ~0u;
    // The smallest of these offsets is where the first image begins. A cut there lets everything
    // before the images land and nothing of them.
    for (uint32_t v : listOf(_main, kChunkResolveVtables))
    {
        ASSERT_LT(fileOffsetOf(_main, v), plain);
        firstImage = std::min(firstImage, fileOffsetOf(_main, v));
    }
    uint32_t sectionEnd = 0;
    // The table ends at the first entry whose size is zero. The last section that starts at or
    // before the plain block is the one containing it.
    for (uint32_t s = 0; load32(_main.data() + kSectionTableOffset + 16 * s + 8); ++s)
    {
        const uint8_t* e = _main.data() + kSectionTableOffset + 16 * s;
        if (load32(e + 4) <= plain)
            sectionEnd = load32(e + 4) + load32(e + 8);
    }
    ASSERT_EQ(sectionEnd, plain + kPlainBytes) << "the plain block ends the last section";
    ASSERT_EQ(sectionEnd, _main.size());
    // Half a piece, 2048 bytes, before the file's end, so the last piece arrives in part and the
    // pieces before it whole.
    const uint32_t inLastPiece = uint32_t(_main.size()) - kSmallPieces / 2;
    ASSERT_GT(inLastPiece, plain + kSmallPieces) << "the last piece holds plain bytes only";

    struct Case
    {
        const char* what;
        uint32_t at, pieces;
        bool fail;
    };
    // Piece size 0 stands for one piece per section. The failing rows repeat an offset of a short
    // one, so both kinds of bad read are met at the same place.
    const Case cases[] = {
        {"in the last plain block's last piece", inLastPiece, kSmallPieces, false},
        {"in the last plain block's last piece, the read failing", inLastPiece, kSmallPieces, true},
        {"in the last plain block, one piece per section", plain + kPlainBytes / 2, 0, false},
        {"before the images, small pieces", firstImage, kSmallPieces, false},
        {"before the images, one piece per section", firstImage, 0, false},
        {"before the images, the read failing", firstImage, 0, true},
        {"in the header block", kFixedHeaderSize + 16, 0, false},
    };
    for (const Case& c : cases)
        for (bool blocking : {true, false})
        {
            SCOPED_TRACE(testing::Message() << c.what << " (at " << c.at << ")"
                                            << (blocking ? ", blocking" : ", step by step"));
            kqKQZPiecesForTest(c.pieces, false);
            expectCleanFailure(c.at, c.fail, blocking);
            // A whole load straight after the failed one shows that nothing it left behind stands
            // in the way of the next.
            expectLoadsEqual(blocking);
        }
}

TEST_F(KqzShortReadsTest, ACutAtEveryPieceBoundaryFailsCleanly)
{
    kqKQZPiecesForTest(kSmallPieces, false);
    // Naming the file without a cut turns on the log of its reads and leaves them whole.
    _device->cut("main.kqz", CutDevice::kNoCut, false);
    expectLoadsEqual(true);
    std::vector<CutDevice::Read> reads = _device->takeReads();
    _device->cut("", CutDevice::kNoCut, false);
    ASSERT_GT(reads.size(), 6u) << "the header, its block and several pieces";
    // Reads need not be issued in file order, so they are sorted before neighbours are compared.
    // An overlap or a hole between two of them would break the equality below.
    std::sort(reads.begin(), reads.end(), [](const auto& a, const auto& b) { return a.offset < b.offset; });
    for (size_t i = 0; i + 1 < reads.size(); ++i)
        ASSERT_EQ(reads[i].offset + reads[i].size, reads[i + 1].offset) << "the reads cover the file once";
    // The cut falls on the first byte of a read: that read gets nothing, or fails, while those
    // lying before it in the file land whole.
    for (const CutDevice::Read& r : reads)
        for (bool fail : {false, true})
            for (bool blocking : {true, false})
            {
                SCOPED_TRACE(testing::Message() << "cut at " << r.offset << (fail ? ", failing" : ", short")
                                                << (blocking ? ", blocking" : ", step by step"));
                // A blocking read of the fixed header that fails outright is answered at once.
                bool header = r.offset == 0 && fail && blocking;
                expectCleanFailure(r.offset, fail, blocking, header ? "the fixed header cannot be read" : kMessage);
            }
    // The last read alone, failing: every other piece landed.
    expectCleanFailure(reads.back().offset + reads.back().size - 1, true, true);
    // After all the failed loads the file still loads equal, this time step by step.
    expectLoadsEqual(false);
}

} // namespace

} // namespace Vyx::Core::Test
