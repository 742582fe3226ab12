// The sample stage of the build's data folder, loaded through the venue classes: the catalogue,
// the pieces (geometry, materials, marker panels, spawners, animation events), the camera set
// and shots, the lighting sets and the camera and light cue names the charts use.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/anim/pools/kqAnimPools.h"
#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/attrs/shader/kqShaderAttrs.h"
#include "engine/attrs/texture/kqTextureAttrs.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/strings/kqObjectHandleManager.h"
#include "engine/core/system/kqCore.h"
#include "engine/gfx/device/kqGfxVertexClasses.h"
#include "engine/gfx/device/vertex/kqVertexConstants.h"
#include "engine/gfx/device/vertex/kqVertexLock.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImage.h"
#include "engine/sg/material/kqEffect.h"
#include "engine/sg/material/kqMaterial.h"
#include "engine/sg/material/kqSgCast.h"
#include "engine/sg/nodes/kqNodeClasses.h"
#include "engine/sg/transform/kqTransform.h"
#include "engine/sg/transform/kqTransformFunctions.h"
#include "game/core/FileSystem.h"
#include "game/core/GameLog.h"
#include "game/core/GameRegistration.h"
#include "game/core/GameServices.h"
#include "game/data/ChartData.h"
#include "game/data/VenueData.h"
#include "game/presentation/AnimatedModel.h"
#include "game/presentation/CameraManager.h"
#include "game/presentation/CameraSetEntity.h"
#include "game/presentation/LightingManager.h"
#include "game/presentation/MenuAvatarEntity.h"
#include "game/presentation/PostProcessing.h"
#include "game/presentation/VenueManager.h"
#include "game/presentation/VenuePieceEntity.h"
#include "tools/content/StageLayout.h"
#include "tools/content/tests/support_built_data.h"

using namespace Vyx;
using namespace Vyx::Game;
namespace Stage = Vyx::Game::Content::Stage;
using Math::kqVec3f;
using Math::kqVec4f;

namespace {

// The build's data folder ("data" beside the test's working folder, the build root) as the
// application folder, with the game's and the model files' classes.
struct BuiltStage : Content::Test::BuiltDataFolder
{
    void SetUp() override
    {
        VQ_OPEN_BUILT_DATA("Kqx/Songlist.kqx");
    }
    // googletest also calls this when SetUp stopped early through a fatal failure or a skip, so it
    // must cope with a folder that was never opened.
    void TearDown() override
    {
        if (!started)
            return;
        // The managers go before the folder is closed, because the venue manager hands out a
        // directory and venues that belong to the loaded data. Pointers got from venueNamed are
        // therefore good until this point and no longer.
        GameVenueManager::destroyInstance();
        CameraManager::destroyInstance();
        // An empty factory replaces whatever was set, so the next test in the same process does
        // not inherit this one's.
        setCameraSetModelFactory({});
        closeDataFolder();
    }
    // Returns null for an unknown name, since findVenue answers with a negative index. The venue
    // stays the manager's: callers assert on it and do not release it.
    Data::Venue* venueNamed(const char* name)
    {
        GameVenueManager& venues = *GameVenueManager::getInstance();
        const int32_t index = venues.findVenue(name);
        return index >= 0 ? venues.getVenue(index) : nullptr;
    }
    // The cue names of every song's files of one kind ("camera" or "lightshow").
    template <class Event> static const char* cueName(const Event* e) { return e->eventID.c_str(); }
    // For a plain TimedEvent pointer this overload and the template match equally well, and a
    // non-template wins the tie. A pointer to a class derived from TimedEvent would pick the
    // template instead and need an eventID member.
    static const char* cueName(const Data::TimedEvent* e) { return e->mEvent.c_str(); }
    // Loads each matching file in turn, takes the first List object found in it and gathers its
    // cue names in one set. Repeated names and the songs they came from are lost, so callers
    // compare whole vocabularies, not songs.
    template <class List> std::set<std::string> cueNames(const char* suffix)
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(data + "/Data/Audio/KQZ"))
        {
            const std::string file = entry.path().filename().string();
            // The length test must come first: a 5-letter file name against the 11 letters of
            // "_camera.kqz" would wrap 5 - 11 to a huge unsigned offset and compare would throw.
            // Matching the end of the name also keeps the two spellings apart, as
            // "x_camera_3GS.kqz" does not end in "_camera.kqz".
            if (file.size() < std::strlen(suffix) || file.compare(file.size() - std::strlen(suffix), std::string::npos, suffix) != 0)
                continue;
            // The folder listing needs the full path with "/Data", while loadFile takes the path
            // below Data, so the name is put together again here.
            const std::string rel = "Audio/KQZ/" + file;
            Core::kqObjectDirectory* d = FileSystem::getInstance().loadFile(rel, nullptr, FileSystem::kPlain);
            EXPECT_NE(d, nullptr) << rel;
            // A file that did not load, or one without such a list, leaves this null and the loop
            // below adds nothing.
            auto* list = d ? static_cast<List*>(Data::findFirstOfClass(d, List::getClassMetaSafe())) : nullptr;
            for (int32_t i = 0; list && i < list->size(); ++i)
                names.insert(cueName((*list)[i]));
            // The names were copied into strings above, so nothing points into the directory when
            // it is released. The unload uses the same path as the load.
            if (d)
            {
                d->release();
                FileSystem::getInstance().unloadFile(rel);
            }
        }
        return names;
    }

};

