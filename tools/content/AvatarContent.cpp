/*
 * Generates a complete set of avatar content from code: piece, configuration, palette and photo
 * tables as text, the rig's skeleton, and for each part shape a skinned scene in both detail
 * folders with a colour and an index texture. The part shapes are boxes placed in the bind pose;
 * writePart turns them into vertices and a scene, and the same shape's slot function paints its
 * textures. The tables name those files, so the names in partShapes, kBlends and the table
 * builders must agree. Each step reports through a bool and an error string, and
 * writeAvatarContent stops writing at the first failure.
 */
#include "tools/content/AvatarContent.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "engine/anim/actor/kqActor2.h"
#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/attrs/texture/kqTextureAttrs.h"
#include "engine/core/object/kqObjectVector.h"
#include "engine/gfx/device/kqGfxVertexClasses.h"
#include "engine/gfx/device/vertex/kqVertexConstants.h"
#include "engine/gfx/device/vertex/kqVertexLock.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImage.h"
#include "engine/sg/nodes/kqNodeClasses.h"
#include "engine/sg/transform/kqBoneSelect.h"
#include "game/core/FileSystem.h"
#include "game/data/AvatarData.h"
#include "game/ui2d/SpriteData.h"
#include "tools/content/AvatarRig.h"
#include "tools/content/ContentObjects.h"

