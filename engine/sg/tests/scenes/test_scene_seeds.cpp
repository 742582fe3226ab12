// The scene fuzzers' seeds: the hand-written scenes and graphs no editor makes (a cycle, a
// display list holding itself, units 65535, 65537 and -1, one-vertex strips, offsets and
// indices past the data, 200 attributes in one set), as .kqx and .kqb. Each stored seed reads
// to what is made here (KQ_WRITE_SCENE_SEEDS=1 writes them afresh), and each reads to refusals
// and reports, then walks, traverses and sorts without a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/attrs/matrix/kqMatrixAttrs.h"
#include "engine/attrs/state/kqStateAttrs.h"
#include "engine/attrs/texture/kqTextureAttrs.h"
#include "engine/attrs/texture/tests/support_attr_files.h"
#include "engine/core/objectfiles/kqKQBFile.h"
#include "engine/core/objectfiles/kqKQXFile.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/text/kqXmlOutput.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/gfx/device/kqGfxVertexClasses.h"
#include "engine/gfx/device/vertex/kqVertexLock.h"
#include "engine/math/catalogue/kqMathRegistration.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/sg/tests/scenes/support_scene_files.h"
#include "engine/sg/tests/support/support_seed_files.h"
#include "engine/sg/tests/support/support_sg_classes.h"
#include "engine/sg/transform/kqTransform.h"

using namespace Vyx;
using namespace Vyx::Sg;
using namespace Vyx::Attrs;
using namespace Vyx::Gfx;
namespace fs = std::filesystem;

namespace
{

const fs::path kScenes = KQ_SCENES_DIR;
const fs::path kSeeds = KQ_SCENE_SEEDS_DIR;

const kqVertexElement kPosition[] = {{2, 0, 0, 3, 0, 0, 0, 0, 0, 0}, // FLOAT3 position
                                     {44, 0, 0, 0, 0, 0, 0, 0, 0, 0}};

class SceneSeeds : public ::testing::Test
{
protected:
    void SetUp() override { start(); }
    void TearDown() override { stop(); }
    void start()
    {
        Sg::Test::registerSceneClasses();
        kqIndexFormat::createAll();
    }
    void stop()
    {
        for (Core::kqObject* o : _held)
            o->release();
        _held.clear();
        kqIndexFormat::releaseAll();
        Core::kqCoreUnregister();
    }
    template <class T> T* keep(T* o)
    {
        _held.push_back(o);
        return o;
    }

    // A layer set holding attrs, over the given children.
    kqAttrSet* layer(std::initializer_list<kqAttr*> attrs, std::initializer_list<kqNode*> children)
    {
        kqAttrSet* s = keep(kqAttrSet::instantiateFromPool(nullptr));
        s->setName("layer");
        s->_trigger = true;
        for (kqAttr* a : attrs)
            s->_attributes->append(a);
        for (kqNode* c : children)
            s->appendChild(c);
        return s;
    }
    kqGeometry* geometry(std::initializer_list<kqAttr*> attrs)
    {
        kqGeometry* g = keep(kqGeometry::instantiateFromPool(nullptr));
        for (kqAttr* a : attrs)
            g->_attributes->append(a);
        return g;
    }
    template <class T> T* attr() { return keep(T::instantiateFromPool(nullptr)); }
    kqGeometryAttr* drawable(std::vector<uint32_t> runs, KQ_GFX_DRAW primitive, uint32_t offset = 0,
                             kqIndexBuffer* indices = nullptr)
    {
        kqVertexFormat* format = keep(kqVertexFormat::create(kPosition));
        kqVertexBuffer* b = keep(kqVertexBuffer::createStreams(runs.data(), uint32_t(runs.size()), format, primitive));
        kqGeometryAttr* g = attr<kqGeometryAttr>();
        g->setBuffers(b, indices);
        g->_offset = offset;
        return g;
    }

