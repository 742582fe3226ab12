// The seeds the .kqb reader's fuzz harness starts from: one small file for every class a file
// may make, in both byte orders. The committed seeds are checked here; KQB_WRITE_SEEDS=1
// writes them afresh beside this source.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/containers/kqHashTable.h"
#include "engine/core/objectfiles/kqKQBFile.h"
#include "engine/core/objectfiles/kqKQZFormat.h"
#include "engine/core/objectfiles/tests/support_objectfiles.h"
#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/core/system/tests/support_source_path.h"

namespace Vyx::Core::Test
{

namespace
{
// The folder is found from this source's own path: everything before the last slash, with the
// corpus path added, so the seeds stay beside the tests.
std::string corpusFolder()
{
    std::string self = Vyx::Core::Test::kqTestSourcePath(__FILE__);
    return self.substr(0, self.find_last_of('/')) + "/corpus/fuzz_kqb_reader";
}
} // namespace

using KqbSeeds = ObjectFilesTest;

TEST_F(KqbSeeds, EveryClassAFileMayMakeHasAReadableSeedInBothByteOrders)
{
    // A seed counts as readable when the read succeeds and the directory then holds an object
    // named "seed"; a file that reads without giving that object fails too.
    auto loads = [](const std::string& bytes)
    {
        kqReportCapture::start();
        kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
        std::string error;
        kqResult result = kqKQBReadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                         "ram:/seed.kqb", d, {}, error);
        kqReportCapture::stop();
        bool ok = result == kSuccess && d->getObjectByName(kqName("seed"));
        // Objects read from a file may hold each other, so what they hold is cut before the
        // directory lets go of them; otherwise a circle of references would keep them alive. Empty
        // slots are skipped.
        for (kqObject* o : *d)
            if (o)
                o->reset();
        d->release();
        return ok;
    };
    for (bool big : {false, true})
    {
        // Builds the seed of one class in the byte order of this turn. An empty string means the
        // class has none: the container is unchecked, no directory could be made, or the build
        // failed.
        auto seed = [big](kqMetaObject* meta)
        {
            std::vector<uint8_t> bytes;
            // Hash tables and classes derived from them are the exception among the unchecked
            // containers and go on to be built.
            if (kqKQZ::isUncheckedContainer(meta) && !meta->isOfType(kqHashTable::getClassMetaSafe()))
                return std::string(); // refused by the reader
            kqObjectDirectory* directory = makeSeedDirectory(meta);
            if (!directory)
                return std::string();
            kqKQBWriteOptions o;
            o.bigEndian = big;
            std::string error;
            // Clearing drops whatever a failed build had already put in the buffer, so half a file
            // is not taken for a seed.
            if (kqKQBBuildFile(directory, o, bytes, error) != kSuccess)
                bytes.clear();
            directory->release();
            return std::string(bytes.begin(), bytes.end());
        };
        // The floor of 10 keeps the test from passing when nearly every class yields an empty
        // string.
        EXPECT_GT(checkSeeds(corpusFolder(), big ? "be.kqb" : "kqb", "KQB_WRITE_SEEDS", seed, loads), 10);
    }
}

TEST_F(KqbSeeds, AnEntryOfAnObjectKnownByNameHasASeedInBothByteOrders)
{
    // The seeds of the classes hold object, memory and raw entries; this one an external
    // object entry (a class description the "metaobject" resolver names) beside an object.
    bool write = getenv("KQB_WRITE_SEEDS") != nullptr;
    for (bool big : {false, true})
    {
        kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
        d->appendNamedObject(kqTestChild::getClassMetaSafe(), kqName("class"));
        auto* c = kqTestChild::instantiateFromPool(nullptr);
        d->appendNamedObject(c, kqName("seed"));
        // The directory's own reference keeps the object alive until the file is built.
        c->release();
        kqKQBWriteOptions o;
        o.bigEndian = big;
        std::vector<uint8_t> fresh;
        std::string error;
        ASSERT_EQ(kqKQBBuildFile(d, o, fresh, error), kSuccess) << error;
        d->release();
        std::string path = corpusFolder() + "/entry_kqExternalObjectEntry." + (big ? "be.kqb" : "kqb");
        // The temporary stream closes at the end of this statement, so the read below finds the
        // complete new file.
        if (write)
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(fresh.data()),
                                                        std::streamsize(fresh.size()));
        std::ifstream in(path, std::ios::binary);
        std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(stored.empty()) << path << " is missing: run with KQB_WRITE_SEEDS=1";
        EXPECT_NE(stored.find("kqExternalObjectEntry"), std::string::npos) << path;
        EXPECT_NE(stored.find("metaobject"), std::string::npos) << path << " names the class through its resolver";
        kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
        ASSERT_EQ(kqKQBReadBytes(reinterpret_cast<const uint8_t*>(stored.data()), stored.size(), "ram:/seed.kqb", back,
                                 {}, error),
                  kSuccess)
            << error;
        // The same pointer must come back: the name resolves to the live class description, not to
        // a second object made from the file.
        EXPECT_EQ(back->getObjectByName(kqName("class")), kqTestChild::getClassMetaSafe());
        back->release();
    }
}

} // namespace Vyx::Core::Test