// Whether a handle names "<space>.<name>" (the shader libraries' buffers are not loaded here).
bool names(const Core::kqHandle& handle, const char* space, const char* name)
{
    // Compares the hashes of both parts of the handle, so the object it refers to need not exist.
    return handle.getNamespace()._hash == Core::kqName(space)._hash && handle.getName()._hash == Core::kqName(name)._hash;
}

// Every geometry below a node with the material node over it, depth first.
void collectGeometry(Sg::kqNode* node, Sg::kqFxMaterialNode* material,
                     std::vector<std::pair<Sg::kqFxMaterialNode*, Sg::kqGeometry*>>& out)
{
    // An empty child slot ends the descent here, so the loop below can pass children on unchecked.
    if (!node)
        return;
    // The nearest material node above a geometry wins. The pointer is passed by value, so a nested
    // material node holds for its own subtree and its siblings keep the outer one.
    if (auto* m = Sg::kqAs<Sg::kqFxMaterialNode>(node))
        material = m;
    // A geometry with no material node above it is still recorded, with a null first member, so
    // that the caller can report it.
    if (auto* g = Sg::kqAs<Sg::kqGeometry>(node))
        out.emplace_back(material, g);
    // A separate test and not an else branch: a node that was taken as a material above can also
    // be a group, and its children still have to be visited.
    if (auto* group = Sg::kqAs<Sg::kqGroup>(node))
        for (int32_t i = 0; i < group->getChildCount(); ++i)
            collectGeometry(group->getChild(i), material, out);
}

// The height a scene's first animated transform lifts its children by at a scene time.
float liftAt(Sg::kqNode* root, float seconds)
{
    // Looks at the root's direct children and does not descend further. A root that is no group
    // falls through to the -1 at the end, which none of the expected lifts equals.
    auto* group = Sg::kqAs<Sg::kqGroup>(root);
    for (int32_t i = 0; group && i < group->getChildCount(); ++i)
        if (auto* t = Sg::kqAs<Sg::kqTransform>(group->getChild(i)); t && (t->_transformInput || t->_transformInput3))
        {
            // Works on a copy, so asking for the height at some time leaves the transform's own
            // matrix as it was.
            Math::kqMatrix44f m = t->_m;
            // The two kinds of input take time in different units: one the source time as it is,
            // the other seconds as a float. Dividing by 1e9 turns the source time back into
            // seconds, so both are asked about the same converted moment.
            if (t->_transformInput3)
                t->_transformInput3->getMatrix(m, float(Sg::kqSourceTime(seconds)) / 1e9f);
            else
                t->_transformInput->getMatrix(m, Sg::kqSourceTime(seconds));
            // Row 3 of the matrix holds the translation, and column 1 of it is the height.
            return m.at(3, 1);
        }
    return -1.0f;
}

} // namespace

