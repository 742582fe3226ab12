#pragma once
// Stored fuzz seeds checked by what they read to, not by their bytes: a binary file carries the
// table of every class the libraries register, so any class added anywhere changes each seed's
// bytes while what it holds stays. A seed holds its source when it and today's writing read to
// the same objects of the same classes with the same field values (as the text writer says them).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/objectfiles/kqKQBFile.h"
#include "engine/core/objectfiles/kqKQXFile.h"
#include "engine/core/objectfiles/kqKQZFormat.h"
#include "engine/core/objectfiles/kqKQZSaver.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/objectfiles/tests/support_fuzz_kqb.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/text/kqXmlOutput.h"
#include "engine/sg/fuzz/support_sg_extras_fuzz.h"
#include "engine/sg/tests/scenes/support_scene_files.h"

namespace Vyx::Sg::TestSeeds
{

// Reads a seed's bytes to a directory rooting every object; null when the file is refused.
using Reader = std::function<Core::kqObjectDirectory*(const std::vector<uint8_t>&)>;

inline std::vector<uint8_t> stored(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline Core::kqObjectDirectory* readKqb(const std::vector<uint8_t>& bytes)
{
    Core::kqObjectDirectory* d = Core::kqObjectDirectory::instantiateFromPool();
    if (Core::Test::readFuzzKqb(bytes.data(), bytes.size(), "ram:/fuzz/scene.kqb", d))
        return d;
    TestScenes::releaseScene(d);
    return nullptr;
}

inline Core::kqObjectDirectory* readKqx(const std::vector<uint8_t>& text)
{
    Core::kqObjectDirectory* d = Core::kqObjectDirectory::instantiateFromPool();
    Core::kqKQXFile* file = Core::kqKQXFile::instantiateFromPool();
    file->_rootAllObjects = true;
    const bool read =
        file->readText(reinterpret_cast<const char*>(text.data()), text.size(), "ram:/fuzz/scene.kqx", d) ==
        Core::kSuccess;
    file->release();
    if (read)
        return d;
    TestScenes::releaseScene(d);
    return nullptr;
}

inline Core::kqObjectDirectory* readSgExtras(const std::vector<uint8_t>& bytes)
{
    return TestScenes::readSgExtras(bytes.data(), bytes.size());
}

// What a directory holds, as the text writer says it: each object, its class and its fields'
// values. No class table is in it.
inline std::string contentsOf(Core::kqObjectDirectory* d)
{
    Core::kqKQXFile* file = Core::kqKQXFile::instantiateFromPool();
    Core::kqXmlMemoryOutput out;
    EXPECT_EQ(file->writeText("ram:/seed.kqx", d, out), Core::kSuccess);
    file->release();
    return {out.getText(), out.getText() + out.getSize()};
}

// The first line where what the stored seed reads to and what is made here part.
inline std::string firstDifference(const std::string& stored, const std::string& made)
{
    size_t at = 0, line = 1;
    while (at < stored.size() && at < made.size() && stored[at] == made[at])
        line += stored[at++] == '\n';
    const auto lineOf = [at](const std::string& text) {
        const size_t start = text.rfind('\n', at == 0 ? 0 : at - 1);
        const size_t from = start == std::string::npos || at == 0 ? 0 : start + 1;
        return text.substr(from, text.find('\n', from) - from);
    };
    return "line " + std::to_string(line) + ", stored \"" + lineOf(stored) + "\", made \"" + lineOf(made) + "\"";
}

// Writes the seed when writeVariable is set in the environment, then checks the stored seed
// and the bytes made today read to the same contents.
inline void checkSeed(const std::filesystem::path& path, const std::vector<uint8_t>& made, const char* writeVariable,
                      const Reader& read)
{
    if (std::getenv(writeVariable))
    {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(made.data()), std::streamsize(made.size()));
    }
    const std::string again = std::string(" (") + writeVariable + "=1 writes it afresh)";
    // What a read reports of a spoilt seed is its own test's business.
    const Core::kqReportHandler::OutputFunction old = Core::kqReportHandler::getOutputFunction();
    Core::kqReportHandler::setOutputFunction([](int, const char*) { return 0; });
    Core::kqObjectDirectory* now = read(made);
    Core::kqObjectDirectory* kept = read(stored(path));
    const std::string nowText = now ? contentsOf(now) : std::string();
    const std::string keptText = kept ? contentsOf(kept) : std::string();
    Core::kqReportHandler::setOutputFunction(old);
    EXPECT_NE(now, nullptr) << path << ": what is made here does not read";
    EXPECT_NE(kept, nullptr) << path << " does not read" << again;
    EXPECT_TRUE(!kept || keptText == nowText) << path << " differs: " << firstDifference(keptText, nowText) << again;
    for (Core::kqObjectDirectory* d : {now, kept})
        if (d)
            TestScenes::releaseScene(d);
}

struct Made
{
    std::vector<uint8_t> kqb, kqz;
};

// The extras harness's seeds: the objects (the first the scene, the rest "extra2" on) as .kqb
// and .kqz under dir/name, each checked against its stored seed; the bytes made.
inline Made checkSgExtrasSeeds(const std::filesystem::path& dir, const std::string& name,
                               const std::vector<Core::kqObject*>& objects)
{
    Core::kqObjectDirectory* d = Core::kqObjectDirectory::instantiateFromPool();
    int32_t i = 0;
    for (Core::kqObject* o : objects)
        d->appendNamedObject(o, Core::kqName(i++ == 0 ? "scene" : ("extra" + std::to_string(i)).c_str()));
    Made made;
    std::string error;
    EXPECT_EQ(Core::kqKQBBuildFile(d, {}, made.kqb, error), Core::kSuccess) << name << ": " << error;
    EXPECT_EQ(Core::kqKQZBuildFile(d, Core::kqKQZ::kPlatformThis, Core::kqKQZSaveOptions{}, made.kqz, error),
              Core::kSuccess)
        << name << ": " << error;
    d->release();
    checkSeed(dir / (name + ".kqb"), made.kqb, "KQ_WRITE_SG_EXTRAS_SEEDS", readSgExtras);
    checkSeed(dir / (name + ".kqz"), made.kqz, "KQ_WRITE_SG_EXTRAS_SEEDS", readSgExtras);
    return made;
}

} // namespace Vyx::Sg::TestSeeds
