// Images released on another thread (no context held there) while the device's thread makes
// and binds textures: the records' table is shared by both.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "engine/core/system/kqCore.h"
#include "engine/gfx/device/shaders/tests/support_fake_gl.h"
#include "engine/gfx/device/textures/kqTextures.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImage.h"

using namespace Vyx::Gfx;
using namespace Vyx::Gfx::Textures;

namespace
{

// The test's own thread plays the device's thread: it fills the table, then makes and binds more
// textures while a second thread releases images that carry the first 200 handles.
TEST(TextureReleaseThreads, ImagesReleasedElsewhereWhileTheDeviceMakesAndBindsTextures)
{
    Vyx::Core::kqCoreRegister(Vyx::Core::kqCoreHeaderVersion);
    kqImage2::getClassMetaSafe();
    kqMetaImage* rgba = kqMetaImage::findByName("r8g8b8a8_zorva");
    ASSERT_NE(rgba, nullptr);
    // The comma runs the reset first, so the call table is taken from a clean recording.
    kqGlObjectCalls gl = (FakeGl::reset(), FakeGl::calls());
    struct OwnThread : kqTextureDeviceServices
    {
        // The owner is captured where the struct is built, so a release on the other thread sees
        // no context and its GL name has to wait for a binding here.
        std::thread::id owner = std::this_thread::get_id();
        bool holdsContext() override { return std::this_thread::get_id() == owner; }
    } services;
    {
        kqTextureDevice device(gl, services, true);
        device.makeCurrent();
        std::vector<int32_t> released;
        for (int i = 0; i < 200; ++i)
            released.push_back(device.createTexture(1, 1, rgba, 0, 0, 1, 1));
        std::thread other([&] {
            for (int32_t h : released)
            {
                kqImage2* image = kqImage2::instantiateFromPool(nullptr);
                image->_texHandle = h;
                image->release();
            }
        });
        std::vector<int32_t> made;
        for (int i = 0; i < 200; ++i)
        {
            made.push_back(device.createTexture(1, 1, rgba, 0, 0, 1, 1));
            device.bindTextures();
        }
        // After the join no release is running, so the checks below see a settled table.
        other.join();
        // A freed record may be given out again, so a released handle is either gone or held by
        // exactly one texture made in the loop.
        for (int32_t h : released)
            EXPECT_TRUE(h < 0 || device.texture(h) == nullptr || std::count(made.begin(), made.end(), h) == 1);
        for (int32_t h : made)
        {
            ASSERT_GE(h, 0);
            EXPECT_NE(device.texture(h), nullptr) << "texture " << h << " made here is kept";
        }
        // Releases that came after the loop's last binding may still have names waiting; this
        // binding deletes them.
        device.bindTextures();
        EXPECT_EQ(device.pendingGlDeletions(), 0u);
    }
    kqSetTextureDeletionHook(nullptr);
    Vyx::Core::kqCoreUnregister();
}

} // namespace