TEST_F(BuiltStage, TheCatalogueHoldsTheMenusStageAndTheSongsStage)
{
    GameVenueManager& venues = *GameVenueManager::getInstance();
    // Fatal on a mismatch, because the lines below read venues 0 and 1 without checking them.
    ASSERT_EQ(venues.getVenueCount(), 2);
    EXPECT_STREQ(venues.getVenue(0)->_name.c_str(), "MainMenu");
    EXPECT_STREQ(venues.getVenue(1)->_name.c_str(), "Stage");
    EXPECT_EQ(venues.getDefaultVenueIndex(true), 0);
    EXPECT_EQ(venues.getDefaultVenueIndex(false), 1);
    EXPECT_EQ(venues.getFirstGameplayVenue(), 1);
    const Data::Venue* stage = venues.getVenue(1);
    ASSERT_NE(stage->_venuePieceList, nullptr);
    // Equal sizes are required before the loop, which uses one index for both lists. The order
    // counts too: other tests here pick pieces out of kPieces by position.
    ASSERT_EQ(stage->_venuePieceList->size(), int32_t(std::size(Stage::kPieces)));
    for (int32_t i = 0; i < stage->_venuePieceList->size(); ++i)
        EXPECT_STREQ((*stage->_venuePieceList)[i]->_filename.c_str(), Stage::kPieces[i].file);
    EXPECT_STREQ(stage->_cameraFilename.c_str(), Stage::kCameraFile);
    EXPECT_STREQ(stage->_lightFilename.c_str(), Stage::kLightingFile);
    EXPECT_STREQ(stage->_animationFilename.c_str(), Stage::kAnimationFile);
    EXPECT_STREQ(stage->_lightmapFilename.c_str(), Stage::kLightmapMaterialFile);
}