namespace Vyx::Game::Content {

namespace {

namespace fs = std::filesystem;
using Math::kqVec3f;

// The index side is half of this, so keep it even; both sizes sample the same slot functions in
// 0..1 coordinates and therefore line up.
constexpr int kColourSide = 64; // colour images; their index images are half as wide and high
constexpr int kIndexSide = kColourSide / 2;

// Palette slots (the avatar system's 26 skin and 27 eyes; a type's two layers each a pair).
enum Slot : uint8_t
{
    // Also the index written outside a blend layer's shape, so no real colour may take slot 0.
    kNone = 0,
    kLips = 1,
    kBrows = 2,
    kHair = 3,
    kHairStreak = 4,
    kHat = 5,
    kHatBand = 6,
    kShirt = 7,
    kShirtStripe = 8,
    kSleeveL = 9,
    kCuffL = 10,
    kSleeveR = 11,
    kCuffR = 12,
    kTrousers = 13,
    kSeam = 14,
    kShoe = 15,
    kSole = 16,
    kGuitarBody = 17,
    kGuitarNeck = 18,
    kBassBody = 19,
    kBassNeck = 20,
    kPaint = 21,
    kSkin = 26,
    kEyes = 27,
};

// Gives -1 for an unknown name. The root is 0, so a caller that needs a skinned bone has to refuse
// both, as writePart does with b <= 0.
int boneIndex(const char* name)
{
    for (size_t i = 0; i < Rig::kBoneCount; ++i)
        if (std::string(Rig::kBones[i].name) == name)
            return int(i);
    return -1;
}

// The bind pose's model-space position of a bone.
kqVec3f boneAt(int bone)
{
    // Adds up the translations from the bone to the root, whose negative parent ends the walk. A
    // plain sum is enough because the rig's bones are written with translations and no rotations.
    kqVec3f at{0, 0, 0};
    for (int b = bone; b >= 0; b = Rig::kBones[b].parent)
        at = {at.x + Rig::kBones[b].translation[0], at.y + Rig::kBones[b].translation[1],
              at.z + Rig::kBones[b].translation[2]};
    return at;
}

// ---- the parts' shapes: boxes in the bind pose, each skinned whole to one bone

// A texture region: u0, v0, u1, v1 (v down the picture).
struct Region
{
    float u0, v0, u1, v1;
};
constexpr Region kWhole{0.0f, 0.0f, 1.0f, 1.0f};
// The head's front face shows the upper half (the face), the other faces the lower half.
constexpr Region kFace{0.0f, 0.0f, 1.0f, 0.5f};
constexpr Region kHeadSides{0.0f, 0.5f, 1.0f, 1.0f};

// Centre and half extents are in model space: centre y 1.74 with half y 0.12 spans 1.62 to 1.86.
struct Box
{
    // Looked up by boneIndex when the part is written; a name the rig lacks, or the root's, makes
    // writePart fail.
    const char* bone;
    kqVec3f centre, half;
    Region region = kWhole;
    // When set, the box's own region is ignored.
    bool faceFront = false; // the +z face takes kFace, the others kHeadSides
};

struct PartShape
{
    // The stem of every file made for the part: "Torso" gives Torso.kqz and Torso_images.kqz in
    // each detail folder, and Torso_texture and Torso_index_texture among the textures.
    const char* file;
    std::vector<Box> boxes;
    // The index image's slot at a texel of the colour image's coordinates (0..1).
    Slot (*slotAt)(float u, float v);
};

// The features lie in separate bands of v (brows 0.08 to 0.11, eyes 0.14 to 0.22, lips 0.34 to
// 0.39), so the order of the tests does not matter. At u 0.3, v 0.18 the result is the eyes; at u
// 0.5, v 0.18 it is skin.
Slot headSlot(float u, float v)
{
    if (v < 0.5f)
    {
        const bool eye = v > 0.14f && v < 0.22f && ((u > 0.22f && u < 0.38f) || (u > 0.62f && u < 0.78f));
        const bool brow = v > 0.08f && v < 0.11f && ((u > 0.2f && u < 0.4f) || (u > 0.6f && u < 0.8f));
        const bool lips = v > 0.34f && v < 0.39f && u > 0.36f && u < 0.64f;
        return eye ? kEyes : brow ? kBrows : lips ? kLips : kSkin;
    }
    return kSkin;
}
Slot hairSlot(float u, float) { return u > 0.45f && u < 0.55f ? kHairStreak : kHair; }
Slot hatSlot(float, float v) { return v > 0.7f ? kHatBand : kHat; }
Slot torsoSlot(float, float v) { return v > 0.42f && v < 0.54f ? kShirtStripe : kShirt; }
// Follows the halves that arm() gives its boxes: the left half of the picture is sleeve, with a
// cuff from 0.42 to 0.5, and the right half is bare skin.
Slot armLSlot(float u, float) { return u < 0.5f ? (u > 0.42f ? kCuffL : kSleeveL) : kSkin; }
Slot armRSlot(float u, float) { return u < 0.5f ? (u > 0.42f ? kCuffR : kSleeveR) : kSkin; }
Slot legsSlot(float u, float) { return u > 0.47f && u < 0.53f ? kSeam : kTrousers; }
Slot feetSlot(float, float v) { return v > 0.8f ? kSole : kShoe; }
// The split at 0.5 matches the regions of the instrument's two boxes: the body box takes the left
// half, the long thin one the right.
Slot guitarSlot(float u, float) { return u < 0.5f ? kGuitarBody : kGuitarNeck; }
Slot bassSlot(float u, float) { return u < 0.5f ? kBassBody : kBassNeck; }

constexpr Region kLeftHalf{0.0f, 0.0f, 0.5f, 1.0f};
constexpr Region kRightHalf{0.5f, 0.0f, 1.0f, 1.0f};

// One arm, mirrored by side (+1 the left, -1 the right): the sleeve on the upper arm and the
// shoulder, skin from the forearm on.
std::vector<Box> arm(float side, const char* clavicle, const char* upper, const char* fore, const char* hand,
                     const char* fingers)
{
    // The boxes meet end to end along x: 0.06 to 0.20, 0.48, 0.73, 0.81 and 0.87. When one extent
    // changes, its neighbours must change too or a gap opens. Only the centre is mirrored; the
    // half extents stay positive, which keeps the triangle winding the same on both sides.
    return {{clavicle, {side * 0.13f, 1.48f, 0.0f}, {0.07f, 0.06f, 0.06f}, kLeftHalf},
            {upper, {side * 0.34f, 1.48f, 0.0f}, {0.14f, 0.05f, 0.05f}, kLeftHalf},
            {fore, {side * 0.605f, 1.48f, 0.0f}, {0.125f, 0.04f, 0.04f}, kRightHalf},
            {hand, {side * 0.77f, 1.48f, 0.0f}, {0.04f, 0.035f, 0.02f}, kRightHalf},
            {fingers, {side * 0.84f, 1.48f, 0.0f}, {0.03f, 0.03f, 0.018f}, kRightHalf}};
}

// The one list that drives parts and textures. Each file name here is what the piece table's _file
// or _altFile refers to, so renaming a shape means renaming it in pieceRows and editorPieces as
// well.
const std::vector<PartShape>& partShapes()
{
    static const std::vector<PartShape> shapes = {
        {"Head",
         {{"Bone_Head", {0.0f, 1.74f, 0.0f}, {0.10f, 0.12f, 0.11f}, kWhole, true},
          {"Bone_Neck", {0.0f, 1.57f, 0.0f}, {0.05f, 0.06f, 0.05f}, kHeadSides}},
         headSlot},
        {"Hair_long",
         {{"Bone_Head", {0.0f, 1.875f, -0.01f}, {0.11f, 0.025f, 0.12f}},
          {"Bone_Head", {0.0f, 1.68f, -0.12f}, {0.11f, 0.18f, 0.02f}}},
         hairSlot},
        // Under a hat only the hair below the brim shows.
        {"Hair_long_hat", {{"Bone_Head", {0.0f, 1.66f, -0.12f}, {0.11f, 0.16f, 0.02f}}}, hairSlot},
        {"Hair_short", {{"Bone_Head", {0.0f, 1.875f, -0.005f}, {0.105f, 0.02f, 0.115f}}}, hairSlot},
        {"Hat_cap",
         {{"Bone_Head", {0.0f, 1.90f, 0.0f}, {0.12f, 0.045f, 0.13f}},
          {"Bone_Head", {0.0f, 1.865f, 0.16f}, {0.10f, 0.01f, 0.05f}}},
         hatSlot},
        {"Torso",
         {{"Bone_Chest", {0.0f, 1.36f, 0.0f}, {0.17f, 0.15f, 0.10f}},
          {"Bone_Spine", {0.0f, 1.12f, 0.0f}, {0.15f, 0.10f, 0.09f}},
          {"Bone_Pelvis", {0.0f, 0.96f, 0.0f}, {0.16f, 0.07f, 0.095f}}},
         torsoSlot},
        {"ArmL", arm(1.0f, "Bone_L_Clavicle", "Bone_L_UpperArm", "Bone_L_Forearm", "Bone_L_Hand", "Bone_L_Fingers"),
         armLSlot},
        {"ArmR", arm(-1.0f, "Bone_R_Clavicle", "Bone_R_UpperArm", "Bone_R_Forearm", "Bone_R_Hand", "Bone_R_Fingers"),
         armRSlot},
        {"Legs",
         {{"Bone_L_Thigh", {0.10f, 0.675f, 0.0f}, {0.075f, 0.225f, 0.075f}},
          {"Bone_L_Calf", {0.10f, 0.255f, 0.0f}, {0.06f, 0.195f, 0.06f}},
          {"Bone_R_Thigh", {-0.10f, 0.675f, 0.0f}, {0.075f, 0.225f, 0.075f}},
          {"Bone_R_Calf", {-0.10f, 0.255f, 0.0f}, {0.06f, 0.195f, 0.06f}}},
         legsSlot},
        {"Feet",
         {{"Bone_L_Foot", {0.10f, 0.035f, 0.06f}, {0.055f, 0.035f, 0.11f}},
          {"Bone_R_Foot", {-0.10f, 0.035f, 0.06f}, {0.055f, 0.035f, 0.11f}}},
         feetSlot},
        {"Guitar_a",
         {{"Bone_Guitar_Body", {0.0f, 1.08f, 0.21f}, {0.18f, 0.14f, 0.035f}, kLeftHalf},
          {"Bone_Guitar_Body", {0.42f, 1.20f, 0.21f}, {0.25f, 0.025f, 0.015f}, kRightHalf}},
         guitarSlot},
        {"Bass_a",
         {{"Bone_Guitar_Body", {0.0f, 1.07f, 0.21f}, {0.17f, 0.15f, 0.04f}, kLeftHalf},
          {"Bone_Guitar_Body", {0.48f, 1.22f, 0.21f}, {0.32f, 0.025f, 0.015f}, kRightHalf}},
         bassSlot},
    };
    return shapes;
}

struct SkinnedVertex
{
    kqVec3f position, normal;
    float u, v;
    // Counts positions in this part's own bone list, not bones of the rig: in the torso the chest
    // is 0, the spine 1 and the pelvis 2. Held as a float because the vertex element is one.
    float palette; // the entry of the part's blend-matrix selection
};

// A box's 36 corners (counter-clockwise from outside), its coordinates in its region.
void addBox(std::vector<SkinnedVertex>& out, const Box& box, float palette)
{
    const float o[3] = {box.centre.x, box.centre.y, box.centre.z}, h[3] = {box.half.x, box.half.y, box.half.z};
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    // a is the axis the face looks along, and b and c are the next two in cyclic order. Each axis
    // gives a + and a - face, so a box has 6 faces of 6 vertices.
    for (int a = 0; a < 3; ++a)
        for (float sign : {1.0f, -1.0f})
        {
            const int b = (a + 1) % 3, c = (a + 2) % 3;
            // Axis 2 is z, so only the +z face of such a box gets the face picture.
            const Region r = !box.faceFront ? box.region : (a == 2 && sign > 0) ? kFace : kHeadSides;
            SkinnedVertex v[4];
            for (int k = 0; k < 4; ++k)
            {
                float p[3], n[3] = {0, 0, 0};
                p[a] = o[a] + sign * h[a];
                p[b] = o[b] + corners[k][0] * h[b];
                p[c] = o[c] + corners[k][1] * h[c];
                n[a] = sign;
                v[k].position = {p[0], p[1], p[2]};
                v[k].normal = {n[0], n[1], n[2]};
                // The front (+z) face reads left to right with x, top to bottom with -y.
                const float s = (corners[k][0] + 1.0f) * 0.5f, t = (corners[k][1] + 1.0f) * 0.5f;
                // True for both z faces, where b is x and c is y, so s runs with x and t with y.
                // On the other faces the coordinates simply follow b and c.
                const bool front = a == 2;
                // Seen from behind, x runs from right to left, so the back face is flipped to read
                // the right way round.
                const float across = front ? (sign > 0 ? s : 1.0f - s) : s;
                // Texture v grows downward while y grows upward. With kFace, the top edge (t = 1)
                // gets v 0 and the bottom edge (t = 0) gets v 0.5.
                const float down = front ? 1.0f - t : t;
                v[k].u = r.u0 + across * (r.u1 - r.u0);
                v[k].v = r.v0 + down * (r.v1 - r.v0);
                v[k].palette = palette;
            }
            // Two triangles share the diagonal from corner 0 to corner 2. The corners run
            // counter-clockwise as seen from the + side, so the - face uses the second row, which
            // swaps two corners of each triangle to keep the winding outward.
            const int order[2][6] = {{0, 1, 2, 0, 2, 3}, {0, 2, 1, 0, 3, 2}};
            for (int k : order[sign < 0 ? 1 : 0])
                out.push_back(v[k]);
        }
}

// Position, normal, coordinates, one weight and one palette index a vertex: every box moves
// whole with its bone (the draw's blend-matrix selection maps the index to the rig's matrix).
const Gfx::kqVertexElement kSkinnedElements[] = {
    {Gfx::KQ_VERTEX_TYPE_FLOAT3, 0, 0, 0, Gfx::KQ_VERTEX_USAGE_POSITION, 0, 0, 0, 0, 0},
    {Gfx::KQ_VERTEX_TYPE_FLOAT3, 0, 0, 0, Gfx::KQ_VERTEX_USAGE_NORMAL, 0, 0, 0, 0, 0},
    {Gfx::KQ_VERTEX_TYPE_FLOAT2, 0, 0, 0, Gfx::KQ_VERTEX_USAGE_TEXCOORD, 0, 0, 0, 0, 0},
    {Gfx::KQ_VERTEX_TYPE_FLOAT1, 0, 0, 1, Gfx::KQ_VERTEX_USAGE_BLENDWEIGHTS, 0, 0, 0, 0, 0},
    {Gfx::KQ_VERTEX_TYPE_FLOAT1, 0, 0, 1, Gfx::KQ_VERTEX_USAGE_BLENDINDICES, 0, 0, 0, 0, 0},
    {Gfx::KQ_VERTEX_TYPE_UNUSED, 0, 0, 0, 0, 0, 0, 0, 0, 0}};

// Builds an unindexed triangle list, so the vertex count must be a multiple of 3, as addBox
// guarantees. Returns null when the format, the buffer, the lock or one of the objects fails.
Sg::kqGeometry* skinnedGeometry(Made& m, const std::vector<SkinnedVertex>& vertices)
{
    Gfx::kqVertexFormat* format = Gfx::kqVertexFormat::create(kSkinnedElements);
    Gfx::kqVertexBuffer* buffer =
        format ? Gfx::kqVertexBuffer::create(uint32_t(vertices.size()), format, Gfx::kqDrawTriangles) : nullptr;
    // Our own reference to the format is dropped whether or not the buffer was created.
    if (format)
        format->release();
    if (!buffer)
        return nullptr;
    Gfx::kqVertexLock lock;
    const bool locked = buffer->lock(lock, Gfx::kqVertexLock::kWrite) == Core::kSuccess;
    if (locked)
    {
        // One iterator per vertex element; all five must advance together once per vertex, or the
        // elements of different vertices get mixed.
        Gfx::kqVertexIterator its[5] = {lock.begin(Gfx::KQ_VERTEX_USAGE_POSITION, 0), lock.begin(Gfx::KQ_VERTEX_USAGE_NORMAL, 0),
                                        lock.begin(Gfx::KQ_VERTEX_USAGE_TEXCOORD, 0),
                                        lock.begin(Gfx::KQ_VERTEX_USAGE_BLENDWEIGHTS, 0),
                                        lock.begin(Gfx::KQ_VERTEX_USAGE_BLENDINDICES, 0)};
        for (const SkinnedVertex& v : vertices)
        {
            its[0].write({v.position.x, v.position.y, v.position.z, 1.0f});
            its[1].write({v.normal.x, v.normal.y, v.normal.z, 0.0f});
            its[2].write({v.u, v.v, 0.0f, 0.0f});
            // The single weight is 1 because each vertex belongs wholly to one bone.
            its[3].write({1.0f, 0.0f, 0.0f, 0.0f});
            its[4].write({v.palette, 0.0f, 0.0f, 0.0f});
            for (Gfx::kqVertexIterator& it : its)
                it.next();
        }
        buffer->unlock(lock);
    }
    // Attribute and geometry are made only after a successful lock, so a buffer that was never
    // filled does not reach the scene.
    auto* attr = locked ? m.make<Attrs::kqGeometryAttr>() : nullptr;
    auto* geometry = attr ? m.make<Sg::kqGeometry>() : nullptr;
    if (geometry)
    {
        attr->setBuffers(buffer, nullptr);
        // Triangles, not vertices: a part of two boxes has 72 vertices and 24 triangles.
        attr->_primitiveCount = uint32_t(vertices.size() / 3);
        geometry->appendAttr(attr);
    }
    // Runs on every path after the buffer was created, including the one that returns null.
    buffer->release();
    return geometry;
}

// ---- pictures: uncoloured colour images, their index images, the blend layers

// The shade a slot's texels are drawn in before colouring: mid grey under an overlay (the
// palette colour shows as it is), lighter under the skin curve, white eyes.
uint8_t baseShade(Slot slot)
{
    // These are middle values: colourPixels adds or subtracts 6, so 128 is drawn as 122 or 134.
    switch (slot)
    {
    case kSkin:
        return 200;
    case kEyes:
        return 150;
    case kNone:
        return 230;
    default:
        return 128;
    }
}

// Four bytes a texel, rows from the top: 64 x 64 texels make 16384 bytes. The slot function picks
// only the shade; the slot number itself goes into the index image.
std::vector<uint8_t> colourPixels(Slot (*slotAt)(float, float))
{
    std::vector<uint8_t> p(size_t(kColourSide * kColourSide) * 4);
    for (int y = 0; y < kColourSide; ++y)
        for (int x = 0; x < kColourSide; ++x)
        {
            // Sampled at the texel's centre, so column 0 is u 0.0078 and column 63 is u 0.9922; no
            // sample falls on the picture's edge.
            const float u = (float(x) + 0.5f) / kColourSide, v = (float(y) + 0.5f) / kColourSide;
            // A faint weave, so a texture shows its placement.
            const int grain = ((x / 4 + y / 4) % 2) ? 6 : -6;
            // The sum is made as an int and clamped before the cast, so a base shade near 0 or 255
            // cannot wrap around.
            const uint8_t shade = uint8_t(std::clamp(int(baseShade(slotAt(u, v))) + grain, 0, 255));
            uint8_t* px = &p[(size_t(y) * kColourSide + size_t(x)) * 4];
            px[0] = px[1] = px[2] = shade;
            px[3] = 255;
        }
    return p;
}

// One byte a texel, holding the slot number itself. It is a number to look up and not a
// brightness.
std::vector<uint8_t> indexPixels(Slot (*slotAt)(float, float))
{
    std::vector<uint8_t> p(size_t(kIndexSide * kIndexSide));
    for (int y = 0; y < kIndexSide; ++y)
        for (int x = 0; x < kIndexSide; ++x)
            p[size_t(y) * kIndexSide + size_t(x)] = slotAt((float(x) + 0.5f) / kIndexSide, (float(y) + 0.5f) / kIndexSide);
    return p;
}

// A blend layer: a shape of its own at full alpha, clear elsewhere; the shape tinted by slot.
struct Blend
{
    // Carries the full ending, because indexName cuts "_texture" off it to name the index image.
    const char* texture; // "<name>_texture"
    bool (*inside)(float u, float v);
    Slot slot;
};

// The shirt's badge on the chest, the face paint's star under the left eye.
bool badge(float u, float v) { return u > 0.62f && u < 0.8f && v > 0.18f && v < 0.34f; }
// A five-pointed outline: the limit on r swings between 0.18 at the points and 0.06 between them.
// dv is scaled twice as much as du because the face uses the full width but only half the height
// of the picture. The v test keeps the shape inside that upper half.
bool star(float u, float v)
{
    const float du = (u - 0.3f) * 2.0f, dv = (v - 0.27f) * 4.0f;
    const float r = std::sqrt(du * du + dv * dv), a = std::atan2(dv, du);
    return v < 0.5f && r < 0.12f + 0.06f * std::cos(5.0f * a);
}
// The names are how the layers are found. "Torso_blend_texture" is the torso's texture name with
// "_blend" put before the ending, and "FacePaint_star" is the _blendTextureFile of the paint
// pieces, without the ending.
const Blend kBlends[] = {{"Torso_blend_texture", badge, kShirtStripe}, {"FacePaint_star_texture", star, kPaint}};

std::vector<uint8_t> blendPixels(const Blend& b)
{
    std::vector<uint8_t> p(size_t(kColourSide * kColourSide) * 4);
    for (int y = 0; y < kColourSide; ++y)
        for (int x = 0; x < kColourSide; ++x)
        {
            const bool on = b.inside((float(x) + 0.5f) / kColourSide, (float(y) + 0.5f) / kColourSide);
            uint8_t* px = &p[(size_t(y) * kColourSide + size_t(x)) * 4];
            // The same 128 that baseShade gives slots under an overlay, so the layer takes its
            // palette colour like the clothes do.
            px[0] = px[1] = px[2] = on ? 128 : 0;
            px[3] = on ? 255 : 0;
        }
    return p;
}

// "Textures/<name>.kqz": the image alone, named "image"; the image itself carries the name,
// the one the render system registers it under for the parts that draw it.
bool writeTexture(const fs::path& dataRoot, const fs::path& appFolder, const std::string& name, int side,
                  const char* format, const std::vector<uint8_t>& bytes, std::string* error)
{
    Made m;
    Gfx::kqImage2* image = squareImage(m, side, format, bytes);
    auto* d = Core::kqObjectDirectory::instantiateFromPool();
    // The directory is created apart from Made, so each way out of this function releases it by
    // hand.
    if (!image || !d)
    {
        if (d)
            d->release();
        // The comma assigns the message and then returns false. The error pointer is written
        // without a test, so callers must pass a real string.
        return *error = "Textures/" + name + ".kqz: the image cannot be made", false;
    }
    image->setName(name.c_str());
    d->appendNamedObject(image, Core::kqName("image"));
    const bool ok = writeFile(d, dataRoot, appFolder, "Textures/" + name + ".kqz", error);
    d->release();
    return ok;
}

// "<name>_texture" -> "<name>_index_texture".
std::string indexName(const std::string& texture)
{
    // The name must end in "_texture": "Head_texture" becomes "Head_index_texture". Anything
    // shorter would make the length wrap around.
    return texture.substr(0, texture.size() - std::string("_texture").size()) + "_index_texture";
}

// ---- part files

// "<folder>/<file>_images.kqz": the part's one image info, naming its colour texture (loaded
// and registered by the image system when the part file is read). Null, with the error, when
// it cannot be written.
Core::kqObjectDirectory* writePartImages(const std::string& rel, const std::string& texture, const fs::path& dataRoot,
                                         const fs::path& appFolder, std::string* error)
{
    // On success the caller receives the directory with a reference to release, after using it as
    // the part's dependency.
    auto* d = Core::kqObjectDirectory::instantiateFromPool();
    auto* info = ExternalImageInfo::instantiateFromPool();
    bool ok = d && info;
    if (ok)
    {
        // Only the bare name is stored; checkAvatarData puts "Textures/" before it and ".kqz"
        // after it to find the file.
        info->_imagePath = texture.c_str();
        d->appendNamedObject(info, Core::kqName("image"));
        ok = writeFile(d, dataRoot, appFolder, rel, error);
    }
    else
        *error = rel + ": the image info cannot be made";
    Core::kqReleaseObject(info);
    if (ok)
    {
        // Name and path are set before the caller adds this directory as a dependency of the part.
        // The path is relative to the application folder, while the file was written below the
        // data root.
        d->setName(rel.c_str());
        d->setPathString(fs::relative(dataRoot / rel, appFolder).string().c_str());
        return d;
    }
    Core::kqReleaseObject(d);
    return nullptr;
}

// The part's scene: its material over the blend-matrix selection of the bones it skins to,
// over the boxes; the material draws the part's composited texture (the image registered
// under ("vqimage", "<file>_texture"), named by its image info dependency) with "Avatar.avatar".
bool writePart(const PartShape& shape, const std::string& folder, const fs::path& dataRoot, const fs::path& appFolder,
               std::string* error)
{
    Made m;
    auto* scene = m.make<Sg::kqSceneInfo>();
    auto* root = m.make<Sg::kqGroup>();
    auto* node = m.make<Sg::kqFxMaterialNode>();
    auto* select = m.make<Sg::kqBlendMatrixSelect>();
    auto* material = m.make<Data::AvatarMaterial>();
    auto* texture = m.make<Attrs::kqTextureAttr2>();
    auto* bind = m.make<Attrs::kqTextureBindAttr2>();
    auto* state = m.make<Attrs::kqTextureStateAttr>();
    auto* pass = m.make<Attrs::kqAttrList>();
    auto* d = Core::kqObjectDirectory::instantiateFromPool();
    const std::string rel = folder + "/" + shape.file + ".kqz";
    // m.failed() is tested first, so the members of select and material are read only when those
    // objects exist.
    if (m.failed() || !d || !select->_blendMatrixIndices || !material->_techniqueInstance ||
        !material->_techniqueInstance->_materialPass)
    {
        if (d)
            d->release();
        return *error = rel + ": the scene cannot be made", false;
    }
    std::vector<int> bones; // the selection: rig blend-matrix indices (a bone's index - 1)
    std::vector<SkinnedVertex> vertices;
    for (const Box& box : shape.boxes)
    {
        const int b = boneIndex(box.bone);
        // Refuses an unknown bone (-1) and also the root (0), which has no blend matrix: its index
        // less one would be -1.
        if (b <= 0)
        {
            d->release();
            return *error = rel + ": skinned to \"" + box.bone + "\", not a skinned bone of the rig", false;
        }
        // A bone is listed once, at its first use, and later boxes reuse its place. Both boxes of
        // Hair_long sit on Bone_Head, so both get palette 0 and the list has one entry.
        auto at = std::find(bones.begin(), bones.end(), b);
        // Insertion may move the vector's storage, so the iterator is taken from its result; the
        // subtraction below then stays valid.
        if (at == bones.end())
            at = bones.insert(bones.end(), b);
        addBox(vertices, box, float(at - bones.begin()));
    }
    // Kept in the order of first use, because the vertices' palette numbers are positions in this
    // list. Subtracting one skips the root and matches the _blendMatrixIndex that skeleton()
    // writes.
    for (int b : bones)
        select->_blendMatrixIndices->append(b - 1);
    // The boxes are already in the skeleton's model space, so no change of space is needed in
    // either direction.
    select->_skeletonTransform.makeIdentity();
    select->_skeletonInverseTransform.makeIdentity();
    Sg::kqGeometry* geometry = skinnedGeometry(m, vertices);
    const std::string name = std::string(shape.file) + "_texture";
    // Written before the part, which refers to it. When there is no geometry nothing is written,
    // and the general message at the end is used.
    Core::kqObjectDirectory* images = geometry ? writePartImages(folder + "/" + shape.file + "_images.kqz", name, dataRoot,
                                                                 appFolder, error)
                                               : nullptr;
    bool ok = geometry && images;
    if (ok)
    {
        // The link through which the texture's image info is reached from the part;
        // checkAvatarData walks the same dependencies.
        d->addDependency(images);
        material->setName("skin");
        material->_diffuseTexture = name.c_str();
        ok = bindProgram(m, material, {"Avatar", "avatarVS", "avatarPS"}, {{"diffuseSampler", 0}}, 1);
        // Refers to the image by name and not by pointer. The name must equal the one writeTexture
        // sets on the image.
        texture->_imageHandle = handleOf("vqimage", name.c_str());
        bind->_texture = Made::ref(texture);
        bind->_unitID = 0;
        state->_enabled = true;
        state->_unitID = 0;
        pass->append(bind);
        pass->append(state);
        material->_techniqueInstance->_materialPass->append(pass);
        // Names the material by this file's stem and "skin", the name under which it is appended
        // to the directory below.
        node->_materialInstance = handleOf(shape.file, "skin");
        select->appendChild(geometry);
        node->appendChild(select);
        root->appendChild(node);
        scene->_name = "start=0 end=0";
        scene->_sceneGraph = Made::ref<Sg::kqNode>(root);
        d->appendNamedObject(scene, Core::kqName("scene"));
        d->appendNamedObject(material, Core::kqName("skin"));
    }
    // The chain writes the part file only if every earlier step worked, so a failed binding leaves
    // no half-made scene on disk.
    ok = ok && !m.failed() && writeFile(d, dataRoot, appFolder, rel, error);
    d->release();
    Core::kqReleaseObject(images);
    // Keeps the more exact message of an inner step and fills in a general one only when none was
    // given.
    if (!ok && error->empty())
        *error = rel + ": the part cannot be made";
    return ok;
}

// ---- tables (object files in their text form)

struct PieceRow
{
    // The object's reference name with the gender letter already added, such as "torsoM";
    // configs() builds the same names for its outfits.
    std::string ref;
    const char* type;
    // Empty for face paint, which has a blend texture in place of a part file.
    const char* file;
    int gender;
    // Ready-made markup placed inside the object as it stands, with no escaping, so it must be
    // well formed.
    std::string extra;
};

// ---- the avatar editor's data: the kinds each body part lists, the inborn traits, pieces of
// one and of two colours, locked ones (a hidden challenge's, a rock rank's instrument).

struct EditorType
{
    const char* ref;
    const char* name;
    // Palette slots of the two colours. Types with one colour repeat the slot, and 0 in both means
    // the type colours nothing.
    int first, second;
    std::string extra;
};

// Each kind reuses the slots of the base type it dresses: hfHats has the same pair as "hat". The
// ref serves twice, as the object's name and, after "avatar_", as the key of its display name.
const std::vector<EditorType>& editorTypes()
{
    static const std::vector<EditorType> types = {
        {"hfHats", "HFHats", kHat, kHatBand, ""},
        {"hfHair", "HFHair", kHair, kHairStreak, ""},
        {"hfAccessories", "HFAccessories", kHat, kHatBand, ""},
        // Painted onto the head shape: a blend onto "head", which lists this type among its
        // children, would make a loop of references that is never freed.
        {"hfFacePaint", "HFFacePaint", kPaint, kPaint, "<var name=\"_blendImageType\" ref=\"this.headShape\"/>"},
        {"hfFacialHair", "HFFacialHair", kHair, kHairStreak, "<var name=\"_femaleEnabled\" value=\"false\"/>"},
        {"tfTops", "TFTops", kShirt, kShirtStripe, ""},
        {"tfAccessories", "TFAccessories", kShirt, kShirtStripe, ""},
        {"laAccessories", "LAAccessories", kSleeveL, kCuffL, ""},
        {"raAccessories", "RAAccessories", kSleeveR, kCuffR, ""},
        {"ltBottoms", "LTBottoms", kTrousers, kSeam, ""},
        {"ffShoes", "FFShoes", kShoe, kSole, ""},
        {"genetic", "Genetic", 0, 0, "<var name=\"_children\" ref=\"this.geneticKinds\"/>"},
        {"gender", "Genetic_Gender", 0, 0, ""},
        {"headShape", "Genetic_HeadShape", kSkin, kSkin, ""},
    };
    return types;
}

// Writes the child lists that the types point to through _children. Every kid must be the ref of a
// type in the same table, because the references are written as "this.<ref>".
std::string editorTypeLists()
{
    const std::pair<const char*, std::vector<const char*>> lists[] = {
        {"headKinds", {"hfHats", "hfHair", "hfAccessories", "hfFacePaint", "hfFacialHair"}},
        {"torsoKinds", {"tfTops", "tfAccessories"}},
        {"armLKinds", {"laAccessories"}},
        {"armRKinds", {"raAccessories"}},
        {"legsKinds", {"ltBottoms"}},
        {"feetKinds", {"ffShoes"}},
        {"geneticKinds", {"eyes", "skin", "gender", "headShape"}},
    };
    std::string s;
    for (const auto& [ref, kids] : lists)
    {
        // The count is taken from the list's size, so it always agrees with the items written
        // after it.
        s += std::string("<object refname=\"") + ref + "\" type=\"AvatarPieceTypeList\" count=\"" + std::to_string(kids.size()) + "\">";
        for (const char* kid : kids)
            s += std::string("<listitem ref=\"this.") + kid + "\"/>";
        s += "</object>\n";
    }
    return s;
}

// A piece of the editor's lists: its type, part file, display name (none: no name) and gender
// (-1 both, one piece each).
struct EditorPiece
{
    const char* ref;
    const char* type;
    const char* file;
    // In pieceRows only its presence counts: a piece with a name gets a display-name reference
    // built from its ref, and a null name, as for "scarf", leaves that variable out.
    const char* name;
    // 0 is male and 1 female, the same numbers as the loop in pieceRows.
    int gender;
    std::string extra;
};

const std::vector<EditorPiece>& editorPieces()
{
    const std::string oneColour = "<var name=\"_secondaryColorExists\" value=\"false\"/>";
    // These pieces reuse the part files of the plain ones, so "bandTee" and "jacket" both draw
    // Torso and need no shape of their own. A ref must not repeat one that pieceRows adds itself,
    // since both end up in one table.
    static const std::vector<EditorPiece> pieces = {
        {"trucker", "hfHats", "Hat_cap", "Trucker Cap", -1, ""},
        {"beanie", "hfHats", "Hat_cap", "Beanie", -1, oneColour},
        {"shortCut", "hfHair", "Hair_short", "Short Cut", -1, oneColour},
        {"longHair", "hfHair", "Hair_long", "Long Hair", -1, ""},
        {"shades", "hfAccessories", "Hat_cap", "Shades", -1, oneColour},
        {"starPaint", "hfFacePaint", "", "Star Paint", -1,
         "<var name=\"_blendTextureFile\" value=\"FacePaint_star\"/>" + oneColour},
        {"stubble", "hfFacialHair", "Hair_short", "Stubble", 0, oneColour},
        {"bandTee", "tfTops", "Torso", "Band Tee", -1, ""},
        {"vest", "tfTops", "Torso", "Plain Vest", -1, oneColour},
        {"jacket", "tfTops", "Torso", "Stage Jacket", -1, ""},
        {"hoodie", "tfTops", "Torso", "zip hoodie", -1, ""},
        {"scarf", "tfAccessories", "Torso", nullptr, -1, oneColour},
        {"wristband", "laAccessories", "ArmL", "Wristband", -1, oneColour},
        {"watch", "raAccessories", "ArmR", "Watch", -1, ""},
        {"jeans", "ltBottoms", "Legs", "Jeans", -1, ""},
        {"shorts", "ltBottoms", "Legs", "Cargo Shorts", -1, oneColour},
        {"boots", "ffShoes", "Feet", "Boots", -1, ""},
        {"sneakers", "ffShoes", "Feet", "Sneakers", -1, ""},
        {"arrow", "guitar", "Guitar_a", "Flying Arrow", -1, ""},
        {"shapeRound", "headShape", "Head", "Round", -1, oneColour},
        {"shapeSquare", "headShape", "Head", "Square", 0, oneColour},
        {"shapeOval", "headShape", "Head", "Oval", 1, oneColour},
        {"shapeHeart", "headShape", "Head", "Heart", 1, oneColour},
    };
    return pieces;
}

// Returns the whole type table as one text. References between types are by name, so an object may
// point to one written further down, as "head" does to headKinds.
std::string pieceTypes()
{
    struct Type
    {
        const char* ref;
        const char* name;
        int first, second;
        std::string extra;
    } const types[] = {
        {"head", "AvatarPartHead", kLips, kBrows, "<var name=\"_children\" ref=\"this.headKinds\"/>"},
        {"hair", "Hair", kHair, kHairStreak, ""},
        {"hat", "Hat", kHat, kHatBand, "<var name=\"_neighbors\" ref=\"this.hatCovers\"/>"},
        {"torso", "AvatarPartTorso", kShirt, kShirtStripe, "<var name=\"_children\" ref=\"this.torsoKinds\"/>"},
        {"armL", "AvatarPartLeftArm", kSleeveL, kCuffL, "<var name=\"_children\" ref=\"this.armLKinds\"/>"},
        {"armR", "AvatarPartRightArm", kSleeveR, kCuffR, "<var name=\"_children\" ref=\"this.armRKinds\"/>"},
        {"legs", "AvatarPartLegs", kTrousers, kSeam, "<var name=\"_children\" ref=\"this.legsKinds\"/>"},
        {"feet", "AvatarPartFeet", kShoe, kSole, "<var name=\"_children\" ref=\"this.feetKinds\"/>"},
        {"instrument", "AvatarPartInstrument", 0, 0, "<var name=\"_children\" ref=\"this.instrumentKinds\"/>"},
        {"guitar", "ISGuitar", kGuitarBody, kGuitarNeck, "<var name=\"_instrumentType\" value=\"INSTRUMENT_Guitar\"/>"},
        {"bass", "ISBass", kBassBody, kBassNeck, "<var name=\"_instrumentType\" value=\"INSTRUMENT_Bass\"/>"},
        {"paint", "FacePaint", kPaint, kPaint, "<var name=\"_blendImageType\" ref=\"this.head\"/>"},
        {"eyes", "Genetic_EyeColor", kEyes, kEyes, "<var name=\"_displayName\" ref=\"Localizable.avatar_eyes\"/>"},
        {"skin", "Genetic_SkinColor", kSkin, kSkin, "<var name=\"_displayName\" ref=\"Localizable.avatar_skin\"/>"},
    };
    std::string s;
    // Both kinds of type go through this one writer. It adds t.extra inside the object, which is
    // how the display name and the child lists get in.
    auto write = [&s](const Type& t) {
        s += std::string("<object refname=\"") + t.ref + "\" type=\"AvatarPieceType\" root=\"true\"><var name=\"_name\" value=\"" +
             t.name + "\"/><var name=\"_firstColorIndex\" value=\"" + std::to_string(t.first) +
             "\"/><var name=\"_secondColorIndex\" value=\"" + std::to_string(t.second) + "\"/>" + t.extra + "</object>\n";
    };
    for (const Type& t : types)
        write(t);
    // The editor's lists: the kinds under each body part and the inborn traits ("Genetic").
    for (const EditorType& t : editorTypes())
        write({t.ref, t.name, t.first, t.second,
               "<var name=\"_displayName\" ref=\"Localizable.avatar_" + std::string(t.ref) + "\"/>" + t.extra});
    s += editorTypeLists();
    // These two lists belong to the built-in types "hat" and "instrument" and so are written here,
    // not by editorTypeLists. Their counts are typed by hand and must follow the items.
    return s + "<object refname=\"hatCovers\" type=\"AvatarPieceTypeList\" count=\"1\"><listitem ref=\"this.hair\"/></object>\n"
               "<object refname=\"instrumentKinds\" type=\"AvatarPieceTypeList\" count=\"2\"><listitem ref=\"this.guitar\"/>"
               "<listitem ref=\"this.bass\"/></object>\n";
}

// Every piece exists once per gender (m, f); the hair lengths and hats are each gender's own.
std::vector<PieceRow> pieceRows()
{
    std::vector<PieceRow> rows;
    for (int g = 0; g < 2; ++g)
    {
        // The letter keeps the two sets apart in one table: "cap" is written as "capM" and "capF".
        const std::string k = g ? "F" : "M";
        auto add = [&](const std::string& ref, const char* type, const char* file, std::string extra = "") {
            rows.push_back({ref + k, type, file, g, std::move(extra)});
        };
        add("head", "head", "Head");
        // The alternative file is the shape that keeps only the hair below the brim.
        add("hairLong", "hair", "Hair_long", "<var name=\"_altFile\" value=\"Hair_long_hat\"/>");
        add("hairShort", "hair", "Hair_short", "<var name=\"_secondaryColorExists\" value=\"false\"/>");
        add("cap", "hat", "Hat_cap", "<var name=\"_cover\" value=\"true\"/><var name=\"_displayName\" ref=\"Localizable.piece_cap\"/>");
        add("torso", "torso", "Torso");
        add("armL", "armL", "ArmL");
        add("armR", "armR", "ArmR");
        add("legs", "legs", "Legs");
        add("feet", "feet", "Feet");
        add("guitar", "guitar", "Guitar_a");
        add("bass", "bass", "Bass_a");
        add("star", "paint", "", "<var name=\"_blendTextureFile\" value=\"FacePaint_star\"/>"
                                 "<var name=\"_secondaryColorExists\" value=\"false\"/>");
        // A piece for one gender appears once: "stubble" has gender 0 and yields only "stubbleM",
        // while "beanie" yields "beanieM" and "beanieF".
        for (const EditorPiece& p : editorPieces())
            if (p.gender < 0 || p.gender == g)
                add(p.ref, p.type, p.file,
                    (p.name ? "<var name=\"_displayName\" ref=\"Localizable.piece_" + std::string(p.ref) + "\"/>" : std::string()) +
                        p.extra);
    }
    return rows;
}

// Types are referred to by table name, so AvatarPieceTypes has to be loaded before this table, as
// the order of kAvatarTables provides.
std::string pieces()
{
    std::string s;
    for (const PieceRow& r : pieceRows())
        s += "<object refname=\"" + r.ref + "\" type=\"AvatarPiece\" root=\"true\"><var name=\"_type\" ref=\"AvatarPieceTypes." +
             r.type + "\"/><var name=\"_file\" value=\"" + r.file + "\"/><var name=\"_gender\" value=\"" +
             (r.gender ? "GENDER_Female" : "GENDER_Male") + "\"/>" + r.extra + "</object>\n";
    return s;
}

// Both configurations over the one skeleton: the default outfits (long hair for the female,
// short for the male, both with the guitar) and the girth bones.
std::string configs()
{
    std::string s;
    // Counts down, so the female configuration is written first.
    for (int g = 1; g >= 0; --g)
    {
        const std::string k = g ? "F" : "M", who = g ? "female" : "male";
        const char* hair = g ? "hairLongF" : "hairShortM";
        // Each gender gets an outfit list of its own, while both configurations point to the same
        // girth list, which is written once after the loop.
        s += "<object refname=\"" + who + "\" type=\"AvatarConfig\" root=\"true\"><var name=\"_name\" value=\"" + who +
             "\"/><var name=\"_gender\" value=\"" + (g ? "GENDER_Female" : "GENDER_Male") +
             "\"/><var name=\"_skeletonFile\" value=\"AvatarRig\"/><var name=\"_defaultAnimationFile\" value=\"" +
             (g ? "Female" : "Male") + "_Avatar_BodyPartIdle\"/><var name=\"_defaultPieces\" ref=\"this.outfit" + k +
             "\"/><var name=\"_girthScales\" ref=\"this.girth\"/></object>\n<object refname=\"outfit" + k +
             "\" type=\"AvatarPieceList\" count=\"8\">";
        // The empty entry marks where the hair goes, because its piece differs by gender in more
        // than the last letter. The eight names must match the count of 8 written above.
        for (std::string p : {"head", "", "torso", "armL", "armR", "legs", "feet", "guitar"})
            s += "<listitem ref=\"AvatarPieces." + (p.empty() ? std::string(hair) : p + k) + "\"/>";
        s += "</object>\n";
    }
    // The belly and hips widen with girth; the chest less, and only across.
    return s + "<object refname=\"girth\" type=\"AvatarBoneScaleList\" count=\"3\"><listitem ref=\"this.spine\"/>"
               "<listitem ref=\"this.pelvis\"/><listitem ref=\"this.chest\"/></object>\n"
               "<object refname=\"spine\" type=\"AvatarBoneScale\"><var name=\"_boneName\" value=\"Bone_Spine\"/><var name=\"_ratio\" value=\"0.3\"/></object>\n"
               "<object refname=\"pelvis\" type=\"AvatarBoneScale\"><var name=\"_boneName\" value=\"Bone_Pelvis\"/><var name=\"_ratio\" value=\"0.2\"/></object>\n"
               "<object refname=\"chest\" type=\"AvatarBoneScale\"><var name=\"_boneName\" value=\"Bone_Chest\"/><var name=\"_ratio\" value=\"0.1\"/>"
               "<var name=\"_yRatio\" value=\"0\"/></object>\n";
}

struct Colour
{
    int r, g, b;
};

std::string palettes()
{
    // Nine first colours: the editor's board shows them in rows of 4, 4 and 1.
    const std::vector<Colour> first = {{200, 40, 40}, {40, 90, 200}, {30, 30, 30},  {230, 230, 230}, {60, 160, 70},
                                       {240, 190, 40}, {120, 60, 160}, {110, 70, 40}, {250, 130, 170}};
    const std::vector<Colour> second = {{240, 240, 240}, {20, 20, 20}, {220, 120, 30}, {60, 200, 220},
                                        {200, 40, 120},  {150, 150, 150}};
    const std::vector<Colour> eyes = {{90, 60, 30}, {50, 110, 170}, {70, 130, 70}, {120, 120, 120}};
    const std::vector<Colour> skin = {{255, 224, 196}, {235, 190, 150}, {200, 150, 110}, {150, 100, 70}, {100, 65, 45}};
    // The position in this list is the palette's number, so the order is fixed: layers 0 and 1,
    // eyes 2, skin 4. Entries 3 and 4 share one set of colours but are written as separate objects
    // under their own names.
    const std::vector<std::pair<const char*, const std::vector<Colour>*>> lists = {
        {"first", &first}, {"second", &second}, {"eyes", &eyes}, {"skinSwatches", &skin}, {"skin", &skin}};
    std::string s = "<object refname=\"pickers\" type=\"PickerPaletteList\" root=\"true\" count=\"5\">";
    for (const auto& [name, colours] : lists)
        s += std::string("<listitem ref=\"this.") + name + "\"/>";
    s += "</object>\n";
    for (const auto& [name, colours] : lists)
    {
        const size_t n = colours ? colours->size() : 0;
        s += std::string("<object refname=\"") + name + "\" type=\"PickerPalette\" count=\"" + std::to_string(n) + "\">";
        // Colour objects are named by palette and position, "eyes0" to "eyes3", and are written
        // right after the list that refers to them.
        for (size_t i = 0; i < n; ++i)
            s += std::string("<listitem ref=\"this.") + name + std::to_string(i) + "\"/>";
        s += "</object>\n";
        for (size_t i = 0; i < n; ++i)
        {
            const Colour& c = (*colours)[i];
            s += std::string("<object refname=\"") + name + std::to_string(i) + "\" type=\"PickerColor\"><var name=\"_color\" value=\"" +
                 std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "\"/></object>\n";
        }
    }
    return s;
}

// The photo booth: per gender its poses (the body-part, home and main-menu idles; the female
// list a pose and a camera shorter, so a shot kept from the other gender falls outside it) and
// cameras (home, head and torso framings), and three backgrounds (slide-show looks; one the
// looks lack, which takes the default screenshot look).
std::string shotSettings()
{
    // Both lists put the male entry first, in step with gender 0 and 1.
    std::string s = "<object refname=\"shots\" type=\"AvatarShotSetting\" root=\"true\">"
                    "<var name=\"_cameraList\" count=\"2\"><arrayitem ref=\"this.camerasM\"/><arrayitem ref=\"this.camerasF\"/></var>"
                    "<var name=\"_poseList\" count=\"2\"><arrayitem ref=\"this.posesM\"/><arrayitem ref=\"this.posesF\"/></var>"
                    "<var name=\"_BGList\" ref=\"this.backgrounds\"/></object>\n"
                    "<object refname=\"camerasM\" type=\"kqStringRefList\" count=\"3\"><listitem value=\"Av_HomePan\"/>"
                    "<listitem value=\"Av_HeadPan\"/><listitem value=\"Av_TorsoPan\"/></object>\n"
                    "<object refname=\"camerasF\" type=\"kqStringRefList\" count=\"2\"><listitem value=\"Av_HomePan\"/>"
                    "<listitem value=\"Av_HeadPan\"/></object>\n"
                    "<object refname=\"backgrounds\" type=\"kqStringRefList\" count=\"3\"><listitem value=\"stage\"/>"
                    "<listitem value=\"Screenshot\"/><listitem value=\"FrontEnd\"/></object>\n";
    const char* const kPoses[] = {"_Avatar_BodyPartIdle", "_Avatar_HomeIdle", "_MainMenu_Idle"};
    for (const char* g : {"M", "F"})
    {
        const std::string who = g[0] == 'M' ? "Male" : "Female";
        // The female list takes the first two poses and so lacks _MainMenu_Idle. The same number
        // drives the count, the references and the objects, which keeps them in step.
        const size_t count = g[0] == 'M' ? 3 : 2;
        s += std::string("<object refname=\"poses") + g + "\" type=\"AvatarShotPoseList\" count=\"" + std::to_string(count) + "\">";
        for (size_t i = 0; i < count; ++i)
            s += std::string("<listitem ref=\"this.pose") + g + std::to_string(i) + "\"/>";
        s += "</object>\n";
        for (size_t i = 0; i < count; ++i)
            s += std::string("<object refname=\"pose") + g + std::to_string(i) + "\" type=\"AvatarShotPose\"><var name=\"_animationName\" value=\"" +
                 who + kPoses[i] + "\"/></object>\n";
    }
    return s;
}

// The rig: every bone but the root skinned (blend matrix = index - 1), its inverse joint the
// bind pose's model-space translation undone.
std::string skeleton()
{
    auto vec = [](float x, float y, float z) {
        char b[96];
        // %g drops trailing zeros, and three such numbers fit well within the 96 bytes.
        snprintf(b, sizeof b, "%g,%g,%g", double(x), double(y), double(z));
        return std::string(b);
    };
    std::string s = "<object refname=\"info\" type=\"kqSkeleton2Info\" root=\"true\"><var name=\"_skeletonList\" ref=\"this.list\"/></object>\n"
                    "<object refname=\"list\" type=\"kqSkeleton2List\" count=\"1\"><listitem ref=\"this.rig\"/></object>\n"
                    "<object refname=\"rig\" type=\"kqSkeleton2\"><var name=\"_name\" value=\"AvatarRig\"/><var name=\"_boneList\" ref=\"this.bones\"/>"
                    "<var name=\"_inverseJointArray\" count=\"" +
                    std::to_string(Rig::kBoneCount - 1) + "\">";
    // Starts at 1 because the root is not skinned. Entry i - 1 therefore belongs to bone i, the
    // same number its _blendMatrixIndex carries: bone 5 uses entry 4.
    for (size_t i = 1; i < Rig::kBoneCount; ++i)
    {
        const kqVec3f at = boneAt(int(i));
        // An identity matrix with the negated bind position in its last row. It moves a vertex
        // from model space to the bone's own space; as the bind pose has no rotations, nothing
        // else needs undoing.
        s += "<arrayitem value=\"1,0,0,0, 0,1,0,0, 0,0,1,0, " + vec(-at.x, -at.y, -at.z) + ",1\"/>";
    }
    s += "</var></object>\n<object refname=\"bones\" type=\"kqSkeletonBoneList\" count=\"" + std::to_string(Rig::kBoneCount) + "\">";
    for (size_t i = 0; i < Rig::kBoneCount; ++i)
        s += "<listitem ref=\"this.b" + std::to_string(i) + "\"/>";
    s += "</object>\n";
    for (size_t i = 0; i < Rig::kBoneCount; ++i)
    {
        const Rig::Bone& b = Rig::kBones[i];
        // The root gets no _parentIndex variable at all, so its value is whatever the bone class
        // starts with.
        const std::string parent =
            b.parent >= 0 ? "<var name=\"_parentIndex\" value=\"" + std::to_string(b.parent) + "\"/>" : std::string();
        // The root comes out with blend matrix -1; all other bones get 0 and up.
        s += "<object refname=\"b" + std::to_string(i) + "\" type=\"kqSkeletonBone\"><var name=\"_name\" value=\"" + b.name +
             "\"/>" + parent + "<var name=\"_blendMatrixIndex\" value=\"" + std::to_string(int(i) - 1) + "\"/><var name=\"_translation\" value=\"" +
             vec(b.translation[0], b.translation[1], b.translation[2]) + "\"/></object>\n";
    }
    return s;
}

bool writeText(const fs::path& dataRoot, const std::string& rel, const std::string& objects, std::string* error)
{
    const fs::path file = dataRoot / rel;
    // Makes the folders on the way to the file, so the data root may start out empty.
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << "<kqx>\n" << objects << "</kqx>\n";
    // Closed before the test, so a failure while the last bytes are flushed is noticed as well as
    // one on opening.
    out.close();
    if (!out)
        return *error = rel + ": cannot be written", false;
    return true;
}

// A text object file loaded and written again as the platform file rel.
bool writeConverted(const fs::path& dataRoot, const fs::path& appFolder, const std::string& rel,
                    const std::string& objects, std::string* error)
{
    // A temporary neighbour of the target, such as "Skeletons/AvatarRig.kqz.source.kqx"; it is
    // removed below once it has been read.
    const std::string source = rel + ".source.kqx";
    if (!writeText(dataRoot, source, objects, error))
        return false;
    FileSystem& files = FileSystem::getInstance();
    Core::kqObjectDirectory* d = files.loadFile(source, nullptr, FileSystem::kPlain);
    const bool ok = d && writeFile(d, dataRoot, appFolder, rel, error);
    // Only a failed load needs a message here; a failed write is left to writeFile, which was
    // handed the same error string.
    if (!d)
        *error = rel + ": its text form does not load";
    if (d)
        d->release();
    // Unloaded before the source is deleted, whether or not the conversion worked, so the file
    // system does not keep an entry for a file that is gone.
    files.unloadFile(source);
    fs::remove(dataRoot / source);
    return ok;
}

} // namespace

bool writeAvatarContent(const fs::path& dataRoot, const fs::path& appFolder, std::string* error)
{
    // The steps write their message without testing the pointer, so they get this local string,
    // and the caller's error may be null.
    std::string why;
    // The && chain ends at the first failure, so why holds the message of the step that failed and
    // later steps cannot overwrite it.
    bool ok = writeText(dataRoot, "Kqx/AvatarPieceTypes.kqx", pieceTypes(), &why) &&
              writeText(dataRoot, "Kqx/AvatarPieces.kqx", pieces(), &why) &&
              writeText(dataRoot, "Kqx/AvatarConfig.kqx", configs(), &why) &&
              writeText(dataRoot, "Kqx/PickerPaletteList.kqx", palettes(), &why) &&
              writeText(dataRoot, "Kqx/AvatarShotSettings.kqx", shotSettings(), &why) &&
              // The player's model: the avatar named "player", at its own size.
              writeText(dataRoot, "Avatars/DefaultAvatar.kqx",
                        "<object refname=\"player\" type=\"CarConfiguration\" root=\"true\"><var name=\"_name\" value=\"player\"/></object>\n",
                        &why) &&
              writeConverted(dataRoot, appFolder, "Skeletons/AvatarRig.kqz", skeleton(), &why);
    for (const PartShape& shape : partShapes())
    {
        const std::string texture = std::string(shape.file) + "_texture";
        // Both detail folders get the same shape under the same names, while the two textures are
        // written once and shared. With ok already false, the remaining shapes are passed over.
        ok = ok && writePart(shape, "AvatarPartsHigh", dataRoot, appFolder, &why) &&
             writePart(shape, "AvatarPartsLow", dataRoot, appFolder, &why) &&
             writeTexture(dataRoot, appFolder, texture, kColourSide, "r8g8b8a8_zorva", colourPixels(shape.slotAt), &why) &&
             writeTexture(dataRoot, appFolder, indexName(texture), kIndexSide, "l8_zorva", indexPixels(shape.slotAt), &why);
    }
    for (const Blend& b : kBlends)
    {
        // It captures b, so it cannot be passed to indexPixels, which takes a plain function
        // pointer; the loop below repeats that sampling for the layer.
        auto slotOf = [&b](float u, float v) { return b.inside(u, v) ? b.slot : kNone; };
        std::vector<uint8_t> index(size_t(kIndexSide * kIndexSide));
        for (int y = 0; y < kIndexSide; ++y)
            for (int x = 0; x < kIndexSide; ++x)
                index[size_t(y) * kIndexSide + size_t(x)] = slotOf((float(x) + 0.5f) / kIndexSide, (float(y) + 0.5f) / kIndexSide);
        ok = ok && writeTexture(dataRoot, appFolder, b.texture, kColourSide, "r8g8b8a8_zorva", blendPixels(b), &why) &&
             writeTexture(dataRoot, appFolder, indexName(b.texture), kIndexSide, "l8_zorva", index, &why);
    }
    // The caller's string is left untouched on success.
    if (!ok && error)
        *error = why.empty() ? "the avatar content cannot be made" : why;
    return ok;
}

} // namespace Vyx::Game::Content
