#pragma once
// The venue tests' data folder: a running Core and file system (the data tests' fixture),
// object files written from short kqx texts, and a camera-set model that holds named cameras
// at poses the test sets.
#include <map>
#include <memory>
#include <string>

#include "engine/core/objectfiles/kqKQZFormat.h"
#include "engine/core/objectfiles/kqKQZSaver.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/sg/transform/kqTransformSequence.h"
#include "game/data/tests/support_data_folder.h"
#include "game/presentation/CameraSetEntity.h"

namespace Vyx::Game::Test {

struct VenueFolder : GameDataFolder
{
    // A kqx file of the given objects (each "<object ...>...</object>").
    void writeKqx(const std::string& path, const std::string& objects)
    {
        write(path, "<kqx>\n" + objects + "</kqx>\n");
    }
    // The same objects as a platform object file (the form per-song files come in).
    void writeKqz(const std::string& path, const std::string& objects)
    {
        const std::string source = path + ".source.kqx";
        writeKqx(source, objects);
        Core::kqObjectDirectory* d = FileSystem::getInstance().loadFile(source, nullptr, FileSystem::kPlain);
        ASSERT_NE(d, nullptr);
        writeDirectory(path, d);
        d->release();
        FileSystem::getInstance().unloadFile(source);
    }
    // A directory's objects as a platform object file.
    static void writeDirectory(const std::string& path, Core::kqObjectDirectory* d)
    {
        std::string error;
        ASSERT_EQ(Core::kqKQZWriteFile(d, FileSystem::dataPath(path).c_str(), Core::kqKQZ::kPlatformThis,
                                       Core::kqKQZSaveOptions{}, error),
                  Core::kSuccess)
            << error;
    }
};

// A device without shaders (the slide devices' class).
struct FixedFunctionRender : RenderSystem
{
    bool hasFixedFunction() const override { return true; }
};

// Cameras by name, each a pose; channel calls are counted.
struct FakeCameraModel : CameraSetModel
{
    struct Shared
    {
        std::map<std::string, Math::kqMatrix44f> cameras;
        std::vector<std::string> loads;
        int rewinds = 0;
        int direction = -1;
        bool loop = false;
    };
    explicit FakeCameraModel(std::shared_ptr<Shared> s) : shared(std::move(s)) {}
    bool load(const char* file, bool replace) override
    {
        shared->loads.push_back(std::string(file) + (replace ? " replace" : ""));
        return true;
    }
    void startOwnAnimation() override {}
    void update() override {}
    Camera findCamera(const char* name) const override
    {
        auto it = shared->cameras.find(name ? name : "");
        return it == shared->cameras.end() ? nullptr : &it->second;
    }
    Math::kqMatrix44f cameraWorldMatrix(Camera camera) const override
    {
        return *static_cast<const Math::kqMatrix44f*>(camera);
    }
    float cameraFieldOfView(Camera) const override { return 90.0f; }
    void rewindChannel(int32_t) override { ++shared->rewinds; }
    void setChannelLoop(int32_t, bool loop) override { shared->loop = loop; }
    void setChannelDirection(int32_t, int32_t direction) override { shared->direction = direction; }
    bool isChannelDone(int32_t) const override { return false; }
    void seekChannel(int32_t, float) override {}

    std::shared_ptr<Shared> shared;
};

// A two-key translation track from the origin at 0 to `to` at `endNs`.
inline Sg::kqTransformSequence1_5* lineTrack(int64_t endNs, const Math::kqVec3f& to)
{
    Sg::kqTransformSequence1_5* track = Sg::kqTransformSequence1_5::instantiateFromPool(nullptr);
    if (!track->setKeyframeCount(2))
        return track;
    track->addTranslationChannel();
    track->setTimeAsLong(0, 0);
    track->setTimeAsLong(1, endNs);
    track->setTranslation(0, Math::kqVec3f{0.0f, 0.0f, 0.0f});
    track->setTranslation(1, to);
    return track;
}

inline Math::kqMatrix44f poseAt(float x, float y, float z)
{
    Math::kqMatrix44f m;
    m.makeIdentity();
    m.m[12] = x;
    m.m[13] = y;
    m.m[14] = z;
    return m;
}

// A camera-set model factory bound while it lives.
struct BoundCameraModels
{
    std::shared_ptr<FakeCameraModel::Shared> shared = std::make_shared<FakeCameraModel::Shared>();
    BoundCameraModels()
    {
        auto s = shared;
        setCameraSetModelFactory([s] { return std::make_unique<FakeCameraModel>(s); });
    }
    ~BoundCameraModels() { setCameraSetModelFactory({}); }
};

} // namespace Vyx::Game::Test
