// The hand-written scenes through the three object-file formats: each .kqx converted by
// `kq convert` to .kqb and .kqz reads back to the same graph (parents, handles, weights,
// fields), and `kq scene --display-list` prints the same list for all three; the list made
// here matches the tool's, run twice and once with unrelated allocations in between.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <sys/wait.h>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/attrs/texture/kqTextureAttrs.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/system/kqCore.h"
#include "engine/math/catalogue/kqMathRegistration.h"
#include "engine/sg/transform/kqTransform.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/sg/tests/scenes/support_scene_files.h"

using namespace Vyx;
using namespace Vyx::Sg;
namespace fs = std::filesystem;

namespace
{

// One suite setup copies the scenes to a temporary folder and converts the copies there, and the
// tests then only read that folder. Two paths reach the same files: runKq starts the tool as a
// child process and captures what it prints, while read loads a file into a directory in this
// process, between the Core start in SetUp and its end in TearDown. The tests reduce both to
// strings and compare those, so a directory must be released before its test ends but its text may
// outlive it.
const fs::path kScenes = KQ_SCENES_DIR;

// Sorted because directory iteration has no specified order. The paths point into the source
// folder; as() turns them into the converted copies.
std::vector<fs::path> sceneFiles()
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(kScenes))
        if (entry.path().extension() == ".kqx")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

struct ToolRun
{
    // Stays -1 when the pipe can't be opened, so a check against 0 fails instead of passing on
    // empty output.
    int code = -1;
    std::string out;
};

// The tool's standard output and exit code; the arguments are this test's own paths.
ToolRun runKq(const std::vector<std::string>& args)
{
    // The single quotes keep spaces and shell characters in a path literal, so an argument must
    // not hold a single quote itself.
    std::string command = std::string("'") + KQ_TOOL + "'";
    for (const std::string& a : args)
        command += " '" + a + "'";
    command += " 2>/dev/null";
    ToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    // Reads until end of file before pclose; closing earlier could cut off a tool that is still
    // writing.
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.out.append(buffer, n);
    const int status = pclose(pipe);
    // The status is the shell's: an exit code counts only after a normal exit, and a tool that
    // can't be found gives 127.
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class SceneRoundTrip : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // A writable array, since mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/kq-scenes-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        _folder = pattern;
        for (const fs::path& scene : sceneFiles())
        {
            const fs::path copy = _folder / scene.filename();
            fs::copy_file(scene, copy, fs::copy_options::overwrite_existing);
            for (const char* extension : {".kqb", ".kqz"})
            {
                fs::path out = copy;
                out.replace_extension(extension);
                ToolRun converted = runKq({"convert", copy.string(), out.string()});
                ASSERT_EQ(converted.code, 0) << "kq convert " << scene << " " << out;
            }
        }
    }
    static void TearDownTestSuite()
    {
        std::error_code ignored;
        fs::remove_all(_folder, ignored);
    }
    void SetUp() override
    {
        Core::kqFileContext::destroyInstance();
        // The pointers come from the static _folder, which outlives the test, and TearDown sets
        // both back to null.
        Core::kqSetFileAppFolder(_folder.c_str());
        Core::kqSetFileWriteFolder(_folder.c_str());
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        Math::kqMathRegisterMetaObjects();
        Attrs::kqAttrsRegisterMetaObjects();
        kqSgRegisterMetaObjects();
    }
    void TearDown() override
    {
        Core::kqCoreUnregister();
        Core::kqFileContext::destroyInstance();
        Core::kqSetFileAppFolder(nullptr);
        Core::kqSetFileWriteFolder(nullptr);
    }

    // The file (a name in the folder) read as a game reads it; null when refused.
    static Core::kqObjectDirectory* read(const fs::path& name)
    {
        Core::kqObjectDirectory* d = Core::kqObjectDirectory::instantiateFromPool();
        // Only the last part of the path is used: /tmp/kq-scenes-abc123/lamp.kqb is read as
        // host:/lamp.kqb, found through the app folder set in SetUp.
        const std::string path = "host:/" + name.filename().string();
        // On failure the directory is released here; on success the caller owns it and must
        // release it.
        if (Core::kqObjectDirectory::read(d, path.c_str(), Core::kBlocking, nullptr, false) != Core::kSuccess)
        {
            d->release();
            return nullptr;
        }
        return d;
    }
    static fs::path as(const fs::path& scene, const char* extension)
    {
        fs::path p = _folder / scene.filename();
        p.replace_extension(extension);
        return p;
    }

    static fs::path _folder;
};

fs::path SceneRoundTrip::_folder;

TEST_F(SceneRoundTrip, TheScenesAreThere)
{
    // The other tests loop over this list and would pass without checking a thing if it were
    // empty.
    EXPECT_GE(sceneFiles().size(), 8u);
}