TEST_F(BuiltStage, ThePiecesAreLitBoxesUnderVenueMaterialsDrawingWithTheVenueProgram)
{
    Data::Venue* stage = venueNamed("Stage");
    ASSERT_NE(stage, nullptr);
    VenuePieceEntity pieces(stage, GameVenueManager::getInstance()->getDirectory());
    ASSERT_TRUE(pieces.hasEvents());
    std::set<std::string> panels;
    for (const Stage::Piece& piece : Stage::kPieces)
    {
        SCOPED_TRACE(piece.name);
        AnimatedModel* model = pieces.findPiece(piece.name);
        ASSERT_NE(model, nullptr);
        ASSERT_NE(model->getScene(), nullptr);
        std::vector<std::pair<Sg::kqFxMaterialNode*, Sg::kqGeometry*>> drawn;
        collectGeometry(model->getScene()->_sceneGraph, nullptr, drawn);
        // Without this a piece that draws nothing would pass, since the loop below would not run.
        ASSERT_FALSE(drawn.empty());
        for (const auto& [node, geometry] : drawn)
        {
            ASSERT_NE(node, nullptr) << "a geometry outside a material node";
            // The node refers to its material by handle, so this checks two things at once: that
            // the handle resolves, and that what it resolves to is a venue material.
            auto* material = Sg::kqAs<Data::VenueMaterial>(node->_materialInstance.getObject());
            ASSERT_NE(material, nullptr) << "the material node's handle names no venue material";
            EXPECT_EQ(material->getTextureCoordCount(), 2);
            const std::string texture = material->_diffuseTexture.c_str();
            EXPECT_TRUE(std::filesystem::exists(data + "/Data/" + texture)) << texture;
            // The pass's material attributes draw the same picture on unit 0; a panel's is its
            // layout colour.
            Attrs::kqAttrList* pass = material->_techniqueInstance->getMaterialPass(0);
            ASSERT_NE(pass, nullptr);
            // The pass holds attributes of several classes; the first texture binding among them
            // is the one checked.
            Attrs::kqTextureBindAttr2* bind = nullptr;
            for (Attrs::kqAttr* a : *pass)
                if (!bind)
                    bind = Sg::kqAs<Attrs::kqTextureBindAttr2>(a);
            ASSERT_TRUE(bind && bind->_texture);
            EXPECT_EQ(bind->_unitID, 0);
            Gfx::kqImage2* image = bind->_texture->getImage();
            ASSERT_NE(image, nullptr);
            // The device uploads no canonical form (decision 1560).
            ASSERT_NE(image->_format, nullptr);
            EXPECT_STREQ(image->_format->getName(), "r8g8b8a8_zorva") << texture;
            Gfx::kqImageLevel level{};
            ASSERT_EQ(image->lock(&level, nullptr, false), Core::kSuccess);
            // Reads the pixel in column 5 of row 5, at four bytes a pixel with no padding between
            // rows. In an image 64 wide that is byte (5 * 64 + 5) * 4 = 1300.
            const uint8_t* px = level.getLevelData() + (5 * size_t(image->_width) + 5) * 4;
            if (const size_t at = texture.find("_panel"); at != std::string::npos)
            {
                panels.insert(texture);
                // "_panel" has six letters, so at + 6 is the digit after it: a name holding
                // "_panel3" gives '3' - '0' = 3, the index into the layout's panels. One digit is
                // read, so this naming serves indices 0 to 9.
                const Stage::MarkerPanel& panel = Stage::kMarkerPanels[texture[at + 6] - '0'];
                // The bytes are widened to int so that a failure prints numbers and not
                // characters. Alpha is left out of the comparison.
                EXPECT_EQ(std::vector<int>(px, px + 3), std::vector<int>(panel.rgb, panel.rgb + 3)) << texture;
            }
            // The image is unlocked before its reference is given up, and px must not be read from
            // here on.
            image->unlock();
            image->release();
            // One pass drawing with the venue's program.
            Sg::kqTechnique* technique = material->_techniqueInstance->getTechnique();
            ASSERT_NE(technique, nullptr);
            // Also makes the reads of _passList[0] below valid.
            ASSERT_EQ(technique->getPassCount(), 1);
            auto* vertex = Sg::kqFxMaterial::findVertexShaderBind((*technique->_passList)[0]);
            auto* pixel = Sg::kqFxMaterial::findPixelShaderBind((*technique->_passList)[0]);
            ASSERT_TRUE(vertex && pixel);
            EXPECT_TRUE(names(static_cast<Attrs::kqPlatformShaderAttr*>(vertex->_vertexShader)->_shaderBufferHandle,
                              "Venue", "venueVS"));
            EXPECT_TRUE(names(static_cast<Attrs::kqPlatformShaderAttr*>(pixel->_pixelShader)->_shaderBufferHandle,
                              "Venue", "venuePS"));
            // Triangles with a position, a normal and two coordinate sets.
            Attrs::kqGeometryAttr* attr = nullptr;
            for (int32_t i = 0; i < geometry->getAttrCount() && !attr; ++i)
                attr = Sg::kqAs<Attrs::kqGeometryAttr>(geometry->getAttr(i));
            ASSERT_NE(attr, nullptr);
            Gfx::kqVertexBuffer* buffer = attr->_vertexBuffer;
            ASSERT_NE(buffer, nullptr);
            // A box that shares no vertices has 6 faces of 2 triangles with 3 corners, 36
            // vertices, so a piece of two boxes has 72. A remainder means a box was cut short.
            EXPECT_EQ(buffer->_vertexCount % 36, 0u) << "whole boxes";
            Gfx::kqVertexLock lock;
            ASSERT_EQ(buffer->lock(lock, Gfx::kqVertexLock::kRead), Core::kSuccess);
            // A stream that is missing or empty has equal begin and end, so inequality shows that
            // the buffer really carries this usage and index.
            for (auto [usage, index] : {std::pair{Gfx::KQ_VERTEX_USAGE_NORMAL, 0}, std::pair{Gfx::KQ_VERTEX_USAGE_TEXCOORD, 0},
                                        std::pair{Gfx::KQ_VERTEX_USAGE_TEXCOORD, 1}})
                EXPECT_NE(lock.begin(usage, uint32_t(index)), lock.end(usage, uint32_t(index))) << int(usage) << " " << index;
            kqVec4f n;
            lock.begin(Gfx::KQ_VERTEX_USAGE_NORMAL, 0).read(n);
            // The squared length is enough to test for a unit normal, as 1 squared is 1. The first
            // vertex is taken as a sample.
            EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 1e-5f);
            buffer->unlock(lock);
        }
    }
    // The set spans all pieces, so a panel texture drawn several times counts once, and a layout
    // panel that no piece draws leaves the count short.
    EXPECT_EQ(panels.size(), std::size(Stage::kMarkerPanels));
    // The truss is animated: its intro plays on channel 1, the idle waits behind it.
    pieces.update();
    AnimatedModel* truss = pieces.findPiece("truss");
    ASSERT_NE(truss->getChannelController(1), nullptr);
    EXPECT_TRUE(truss->hasAnimation("trussIntro"));
    EXPECT_TRUE(truss->hasAnimation("trussIdle"));
    EXPECT_EQ(truss->getChannelController(1)->_endTime, 1999); // a one-shot ends a millisecond early
    EXPECT_EQ(pieces.queuedCount("truss"), 1);
    // Its own timeline bobs the bars and lamps once a second, at rest on the whole seconds.
    const struct
    {
        // The steps add up: 500 ms reaches 0.5 s, another 500 reaches 1.0 s and 250 more reaches
        // 1.25 s. The lift peaks at 0.08 half way through a second, and a quarter of the way in it
        // is at half of that, 0.04. Reordering the rows would change the expected times.
        int32_t ms;
        float scene, lift;
    } steps[] = {{500, 0.5f, 0.08f}, {500, 1.0f, 0.0f}, {250, 1.25f, 0.04f}};
    for (const auto& step : steps)
    {
        // The same step is given twice, in milliseconds and in seconds; the two must agree.
        truss->updateChannels(step.ms, float(step.ms) / 1000.0f);
        EXPECT_NEAR(truss->getSceneTime(), step.scene, 1e-4f);
        EXPECT_NEAR(liftAt(truss->getScene()->_sceneGraph, truss->getSceneTime()), step.lift, 1e-4f) << step.scene;
    }
}

