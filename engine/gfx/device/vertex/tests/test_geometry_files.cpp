// Geometry through .kqb files: a sound format and its buffers come back whole; spoiled
// ones are refused on the way in; the fuzz harness's seeds are the committed ones.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/core/system/tests/support_source_path.h"
#include "engine/gfx/device/vertex/tests/support_geometry_files.h"
#include "engine/gfx/device/vertex/tests/support_vertex.h"

namespace Vyx::Gfx::Test
{

namespace
{
using GeometryFiles = VertexTest;
constexpr uint8_t P = KQ_VERTEX_USAGE_POSITION, T = KQ_VERTEX_USAGE_TEXCOORD;

// Owns the references that build gets from the create calls. Objects read back from a file are
// separate ones and leave through releaseGeometry.
struct Scene
{
    kqVertexFormat* format = nullptr;
    kqVertexBuffer* vertices = nullptr;
    kqIndexBuffer* indices = nullptr;
    // The buffers were made over the format, so they go first and the format last.
    ~Scene()
    {
        Core::kqReleaseObject(indices);
        Core::kqReleaseObject(vertices);
        Core::kqReleaseObject(format);
    }
};

// A format of every element kind the files carry (streams, a fixed-point element), its
// buffer of two runs and an index buffer over it.
void build(Scene& s, kqVertexFormatPlatform* part, kqIndexFormat* indexFormat)
{
    const auto t = table({{KQ_VERTEX_TYPE_SHORT3, P, 0, 0, KQ_VERTEX_PACKTYPE_FIXEDPOINT},
                          {KQ_VERTEX_TYPE_UBYTE4N_COLOR, KQ_VERTEX_USAGE_COLOR},
                          {KQ_VERTEX_TYPE_FLOAT2, T, 0, 1}});
    s.format = kqVertexFormat::create(t.data());
    // The platform is set before the buffer is made, so the block is laid out for it from the
    // start. A null part leaves the format without a platform, as the "default" seed wants.
    if (part)
        s.format->setPlatform(part);
    // Both buffers use these runs: 3 + 4 gives 7 vertices and 7 indices.
    const uint32_t runs[2] = {3, 4};
    s.vertices = kqVertexBuffer::createStreams(runs, 2, s.format, kqDrawTriangleStrip);
    kqVertexLock l;
    s.vertices->lock(l, kqVertexLock::kWrite);
    float k = 0;
    // Vertex k gets (k, -k, 2k), so the third one holds (2, -2, 4). k is not reset afterwards: the
    // texture coordinates go on from 7, starting at (0.875, 0.125), which keeps them different
    // from vertex to vertex.
    for (kqVertexIterator it = l.begin(P, 0), end = l.end(P, 0); it != end; it.next(), k += 1)
        it.write({k, -k, 2 * k, 1});
    for (kqVertexIterator it = l.begin(T, 0), end = l.end(T, 0); it != end; it.next(), k += 1)
        it.write({k / 8, 1 - k / 8, 0, 1});
    s.vertices->unlock(l);
    s.indices = kqIndexBuffer::createStreams(runs, 2, indexFormat, kqDrawTriangleStrip, s.format);
    kqIndexLock il;
    s.indices->lock(il, kqIndexLock::kWrite);
    uint32_t v = 0;
    // The remainder keeps each written index in 0 to 6, below the 7 vertices, however many slots
    // the format puts in the block. The sound-file test relies on this when it calls check with
    // the vertex count.
    for (uint8_t* at = il._base; at < il._end; at += il._width)
        il.write(at, v++ % 7);
    s.indices->unlock(il);
}

// Copies the whole block, not just what the iterators reach, so a comparison covers the pack words
// too. An empty result means a null buffer or a refused lock.
std::vector<uint8_t> dataOf(kqVertexBuffer* b)
{
    kqVertexLock l;
    if (!b || b->lock(l, kqVertexLock::kRead) != Core::kSuccess)
        return {};
    std::vector<uint8_t> out(l._data, l._data + b->_data.getSize());
    b->unlock(l);
    return out;
}
} // namespace

TEST_F(GeometryFiles, ASoundFormatAndItsBuffersComeBackWhole)
{
    // The flag changes the byte order of the file only; the platform stays the same, so the loaded
    // data must match the source in both passes.
    for (bool big : {false, true})
    {
        Scene s;
        build(s, zorva(), kqIndexFormat::find("i16_zorva"));
        const std::vector<uint8_t> bytes =
            writeGeometry({{"format", s.format}, {"vertices", s.vertices}, {"indices", s.indices}}, big);
        ASSERT_FALSE(bytes.empty());
        // Started after the write, so the zero count expected below speaks of the read alone.
        Reports reports;
        Core::kqResult r;
        Core::kqObjectDirectory* d = readGeometry(bytes, &r);
        ASSERT_EQ(r, Core::kSuccess);
        // The casts are unchecked: the name alone ties an object to its class, so these names must
        // match those given to writeGeometry.
        auto* f = static_cast<kqVertexFormat*>(d->getObjectByName(Core::kqName("format")));
        auto* v = static_cast<kqVertexBuffer*>(d->getObjectByName(Core::kqName("vertices")));
        auto* i = static_cast<kqIndexBuffer*>(d->getObjectByName(Core::kqName("indices")));
        ASSERT_NE(f, nullptr);
        ASSERT_NE(v, nullptr);
        ASSERT_NE(i, nullptr);
        EXPECT_EQ(reports.count(), 0u);
        EXPECT_EQ(f->getElementCount(), 3u);
        EXPECT_EQ(f->_hashCode, s.format->_hashCode);
        // A pointer comparison: the format must refer to the registered platform object itself,
        // not to an equal copy.
        EXPECT_EQ(f->_platformFormat, zorva());
        // The buffer must share the format stored under "format" rather than bring a second one.
        EXPECT_EQ(v->_format, f);
        EXPECT_EQ(dataOf(v), dataOf(s.vertices));
        EXPECT_EQ(i->check("read", &v->_vertexCount), Core::kSuccess);
        releaseGeometry(d);
    }
}

TEST_F(GeometryFiles, ABufferStoredForABigEndianPlatformIsReversedOnceOnRead)
{
    Scene s;
    build(s, kqGetDefaultVertexFormatPlatform(kqPlatformXenon), kqIndexFormat::find("i16_xenon"));
    // Copied before the write, so it can show both that writing puts the block back and that
    // reading restores it.
    const std::vector<uint8_t> running = dataOf(s.vertices);
    const std::vector<uint8_t> bytes = writeGeometry({{"format", s.format}, {"vertices", s.vertices}});
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(dataOf(s.vertices), running); // writing leaves the loaded data as it was
    Core::kqObjectDirectory* d = readGeometry(bytes);
    auto* v = static_cast<kqVertexBuffer*>(d->getObjectByName(Core::kqName("vertices")));
    ASSERT_NE(v, nullptr);
    // A reversal left out or done twice on the read would show here: a 16-bit value held as 02 01
    // lies in the file as 01 02 and must come back as 02 01.
    EXPECT_EQ(dataOf(v), running);
    releaseGeometry(d);
}

// A file's format and buffer are taken as stored; spoiled in the file they are refused
// (reported, left without a layout or a block) and the read still ends.
TEST_F(GeometryFiles, SpoiledGeometryInAFileIsRefusedOnRead)
{
    // One way to spoil a sound scene, with a piece of the report it must cause. The start of the
    // name also chooses the buffer to test: a case that spoils the indices needs a name beginning
    // with "index".
    struct Case
    {
        const char* name;
        void (*spoil)(Scene& s);
        const char* report;
    };
    // Each case is meant to reach one check. A count of 70 disagrees with the runs' sum of 7,
    // whereas runs of 3 and 400 with a count of 403 agree with each other, so only the size of the
    // block can give them away.
    const Case cases[] = {
        {"element type 60", [](Scene& s) { s.format->getElements()[2]._type = 60; }, "type 60"},
        {"stream 5", [](Scene& s) { s.format->getElements()[1]._stream = 5; }, "stream 5"},
        {"vertex size", [](Scene& s) { s.format->_vertexSize = 1000; }, "vertex size"},
        {"vertex count", [](Scene& s) { s.vertices->_vertexCount = 70; }, "not its vertex count"},
        {"runs past the block", [](Scene& s) { s.vertices->getRunCounts()[1] = 400, s.vertices->_vertexCount = 403; },
         "cannot hold"},
        {"index runs", [](Scene& s) { s.indices->_indexCount = 3; }, "not its index count"},
    };
    for (const Case& c : cases)
    {
        Scene s;
        build(s, zorva(), kqIndexFormat::find("i16_zorva"));
        // Spoiled after build, by writing the fields directly, so the create calls see sound
        // values and the bad ones first matter when the file is written and read.
        c.spoil(s);
        Reports reports;
        const std::vector<uint8_t> bytes =
            writeGeometry({{"format", s.format}, {"vertices", s.vertices}, {"indices", s.indices}});
        ASSERT_FALSE(bytes.empty()) << c.name;
        // The read's result is not asked for; the refusal is judged by the report and by the locks
        // below.
        Core::kqObjectDirectory* d = readGeometry(bytes);
        EXPECT_TRUE(reports.contains(c.report)) << c.name;
        auto* v = static_cast<kqVertexBuffer*>(d->getObjectByName(Core::kqName("vertices")));
        auto* i = static_cast<kqIndexBuffer*>(d->getObjectByName(Core::kqName("indices")));
        // The format cases are tested here as well: a buffer whose format was refused has no
        // layout to lock by.
        if (v && std::strncmp(c.name, "index", 5) != 0)
        {
            kqVertexLock l;
            EXPECT_EQ(v->lock(l, kqVertexLock::kRead), Core::kFailure) << c.name;
            v->unlock(l);
        }
        if (i && std::strncmp(c.name, "index", 5) == 0)
        {
            kqIndexLock l;
            EXPECT_EQ(i->lock(l, kqIndexLock::kRead), Core::kFailure) << c.name;
        }
        releaseGeometry(d);
    }
}

// The harness's seeds: every geometry class and field kind, in both byte orders.
// KQB_WRITE_GEOMETRY_SEEDS=1 writes them afresh beside this source.
TEST_F(GeometryFiles, TheFuzzSeedsAreTheCommittedOnesAndRead)
{
    std::string self = Vyx::Core::Test::kqTestSourcePath(__FILE__);
    const std::string folder = self.substr(0, self.find_last_of('/')) + "/corpus/fuzz_geometry_kqb";
    // Only the presence of the variable counts, so setting it to 0 also turns writing on.
    const bool write = std::getenv("KQB_WRITE_GEOMETRY_SEEDS") != nullptr;
    struct Seed
    {
        const char* name;
        kqVertexFormatPlatform* part;
        kqIndexFormat* indexFormat;
    };
    // A format of its own (not one of the shared ones) is written whole, restart indices on.
    kqIndexFormat* own = kqIndexFormat::instantiateFromPool(nullptr);
    // Made directly rather than by name, so it is not among the formats find returns, and the test
    // holds its own reference until the end.
    own->_indexType = KQ_INDEX_TYPE_INT8;
    own->_hasRestartIndices = true;
    own->_headerSize = 2;
    own->_alignment = 8;
    const Seed seeds[] = {{"zorva", zorva(), kqIndexFormat::find("i16_zorva")},
                          {"default", nullptr, kqIndexFormat::find("i32")},
                          {"wii", kqGetDefaultVertexFormatPlatform(kqPlatformWii), kqIndexFormat::find("i16_wii")},
                          {"xenon", kqGetDefaultVertexFormatPlatform(kqPlatformXenon), kqIndexFormat::find("i16_xenon")},
                          {"ps3", kqGetDefaultVertexFormatPlatform(kqPlatformPS3), kqIndexFormat::find("i32_ps3")},
                          {"restart", kqGetDefaultVertexFormatPlatform(kqPlatformOsx), own}};
    if (write)
        std::filesystem::create_directories(folder);
    int checked = 0;
    for (const Seed& seed : seeds)
        for (bool big : {false, true})
        {
            Scene s;
            build(s, seed.part, seed.indexFormat);
            std::vector<uint8_t> bytes =
                writeGeometry({{"format", s.format}, {"vertices", s.vertices}, {"indices", s.indices}}, big);
            ASSERT_FALSE(bytes.empty()) << seed.name;
            // Each seed gives two files, such as wii.kqb and wii.be.kqb.
            const std::string path = folder + "/" + seed.name + (big ? ".be" : "") + ".kqb";
            // The stream is a temporary that closes at the end of this statement, so the file is
            // complete before it is opened for reading below.
            if (write)
                std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                            std::streamsize(bytes.size()));
            std::ifstream in(path, std::ios::binary);
            const std::vector<uint8_t> stored{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            // The comparison is byte for byte, so a change to build, to the seed table or to the
            // file writer can call for fresh seeds. A file that cannot be opened gives empty bytes
            // and fails here.
            EXPECT_EQ(stored, bytes) << path << " (KQB_WRITE_GEOMETRY_SEEDS=1 writes it afresh)";
            Core::kqResult r;
            // Reads the bytes from disk, not the ones just built, so the stored seed itself is
            // proved readable.
            Core::kqObjectDirectory* d = readGeometry(stored, &r);
            EXPECT_EQ(r, Core::kSuccess) << path;
            EXPECT_NE(d->getObjectByName(Core::kqName("indices")), nullptr) << path;
            releaseGeometry(d);
            ++checked;
        }
    // Six seeds in two byte orders; a new row in the table raises this by 2.
    EXPECT_EQ(checked, 12);
    // The scenes that used this format ended with their loop passes, so the test's own reference
    // is given up last.
    own->release();
}

} // namespace Vyx::Gfx::Test
