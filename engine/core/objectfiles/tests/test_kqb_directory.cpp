// kqKQBFile: the binary object file as a registered directory, reading and writing through
// its slots.
#include <cstring>

#include "engine/core/objectfiles/kqKQBFile.h"
#include "engine/core/objectfiles/tests/support_objectfiles.h"
#include "engine/core/system/tests/kqReportCapture.h"

namespace Vyx::Core::Test
{

using KqbDirectory = ObjectFilesTest;

// The release at the end has to bring the class's instance count back to 0, so this test also
// relies on no kqKQBFile being left alive by a test that ran before it.
TEST_F(KqbDirectory, ANewFileHasTheDefaultsOfItsRows)
{
    kqKQBFile* f = kqKQBFile::instantiateFromPool(nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->_magicCookie, 0xFADA);
    EXPECT_EQ(f->_magicVersion, 10);
    EXPECT_EQ(f->_forceChunkSize, -1);
    EXPECT_EQ(f->_chunkSize, -1);
    EXPECT_EQ(f->_bufferSize, -1);
    EXPECT_EQ(f->_infoListPlace, -1);
    EXPECT_TRUE(f->_autoReadFilePostProcessState);
    EXPECT_TRUE(f->_autoWriteFilePostProcessState);
    EXPECT_TRUE(f->_sharingState) << "inherited from the directory";
    kqMetaObject* meta = f->getMeta();
    EXPECT_EQ(meta->_parent, kqDirectory::getClassMetaSafe());
    // These five must not be stored with a kqKQBFile, while _objectBufferPlace, checked after the
    // loop, must be.
    for (const char* name : {"_data", "_count", "_capacity", "_file", "_userLoadFunction"})
        EXPECT_FALSE(meta->getField(name)->isPersistent()) << name;
    EXPECT_TRUE(meta->getField("_objectBufferPlace")->isPersistent());
    EXPECT_FALSE(kqKQXFile::mayMakeClass(meta)) << "a file reader is no class a file may make";
    f->release();
    EXPECT_EQ(meta->getInstanceCount(false), 0);
}

// The graph is compared through its text form: one text is taken from the source directory, and
// the directory read back from binary has to give the same text in both passes.
TEST_F(KqbDirectory, WriteFileThenReadFileGivesTheSameObjectsInBothByteOrders)
{
    Graph g = buildGraph();
    std::string text = writeToText(g.directory, "ram:/graph.kqx");
    // -1 marks that no pass has written yet. The first pass stores its count and the second must
    // match it, as the byte order may change the bytes but not the number of positions.
    int32_t positions = -1;
    for (bool swap : {false, true})
    {
        SCOPED_TRACE(swap ? "other byte order" : "this machine's byte order");
        kqKQBFile* out = kqKQBFile::instantiateFromPool(nullptr);
        out->setObjectDirectory(g.directory);
        out->_endianSwap = swap;
        int32_t written = out->writeFile("ram:/dir/graph.kqb");
        EXPECT_GT(written, 4) << out->getLastError() << ": every position, the reached objects too";
        if (positions >= 0)
        {
            EXPECT_EQ(written, positions);
        }
        positions = written;
        EXPECT_STREQ(out->_name.c_str(), "graph.kqb") << "named after the file";
        EXPECT_EQ(out->_fileMode, kqFile::kModeWrite);
        out->release();

        // The reader is not told the byte order. It has to find it from the file, which the check
        // of _endianSwap against swap shows.
        kqKQBFile* in = kqKQBFile::instantiateFromPool(nullptr);
        ASSERT_EQ(in->readFile("ram:/dir/graph.kqb"), 4) << in->getLastError();
        EXPECT_TRUE(in->_validState);
        EXPECT_FALSE(in->_loadPendingState);
        EXPECT_TRUE(in->_readFilePostProcessedState);
        EXPECT_EQ(in->_endianSwap, swap);
        EXPECT_EQ(in->_magicVersion, 10);
        EXPECT_TRUE(in->_hasInfo);
        EXPECT_EQ(in->_file, nullptr) << "a file the read opened is closed and dropped";
        ASSERT_NE(in->_objectDirectory, nullptr);
        EXPECT_EQ(writeToText(in->_objectDirectory, "ram:/graph.kqx"), text);
        auto* all = static_cast<kqAllKinds*>(in->getObjectByName("all"));
        ASSERT_NE(all, nullptr) << "the entries name the objects";
        EXPECT_TRUE(all->isAlikeDeep(g.all));

        // The directory read writes again (its entries, no object directory needed).
        kqKQBFile* again = kqKQBFile::instantiateFromPool(nullptr);
        // The new file is filled with objects that the read one holds, so the read one is released
        // last, after the second file is written and read back.
        for (int32_t i = 0; i < in->getEntryCount(); ++i)
            again->addObjectTree(static_cast<kqObject*>(in->getRef(i)), in->getEntry(i)->_name.c_str());
        EXPECT_GT(again->writeFile("ram:/dir/again.kqb"), 0) << again->getLastError();
        EXPECT_TRUE(again->_concreteState) << "the post-write pass ran";
        again->release();
        kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
        ASSERT_EQ(kqObjectDirectory::read(back, "ram:/dir/again.kqb", kBlocking, nullptr, false), kSuccess);
        EXPECT_EQ(back->getObjectCount(), 4);
        back->release();
        in->release();
    }
    releaseGraph(g);
}

// A failed read gives -1 where a failed write gives 0. The message is kept in the file object, so
// it is checked before the release.
TEST_F(KqbDirectory, FailuresGiveTheirResultAndLeaveTheDirectoryEmpty)
{
    Graph g = buildGraph();
    kqKQBFile* out = kqKQBFile::instantiateFromPool(nullptr);
    out->setObjectDirectory(g.directory);
    ASSERT_GT(out->writeFile("ram:/whole.kqb"), 0);
    out->release();
    std::string whole = getFile("ram:/whole.kqb");
    putFile("ram:/short.kqb", whole.substr(0, whole.size() / 2));
    std::string corrupt = whole;
    // Byte 52 comes after the 48-byte header and the table's own 4-byte length.
    corrupt[48 + 4] = char(0x7f); // the string table's count
    putFile("ram:/corrupt.kqb", corrupt);
    // 6 characters and 60 spaces make 66 bytes, more than the 48-byte header, so the file is
    // refused for its content and not for being too short.
    putFile("ram:/text.kqb", "<kqx/>" + std::string(60, ' '));

    struct Case
    {
        const char* path;
        const char* message;
    } cases[] = {
        {nullptr, "no file to read"},
        {"ram:/missing.kqb", "cannot be opened"},
        {"ram:/short.kqb", "does not fit"},
        {"ram:/corrupt.kqb", "string table"},
        {"ram:/text.kqb", "not a binary object file"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path ? c.path : "(null)");
        kqReportCapture::start();
        kqKQBFile* in = kqKQBFile::instantiateFromPool(nullptr);
        EXPECT_EQ(in->readFile(c.path), -1);
        kqReportCapture::stop();
        EXPECT_NE(strstr(in->getLastError(), c.message), nullptr) << in->getLastError();
        EXPECT_EQ(in->getEntryCount(), 0);
        EXPECT_FALSE(in->_validState);
        EXPECT_FALSE(in->_loadPendingState);
        EXPECT_EQ(in->_file, nullptr);
        EXPECT_EQ(in->_objectDirectory, nullptr) << "no object directory left behind";
        in->release();
    }
    kqReportCapture::start();
    kqKQBFile* none = kqKQBFile::instantiateFromPool(nullptr);
    // The same null path works in the next test, where an open file is set first.
    EXPECT_EQ(none->writeFile(nullptr), 0) << "no file and no path";
    kqReportCapture::stop();
    none->release();
    releaseGraph(g);
}

TEST_F(KqbDirectory, AnOpenFileIsReadAndWrittenAndStaysOpen)
{
    Graph g = buildGraph();
    kqKQBFile* out = kqKQBFile::instantiateFromPool(nullptr);
    out->setObjectDirectory(g.directory);
    kqFile* file = kqFile::instantiateFromPool(nullptr);
    ASSERT_EQ(file->open("ram:/open.kqb", kqFile::kModeWrite), kSuccess);
    // The field is assigned directly, so the reference that the directory drops on its release has
    // to be added by hand. The test keeps its own reference and can open the same kqFile again for
    // reading.
    out->_file = file;
    file->addRef();
    EXPECT_GT(out->writeFile(nullptr), 4) << out->getLastError();
    EXPECT_TRUE(file->isOpen());
    // The write leaves a file it was given open, so the test closes it before opening it again in
    // read mode.
    file->close();
    out->release();

    kqKQBFile* in = kqKQBFile::instantiateFromPool(nullptr);
    ASSERT_EQ(file->open("ram:/open.kqb", kqFile::kModeRead), kSuccess);
    in->_file = file;
    file->addRef();
    EXPECT_EQ(in->readFile("ram:/ignored.kqb"), 4) << "the path is ignored: " << in->getLastError();
    EXPECT_TRUE(file->isOpen());
    // The name comes from the file that was open, not from the ignored path.
    EXPECT_STREQ(in->_name.c_str(), "open.kqb");
    in->release();
    file->release();
    releaseGraph(g);
}

TEST_F(KqbDirectory, ThePostReadPassRunsOnceAndForEveryExternalFile)
{
    kqKQBFile* top = kqKQBFile::instantiateFromPool(nullptr);
    kqKQBFile* other = kqKQBFile::instantiateFromPool(nullptr);
    other->setName("other.kqb");
    top->addExternalDirectory(other);
    top->addExternalDirectory(top); // a file among its own externals is not walked again
    // The walk from top reaches the other file through the external list. The single call that
    // follows finds top already processed and still gives kSuccess.
    EXPECT_EQ(top->readFilePostProcessAll(), kSuccess);
    EXPECT_TRUE(top->_readFilePostProcessedState);
    EXPECT_TRUE(other->_readFilePostProcessedState);
    EXPECT_EQ(top->readFilePostProcess(), kSuccess);
    EXPECT_EQ(top->readMemoryBlocks(), kSuccess);
    EXPECT_EQ(top->writeMemoryBlocks(), 1);
    int place = 0;
    top->setObjectBufferPlace(&place);
    EXPECT_EQ(top->getObjectBufferPlace(), &place);
    // The pointer goes to a local of this test, so it is taken out again before top is released.
    top->setObjectBufferPlace(nullptr);
    other->release();
    // top stands in its own list, so the list is emptied before the test drops its last reference.
    top->_externalDirectoryList->clear();
    top->release();
}

TEST_F(KqbDirectory, AResourceLoadsABinaryFileAsAKqbFile)
{
    Graph g = buildGraph();
    kqKQBFile* out = kqKQBFile::instantiateFromPool(nullptr);
    out->setObjectDirectory(g.directory);
    ASSERT_GT(out->writeFile("ram:/res/graph.kqb"), 0);
    out->release();
    kqResource* resource = kqResource::instantiateFromPool();
    // The resource joins this folder with the name given to load, so "graph.kqb" is read from the
    // file written above.
    resource->_relativeFilePath = "ram:/res";
    resource->_KQBChunkSize = 4096;
    kqDirectory* d = resource->load("graph.kqb");
    ASSERT_NE(d, nullptr);
    auto* file = dynamic_cast<kqKQBFile*>(d);
    ASSERT_NE(file, nullptr) << "the registry makes a binary file";
    EXPECT_EQ(file->_forceChunkSize, 4096);
    EXPECT_EQ(file->_managingResource, resource);
    EXPECT_TRUE(file->_validState);
    EXPECT_STREQ(file->_name.c_str(), "graph.kqb");
    EXPECT_EQ(d->getEntryCount(), 4);
    EXPECT_NE(d->getObjectByName("holder"), nullptr);
    // The second load gives the same directory and raises its load count to 2, which is why two
    // releases by name are needed before findDirectory gives null.
    EXPECT_EQ(resource->load("graph.kqb"), d) << "loaded once";
    EXPECT_EQ(d->getLoadedRefCount(), 2);
    kqReportCapture::start();
    EXPECT_EQ(resource->load("missing.kqb"), nullptr);
    kqReportCapture::stop();
    resource->release("graph.kqb");
    resource->release("graph.kqb");
    EXPECT_EQ(resource->findDirectory("graph.kqb"), nullptr);
    resource->release();
    releaseGraph(g);
}

} // namespace Vyx::Core::Test
