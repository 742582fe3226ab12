// Two devices, each with its own GL context and names: a texture of one deleted while the
// other's context is current leaves the other's textures alone, and goes with its own
// context at that device's next binding.
#include <GLES2/gl2.h>

#include "engine/gfx/device/tests/support_gl_device.h"
#include "engine/gfx/device/textures/kqTextures.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImage.h"

namespace Vyx::Gfx
{
namespace
{

class GlTextureContexts : public Test::GlDeviceTest
{
};

TEST_F(GlTextureContexts, ATextureDeletedUnderAnotherContextLeavesThatContextsTexturesAlone)
{
    KQ_OPEN_GL_DEVICE();
    kqMetaImage* rgba = kqMetaImage::findByName("r8g8b8a8_zorva");
    Textures::kqTextureDevice* first = device()->getTextureDevice();
    const int32_t mine = first->createTexture(2, 2, rgba, 0, 0, 1, 1);
    ASSERT_GE(mine, 0);
    const uint32_t pixels[4] = {0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu};
    ASSERT_TRUE(first->setTextureSource(mine, pixels, sizeof pixels)); // bound once: a texture to GL
    const uint32_t myName = first->texture(mine)->_glName;

    kqVisualContext* other = openAnotherDevice();
    ASSERT_NE(other, nullptr) << "a second device did not open";
    Textures::kqTextureDevice* second = other->getTextureDevice();
    ASSERT_NE(second, nullptr);
    int32_t theirs = -1;
    uint32_t theirName = 0;
    // A texture of the other context under the same GL name (each context counts from 1).
    for (int i = 0; i < 8 && theirName != myName; ++i)
    {
        theirs = second->createTexture(2, 2, rgba, 0, 0, 1, 1);
        ASSERT_GE(theirs, 0);
        theirName = second->texture(theirs)->_glName;
        ASSERT_TRUE(second->setTextureSource(theirs, pixels, sizeof pixels));
    }
    if (theirName != myName)
        GTEST_SKIP() << "the two contexts gave no common GL name";

    kqImage2* image = kqImage2::instantiateFromPool(nullptr);
    image->_texHandle = mine;
    image->release(); // its texture is the first device's; the other's context is current
    EXPECT_EQ(first->texture(mine), nullptr);
    EXPECT_TRUE(glIsTexture(theirName)) << "the other context's texture of that name was deleted";
    EXPECT_NE(second->texture(theirs), nullptr);

    other->release();
    device()->acquireDevice();
    EXPECT_EQ(first->pendingGlDeletions(), 1u);
    EXPECT_TRUE(glIsTexture(myName));
    first->bindTextures();
    EXPECT_EQ(first->pendingGlDeletions(), 0u);
    EXPECT_FALSE(glIsTexture(myName)) << "deleted with its own context";
}

} // namespace
} // namespace Vyx::Gfx
