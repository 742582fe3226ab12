/*
 * Builds the sample venue's content from tables and arithmetic: stage pieces, two camera sets,
 * light sets, movement files, the light cone and the render materials. writeVenueContent runs one
 * writer after another and stops at the first that fails, keeping its reason. The writers share
 * one shape: make objects through a Made, link them, name the ones to be found in a
 * kqObjectDirectory, pass that to writeFile and release it. The files refer to each other by name
 * and by times on shared timelines, so a name, a table's order or a length in seconds often has a
 * partner in another function.
 */
#include "tools/content/Venue.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/attrs/shader/kqShaderAttrs.h"
#include "engine/attrs/state/kqStateAttrs.h"
#include "engine/attrs/texture/kqTextureAttrs.h"
#include "engine/core/object/kqObjectVector.h"
#include "engine/core/objectfiles/kqKQZFormat.h"
#include "engine/core/objectfiles/kqKQZSaver.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/strings/kqHandle.h"
#include "engine/gfx/device/kqGfxVertexClasses.h"
#include "engine/gfx/device/vertex/kqVertexLock.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImage.h"
#include "engine/math/quaternion/kqQuaternion.h"
#include "engine/sg/material/kqEffect.h"
#include "engine/sg/material/kqMaterial.h"
#include "engine/sg/nodes/kqNodeClasses.h"
#include "engine/sg/transform/kqTransform.h"
#include "engine/sg/transform/kqTransformSequence.h"
#include "game/data/AnimationData.h"
#include "game/data/VenueData.h"
#include "tools/content/ContentObjects.h"
#include "tools/content/Images.h"
#include "tools/content/StageLayout.h"