TEST_F(BuiltStage, TheFloorsHoldThePerformersSpawnPoints)
{
    // The menus' floor has no performer standing in front of the menu avatar.
    const struct
    {
        const char* file;
        // The kinds are compared as an exact set, so an extra kind fails as well as a missing one,
        // while several spawners of one kind count once.
        std::set<std::string> kinds;
    } floors[] = {{Stage::kPieces[0].file, {"avatarSpawner", "playerSpawner"}}, {Stage::kMenuFloor.file, {"avatarSpawner"}}};
    for (const auto& floor : floors)
    {
        SCOPED_TRACE(floor.file);
        Core::kqObjectDirectory* d = FileSystem::getInstance().loadFile(floor.file, nullptr, FileSystem::kPlain);
        ASSERT_NE(d, nullptr);
        std::set<std::string> kinds;
        for (int32_t i = 0; i < d->getObjectCount(); ++i)
            if (auto* info = Sg::kqAs<Data::EntityInfo>(d->getObject(i)))
                kinds.insert(info->_entityType.c_str());
        EXPECT_EQ(kinds, floor.kinds);
        d->release();
        FileSystem::getInstance().unloadFile(floor.file);
    }
    const Data::Venue* menu = venueNamed("MainMenu");
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(menu->_venuePieceList, nullptr);
    // The menu shares the stage's second piece but puts its own floor in first place, so the size
    // is settled before both entries are read.
    ASSERT_EQ(menu->_venuePieceList->size(), 2);
    EXPECT_STREQ((*menu->_venuePieceList)[0]->_filename.c_str(), Stage::kMenuFloor.file);
    EXPECT_STREQ((*menu->_venuePieceList)[1]->_filename.c_str(), Stage::kPieces[1].file);
}

TEST_F(BuiltStage, ThePerformerCuesAreWrittenUnderBothNamesAlike)
{
    const std::set<std::string> plain = cueNames<Data::TimedEventList>("_anims_guitar.kqz");
    const std::set<std::string> fast = cueNames<Data::TimedEventList>("_anims_3GS_guitar.kqz");
    // Two empty sets would be equal, so the comparison below proves something just when names were
    // found.
    EXPECT_FALSE(plain.empty());
    EXPECT_EQ(plain, fast);
}

