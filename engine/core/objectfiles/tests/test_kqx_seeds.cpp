// The seeds the .kqx reader's fuzz harness starts from: one small valid file for every class
// a file may make, so mutations begin inside every field kind's reader. The committed seeds
// are checked here; KQX_WRITE_SEEDS=1 writes them afresh beside this source.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/core/catalogue/kqCoreLists.h"
#include "engine/core/catalogue/kqCoreRegistration.h"
#include "engine/core/objectfiles/tests/support_objectfiles.h"
#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/core/text/kqXmlOutput.h"
#include "engine/core/system/tests/support_source_path.h"

namespace Vyx::Core::Test
{

namespace
{
std::string corpusFolder()
{
    std::string self = Vyx::Core::Test::kqTestSourcePath(__FILE__);
    return self.substr(0, self.find_last_of('/')) + "/corpus/fuzz_kqx_reader";
}

// One object of the class, a data list holding one zeroed element, written as a document.
std::string seedOf(kqMetaObject* meta)
{
    kqObjectDirectory* directory = makeSeedDirectory(meta);
    if (!directory)
        return std::string();
    kqKQXFile* file = kqKQXFile::instantiateFromPool();
    kqXmlMemoryOutput out;
    std::string text;
    if (file->writeText("ram:/seed.kqx", directory, out) == kSuccess)
        text.assign(out.getText(), out.getSize());
    file->release();
    directory->release();
    return text;
}
} // namespace

using KqxSeeds = ObjectFilesTest;

TEST_F(KqxSeeds, EveryClassAFileMayMakeHasAReadableSeed)
{
    auto reads = [&](const std::string& text)
    {
        kqResult result = kFailure;
        kqReportCapture::start();
        kqObjectDirectory* d = readText(text, "ram:/seed.kqx", &result);
        kqReportCapture::stop();
        bool ok = result == kSuccess && d->getObjectByName(kqName("seed"));
        d->release();
        return ok;
    };
    EXPECT_GT(checkSeeds(corpusFolder(), "kqx", "KQX_WRITE_SEEDS", &seedOf, reads), 20);
}

} // namespace Vyx::Core::Test