    // The seeds made here, by name: each a graph whose first object is the scene node.
    std::vector<std::pair<std::string, std::function<kqNode*()>>> cases()
    {
        return {
            {"cycle",
             [this] {
                 kqGroup* a = keep(kqGroup::instantiateFromPool(nullptr));
                 kqGroup* b = keep(kqGroup::instantiateFromPool(nullptr));
                 a->setName("a");
                 b->setName("b");
                 a->appendChild(b);
                 b->appendChild(geometry({drawable({4}, kqDrawTriangleStrip)}));
                 b->_childList->append(a); // what no edit can make, a file can say
                 return layer({}, {a});
             }},
            {"self_display_list",
             [this] {
                 kqDisplayListAttr* list = attr<kqDisplayListAttr>();
                 if (!list->_contents)
                     list->_contents = kqNonRefCountedAttrList::instantiateFromPool(nullptr);
                 list->_contents->append(list);
                 list->_contents->append(drawable({3}, kqDrawTriangles));
                 return layer({}, {geometry({list})});
             }},
            {"unit_65535", [this] { return units(65535); }},
            {"unit_65537", [this] { return units(65537); }},
            {"unit_minus_1", [this] { return units(-1); }},
            {"one_vertex_strips",
             [this] {
                 return layer({}, {geometry({drawable({1, 0, 1}, kqDrawTriangleStrip), drawable({1}, kqDrawLineStrip),
                                             drawable({0}, kqDrawTriangleFan)})});
             }},
            {"offsets_past_the_end",
             [this] {
                 kqGeometryAttr* counted = drawable({4}, kqDrawTriangleStrip, 2);
                 counted->_primitiveCount = 100;
                 const uint32_t runs[] = {6};
                 kqIndexBuffer* far = keep(kqIndexBuffer::createStreams(runs, 1, kqIndexFormat::find("i16"),
                                                                        kqDrawTriangleStrip, nullptr));
                 kqIndexLock lock;
                 if (far->lock(lock, kqIndexLock::kWrite) == Core::kSuccess)
                 {
                     uint32_t v = 0;
                     for (uint8_t* at = lock._base; at + lock._width <= lock._end; at += lock._width)
                         lock.write(at, v++ * 1000); // past the four vertices
                     far->unlock(lock);
                 }
                 return layer({}, {geometry({drawable({4}, kqDrawTriangleStrip, 1000000), counted,
                                             drawable({4}, kqDrawTriangleStrip, 0, far)})});
             }},
            {"200_attributes",
             [this] {
                 kqAttrSet* set = layer({}, {geometry({drawable({4}, kqDrawTriangleStrip)})});
                 for (int i = 0; i < 200; ++i)
                 {
                     kqAttr* a = nullptr;
                     switch (i % 4)
                     {
                     case 0: a = attr<kqDepthStateAttr>(); break;
                     case 1: a = attr<kqBlendStateAttr>(); break;
                     case 2:
                     {
                         auto* t = attr<kqTextureMatrixAttr>();
                         t->_unitID = i % 8;
                         a = t;
                         break;
                     }
                     default:
                     {
                         auto* b = attr<kqTextureBindAttr2>();
                         b->_unitID = i % 8;
                         b->_texture = attr<kqTextureAttr2>();
                         b->_texture->addRef();
                         a = b;
                     }
                     }
                     set->_attributes->append(a);
                 }
                 return set;
             }},
        };
    }
    kqNode* units(int32_t unit)
    {
        auto* bind = attr<kqTextureBindAttr2>();
        bind->_unitID = unit;
        bind->_texture = attr<kqTextureAttr2>();
        bind->_texture->addRef();
        auto* matrix = attr<kqTextureMatrixAttr>();
        matrix->_unitID = unit;
        auto* state = attr<kqTextureStateAttr>();
        state->_unitID = unit;
        state->_enabled = true;
        return layer({bind, matrix, state}, {geometry({drawable({4}, kqDrawTriangleStrip)})});
    }

