// The GL active texture unit is chosen by the texture records (binding at the draw), the
// render states (texture matrices, stage constants) and the fixed-function draw; all three
// keep one cache of it. With a cache of their own the records skipped glActiveTexture after
// the render states had moved the unit, and bound into the wrong unit.
#include <GLES2/gl2.h>

#include <cstdint>
#include <vector>

#include "engine/gfx/device/tests/support_gl_device.h"
#include "engine/gfx/device/textures/kqTextures.h"
#include "engine/gfx/image/kqMetaImage.h"

namespace Vyx::Gfx
{
namespace
{

class GlActiveUnit : public Test::GlDeviceTest
{
protected:
    // A 2x2 texture of one colour; its GL name.
    int32_t texture(Textures::kqTextureDevice* t, uint32_t rgba, uint32_t& glName)
    {
        const int32_t h = t->createTexture(2, 2, kqMetaImage::findByName("r8g8b8a8_zorva"), 0, 0, 1, 1);
        EXPECT_GE(h, 0);
        const std::vector<uint32_t> pixels(4, rgba);
        EXPECT_TRUE(t->setTextureSource(h, pixels.data(), pixels.size() * 4));
        glName = t->texture(h) ? t->texture(h)->_glName : 0;
        return h;
    }
    static GLint boundOn(GLenum unit)
    {
        GLint name = -1;
        glActiveTexture(unit);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
        return name;
    }
};

TEST_F(GlActiveUnit, ABindAfterTheRenderStatesMovedTheUnitReachesItsOwnUnit)
{
    for (const bool es11 : {true, false})
    {
        SCOPED_TRACE(es11 ? "ES 1.1" : "ES 2");
        closeDevice();
        const char* why = "";
        if (!openDevice(es11, nullptr, &why))
            GTEST_SKIP() << why;
        kqVisualContext* d = device();
        Textures::kqTextureDevice* t = d->getTextureDevice();
        ASSERT_NE(t, nullptr);
        uint32_t first = 0, second = 0;
        const int32_t a = texture(t, 0xFF0000FFu, first), b = texture(t, 0x00FF00FFu, second);
        d->setTextureStageState(0, true);
        d->setTextureStageState(1, true);
        t->setTexture(a, 1);
        t->bindTextures(); // unit 1 active
        d->setActiveTextureUnit(0); // the render states select unit 0
        t->setTexture(b, 1);
        t->bindTextures(); // must select unit 1 again
        EXPECT_EQ(boundOn(GL_TEXTURE1), GLint(second));
        EXPECT_NE(boundOn(GL_TEXTURE0), GLint(second));
        // What the test selected above is not the device's to know.
        d->_activeTexture = -1;
        // The render states then find the cache as the records left it.
        t->setTexture(a, 0);
        t->bindTextures();
        d->setActiveTextureUnit(1);
        GLint active = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        EXPECT_EQ(active, GLint(GL_TEXTURE1));
    }
}

} // namespace
} // namespace Vyx::Gfx
