// The animation fuzzer's seeds: the hand-written rigs of content/tests/anim and the files no
// tool makes (counts past their arrays, indices past the bones, hostile times and ratios,
// states and elements as stored, a stream cut short, skeletons whose indexes fail), as .kqb.
// Each stored seed reads to objects of the classes its source's conversion reads to today
// (KQ_WRITE_ANIM_SEEDS=1 writes them afresh);
// together they hold every animation class a file may hold; each reads and runs as the harness runs it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "engine/anim/fuzz/support_anim_fuzz.h"
#include "engine/core/objectfiles/kqKQBFile.h"
#include "engine/core/objectfiles/kqKQXFile.h"
#include "engine/core/objectfiles/tests/support_fuzz_kqb.h"

using namespace Vyx;
namespace fs = std::filesystem;

namespace
{

const fs::path kSeedSources = KQ_ANIM_SEED_SOURCES_DIR;
const fs::path kContent = KQ_CONTENT_DIR "/tests/anim";
const fs::path kCorpus = KQ_ANIM_CORPUS_DIR "/fuzz_anim_kqb";

class AnimSeeds : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(Anim::TestFuzz::startAnimFuzzing(false)); }
    void TearDown() override { Anim::TestFuzz::stopAnimFuzzing(); }
};

std::vector<uint8_t> stored(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Core::kqObjectDirectory* readKqx(const std::vector<uint8_t>& text)
{
    Core::kqObjectDirectory* d = Core::kqObjectDirectory::instantiateFromPool();
    Core::kqKQXFile* file = Core::kqKQXFile::instantiateFromPool();
    file->_rootAllObjects = true;
    const bool read =
        file->readText(reinterpret_cast<const char*>(text.data()), text.size(), "ram:/seed.kqx", d) == Core::kSuccess;
    file->release();
    if (!read)
        d->release();
    return read ? d : nullptr;
}

Core::kqObjectDirectory* readKqb(const std::vector<uint8_t>& bytes)
{
    Core::kqObjectDirectory* d = Core::kqObjectDirectory::instantiateFromPool();
    if (Core::Test::readFuzzKqb(bytes.data(), bytes.size(), "ram:/fuzz/anim.kqb", d))
        return d;
    d->release();
    return nullptr;
}

// The classes of the objects read: independent of the class tables a binary file carries
// (which change with every class the libraries register), of the names the writers make up
// and of the objects a read makes with their owners.
std::set<std::string> classesOf(Core::kqObjectDirectory* d)
{
    std::set<std::string> all;
    for (int32_t i = 0; i < d->getObjectCount(); ++i)
        if (Core::kqObject* o = d->getObject(i); o && o->getMeta())
            all.insert(o->getMeta()->getName());
    return all;
}

std::vector<fs::path> sources()
{
    std::vector<fs::path> all;
    for (const fs::path& dir : {kSeedSources, kContent})
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().extension() == ".kqx")
                all.push_back(entry.path());
    std::sort(all.begin(), all.end());
    return all;
}

TEST_F(AnimSeeds, TheStoredSeedsHoldTheirSources)
{
    const std::vector<fs::path> all = sources();
    ASSERT_GE(all.size(), 7u);
    for (const fs::path& source : all)
    {
        Core::kqObjectDirectory* d = readKqx(stored(source));
        ASSERT_NE(d, nullptr) << source;
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_EQ(Core::kqKQBBuildFile(d, {}, bytes, error), Core::kSuccess) << source << ": " << error;
        d->release();
        fs::path seed = kCorpus / source.filename();
        seed.replace_extension(".kqb");
        if (std::getenv("KQ_WRITE_ANIM_SEEDS"))
        {
            fs::create_directories(kCorpus);
            std::ofstream(seed, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        // The stored seed and today's conversion read to objects of the same classes.
        Core::kqObjectDirectory* now = readKqb(bytes);
        Core::kqObjectDirectory* fromSeed = readKqb(stored(seed));
        ASSERT_NE(now, nullptr) << source;
        ASSERT_NE(fromSeed, nullptr) << seed << " (KQ_WRITE_ANIM_SEEDS=1 writes it afresh)";
        EXPECT_EQ(classesOf(fromSeed), classesOf(now)) << seed << " (KQ_WRITE_ANIM_SEEDS=1 writes it afresh)";
        fromSeed->release();
        now->release();
    }
}

TEST_F(AnimSeeds, EachSeedRunsAndTogetherTheyHoldEveryClass)
{
    std::set<std::string> seen;
    int32_t seeds = 0;
    for (const auto& entry : fs::directory_iterator(kCorpus))
    {
        Core::kqObjectDirectory* d = readKqb(stored(entry.path()));
        ASSERT_NE(d, nullptr) << entry.path();
        for (int32_t i = 0; i < d->getObjectCount(); ++i)
            if (Core::kqObject* o = d->getObject(i); o && o->getMeta())
                seen.insert(o->getMeta()->getName());
        Anim::TestFuzz::exerciseAnimDirectory(d);
        d->release();
        ++seeds;
    }
    EXPECT_GE(seeds, 6);
    int32_t count = 0;
    const Core::kqCoreClassPlace* places = Anim::kqGetAnimClassPlaces(&count);
    for (int32_t i = 0; i < count; ++i)
    {
        if (!places[i].getClassMetaSafe)
            continue; // not in the code base yet
        Core::kqMetaObject* meta = places[i].getClassMetaSafe();
        if (meta->isAbstract() || !Core::kqKQBMayMakeClass(meta))
            continue; // no file holds one (the object pools)
        EXPECT_TRUE(seen.count(places[i].name)) << places[i].name << " is in no seed";
    }
}

} // namespace