    static void seed(const fs::path& path, const std::vector<uint8_t>& bytes)
    {
        TestSeeds::checkSeed(path, bytes, "KQ_WRITE_SCENE_SEEDS",
                             path.extension() == ".kqb" ? TestSeeds::Reader(TestSeeds::readKqb) : TestSeeds::readKqx);
    }
    static std::vector<uint8_t> kqbOf(Core::kqObjectDirectory* d)
    {
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_EQ(Core::kqKQBBuildFile(d, {}, bytes, error), Core::kSuccess) << error;
        return bytes;
    }
    static std::vector<uint8_t> kqxOf(Core::kqObjectDirectory* d)
    {
        Core::kqKQXFile* file = Core::kqKQXFile::instantiateFromPool();
        Core::kqXmlMemoryOutput out;
        EXPECT_EQ(file->writeText("ram:/seed.kqx", d, out), Core::kSuccess);
        file->release();
        return {out.getText(), out.getText() + out.getSize()};
    }

    std::vector<Core::kqObject*> _held;
};

TEST_F(SceneSeeds, TheStoredSeedsHoldWhatIsMadeHere)
{
    int made = 0;
    for (auto& [name, build] : cases())
    {
        Core::kqObjectDirectory* d = Core::kqObjectDirectory::instantiateFromPool();
        d->appendNamedObject(build(), Core::kqName("scene"));
        seed(kSeeds / "fuzz_scene_kqb" / (name + ".kqb"), kqbOf(d));
        seed(kSeeds / "fuzz_scene_kqx" / (name + ".kqx"), kqxOf(d));
        d->release();
        // A cycle of groups holds itself: cut it before the next graph is made.
        for (Core::kqObject* o : _held)
            if (o->isOfType(kqGroup::getClassMetaSafe()))
                static_cast<kqGroup*>(o)->_childList->reset();
        stop();
        start();
        ++made;
    }
    for (const auto& entry : fs::directory_iterator(kScenes))
    {
        if (entry.path().extension() != ".kqx")
            continue;
        const std::vector<uint8_t> text = TestSeeds::stored(entry.path());
        seed(kSeeds / "fuzz_scene_kqx" / entry.path().filename(), text);
        Core::kqObjectDirectory* d = Core::kqObjectDirectory::instantiateFromPool();
        Core::kqKQXFile* file = Core::kqKQXFile::instantiateFromPool();
        ASSERT_EQ(file->readText(reinterpret_cast<const char*>(text.data()), text.size(), "ram:/scene.kqx", d),
                  Core::kSuccess)
            << entry.path();
        file->release();
        fs::path kqb = kSeeds / "fuzz_scene_kqb" / entry.path().filename();
        kqb.replace_extension(".kqb");
        seed(kqb, kqbOf(d));
        TestScenes::releaseScene(d);
        ++made;
    }
    EXPECT_GE(made, 16);
}

// Reads a seed as its harness does; the directory, or null when the file was refused.
Core::kqObjectDirectory* readSeed(const fs::path& path)
{
    const std::vector<uint8_t> bytes = TestSeeds::stored(path);
    return path.extension() == ".kqb" ? TestSeeds::readKqb(bytes) : TestSeeds::readKqx(bytes);
}

struct Expected
{
    const char* seed;
    const char* report; // a part of a report reading or traversing the seed makes
};

TEST_F(SceneSeeds, EverySeedReadsToRefusalsAndTraversesWithoutACrash)
{
    const Expected expected[] = {
        {"cycle", "refused on read"},
        {"self_display_list", "holding itself"},
        {"unit_65535", "unit"},
        {"unit_65537", "unit"},
        // A crafted file: its attribute list and a transform's child list share one block
        // holding a geometry. The list loses the item, the transform its children.
        {"attrlist_holds_node", "not the class a kqAttrList holds"},
    };
    int seeds = 0;
    for (const char* harness : {"fuzz_scene_kqb", "fuzz_scene_kqx"})
        for (const auto& entry : fs::directory_iterator(kSeeds / harness))
        {
            stop();
            start();
            Attrs::TestFiles::ReportLog log;
            Core::kqObjectDirectory* d = readSeed(entry.path());
            ASSERT_NE(d, nullptr) << entry.path() << " is read (what it holds is refused piecewise)";
            EXPECT_NE(TestScenes::firstSceneNode(d), nullptr) << entry.path();
            // -1 is the texture classes' "no unit given": their first unit, never the one before.
            if (entry.path().stem() == "unit_minus_1")
            {
                const std::string list = TestScenes::displayListText(TestScenes::firstSceneNode(d));
                EXPECT_NE(list.find("kqTextureBindAttr2 unit "), std::string::npos) << list;
                EXPECT_EQ(list.find(" unit -1 "), std::string::npos) << list;
            }
            EXPECT_GT(TestScenes::exerciseScene(d), 0u) << entry.path();
            TestScenes::releaseScene(d);
            for (const Expected& e : expected)
            {
                if (entry.path().stem() == e.seed)
                {
                    EXPECT_GE(log.count(e.report), 1) << entry.path() << " reports '" << e.report << "'";
                }
            }
            ++seeds;
        }
    EXPECT_GE(seeds, 32);
}

// Issue fault: a crafted file whose attribute list and a transform's child list share one
// memory block crashed `kq dump` and `kq scene` when the directory was let go: the child list,
// emptied of the shared block, kept its count. Read as the tool reads (named roots only), the
// directory now goes without walking a block it no longer has.
TEST_F(SceneSeeds, ASharedBlockEmptiedLeavesItsListCountingNone)
{
    const fs::path path = kSeeds / "fuzz_scene_kqb" / "attrlist_holds_node.kqb";
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(bytes.empty()) << path;
    Attrs::TestFiles::ReportLog log;
    Core::kqObjectDirectory* d = Core::kqObjectDirectory::instantiateFromPool();
    std::string error;
    ASSERT_EQ(Core::kqKQBReadBytes(bytes.data(), bytes.size(), "ram:/attrlist_holds_node.kqb", d,
                                   Core::kqKQBReadOptions{}, error),
              Core::kSuccess)
        << error;
    EXPECT_EQ(log.count("not the class a kqAttrList holds"), 1);
    ASSERT_NE(TestScenes::firstSceneNode(d), nullptr);
    EXPECT_GT(TestScenes::exerciseScene(d), 0u);
    d->release();
    SUCCEED() << "the directory went";
}

// Issue fault: the binary seed of a display list holding itself left its list, the list's
// block and what it holds allocated when the Core shut down. A list that holds no references
// took one for each element as its block was read, and nothing gave them back; the text form
// never did. Read either way and released, nothing stays.
TEST_F(SceneSeeds, ADisplayListHoldingItselfLeavesNothingAllocated)
{
    for (const char* seed : {"fuzz_scene_kqb/self_display_list.kqb", "fuzz_scene_kqx/self_display_list.kqx"})
    {
        stop();
        start();
        Attrs::TestFiles::ReportLog log;
        Core::kqObjectDirectory* d = readSeed(kSeeds / seed);
        ASSERT_NE(d, nullptr) << seed;
        EXPECT_GT(TestScenes::exerciseScene(d), 0u) << seed;
        TestScenes::releaseScene(d);
        stop();
        EXPECT_EQ(log.count("still allocated"), 0) << seed;
        start();
    }
    // Read by named roots only, what the list alone names stays while the directory does.
    const fs::path path = kSeeds / "fuzz_scene_kqb" / "self_display_list.kqb";
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Core::kqObjectDirectory* d = Core::kqObjectDirectory::instantiateFromPool();
    std::string error;
    ASSERT_EQ(Core::kqKQBReadBytes(bytes.data(), bytes.size(), "ram:/self_display_list.kqb", d,
                                   Core::kqKQBReadOptions{}, error),
              Core::kSuccess)
        << error;
    EXPECT_EQ(kqGeometryAttr::getClassMetaSafe()->_instanceCount.load(), 1);
    TestScenes::releaseScene(d);
    EXPECT_EQ(kqGeometryAttr::getClassMetaSafe()->_instanceCount.load(), 0);
}

} // namespace