TEST_F(SceneRoundTrip, EveryFormatReadsToTheSameGraph)
{
    for (const fs::path& scene : sceneFiles())
    {
        std::string graphs[3];
        std::string weighed[3];
        const char* extensions[3] = {".kqx", ".kqb", ".kqz"};
        for (int f = 0; f < 3; ++f)
        {
            Core::kqObjectDirectory* d = read(as(scene, extensions[f]));
            ASSERT_NE(d, nullptr) << as(scene, extensions[f]);
            kqNode* root = TestScenes::firstSceneNode(d);
            ASSERT_NE(root, nullptr) << as(scene, extensions[f]);
            // Taken before updateTraversalWeight, which changes the weights that the text
            // includes. The second text below needs a fresh walk for the same reason.
            graphs[f] = TestScenes::GraphText()(root);
            kqNode::updateTraversalWeight(root);
            weighed[f] = TestScenes::GraphText()(root);
            d->release();
        }
        // Three empty texts would compare equal, so this makes sure a node was really described.
        EXPECT_NE(graphs[0].find("parents"), std::string::npos);
        if (std::getenv("KQ_SCENES_SHOW_GRAPHS"))
            printf("%s\n%s", scene.filename().c_str(), weighed[0].c_str());
        EXPECT_EQ(graphs[0], graphs[1]) << scene << " as .kqb";
        EXPECT_EQ(graphs[0], graphs[2]) << scene << " as .kqz";
        EXPECT_EQ(weighed[0], weighed[1]) << scene << " as .kqb, weights made";
        EXPECT_EQ(weighed[0], weighed[2]) << scene << " as .kqz, weights made";
        // If making the weights changed nothing, the weighed comparisons would only repeat the
        // first two.
        EXPECT_NE(graphs[0], weighed[0]) << scene << ": reading leaves the weights to be made";
    }
}

TEST_F(SceneRoundTrip, TheToolPrintsOneDisplayListForEveryFormatAndRun)
{
    for (const fs::path& scene : sceneFiles())
    {
        const ToolRun first = runKq({"scene", as(scene, ".kqx").string(), "--display-list"});
        ASSERT_EQ(first.code, 0) << scene;
        // rfind from position 0 can match only at the start, so 0 means that the output begins
        // with this header.
        EXPECT_EQ(first.out.rfind("display list: ", 0), 0u) << scene;
        // Rules out lists without geometry, which could agree across formats and still show
        // nothing.
        EXPECT_NE(first.out.find("kqGeometryAttr"), std::string::npos) << scene;
        EXPECT_EQ(runKq({"scene", as(scene, ".kqx").string(), "--display-list"}).out, first.out) << scene;
        EXPECT_EQ(runKq({"scene", as(scene, ".kqb").string(), "--display-list"}).out, first.out) << scene << " .kqb";
        EXPECT_EQ(runKq({"scene", as(scene, ".kqz").string(), "--display-list"}).out, first.out) << scene << " .kqz";
    }
}

// Objects of the scenes' own classes made before and between the reads and traversals move
// every address the scene's objects get, and its textures' creation order.
struct Clutter
{
    // Holds one reference to each object until the destructor. add makes five objects per count,
    // so add(7) and add(13) leave 35 and then 100 here.
    std::vector<Core::kqObject*> objects;
    void add(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            objects.push_back(kqGeometry::instantiateFromPool(nullptr));
            objects.push_back(Attrs::kqGeometryAttr::instantiateFromPool(nullptr));
            objects.push_back(Attrs::kqTextureBindAttr2::instantiateFromPool(nullptr));
            objects.push_back(Attrs::kqTextureAttr2::instantiateFromPool(nullptr));
            objects.push_back(kqTransform::instantiateFromPool(nullptr));
        }
    }
    ~Clutter()
    {
        for (Core::kqObject* o : objects)
            o->release();
    }
};

// Each run makes and releases its own traversal in this one process, as the tool does in its.
TEST_F(SceneRoundTrip, TheListMadeHereIsTheToolsInEveryRunAndAmongOtherAllocations)
{
    for (const fs::path& scene : sceneFiles())
    {
        const ToolRun tool = runKq({"scene", as(scene, ".kqx").string(), "--display-list"});
        ASSERT_EQ(tool.code, 0) << scene;
        // The second run would show state that the first read and traversal left behind in this
        // process.
        for (int run = 0; run < 2; ++run)
        {
            Core::kqObjectDirectory* d = read(as(scene, ".kqx"));
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(TestScenes::displayListText(TestScenes::firstSceneNode(d)), tool.out) << scene << " run " << run;
            d->release();
        }
        {
            // The inner block ends the clutter's life before TearDown unregisters Core, and after
            // the directory is released.
            Clutter clutter;
            clutter.add(7);
            // Reads the .kqb while the expected text came from the .kqx, so this run crosses
            // formats as well.
            Core::kqObjectDirectory* d = read(as(scene, ".kqb"));
            ASSERT_NE(d, nullptr);
            // Added after the read and before the traversal, so what the traversal allocates is
            // displaced too, not just the scene's objects.
            clutter.add(13);
            EXPECT_EQ(TestScenes::displayListText(TestScenes::firstSceneNode(d)), tool.out) << scene << " among others";
            d->release();
        }
    }
}

} // namespace