TEST_F(BuiltStage, EveryChartCameraNameHasAShotAndTheSetHasItsCamera)
{
    // The cues are written under both names, alike.
    const std::set<std::string> plain = cueNames<Data::CameraEventList>("_camera.kqz");
    const std::set<std::string> fast = cueNames<Data::CameraEventList>("_camera_3GS.kqz");
    // Fatal, since with no names the loop over them would check nothing.
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(plain, fast);
    CameraManager& shots = *CameraManager::getInstance();
    ASSERT_NE(shots.getDefaultCamera(), nullptr);
    ASSERT_NE(shots.getIntroCamera(), nullptr);
    ASSERT_NE(shots.getSongOverCamera(), nullptr);
    Data::Venue* stage = venueNamed("Stage");
    ASSERT_NE(stage, nullptr);
    CameraSetEntity set(stage, shots.getDefaultCamera());
    ASSERT_TRUE(set.hasCurrentCamera());
    for (const std::string& name : plain)
    {
        SCOPED_TRACE(name);
        // A cue reaches a camera in two steps: its name finds a datum, and the datum's own _name,
        // which may differ from the cue, must be a camera of the set.
        Data::CameraDatum* datum = shots.findCamera(name.c_str());
        ASSERT_NE(datum, nullptr);
        EXPECT_TRUE(set.hasCamera(datum->_name.c_str()));
    }
    // At the start of its timeline a shot stands where the layout puts its camera.
    for (const Stage::CameraPose& pose : Stage::kCameras)
    {
        SCOPED_TRACE(pose.name);
        Data::CameraDatum* datum = shots.findCamera(pose.name);
        ASSERT_NE(datum, nullptr);
        set.setCamera(datum, 0, true);
        set.seek(0.0f);
        // Zero elapsed time keeps the shot at the fraction just sought when its pose is read.
        set.step(0.0f);
        EXPECT_NEAR(set.eye().x, pose.eye[0], 1e-3f);
        EXPECT_NEAR(set.eye().y, pose.eye[1], 1e-3f);
        EXPECT_NEAR(set.eye().z, pose.eye[2], 1e-3f);
        // The layout gives the full angle and the set reports half of it: a layout value of 60
        // would come back as 30.
        EXPECT_FLOAT_EQ(set.fieldOfView(), Stage::kCameraFieldOfView * 0.5f);
        // Looking at its target: the target lies on the view line.
        const kqVec3f to{pose.target[0] - pose.eye[0], pose.target[1] - pose.eye[1], pose.target[2] - pose.eye[2]};
        const kqVec3f look{set.target().x - set.eye().x, set.target().y - set.eye().y, set.target().z - set.eye().z};
        kqVec3f c;
        c.cross(to, look);
        // The cross product's length is the product of both lengths and the sine of the angle
        // between them. Scaling the tolerance by the first length leaves a limit of 0.001 on how
        // far the set's target lies off the layout's view line, whatever the distance to the
        // layout's target.
        EXPECT_NEAR(c.length(), 0.0f, 1e-3f * to.length());
    }
}

namespace {
// The camera set's eye and look at a fraction of its timeline, against a framing.
void expectFraming(CameraSetEntity& set, float fraction, const Stage::Framing& f)
{
    // Puts the fraction into every failure message below, as callers run this helper several times
    // for one camera.
    SCOPED_TRACE(fraction);
    set.seek(fraction);
    set.step(0.0f);
    EXPECT_NEAR(set.eye().x, f.eye[0], 1e-3f);
    EXPECT_NEAR(set.eye().y, f.eye[1], 1e-3f);
    EXPECT_NEAR(set.eye().z, f.eye[2], 1e-3f);
    const kqVec3f to{f.target[0] - f.eye[0], f.target[1] - f.eye[1], f.target[2] - f.eye[2]};
    const kqVec3f look{set.target().x - set.eye().x, set.target().y - set.eye().y, set.target().z - set.eye().z};
    kqVec3f c;
    c.cross(to, look);
    EXPECT_NEAR(c.length(), 0.0f, 1e-3f * to.length());
    // The cross product is zero for opposite directions as well, so the sign of the dot product
    // has to tell them apart.
    EXPECT_GT(to.x * look.x + to.y * look.y + to.z * look.z, 0.0f); // towards it, not away
    // Rules out a camera hanging upside down, which eye and target alone would not show.
    EXPECT_GT(set.up().y, 0.0f);
}
} // namespace

