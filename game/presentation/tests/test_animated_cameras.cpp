// The camera set over an animated model: a camera-set object file written here, its camera's
// nodes evaluated on channel 1's timeline, and the channel operations the shots use.
#include <gtest/gtest.h>

#include "engine/anim/pools/kqAnimPools.h"
#include "engine/core/object/kqObjectVector.h"
#include "engine/sg/nodes/kqNodeClasses.h"
#include "engine/sg/transform/kqTransform.h"
#include "game/data/VenueData.h"
#include "game/presentation/AnimatedCameraSet.h"
#include "game/presentation/CameraManager.h"
#include "game/presentation/SceneModelSlots.h"
#include "support_venue_folder.h"

using namespace Vyx;
using namespace Vyx::Game;
using namespace Vyx::Game::Test;

namespace {

struct AnimatedCameras : VenueFolder
{
    void SetUp() override
    {
        VenueFolder::SetUp();
        AnimatedModel::startUp();
        ASSERT_EQ(Anim::kqAnimPools::createPools(), Core::kSuccess);
    }
    void TearDown() override
    {
        setCameraSetModelFactory({});
        SceneModelSlots::destroyInstance();
        CameraManager::destroyInstance();
        Anim::kqAnimPools::releasePools();
        VenueFolder::TearDown();
    }
};

// A one-second scene: a stand 5 units up holding a dolly that moves 10 units along x, and
// the camera "dolly" over the two nodes.
void writeCameraSet(const char* path)
{
    Sg::kqTransformSequence1_5* track = lineTrack(1000000000LL, Math::kqVec3f{10.0f, 0.0f, 0.0f});
    ASSERT_EQ(track->getKeyframeCount(), 2);
    Sg::kqTransform* dolly = Sg::kqTransform::instantiateFromPool(nullptr);
    dolly->_m.makeIdentity();
    dolly->setTransformInput(track);
    track->release();
    Sg::kqTransform* stand = Sg::kqTransform::instantiateFromPool(nullptr);
    stand->_m.makeIdentity();
    stand->_m.m[14] = 5.0f;
    stand->appendChild(dolly);
    Sg::kqSceneInfo* scene = Sg::kqSceneInfo::instantiateFromPool(nullptr);
    scene->_name = "start=0 end=1000000000";
    scene->_sceneGraph = stand; // the scene holds the stand's first reference
    Data::CameraInfo* camera = Data::CameraInfo::instantiateFromPool(nullptr);
    camera->_name = "dolly";
    const Core::kqObjectVector<Sg::kqNode> nodes{camera, &camera->_nodes, "_nodes"};
    ASSERT_EQ(nodes.append(stand), Core::kSuccess);
    ASSERT_EQ(nodes.append(dolly), Core::kSuccess);
    dolly->release();

    Core::kqObjectDirectory* d = Core::kqObjectDirectory::instantiateFromPool();
    d->appendNamedObject(scene, Core::kqName("scene"));
    d->appendNamedObject(camera, Core::kqName("dollyCamera"));
    scene->release();
    camera->release();
    VenueFolder::writeDirectory(path, d);
    d->release();
}

} // namespace

TEST_F(AnimatedCameras, TheShotFollowsItsNodesOnTheSetsTimeline)
{
    writeCameraSet("Venues/cams.kqz");
    Data::Venue* venue = Data::Venue::instantiateFromPool(nullptr);
    venue->_name = "Stage";
    venue->_cameraFilename = "Venues/cams.kqz";
    venue->_useDefaultCameras = false;
    Data::CameraDatum* datum = Data::CameraDatum::instantiateFromPool(nullptr);
    datum->_name = "dolly";
    {
        CameraSetEntity set(venue, datum);
        ASSERT_NE(set.model(), nullptr);
        ASSERT_TRUE(set.hasCurrentCamera());
        EXPECT_TRUE(set.hasCamera("dolly"));
        EXPECT_FALSE(set.hasCamera("crane"));
        EXPECT_FLOAT_EQ(set.fieldOfView(), 45.0f);
        // At the start the dolly stands at the stand's height.
        EXPECT_NEAR(set.eye().x, 0.0f, 1e-4f);
        EXPECT_NEAR(set.eye().z, 5.0f, 1e-4f);

        // Seeking the set's timeline moves the camera along the dolly's track.
        const struct { float fraction; float x; } seeks[] = {{0.5f, 5.0f}, {0.25f, 2.5f}, {0.0f, 0.0f}};
        for (const auto& s : seeks)
        {
            set.seek(s.fraction);
            set.step(0.0f);
            EXPECT_NEAR(set.eye().x, s.x, 1e-3f) << s.fraction;
            EXPECT_NEAR(set.eye().z, 5.0f, 1e-4f) << s.fraction;
        }

        auto* model = static_cast<AnimatedCameraSet*>(set.model())->model();
        Data::AnimationController* clock = model->getChannelController(1);
        ASSERT_NE(clock, nullptr);
        EXPECT_EQ(clock->_endTime, 1000);
        EXPECT_TRUE(clock->_loop);
        EXPECT_FALSE(set.isDone());
        // A stopped shot that does not loop: rewound to its start and done.
        set.seek(0.75f);
        set.setCamera(datum, 2, false);
        EXPECT_FALSE(clock->_loop);
        EXPECT_FLOAT_EQ(clock->_currentTime, 0.0f);
        EXPECT_TRUE(clock->_done);
        EXPECT_TRUE(set.isDone());
        set.setLoop(true);
        EXPECT_TRUE(clock->_loop);
        set.setDirection(1);
        EXPECT_TRUE(clock->_reverse);
        EXPECT_FALSE(clock->_done);
    }
    // The model and its file went with the entity.
    EXPECT_FALSE(FileSystem::getInstance().unloadFile("Venues/cams.kqz"));

    // A file naming a place outside the data folder is not loaded: no camera.
    venue->_cameraFilename = "../cams.kqz";
    {
        CameraSetEntity set(venue, datum);
        EXPECT_FALSE(set.hasCurrentCamera());
    }
    datum->release();
    venue->release();
}
