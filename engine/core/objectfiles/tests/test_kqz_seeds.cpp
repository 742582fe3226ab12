// The seeds the .kqz loader's fuzz harness starts from: one small file for every class a
// file may hold in place, so mutations begin inside every class's slots. The committed seeds
// are checked here; KQZ_WRITE_SEEDS=1 writes them afresh beside this source.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/catalogue/kqCoreLists.h"
#include "engine/core/objectfiles/kqKQZFormat.h"
#include "engine/core/objectfiles/kqKQZSaver.h"
#include "engine/core/objectfiles/tests/support_objectfiles.h"
#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/core/system/tests/support_source_path.h"

namespace Vyx::Core::Test
{

namespace
{
std::string corpusFolder()
{
    std::string self = Vyx::Core::Test::kqTestSourcePath(__FILE__);
    return self.substr(0, self.find_last_of('/')) + "/corpus/fuzz_kqz_loader";
}

// One object of the class (a data list holding one zeroed element) as a whole file; empty
// when the class cannot be stored in place.
std::vector<uint8_t> seedOf(kqMetaObject* meta)
{
    std::vector<uint8_t> bytes;
    if (!kqKQZ::kqKQZClassHasImageLayout(meta) || kqKQZ::isRefusedInPlace(meta))
        return bytes;
    kqObjectDirectory* directory = makeSeedDirectory(meta);
    if (!directory)
        return bytes;
    std::string error;
    if (kqKQZBuildFile(directory, kqKQZ::kPlatformThis, kqKQZSaveOptions{}, bytes, error) != kSuccess)
        bytes.clear();
    directory->release();
    return bytes;
}
} // namespace

using KqzSeeds = ObjectFilesTest;

TEST_F(KqzSeeds, EveryClassAFileMayHoldInPlaceHasALoadableSeed)
{
    auto loads = [&](const std::string& bytes)
    {
        putFile("ram:/seed.kqz", bytes);
        kqReportCapture::start();
        kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
        kqResult result = kqObjectDirectory::read(d, "ram:/seed.kqz", kBlocking, nullptr, false);
        kqReportCapture::stop();
        bool ok = result == kSuccess && d->getObjectByName(kqName("seed"));
        d->release();
        return ok;
    };
    auto seed = [](kqMetaObject* meta)
    {
        std::vector<uint8_t> bytes = seedOf(meta);
        return std::string(bytes.begin(), bytes.end());
    };
    EXPECT_GT(checkSeeds(corpusFolder(), "kqz", "KQZ_WRITE_SEEDS", seed, loads), 10);
}

} // namespace Vyx::Core::Test