TEST_F(BuiltStage, EachMenuViewHasAShotWhoseCameraMovesToItsFramingAndHolds)
{
    Data::Venue* menu = venueNamed(CameraSetEntity::kMainMenuVenue);
    ASSERT_NE(menu, nullptr);
    CameraManager& shots = *CameraManager::getInstance();
    CameraSetEntity set(menu, shots.getDefaultCamera());
    // The loop below indexes kMenuCameras by view number, so the table needs one entry for each
    // view, in the views' order.
    ASSERT_EQ(std::size(Stage::kMenuCameras), size_t(MenuAvatarEntity::kViewCount));
    // The seeks take fractions of the whole timeline, so the move's length is divided by it: a
    // move of 1 second in a timeline of 4 would end at 0.25.
    const float moved = Stage::kMenuMoveSeconds / Stage::kCameraSeconds;
    for (int32_t view = 0; view < MenuAvatarEntity::kViewCount; ++view)
    {
        const Stage::MenuCamera& camera = Stage::kMenuCameras[view];
        SCOPED_TRACE(camera.name);
        EXPECT_STREQ(camera.name, MenuAvatarEntity::cameraOfView(view));
        Data::CameraDatum* datum = shots.findCamera(camera.name);
        ASSERT_NE(datum, nullptr);
        ASSERT_TRUE(set.hasCamera(datum->_name.c_str()));
        set.setCamera(datum, 0, false);
        // A pan of zero marks a shot that travels from one framing to another. It is checked at
        // the start, at the end of the move and at the end of the timeline; the last two expect
        // the same framing, which is the hold.
        if (camera.pan == 0.0f)
        {
            expectFraming(set, 0.0f, camera.from);
            expectFraming(set, moved, camera.to);
            expectFraming(set, 1.0f, camera.to);
        }
        else
        {
            // Out along its own x at the middle of the timeline, back at the end.
            expectFraming(set, 0.0f, camera.to);
            expectFraming(set, 1.0f, camera.to);
            set.seek(0.5f);
            set.step(0.0f);
            // The distance from the resting eye is compared with pan, so pan has to be positive in
            // the layout; the direction of the offset is not part of the check.
            const kqVec3f d{set.eye().x - camera.to.eye[0], set.eye().y - camera.to.eye[1], set.eye().z - camera.to.eye[2]};
            EXPECT_NEAR(d.length(), camera.pan, 1e-3f);
        }
    }
    // The photo booth's shots are the set's too.
    EXPECT_TRUE(set.hasCamera("Av_HomePan"));
    EXPECT_TRUE(set.hasCamera("Av_HeadPan"));
}

namespace {
// Takes the place of the real lighting target and keeps two things: the avatar lightmap files
// asked for, in order, and the venue lightmap last set. The empty bodies discard the other
// settings.
struct Recorder : LightingTarget
{
    // A null name is stored as an empty string, because a std::string cannot be built from a null
    // pointer.
    void loadAvatarLightmap(const char* file) override { lightmaps.push_back(file ? file : ""); }
    void setAvatarNewspaperEnabled(bool) override {}
    void setVenueNewspaperEnabled(bool) override {}
    void setAvatarSilhouetteEnabled(bool) override {}
    void setAvatarSilhouetteColor(const kqVec4f&) override {}
    void setVenueSilhouetteEnabled(bool) override {}
    void setVenueSilhouetteColor(const kqVec4f&) override {}
    void setVenueLightmap(Core::kqObject* texture) override { venueLightmap = texture; }
    void setAmbientLightColor(const kqVec4f&) override {}
    void setRimLightColor(const kqVec4f&) override {}
    void setKeyLightColor(const kqVec4f&) override {}
    void setKeyLightDirection(const kqVec4f&) override {}
    void setFillLightDirection(int32_t, const kqVec3f&) override {}
    void setFillLightColor(int32_t, const kqVec4f&) override {}
    void setIrradianceCoefficient(int32_t, float) override {}
    void setIrradianceColor(int32_t, const kqVec4f&) override {}

    std::vector<std::string> lightmaps;
    // Holds no reference, so it may be used while the lighting is loaded; unloading is expected to
    // set it back to null.
    Core::kqObject* venueLightmap = nullptr;
};
} // namespace

TEST_F(BuiltStage, EveryChartLightNameHasALightingSetWithTheBakedLightmap)
{
    const std::set<std::string> names = cueNames<Data::LightShowEventList>("_lightshow.kqz");
    ASSERT_FALSE(names.empty());
    Data::Venue* stage = venueNamed("Stage");
    ASSERT_NE(stage, nullptr);
    Recorder target;
    {
        // The recorder is declared outside this block, so it outlives the manager, which is
        // destroyed at the closing brace while the target is still set. The target is cleared
        // after that, before the recorder itself goes.
        setLightingTarget(&target);
        LightingManager lighting;
        lighting.loadLighting(stage);
        // Comparing the whole vector also shows that the lightmap was asked for exactly once.
        EXPECT_EQ(target.lightmaps, std::vector<std::string>{Stage::kLightmapMaterialFile});
        EXPECT_STREQ(lighting.getCurrentLightingName(), "default");
        for (const std::string& name : names)
            EXPECT_NE(lighting.findLighting(name.c_str()), nullptr) << name;
        EXPECT_NE(lighting.getStarPowerActiveLighting(0), nullptr);
        auto* lightmap = Sg::kqAs<Attrs::kqTextureAttr2>(target.venueLightmap);
        ASSERT_NE(lightmap, nullptr);
        Gfx::kqImage2* image = lightmap->getImage();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->_width, 64u);
        ASSERT_NE(image->_format, nullptr);
        EXPECT_STREQ(image->_format->getName(), "r8g8b8a8_zorva");
        // The test gives up its own reference to the image before the lighting is unloaded.
        image->release();
        lighting.unloadLighting();
        EXPECT_EQ(target.venueLightmap, nullptr);
    }
    setLightingTarget(nullptr);
}