namespace Vyx::Game::Content {

namespace {

namespace fs = std::filesystem;
using Core::kqName;
using Math::kqMatrix44f;
using Math::kqVec2f;
using Math::kqVec3f;
using Math::kqVec4f;

// A multiple of 16 keeps tilePicture's grain lines evenly spaced when the picture repeats: at 32
// they fall on texels 0 and 16, two tiles each way.
constexpr int kTextureSide = 32;
// The white texel's coordinate, 1 / kLightmapSide, is derived from this in addBox and
// coneVertices, so a new size moves the pixels and the coordinates together.
constexpr int kLightmapSide = 64;

// ---- pictures

struct Rgb
{
    uint8_t r, g, b;
};

// A flat colour with a faint tile grain, so a texture shows its placement.
std::vector<uint8_t> tilePicture(Rgb base, int grain)
{
    std::vector<uint8_t> p(size_t(kTextureSide * kTextureSide) * 4);
    for (int y = 0; y < kTextureSide; ++y)
        for (int x = 0; x < kTextureSide; ++x)
        {
            // A line of darker texels at every 16th column and row; with base 96 and grain 10 they
            // become 86. A grain of 0 leaves the picture one plain colour.
            const int edge = (x % 16 == 0 || y % 16 == 0) ? -grain : 0;
            uint8_t* px = &p[(size_t(y) * kTextureSide + size_t(x)) * 4];
            // The sum is an int, so clamping before the cast keeps a grain larger than the base
            // from wrapping round to a bright value.
            px[0] = uint8_t(std::clamp(base.r + edge, 0, 255));
            px[1] = uint8_t(std::clamp(base.g + edge, 0, 255));
            px[2] = uint8_t(std::clamp(base.b + edge, 0, 255));
            px[3] = 255;
        }
    return p;
}

// The baked lightmap: a soft pool of light under each lamp of the truss over a dim base; the
// first 4 x 4 texels are white (the marker panels' texel: they show their own colour).
uint8_t lightmapValue(int x, int y)
{
    if (x < 4 && y < 4)
        return 255;
    // Sampled at texel centres, so texel 0 stands for 0.5 / 64 and not for the very edge.
    const float u = (float(x) + 0.5f) / kLightmapSide, v = (float(y) + 0.5f) / kLightmapSide;
    float light = 0.45f;
    // These are the truss lamps' x positions put through lightmapAt: x = -4.5 gives 3.5 / 16,
    // about 0.22, and x = 1.5 gives about 0.59. Moving the lamps in pieceSources means moving
    // these too.
    for (float lamp : {0.22f, 0.41f, 0.59f, 0.78f})
    {
        // The factors set the pool's size: the light falls to 1/e at a sixth of the map's width
        // across and a third of its height along v.
        const float du = (u - lamp) * 6.0f, dv = (v - 0.55f) * 3.0f;
        light += 0.35f * std::exp(-(du * du + dv * dv));
    }
    // The pools overlap. Under an inner lamp the base 0.45, its own 0.35 and roughly 0.2 from the
    // neighbours already pass 1, so the clamp is needed before the cast. Adding 0.5 rounds to the
    // nearest step: 0.45 becomes 115.
    return uint8_t(std::clamp(light, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// An RGBA image of side x side pixels (rows from the top), in the device's upload form: the
// canonical form has none and the texture would never reach the device (decision 1560).
std::vector<uint8_t> lightmapPicture()
{
    std::vector<uint8_t> p(size_t(kLightmapSide * kLightmapSide) * 4);
    for (int y = 0; y < kLightmapSide; ++y)
        for (int x = 0; x < kLightmapSide; ++x)
        {
            const uint8_t v = lightmapValue(x, y);
            uint8_t* px = &p[(size_t(y) * kLightmapSide + size_t(x)) * 4];
            // Blue runs 8 steps ahead for a slightly cool light, 115 becoming 123. The min stops
            // it at 255, which also keeps the white block purely white.
            px[0] = v, px[1] = v, px[2] = uint8_t(std::min(255, v + 8)), px[3] = 255;
        }
    return p;
}

// ---- geometry: boxes with normals, the diffuse coordinates and the lightmap's

struct Vertex
{
    // Corners are not shared between faces, as each face needs its own normal and coordinates;
    // geometryOf takes them three to a triangle.
    kqVec3f position, normal;
    kqVec2f uv0, uv1;
};

// The lightmap's coordinates of a stage point: x across, then depth on floors and tops,
// height on upright faces.
kqVec2f lightmapAt(const kqVec3f& p, const kqVec3f& n)
{
    // Maps a stage 16 units wide and centred on x = 0 to 0..1: x = -8 gives 0, x = 4 gives 0.75.
    const float u = (p.x + 8.0f) / 16.0f;
    // The normal tells the two cases apart, since a box's normals lie along one axis. On a floor z
    // = -6..6 spans the map; on an upright face y = 0..8 does, so the top of a wall 6 units high
    // reads v = 0.75.
    const float v = std::fabs(n.y) > 0.5f ? (p.z + 6.0f) / 12.0f : p.y / 8.0f;
    // Points beyond the mapped stage take the border's light, such as the floor slab's lower edge
    // at y = -0.2, whose v would be -0.025.
    return {std::clamp(u, 0.0f, 1.0f), std::clamp(v, 0.0f, 1.0f)};
}

// A box's 36 corners (two triangles a face, counter-clockwise from outside), its texture
// repeating once per `tile` units; flat: every lightmap coordinate at the white texel.
void addBox(std::vector<Vertex>& out, const kqVec3f& centre, const kqVec3f& half, float tile, bool flat)
{
    // Appends without clearing, so a caller can gather several boxes in one vector and draw them
    // as one geometry. The arrays let one loop treat x, y and z alike by index.
    const float o[3] = {centre.x, centre.y, centre.z}, h[3] = {half.x, half.y, half.z};
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int a = 0; a < 3; ++a)
        for (float sign : {1.0f, -1.0f})
        {
            // Taking the next two axes in cyclic order keeps b cross c pointing along +a for all
            // three axes, which is what lets a single pair of winding orders serve the whole box.
            const int b = (a + 1) % 3, c = (a + 2) % 3;
            Vertex v[4];
            for (int k = 0; k < 4; ++k)
            {
                float p[3], n[3] = {0, 0, 0};
                p[a] = o[a] + sign * h[a];
                p[b] = o[b] + corners[k][0] * h[b];
                p[c] = o[c] + corners[k][1] * h[c];
                n[a] = sign;
                v[k].position = {p[0], p[1], p[2]};
                v[k].normal = {n[0], n[1], n[2]};
                // A corner of -1 gives 0 and of 1 gives the full edge length over tile: a half
                // size of 8 with tile 2 runs from 0 to 8, eight repeats over 16 units.
                v[k].uv0 = {(corners[k][0] + 1.0f) * h[b] / tile, (corners[k][1] + 1.0f) * h[c] / tile};
                // 1 / 64 is the point where the first four texels meet. They all lie in the white
                // 4 x 4 block, so linear filtering still reads pure white there.
                v[k].uv1 = flat ? kqVec2f{1.0f / kLightmapSide, 1.0f / kLightmapSide}
                                : lightmapAt(v[k].position, v[k].normal);
            }
            // Along +a the corners b-then-c turn counter-clockwise; along -a they are reversed.
            const int order[2][6] = {{0, 1, 2, 0, 2, 3}, {0, 2, 1, 0, 3, 2}};
            for (int k : order[sign < 0 ? 1 : 0])
                out.push_back(v[k]);
        }
}

// geometryOf asks the lock for its iterators by these same usage and index pairs, the two TEXCOORD
// rows differing only in index. A row added or changed here needs its iterator and write there.
const Gfx::kqVertexElement kStageElements[] = {
    {Gfx::KQ_VERTEX_TYPE_FLOAT3, 0, 0, 0, Gfx::KQ_VERTEX_USAGE_POSITION, 0, 0, 0, 0, 0},
    {Gfx::KQ_VERTEX_TYPE_FLOAT3, 0, 0, 0, Gfx::KQ_VERTEX_USAGE_NORMAL, 0, 0, 0, 0, 0},
    {Gfx::KQ_VERTEX_TYPE_FLOAT2, 0, 0, 0, Gfx::KQ_VERTEX_USAGE_TEXCOORD, 0, 0, 0, 0, 0},
    {Gfx::KQ_VERTEX_TYPE_FLOAT2, 0, 0, 0, Gfx::KQ_VERTEX_USAGE_TEXCOORD, 1, 0, 0, 0, 0},
    {Gfx::KQ_VERTEX_TYPE_UNUSED, 0, 0, 0, 0, 0, 0, 0, 0, 0}};

// Returns null if the format, the buffer, the lock or either object fails. The buffer's local
// reference is dropped on success and failure alike, so callers have only the geometry to look at.
Sg::kqGeometry* geometryOf(Made& m, const std::vector<Vertex>& vertices)
{
    Gfx::kqVertexFormat* format = Gfx::kqVertexFormat::create(kStageElements);
    Gfx::kqVertexBuffer* buffer =
        format ? Gfx::kqVertexBuffer::create(uint32_t(vertices.size()), format, Gfx::kqDrawTriangles) : nullptr;
    // The format is needed here only to create the buffer, so its reference goes at once, whether
    // or not that worked; the early return below then has nothing left to release.
    if (format)
        format->release();
    if (!buffer)
        return nullptr;
    Gfx::kqVertexLock lock;
    const bool locked = buffer->lock(lock, Gfx::kqVertexLock::kWrite) == Core::kSuccess;
    if (locked)
    {
        // One iterator per stream. All four must advance together once per vertex, or positions
        // would pair with another corner's normal or coordinates.
        Gfx::kqVertexIterator its[4] = {lock.begin(Gfx::KQ_VERTEX_USAGE_POSITION, 0),
                                        lock.begin(Gfx::KQ_VERTEX_USAGE_NORMAL, 0),
                                        lock.begin(Gfx::KQ_VERTEX_USAGE_TEXCOORD, 0),
                                        lock.begin(Gfx::KQ_VERTEX_USAGE_TEXCOORD, 1)};
        for (const Vertex& v : vertices)
        {
            its[0].write({v.position.x, v.position.y, v.position.z, 1.0f});
            its[1].write({v.normal.x, v.normal.y, v.normal.z, 0.0f});
            its[2].write({v.uv0.x, v.uv0.y, 0.0f, 0.0f});
            its[3].write({v.uv1.x, v.uv1.y, 0.0f, 0.0f});
            for (Gfx::kqVertexIterator& it : its)
                it.next();
        }
        buffer->unlock(lock);
    }
    // A failed lock does not return here: it makes attr null, then geometry null, and so still
    // reaches the release at the end.
    auto* attr = locked ? m.make<Attrs::kqGeometryAttr>() : nullptr;
    auto* geometry = attr ? m.make<Sg::kqGeometry>() : nullptr;
    if (geometry)
    {
        attr->setBuffers(buffer, nullptr);
        // The vertices are a plain list with no indices, three to a triangle; one box of 36 gives
        // 12 primitives.
        attr->_primitiveCount = uint32_t(vertices.size() / 3);
        geometry->appendAttr(attr);
    }
    buffer->release();
    return geometry;
}

// ---- pieces

// The material's pass draws its picture on unit 0: the pass's material attributes (they come
// with the file, decision 593), the same pixels as the PNG its _diffuseTexture names.
bool bindDiffuse(Made& m, Data::VenueMaterial* material, Gfx::kqImage2* image)
{
    // Needs a material whose technique instance already has a material pass. Both callers run
    // bindProgram first and skip this call when it fails. A null image is accepted and reported as
    // false.
    auto* texture = m.make<Attrs::kqTextureAttr2>();
    auto* bind = m.make<Attrs::kqTextureBindAttr2>();
    auto* state = m.make<Attrs::kqTextureStateAttr>();
    auto* pass = m.make<Attrs::kqAttrList>();
    Sg::kqTechniqueInstance* instance = material->_techniqueInstance;
    // The four objects above are used without checks of their own, so m.failed() has to be asked
    // before the first of them is touched.
    if (!image || m.failed() || !instance || !instance->_materialPass)
        return false;
    texture->setImage(image);
    bind->_texture = Made::ref(texture);
    // Unit 0 is also what the callers give bindProgram for "diffuseSampler"; the bind, the state
    // and that number must agree.
    bind->_unitID = 0;
    state->_enabled = true;
    state->_unitID = 0;
    pass->append(bind);
    pass->append(state);
    instance->_materialPass->append(pass);
    return true;
}

// Each part becomes one material, one node, one geometry and one PNG, so all its boxes share a
// colour and a way of being lit.
struct Part
{
    // Also used in the PNG's name, the directory entry and the node's handle, so it must be unique
    // within its piece. Only the pointer is kept; the tables use string literals, which outlive
    // it.
    const char* material; // the material's name in the piece's file
    Rgb colour;
    int grain;
    std::vector<std::pair<kqVec3f, kqVec3f>> boxes; // centre, half size
    // Does two things: addBox puts every lightmap coordinate on the white texel, and writePiece
    // switches the material's lighting off.
    bool flat;          // lit by the white lightmap texel
    // Has an effect only where the piece's moves is set; otherwise there is no moving transform
    // and the part hangs from the root.
    bool animated;      // under the piece's moving transform
};

struct PieceSource
{
    // Must point into the Stage tables themselves and not at a copy, as writePiece recognises the
    // truss by comparing this address.
    const Stage::Piece* piece;
    std::vector<Part> parts;
    bool moves; // the scene's timeline sways the animated parts
    // The spawn points the piece holds: the menu's floor has the menu avatar's only, so no
    // performer stands in front of it there.
    enum class Spawns { none, avatar, avatarAndPlayer } spawns;
};

// Out by `by` and back, `cycles` times over the seconds given (keys every half cycle).
Sg::kqTransformSequence1_5* swayTrack(Made& m, float seconds, const kqVec3f& by, int32_t cycles)
{
    // Even keys are at rest and odd ones at `by`. 4 cycles give 9 keys, the last of them even, so
    // the track ends where it starts. At least one cycle is needed, since the times are divided by
    // keys - 1.
    const int32_t keys = 2 * cycles + 1;
    auto* track = m.make<Sg::kqTransformSequence1_5>();
    if (!track || !track->setKeyframeCount(keys))
        return nullptr;
    // A new sequence drives all three channels (decision 1205): every key gets each.
    track->addTranslationChannel();
    track->addQuaternionChannel();
    track->addScaleChannel();
    // Times are in nanoseconds: 4 seconds is 4000000000, already too large for 32 bits.
    const int64_t end = int64_t(double(seconds) * 1e9);
    for (int32_t k = 0; k < keys; ++k)
    {
        // Multiplying before dividing puts the last key exactly at the end. With 9 keys over 4
        // seconds, key 1 falls at 500000000 and key 8 at 4000000000.
        track->setTimeAsLong(k, end * k / (keys - 1));
        track->setTranslation(k, k % 2 == 1 ? by : kqVec3f{0, 0, 0});
        track->setQuaternion(k, Math::kqQuaternionf{0, 0, 0, 1});
        track->setScale(k, kqVec3f{1, 1, 1});
    }
    return track;
}

// The truss bobs once a second, so every whole second of its timeline is its rest place: the
// events' runs (whole seconds from the start) end where the next begins.
constexpr float kSwaySeconds = 4.0f;
// Equal to kSwaySeconds, which is what makes a cycle last one second. Change one without the other
// and whole seconds no longer find the truss at rest.
constexpr int32_t kSwayCycles = 4;

// Drops folder and extension. The result prefixes a piece's PNG names and is the first half of the
// handles to its materials.
std::string stemOf(const char* file) { return fs::path(file).stem().string(); }

// Writes one piece's scene file and its PNGs. A part that fails clears ok and the loop goes on,
// but the scene file is written only if everything held. The error pointer is used unchecked, so
// it must not be null.
bool writePiece(const PieceSource& source, const fs::path& dataRoot, const fs::path& appFolder, std::string* error)
{
    Made m;
    const std::string space = stemOf(source.piece->file);
    auto* scene = m.make<Sg::kqSceneInfo>();
    auto* root = m.make<Sg::kqGroup>();
    // Null for a piece that stands still; later steps test this pointer and not source.moves.
    auto* moving = source.moves ? m.make<Sg::kqTransform>() : nullptr;
    auto* d = Core::kqObjectDirectory::instantiateFromPool();
    if (m.failed() || !d)
    {
        if (d)
            d->release();
        return *error = source.piece->file + std::string(": the scene cannot be made"), false;
    }
    bool ok = true;
    // The scene's name carries its time range as text, in nanoseconds. The 4000000000 is
    // kSwaySeconds written out, so the two have to change together.
    scene->_name = source.moves ? "start=0 end=4000000000" : "start=0 end=0";
    scene->_sceneGraph = Made::ref<Sg::kqNode>(root);
    d->appendNamedObject(scene, kqName("scene"));
    if (moving)
    {
        moving->_m.makeIdentity();
        Sg::kqTransformSequence1_5* track = swayTrack(m, kSwaySeconds, kqVec3f{0.0f, 0.08f, 0.0f}, kSwayCycles);
        // The transform joins the scene even without its track; clearing ok is enough, as it keeps
        // the file from being written.
        ok = ok && track;
        if (track)
            moving->setTransformInput(track);
        root->appendChild(moving);
    }
    for (const Part& part : source.parts)
    {
        auto* material = m.make<Data::VenueMaterial>();
        auto* node = m.make<Sg::kqFxMaterialNode>();
        std::vector<Vertex> vertices;
        for (const auto& [centre, half] : part.boxes)
            addBox(vertices, centre, half, 2.0f, part.flat);
        Sg::kqGeometry* geometry = material && node ? geometryOf(m, vertices) : nullptr;
        if (!geometry)
        {
            ok = false;
            continue;
        }
        // Relative to the data root. The material stores this relative path, while the PNG itself
        // is written under dataRoot. The piece's stem in the name keeps two pieces with equal
        // material names, such as the two floors' "boards", from sharing a file.
        const std::string texture = std::string(Stage::kFolder) + "/" + space + "_" + part.material + ".png";
        material->_diffuseTexture = texture.c_str();
        material->_lightingenable = !part.flat;
        material->setName(part.material);
        ok = ok && bindProgram(m, material, {"Venue", "venueVS", "venuePS"}, {{"diffuseSampler", 0}}, 3);
        // One buffer feeds both the PNG and the image bound in the pass, which is how the two stay
        // the same picture.
        const std::vector<uint8_t> picture = tilePicture(part.colour, part.grain);
        ok = ok && writeSquarePicture(dataRoot / texture, kTextureSide, picture, error) &&
             bindDiffuse(m, material, squareImage(m, kTextureSide, "r8g8b8a8_zorva", picture));
        // The node finds its material through the file's stem and the material's name, so the name
        // must equal the one the material is appended under at the end of this loop.
        node->_materialInstance = handleOf(space.c_str(), part.material);
        node->appendChild(geometry);
        (part.animated && moving ? static_cast<Sg::kqGroup*>(moving) : root)->appendChild(node);
        d->appendNamedObject(material, kqName(part.material));
    }
    // Only the truss piece carries the light cones. Its place in Stage::kPieces is fixed by this
    // index and by the order in pieceSources.
    if (source.piece == &Stage::kPieces[2])
        for (size_t i = 0; i < std::size(Stage::kLightCones); ++i)
            if (auto* info = m.make<Data::EntityInfo>())
            {
                // Numbered so that each cone has its own name in the directory: lightCone0,
                // lightCone1 and so on.
                const std::string name = "lightCone" + std::to_string(i);
                const float* at = Stage::kLightCones[i];
                info->_name = name.c_str();
                info->_entityType = "lightCone";
                // The model's name without folder or extension; writeLightCone builds its file
                // names from the same constant.
                info->_hardText = Stage::kLightConeModel;
                info->_position = {at[0], at[1], at[2]};
                d->appendNamedObject(info, kqName(name.c_str()));
            }
    if (source.spawns != PieceSource::Spawns::none)
    {
        const struct
        {
            const char* name;
            const char* type;
            const float* at;
        } spawners[] = {{"avatarSpawn", "avatarSpawner", Stage::kAvatarSpawn},
                        {"playerSpawn", "playerSpawner", Stage::kPlayerSpawn}};
        // Taking a prefix of the array works only while the avatar's spawner stays first.
        const size_t count = source.spawns == PieceSource::Spawns::avatar ? 1 : 2;
        for (const auto& s : std::span(spawners, count))
            if (auto* info = m.make<Data::EntityInfo>())
            {
                info->_name = s.name;
                info->_entityType = s.type;
                info->_position = {s.at[0], s.at[1], s.at[2]};
                d->appendNamedObject(info, kqName(s.name));
            }
    }
    // m.failed() is asked again because the entity loops above pass over an object that could not
    // be made without clearing ok.
    ok = ok && !m.failed() && writeFile(d, dataRoot, appFolder, source.piece->file, error);
    d->release();
    // A step that wrote its own reason keeps it; this general one fills in only when none did.
    // That relies on the string being empty on entry.
    if (!ok && error->empty())
        *error = source.piece->file + std::string(": the piece cannot be made");
    return ok;
}

// Lists the pieces in the order of Stage::kPieces, with the menu's floor last. The marker panels
// are added to entry 1, the wall, after the list is built, so that entry must keep its place.
std::vector<PieceSource> pieceSources()
{
    using Box = std::pair<kqVec3f, kqVec3f>;
    std::vector<Box> panels;
    // Only 0.01 deep to each side: a thin plate, its size across taken from the table.
    for (const Stage::MarkerPanel& p : Stage::kMarkerPanels)
        panels.push_back({{p.centre[0], p.centre[1], p.centre[2]}, {p.halfSize, p.halfSize, 0.01f}});
    using Spawns = PieceSource::Spawns;
    // Used by the stage and the menu floor alike. Centred at y = -0.1 with half height 0.1, its
    // top lies exactly at y = 0, the level the wall, truss posts and cabinets stand on.
    const std::vector<Part> boards = {{"boards", {96, 72, 52}, 10, {Box{{0, -0.1f, -1}, {8, 0.1f, 5}}}, false, false}};
    // Positions are centres and half sizes, so faces meet by sum: the wall, centred 0.1 behind
    // Stage::kWallFront, has its front exactly there, and the lower cabinets end at 2.6, where the
    // upper ones (3.1 - 0.5) begin.
    std::vector<PieceSource> out = {
        {&Stage::kPieces[0], boards, false, Spawns::avatarAndPlayer},
        {&Stage::kPieces[1], {{"wall", {58, 58, 66}, 8, {Box{{0, 3, Stage::kWallFront - 0.1f}, {8, 3, 0.1f}}}, false, false}},
         false, Spawns::none},
        {&Stage::kPieces[2],
         {{"bars", {120, 120, 128}, 16,
           {Box{{0, 5.5f, -3}, {7, 0.1f, 0.1f}}, Box{{0, 5.8f, -3}, {7, 0.1f, 0.1f}}, Box{{-7, 2.8f, -3}, {0.1f, 2.8f, 0.1f}},
            Box{{7, 2.8f, -3}, {0.1f, 2.8f, 0.1f}}},
           false, true},
          {"lamps", {255, 250, 220}, 0,
           {Box{{-4.5f, 5.25f, -3}, {0.18f, 0.15f, 0.18f}}, Box{{-1.5f, 5.25f, -3}, {0.18f, 0.15f, 0.18f}},
            Box{{1.5f, 5.25f, -3}, {0.18f, 0.15f, 0.18f}}, Box{{4.5f, 5.25f, -3}, {0.18f, 0.15f, 0.18f}}},
           true, true}},
         true, Spawns::none},
        {&Stage::kPieces[3],
         {{"cabinets", {34, 34, 38}, 12,
           {Box{{-6.4f, 1.3f, -4}, {0.8f, 1.3f, 0.6f}}, Box{{6.4f, 1.3f, -4}, {0.8f, 1.3f, 0.6f}},
            Box{{-6.4f, 3.1f, -4}, {0.6f, 0.5f, 0.5f}}, Box{{6.4f, 3.1f, -4}, {0.6f, 0.5f, 0.5f}}},
           false, false}},
         false, Spawns::none},
        {&Stage::kMenuFloor, boards, false, Spawns::avatar},
    };
    // The marker panels, one material each (its own colour), on the back wall.
    static const char* const kPanelNames[] = {"panel0", "panel1", "panel2", "panel3"};
    // The loop below indexes the names by panel number, so a panel added to the Stage table needs
    // a name here before this builds.
    static_assert(std::size(kPanelNames) == std::size(Stage::kMarkerPanels));
    for (size_t i = 0; i < panels.size(); ++i)
    {
        const Stage::MarkerPanel& p = Stage::kMarkerPanels[i];
        out[1].parts.push_back({kPanelNames[i], {p.rgb[0], p.rgb[1], p.rgb[2]}, 0, {panels[i]}, true, false});
    }
    return out;
}

// ---- the camera set

kqMatrix44f lookFrom(const float eye[3], const float target[3])
{
    // Gives a zero vector back unchanged instead of dividing by its zero length.
    auto unit = [](kqVec3f v) {
        const float l = v.length();
        return l > 0 ? kqVec3f{v.x / l, v.y / l, v.z / l} : v;
    };
    // The camera looks along its own -z, so its z axis points from the target back to the eye. For
    // an eye at (0, 0, 5) and target at the origin, back is (0, 0, 1), side (1, 0, 0) and up (0,
    // 1, 0).
    const kqVec3f back = unit({eye[0] - target[0], eye[1] - target[1], eye[2] - target[2]});
    kqVec3f side;
    // Built from the world's up, so the view has no roll. The eye must not be straight above or
    // below its target: the product would then be zero and leave no side axis.
    side.cross(kqVec3f{0, 1, 0}, back);
    side = unit(side);
    kqVec3f up;
    up.cross(back, side);
    kqMatrix44f m;
    m.makeIdentity();
    // The axes go in rows 0 to 2 and the eye in row 3; writeMenuCameraSet relies on this layout
    // when it shifts row 3 along row 0.
    const kqVec3f rows[3] = {side, up, back};
    for (int r = 0; r < 3; ++r)
        m.at(r, 0) = rows[r].x, m.at(r, 1) = rows[r].y, m.at(r, 2) = rows[r].z;
    m.at(3, 0) = eye[0], m.at(3, 1) = eye[1], m.at(3, 2) = eye[2];
    return m;
}

// Gives each pose two nested transforms: a fixed stand that holds the view and a dolly under it
// that slides. As the slide is a child's translation, its x is the camera's own side direction and
// not the stage's.
bool writeCameraSet(const fs::path& dataRoot, const fs::path& appFolder, std::string* error)
{
    Made m;
    auto* scene = m.make<Sg::kqSceneInfo>();
    auto* root = m.make<Sg::kqGroup>();
    auto* d = Core::kqObjectDirectory::instantiateFromPool();
    if (m.failed() || !d)
    {
        if (d)
            d->release();
        return *error = std::string(Stage::kCameraFile) + ": the camera set cannot be made", false;
    }
    // The range is a literal of 8 seconds, while the dolly tracks take their length from
    // Stage::kCameraSeconds; look at both when changing either.
    scene->_name = "start=0 end=8000000000";
    scene->_sceneGraph = Made::ref<Sg::kqNode>(root);
    d->appendNamedObject(scene, kqName("scene"));
    bool ok = true;
    for (const Stage::CameraPose& pose : Stage::kCameras)
    {
        auto* stand = m.make<Sg::kqTransform>();
        auto* dolly = m.make<Sg::kqTransform>();
        auto* camera = m.make<Data::CameraInfo>();
        // One cycle makes three keys: at rest, out by pose.dolly at half time, and at rest again
        // at the end.
        Sg::kqTransformSequence1_5* track = swayTrack(m, Stage::kCameraSeconds, kqVec3f{pose.dolly, 0, 0}, 1);
        if (!stand || !dolly || !camera || !track)
        {
            ok = false;
            continue;
        }
        stand->_m = lookFrom(pose.eye, pose.target);
        dolly->_m.makeIdentity();
        dolly->setTransformInput(track);
        stand->appendChild(dolly);
        root->appendChild(stand);
        camera->_name = pose.name;
        const Core::kqObjectVector<Sg::kqNode> nodes{camera, &camera->_nodes, "_nodes"};
        // The camera's node list runs from parent to child, stand before dolly. A failed append
        // clears ok, so a camera with half a path is not written.
        ok = ok && nodes.append(stand) == Core::kSuccess && nodes.append(dolly) == Core::kSuccess;
        // The directory entry has the suffix "Camera", while the camera's own _name keeps the bare
        // pose name.
        d->appendNamedObject(camera, kqName((std::string(pose.name) + "Camera").c_str()));
    }
    ok = ok && !m.failed() && writeFile(d, dataRoot, appFolder, Stage::kCameraFile, error);
    d->release();
    if (!ok && error->empty())
        *error = std::string(Stage::kCameraFile) + ": the camera set cannot be made";
    return ok;
}

// The menu avatar's photo-booth set: cameras only (the main-menu venue's own set gives the
// timeline), each one animated transform whose keys are the framings' eye and turn.
bool writeMenuCameraSet(const fs::path& dataRoot, const fs::path& appFolder, std::string* error)
{
    const std::string file = Stage::kPhotoBoothCameraFile;
    auto* d = Core::kqObjectDirectory::instantiateFromPool();
    // Checked before any other object is made, so this way out has nothing to release.
    if (!d)
        return *error = file + ": the camera set cannot be made", false;
    Made m;
    bool ok = true;
    for (const Stage::MenuCamera& c : Stage::kMenuCameras)
    {
        struct Key
        {
            float seconds;
            kqMatrix44f pose;
        };
        // Three keys either way. With a pan the framing slides aside and returns, and only c.to is
        // read. Without one it travels from c.from to c.to by Stage::kMenuMoveSeconds, then holds,
        // because the last two keys have the same pose.
        std::vector<Key> keys;
        if (c.pan != 0.0f)
        {
            // Out along the framing's own x and back, so the looped timeline has no seam.
            kqMatrix44f out = lookFrom(c.to.eye, c.to.target);
            // Row 3 is the position and row 0 the camera's side axis, so this shifts the eye
            // sideways and leaves the turn alone.
            for (int j = 0; j < 3; ++j)
                out.at(3, j) += c.pan * out.at(0, j);
            keys = {{0.0f, lookFrom(c.to.eye, c.to.target)}, {Stage::kCameraSeconds / 2, out},
                    {Stage::kCameraSeconds, lookFrom(c.to.eye, c.to.target)}};
        }
        else
            keys = {{0.0f, lookFrom(c.from.eye, c.from.target)},
                    {Stage::kMenuMoveSeconds, lookFrom(c.to.eye, c.to.target)},
                    {Stage::kCameraSeconds, lookFrom(c.to.eye, c.to.target)}};
        auto* node = m.make<Sg::kqTransform>();
        auto* camera = m.make<Data::CameraInfo>();
        auto* track = m.make<Sg::kqTransformSequence1_5>();
        if (!node || !camera || !track || !track->setKeyframeCount(int32_t(keys.size())))
        {
            ok = false;
            continue;
        }
        track->addTranslationChannel();
        track->addQuaternionChannel();
        track->addScaleChannel();
        // Starting from the identity gives the first key a side to be compared with as well.
        Math::kqQuaternionf last{0, 0, 0, 1};
        for (size_t k = 0; k < keys.size(); ++k)
        {
            Math::kqQuaternionf turn;
            turn.setFromMatrix(keys[k].pose);
            // q and -q are one turn: keep each key on the side of the last, so the way between is short.
            if (turn.x * last.x + turn.y * last.y + turn.z * last.z + turn.w * last.w < 0)
                turn = {-turn.x, -turn.y, -turn.z, -turn.w};
            // Kept after the sign change, so the next key is compared with what the track really
            // holds.
            last = turn;
            kqVec3f at;
            keys[k].pose.getTranslation(at);
            track->setTimeAsLong(int32_t(k), int64_t(double(keys[k].seconds) * 1e9));
            track->setTranslation(int32_t(k), at);
            track->setQuaternion(int32_t(k), turn);
            track->setScale(int32_t(k), kqVec3f{1, 1, 1});
        }
        // The resting matrix equals the first key, so the node has the same pose with or without
        // its track applied.
        node->_m = keys.front().pose;
        node->setTransformInput(track);
        camera->_name = c.name;
        const Core::kqObjectVector<Sg::kqNode> nodes{camera, &camera->_nodes, "_nodes"};
        ok = ok && nodes.append(node) == Core::kSuccess;
        d->appendNamedObject(camera, kqName((std::string(c.name) + "Camera").c_str()));
    }
    ok = ok && !m.failed() && writeFile(d, dataRoot, appFolder, file.c_str(), error);
    d->release();
    if (!ok && error->empty())
        *error = file + ": the camera set cannot be made";
    return ok;
}

// ---- lighting: one set per chart light name and the special moments

struct LightLook
{
    const char* key;
    kqVec4f ambient, keyColour, rim;
    kqVec3f direction;
    // Newspaper and silhouette are separate switches for venue and avatar; "intro", for one,
    // silhouettes the avatar alone, and "songover" turns only the venue to newspaper.
    bool venueNewspaper, avatarSilhouette, venueSilhouette;
    // From here on the members have defaults, so a row in kLooks may end before them. The rows are
    // positional, so a new member belongs at the end.
    bool avatarNewspaper = false;
    kqVec4f silhouette = {0.05f, 0.05f, 0.08f, 1};
    // The venue's own flat colour, apart from the avatar's, so the performer stands out in it.
    kqVec4f venueColour = {0.05f, 0.05f, 0.08f, 1};
};

// writeLighting picks rows by number: 0 default, 2 flash, 3 intro, 4 starpower, 5 songover. Add
// new looks at the end, or change those indices with the order. The key is also the directory
// name, so it must be unique.
const LightLook kLooks[] = {
    {"default", {0.30f, 0.30f, 0.34f, 1}, {0.80f, 0.76f, 0.70f, 1}, {0.30f, 0.30f, 0.40f, 1}, {0.2f, -0.7f, -0.7f}, false, false, false},
    {"dim", {0.18f, 0.18f, 0.24f, 1}, {0.45f, 0.42f, 0.50f, 1}, {0.20f, 0.20f, 0.35f, 1}, {0.0f, -0.7f, -0.7f}, false, false, false},
    {"flash", {0.50f, 0.50f, 0.50f, 1}, {1.00f, 1.00f, 0.95f, 1}, {0.80f, 0.80f, 0.90f, 1}, {0.0f, -0.9f, -0.4f}, false, false, false},
    {"intro", {0.10f, 0.10f, 0.14f, 1}, {0.30f, 0.30f, 0.40f, 1}, {0.90f, 0.60f, 0.30f, 1}, {0.0f, -0.5f, -0.8f}, false, true, false},
    {"starpower", {0.30f, 0.34f, 0.50f, 1}, {0.60f, 0.80f, 1.00f, 1}, {0.50f, 0.70f, 1.00f, 1}, {0.0f, -0.7f, -0.7f}, false, false, false},
    {"songover", {0.30f, 0.28f, 0.24f, 1}, {0.70f, 0.66f, 0.58f, 1}, {0.30f, 0.30f, 0.30f, 1}, {0.2f, -0.7f, -0.7f}, true, false, false},
    // The two material looks on their own, avatar and venue alike: the tinted monochrome and
    // the flat colours (apart from the clear colour, each channel under the bloom threshold
    // 0.3, so the post chain shows them as they are).
    {"newspaper", {0.30f, 0.30f, 0.34f, 1}, {0.80f, 0.76f, 0.70f, 1}, {0.30f, 0.30f, 0.40f, 1}, {0.2f, -0.7f, -0.7f}, true, false, false, true},
    {"silhouette", {0.30f, 0.30f, 0.34f, 1}, {0.80f, 0.76f, 0.70f, 1}, {0.30f, 0.30f, 0.40f, 1}, {0.2f, -0.7f, -0.7f}, false, true, true, false,
     {0.28f, 0.06f, 0.20f, 1}, {0.06f, 0.12f, 0.24f, 1}},
};

// The light cones' animation a set plays (the cone model's list names them); none hides the
// cones: the default set and the two material looks show the stage without them.
const char* coneAnimationOf(const char* key)
{
    // The animation names must be ones from kConeSwings, which writeLightCone puts in the model's
    // list. Two sets may share one, as flash and starpower do.
    static const std::pair<const char*, const char*> kCones[] = {
        {"dim", "ConeSweep"}, {"flash", "ConeFlash"}, {"intro", "ConeIntro"}, {"starpower", "ConeFlash"},
        {"songover", "ConeSweep"}};
    for (const auto& [set, animation] : kCones)
        if (std::string(set) == key)
            return animation;
    return "";
}

Data::LightDatum* lightDatum(Made& m, const LightLook& look, Attrs::kqTextureAttr2* lightmap)
{
    auto* datum = m.make<Data::LightDatum>();
    if (!datum)
        return nullptr;
    datum->_eventKey = look.key;
    datum->_lightconeAnimName = coneAnimationOf(look.key);
    datum->_venueNewspaperState = look.venueNewspaper;
    datum->_avatarNewspaperState = look.avatarNewspaper;
    datum->_avatarSilhouetteState = look.avatarSilhouette;
    datum->_avatarSilhouetteColor = look.silhouette;
    datum->_venueSilhouetteState = look.venueSilhouette;
    datum->_venueSilhouetteColor = look.venueColour;
    // Every datum refers to the same lightmap object, which writeLighting also puts in the
    // directory.
    datum->_venueLightmap = Made::ref(lightmap);
    // The Fixed and Prog members get the same value here and in the next three lines, so a look
    // has one set of colours for both.
    datum->_avatarAmbientColorFixed = datum->_avatarAmbientColorProg = look.ambient;
    datum->_avatarKeyColorFixed = datum->_avatarKeyColorProg = look.keyColour;
    datum->_avatarRimColorFixed = datum->_avatarRimColorProg = look.rim;
    datum->_avatarKeyDirectionFixed = datum->_avatarKeyDirectionProg = look.direction;
    // Six directions, a pair along each axis, one per light in the order of the index below.
    const kqVec3f fills[Data::LightDatum::kLightCount] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0},
                                                          {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int32_t i = 0; i < Data::LightDatum::kLightCount; ++i)
    {
        datum->_avatarFillDirection[i] = fills[i];
        // Grows slowly with the index: for an ambient of 0.30, light 0 gets 0.30 * 0.08 * 3 =
        // 0.072 and light 5 gets 0.162.
        const float f = 0.08f + 0.02f * float(i);
        datum->_avatarFillColor[i] = {look.ambient.x * f * 3, look.ambient.y * f * 3, look.ambient.z * f * 3, 1};
        // Over six lights the weights add up to 1: 0.5 and five times 0.1.
        datum->_avatarIrradianceCoeff[i] = i == 0 ? 0.5f : 0.1f;
        datum->_avatarIrradianceColor[i] = look.ambient;
    }
    return datum;
}

bool writeLighting(const fs::path& dataRoot, const fs::path& appFolder, std::string* error)
{
    Made m;
    auto* d = Core::kqObjectDirectory::instantiateFromPool();
    auto* lightmap = m.make<Attrs::kqTextureAttr2>();
    auto* special = m.make<Data::SpecialLighting>();
    auto* active = m.make<Data::LightDatumList>();
    Gfx::kqImage2* image = lightmap ? squareImage(m, kLightmapSide, "r8g8b8a8_zorva", lightmapPicture()) : nullptr;
    if (m.failed() || !d || !image)
    {
        if (d)
            d->release();
        return *error = std::string(Stage::kLightingFile) + ": the lighting cannot be made", false;
    }
    lightmap->setImage(image);
    lightmap->_magFilter = lightmap->_minFilter = Gfx::KQ_GFX_TEXTURE_FILTER_LINEAR;
    // Clamping matters beside the white block: with repeating coordinates, filtering at the far
    // edges would blend in the white texels of the first corner.
    lightmap->_wrapS = lightmap->_wrapT = Gfx::KQ_GFX_TEXTURE_WRAP_CLAMP;
    d->appendNamedObject(lightmap, kqName("stageLightmap"));
    std::vector<Data::LightDatum*> data;
    for (const LightLook& look : kLooks)
        if (Data::LightDatum* datum = lightDatum(m, look, lightmap))
        {
            data.push_back(datum);
            d->appendNamedObject(datum, kqName(look.key));
        }
    // The indices below equal those of kLooks only when no datum was left out, so a short list
    // ends here, before any of them is used.
    if (data.size() != std::size(kLooks))
    {
        d->release();
        return *error = std::string(Stage::kLightingFile) + ": the lighting cannot be made", false;
    }
    special->_defaultLighting = Made::ref(data[0]);
    special->_introLighting = Made::ref(data[3]);
    special->_starPowerIntroLighting = Made::ref(data[2]);
    special->_starPowerSlideshowLighting = Made::ref(data[4]);
    // The active star power list alternates between two existing sets, starpower first and then
    // flash; it refers to them and adds no look of its own.
    active->append(data[4]);
    active->append(data[2]);
    special->_starPowerActiveLighting = Made::ref(active);
    special->_songOverLighting = Made::ref(data[5]);
    d->appendNamedObject(active, kqName("starPowerActive"));
    d->appendNamedObject(special, kqName("special"));
    const bool ok = writeFile(d, dataRoot, appFolder, Stage::kLightingFile, error);
    d->release();
    return ok;
}

// ---- the movement files the animation events play: identity moves over the span, so
// channel 1 runs the piece's own timeline for that long and the piece stays in place.

bool writeMovements(const fs::path& dataRoot, const fs::path& appFolder, std::string* error)
{
    // Each row becomes its own file, Animations/<name>.kqz. The lengths are whole seconds, so a
    // run begun on a second also ends on one, where the truss is at rest; trussIdle covers the
    // full sway.
    const struct
    {
        const char* name;
        float seconds;
    } moves[] = {{"trussIntro", 2.0f}, {"trussIdle", kSwaySeconds}, {"trussStar", 1.0f}, {"trussFlash", 1.0f}};
    for (const auto& move : moves)
    {
        Made m;
        auto* info = m.make<Data::AnimationInfo>();
        auto* movement = m.make<Data::MovementAnimation>();
        auto* track = m.make<Sg::kqTransformSequence1_5>();
        auto* d = Core::kqObjectDirectory::instantiateFromPool();
        // The order of the tests matters: track is used only once m.failed() has ruled out a
        // failed make.
        const bool made = !m.failed() && d && track->setKeyframeCount(2);
        if (made)
        {
            track->addTranslationChannel();
            track->setTimeAsLong(0, 0);
            track->setTimeAsLong(1, int64_t(double(move.seconds) * 1e9));
            // Two equal keys: the track has a length but no movement, and the length is all the
            // event needs from it.
            track->setTranslation(0, kqVec3f{0, 0, 0});
            track->setTranslation(1, kqVec3f{0, 0, 0});
            // The chain runs from info to movement to track, and each of the three is also named
            // in the directory, under names derived from the move's.
            movement->_transformSource = Made::ref(track);
            info->_movementAnimation = Made::ref(movement);
            d->appendNamedObject(info, kqName(move.name));
            d->appendNamedObject(movement, kqName((std::string(move.name) + "Move").c_str()));
            d->appendNamedObject(track, kqName((std::string(move.name) + "Track").c_str()));
        }
        const bool ok = made && writeFile(d, dataRoot, appFolder, std::string("Animations/") + move.name + ".kqz", error);
        if (d)
            d->release();
        if (!ok)
        {
            if (error->empty())
                *error = std::string("Animations/") + move.name + ".kqz: the movement cannot be made";
            // Stops at the first failure; the files of earlier moves stay on disk.
            return false;
        }
    }
    return true;
}

// ---- the light cone: an open cone of light hanging from its apex, swung by its timeline; its
// animation list names the stretches the lighting sets play (30 frames a second)

struct ConeSwing
{
    const char* name;
    std::vector<float> degrees; // keys a quarter of a second apart
};
// Each swing starts and ends at 0 degrees, so any can follow any other without a jump. The key
// counts are odd: a quarter second is 7.5 frames, so only an even number of gaps gives whole
// frames. 17, 5 and 13 keys make 120, 30 and 90 frames.
const ConeSwing kConeSwings[] = {
    {"ConeSweep", {0, 4, 8, 4, 0, -4, -8, -4, 0, 4, 8, 4, 0, -4, -8, -4, 0}},
    {"ConeFlash", {0, 6, -6, 6, 0}},
    {"ConeIntro", {0, 2, 4, 6, 8, 6, 4, 2, 0, -2, -4, -6, 0}},
};
constexpr float kConeKeySeconds = 0.25f;

// A soft white light, brightest at the apex, fading to nothing at the open end.
std::vector<uint8_t> conePicture()
{
    std::vector<uint8_t> p(size_t(kTextureSide * kTextureSide) * 4);
    for (int y = 0; y < kTextureSide; ++y)
        for (int x = 0; x < kTextureSide; ++x)
        {
            const float v = (float(y) + 0.5f) / kTextureSide;
            uint8_t* px = &p[(size_t(y) * kTextureSide + size_t(x)) * 4];
            px[0] = 255, px[1] = 244, px[2] = 214;
            // Only alpha carries the fade; the colour is constant. v = 0 is the row the apex
            // samples: the top row gets 111 and the last one 0. Squaring makes the light drop
            // quickly near the apex and thin out gently.
            px[3] = uint8_t(std::clamp(0.45f * (1.0f - v) * (1.0f - v), 0.0f, 1.0f) * 255.0f + 0.5f);
        }
    return p;
}

// Both faces of every side (seen from within and without); flat: at the lightmap's white texel.
std::vector<Vertex> coneVertices()
{
    // Six vertices a side, so 96 in all.
    constexpr int kSides = 16;
    const float length = Stage::kLightConeLength, radius = Stage::kLightConeRadius;
    std::vector<Vertex> out;
    const kqVec2f white{1.0f / kLightmapSide, 1.0f / kLightmapSide};
    for (int i = 0; i < kSides; ++i)
    {
        Vertex v[3];
        for (int k = 0; k < 2; ++k)
        {
            // i + k reaches 16 on the last side, a full turn, which closes the ring with u = 1 and
            // not a wrap back to 0.
            const float a = 2.0f * float(M_PI) * float(i + k) / kSides;
            v[k + 1] = {{radius * std::cos(a), -length, radius * std::sin(a)},
                        {std::cos(a), 0.0f, std::sin(a)},
                        {float(i + k) / kSides, 1.0f},
                        white};
        }
        // The apex is the model's origin, so the swing transform's rotation turns the cone about
        // the point it hangs from. Its u lies midway between the side's two rim corners.
        v[0] = {{0, 0, 0}, {0, 1, 0}, {(float(i) + 0.5f) / kSides, 0.0f}, white};
        for (int k : {0, 1, 2, 0, 2, 1})
            out.push_back(v[k]);
    }
    return out;
}

// Writes three files: the light's PNG, the model and, last, the text list of its animation
// stretches. The track and the list are filled in one loop, so the frames named in the list are
// those the keys were laid on.
bool writeLightCone(const fs::path& dataRoot, const fs::path& appFolder, std::string* error)
{
    const std::string file = std::string("Models/") + Stage::kLightConeModel + ".kqz";
    Made m;
    auto* scene = m.make<Sg::kqSceneInfo>();
    auto* root = m.make<Sg::kqGroup>();
    auto* swing = m.make<Sg::kqTransform>();
    auto* track = m.make<Sg::kqTransformSequence1_5>();
    auto* material = m.make<Data::VenueMaterial>();
    auto* node = m.make<Sg::kqFxMaterialNode>();
    auto* blend = m.make<Attrs::kqBlendStateAttr>();
    auto* add = m.make<Attrs::kqBlendFunctionAttr>();
    auto* noDepthWrite = m.make<Attrs::kqDepthWriteStateAttr>();
    auto* d = Core::kqObjectDirectory::instantiateFromPool();
    // All the swings share one track, so its key count, 17 + 5 + 13 = 35, has to be known before
    // the first key is set.
    int32_t keys = 0;
    for (const ConeSwing& c : kConeSwings)
        keys += int32_t(c.degrees.size());
    if (m.failed() || !d || !track->setKeyframeCount(keys))
    {
        if (d)
            d->release();
        return *error = file + ": the light cone cannot be made", false;
    }
    // The stretches follow each other on the timeline, each a whole number of frames long.
    track->addTranslationChannel();
    track->addQuaternionChannel();
    track->addScaleChannel();
    std::string list;
    int32_t key = 0, frame = 0;
    for (const ConeSwing& c : kConeSwings)
    {
        // Gaps, not keys, make the length: 16 gaps of 0.25 seconds at 30 frames a second are 120.
        // Adding 0.5 guards the cast against a product just under a whole number.
        const int32_t frames = int32_t(float(c.degrees.size() - 1) * kConeKeySeconds * 30.0f + 0.5f);
        // Start and end frame are both inclusive. The lines come out as ConeSweep 0 120, ConeFlash
        // 121 151 and ConeIntro 152 242.
        list += std::string(c.name) + " " + std::to_string(frame) + " " + std::to_string(frame + frames) + "\n";
        for (size_t k = 0; k < c.degrees.size(); ++k, ++key)
        {
            // A quaternion holds the sine and cosine of half the angle, hence 360 and not 180. The
            // turn is about z, so the cone swings from side to side across the stage.
            const float half = c.degrees[k] * float(M_PI) / 360.0f;
            track->setTimeAsLong(key, int64_t(frame) * 1000000000 / 30 + int64_t(k) * int64_t(kConeKeySeconds * 1e9));
            track->setTranslation(key, kqVec3f{0, 0, 0});
            track->setQuaternion(key, Math::kqQuaternionf{0, 0, std::sin(half), std::cos(half)});
            track->setScale(key, kqVec3f{1, 1, 1});
        }
        // The extra frame keeps one stretch's last key and the next one's first from falling at
        // the same time.
        frame += frames + 1;
    }
    // frame is already one past the last stretch, so the scene ends at frame 242, or 8066666666
    // nanoseconds, which is exactly the time of the last key.
    scene->_name = ("start=0 end=" + std::to_string(int64_t(frame - 1) * 1000000000 / 30)).c_str();
    scene->_sceneGraph = Made::ref<Sg::kqNode>(root);
    d->appendNamedObject(scene, kqName("scene"));
    swing->_m.makeIdentity();
    swing->setTransformInput(track);
    root->appendChild(swing);
    const std::string texture = std::string("Models/") + Stage::kLightConeModel + "_light.png";
    material->_diffuseTexture = texture.c_str();
    material->_lightingenable = false;
    material->setName("light");
    const std::vector<uint8_t> picture = conePicture();
    // The PNG is written before the model file and needs its folder to be there already.
    fs::create_directories((dataRoot / texture).parent_path());
    Sg::kqGeometry* geometry = geometryOf(m, coneVertices());
    bool ok = geometry && bindProgram(m, material, {"Venue", "venueVS", "venuePS"}, {{"diffuseSampler", 0}}, 3) &&
              writeSquarePicture(dataRoot / texture, kTextureSide, picture, error) &&
              bindDiffuse(m, material, squareImage(m, kTextureSide, "r8g8b8a8_zorva", picture));
    if (ok)
    {
        // Light adds to what is behind it and hides nothing.
        blend->_enabled = true;
        // Result = light * alpha + background: red 255 at the apex's alpha of 111 adds about 111
        // to what is behind, and alpha 0 at the open end adds nothing.
        add->_src = Gfx::KQ_GFX_BLENDING_FUNCTION_SOURCE_ALPHA;
        add->_dst = Gfx::KQ_GFX_BLENDING_FUNCTION_ONE;
        // The cone's faces overlap, front over back and cone over cone. Without depth writes, none
        // of them keeps another from being drawn.
        noDepthWrite->_enabled = false;
        // May be null; ok then turns false and the loop below appends nothing.
        Attrs::kqAttrList* pass = material->_techniqueInstance->getMaterialPass(0);
        ok = pass != nullptr;
        for (Attrs::kqAttr* a : {static_cast<Attrs::kqAttr*>(blend), static_cast<Attrs::kqAttr*>(add),
                                 static_cast<Attrs::kqAttr*>(noDepthWrite)})
            if (pass)
                pass->append(a);
        node->_materialInstance = handleOf(Stage::kLightConeModel, "light");
        node->appendChild(geometry);
        swing->appendChild(node);
        d->appendNamedObject(material, kqName("light"));
    }
    ok = ok && !m.failed() && writeFile(d, dataRoot, appFolder, file, error);
    d->release();
    if (ok)
    {
        // Written only after the model file succeeded, so a failed model leaves no new list beside
        // it.
        const fs::path listFile = dataRoot / "Models" / (std::string(Stage::kLightConeModel) + ".txt");
        FILE* f = fopen(listFile.c_str(), "wb");
        ok = f && fwrite(list.data(), 1, list.size(), f) == list.size();
        // fclose comes first in the condition so that it runs for every opened file, even after a
        // short write. Its result counts too, as buffered bytes may fail only when flushed.
        if ((f && fclose(f) != 0) || !ok)
            return *error = listFile.string() + ": could not be written", false;
    }
    if (!ok && error->empty())
        *error = file + ": the light cone cannot be made";
    return ok;
}

// ---- materials of the render system: the avatar lightmap and the post chain

bool writeMaterialFile(const char* file, std::initializer_list<std::pair<const char*, Program>> materials,
                       std::initializer_list<std::pair<const char*, int32_t>> samplers, const fs::path& dataRoot,
                       const fs::path& appFolder, std::string* error)
{
    // Puts several materials in one file, each with its own program but all with the same sampler
    // list. After a first failure the remaining ones are no longer bound or named, and nothing is
    // written.
    Made m;
    auto* d = Core::kqObjectDirectory::instantiateFromPool();
    bool ok = d != nullptr;
    for (const auto& [name, program] : materials)
    {
        auto* material = m.make<Data::BasicMaterial>();
        ok = ok && material && bindProgram(m, material, program, samplers, 1);
        if (ok)
        {
            material->setName(name);
            d->appendNamedObject(material, kqName(name));
        }
    }
    ok = ok && writeFile(d, dataRoot, appFolder, file, error);
    if (d)
        d->release();
    if (!ok && error->empty())
        *error = std::string(file) + ": the materials cannot be made";
    return ok;
}

} // namespace

// The writers need a string to write to, so they get the local `why`, and the caller's error may
// be null. It is touched only on failure. Files written before the failing step remain on disk.
bool writeVenueContent(const fs::path& dataRoot, const fs::path& appFolder, std::string* error)
{
    std::string why;
    bool ok = true;
    // The && skips the remaining pieces after a failure, so `why` holds the first reason and no
    // later one replaces it.
    for (const PieceSource& source : pieceSources())
        ok = ok && writePiece(source, dataRoot, appFolder, &why);
    ok = ok && writeCameraSet(dataRoot, appFolder, &why) && writeMenuCameraSet(dataRoot, appFolder, &why) &&
         writeLighting(dataRoot, appFolder, &why) &&
         writeMovements(dataRoot, appFolder, &why) && writeLightCone(dataRoot, appFolder, &why) &&
         writeMaterialFile(Stage::kLightmapMaterialFile, {{"avatarlightmap", {"Avatar", "lightmapVS", "lightmapPS"}}}, {},
                           dataRoot, appFolder, &why) &&
         writeMaterialFile(Stage::kPostProcessFile,
                           {{"downsample", {"Venue", "postVS", "downsamplePS"}},
                            {"blur", {"Venue", "postVS", "blurPS"}},
                            {"compose", {"Venue", "postVS", "composePS"}}},
                           {}, dataRoot, appFolder, &why);
    if (!ok && error)
        *error = why;
    return ok;
}

} // namespace Vyx::Game::Content