TEST_F(BuiltStage, TheAnimationEventsNameThePiecesAndTheChartLights)
{
    const std::set<std::string> lights = cueNames<Data::LightShowEventList>("_lightshow.kqz");
    Data::Venue* stage = venueNamed("Stage");
    ASSERT_NE(stage, nullptr);
    VenuePieceEntity pieces(stage, GameVenueManager::getInstance()->getDirectory());
    // The fixed events are joined with the light cue names, so a light cue used in a chart must
    // also have an animation event on the truss.
    std::set<std::string> events = {"Intro", "Idle", "StarRankGain"};
    events.insert(lights.begin(), lights.end());
    AnimatedModel* truss = pieces.findPiece("truss");
    ASSERT_NE(truss, nullptr);
    for (const std::string& event : events)
    {
        SCOPED_TRACE(event);
        const int32_t before = pieces.queuedCount("truss");
        pieces.playEvent(event.c_str());
        // An event may either lengthen the queue or start a looping animation on channel 1 at
        // once, and the loop counts as one more. With nothing queued before, a loop started
        // directly gives 0 + 1 > 0 and passes, while an unknown event that leaves no loop gives 0
        // > 0 and fails.
        EXPECT_GT(pieces.queuedCount("truss") + (truss->isChannelLooping(1) ? 1 : 0), before)
            << "the event plays nothing on the truss";
    }
}

TEST_F(BuiltStage, TheMaterialFilesBindTheChainsAndTheLightmapsPrograms)
{
    const struct
    {
        const char* file;
        const char* handle;
        const char* pixel;
    } materials[] = {{PostProcessing::kMaterialFile, "postprocess.downsample", "Venue.downsamplePS"},
                     {PostProcessing::kMaterialFile, "postprocess.blur", "Venue.blurPS"},
                     {PostProcessing::kMaterialFile, "postprocess.compose", "Venue.composePS"},
                     {Stage::kLightmapMaterialFile, "lightmap.avatarlightmap", "Avatar.lightmapPS"}};
    Core::kqObjectHandleManager* handles = Core::kqObjectHandleManager::getCurrent();
    // Each row loads and unloads its file again, even where rows share one, so no row depends on
    // what another left loaded.
    for (const auto& m : materials)
    {
        SCOPED_TRACE(m.handle);
        Core::kqObjectDirectory* d = FileSystem::getInstance().loadFile(m.file, nullptr, FileSystem::kPlain);
        ASSERT_NE(d, nullptr);
        const std::string text = m.handle;
        // The first dot splits the handle: "postprocess.blur" becomes the namespace "postprocess"
        // and the name "blur". The shader names in the table are split the same way further down.
        const size_t dot = text.find('.');
        // The material is found through the handle manager and not by searching the directory, so
        // the lookup has to come after the load.
        auto* material = Sg::kqAs<Sg::kqFxMaterial>(
            handles->lookupHandle(Core::kqHandleName(Core::kqName(text.substr(0, dot).c_str()),
                                                     Core::kqName(text.substr(dot + 1).c_str())))
                .getObject());
        ASSERT_NE(material, nullptr);
        Sg::kqTechnique* technique = material->_techniqueInstance->getTechnique();
        ASSERT_NE(technique, nullptr);
        auto* pixel = Sg::kqFxMaterial::findPixelShaderBind((*technique->_passList)[0]);
        ASSERT_NE(pixel, nullptr);
        const std::string pixelName = m.pixel;
        const size_t at = pixelName.find('.');
        EXPECT_TRUE(names(static_cast<Attrs::kqPlatformShaderAttr*>(pixel->_pixelShader)->_shaderBufferHandle,
                          pixelName.substr(0, at).c_str(), pixelName.substr(at + 1).c_str()));
        // Released last, since the material, its technique and the shader binding checked above
        // come from this file.
        d->release();
        FileSystem::getInstance().unloadFile(m.file);
    }
}
