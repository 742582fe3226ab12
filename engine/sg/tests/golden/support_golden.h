#pragma once
// What the scene graph's golden programs share: a scene made in code as the .kqx writer puts
// it, PNG bytes read and compared with a stored picture, files read and written whole, and the
// fixture that gives a golden test its folder (support_golden_kq.h draws through the tool).
#include <gtest/gtest.h>

#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/objectfiles/kqKQXFile.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/text/kqXmlOutput.h"
#include "engine/math/linear/kqMatrix44.h"
#include "engine/sg/tests/support/support_sg_classes.h"
#include "platform/gfx/vxg.h"

namespace Vyx::Sg::Test
{

// A perspective projection (row vectors, as the device's matrix stacks take them): c is 1 over
// the tangent of half the vertical field of view (given, not computed: a library's tangent may
// differ in the last bit from another's, and the stored scene with it), aspect the width over
// the height, n and f the near and far planes.
inline Math::kqMatrix44f perspective(float c, float aspect, float n, float f)
{
    Math::kqMatrix44f m = Math::kqMatrix44fIdentity;
    m.at(0, 0) = c / aspect;
    m.at(1, 1) = c;
    m.at(2, 2) = (f + n) / (n - f);
    m.at(2, 3) = -1;
    m.at(3, 2) = 2 * f * n / (n - f);
    m.at(3, 3) = 0;
    return m;
}
constexpr float kSixtyDegrees = 1.7320508f; // 1 / tan(30 degrees)

// Holds the objects a scene made in code is built of, released (first made first) with it.
class Held
{
public:
    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held()
    {
        for (Core::kqObject* o : _held)
            o->release();
    }
    template <class T> T* keep(T* o)
    {
        _held.push_back(o);
        return o;
    }

private:
    std::vector<Core::kqObject*> _held;
};

inline bool decode(const std::string& bytes, std::vector<uint8_t>& rgba, uint32_t& w, uint32_t& h)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return false;
    image.format = PNG_FORMAT_RGBA;
    w = image.width, h = image.height;
    rgba.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) != 0;
}

inline std::string readBytes(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::filesystem::path& p, const std::string& bytes)
{
    std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// The scene as the engine's .kqx writer puts it, built with a Holder of its objects in a Core
// of its own.
template <class Holder, class Scene> std::string madeText(const Scene& scene)
{
    registerSceneClasses();
    std::string text;
    {
        Holder holder;
        Core::kqObjectDirectory* d = Core::kqObjectDirectory::instantiateFromPool();
        d->appendNamedObject(scene.build(holder), Core::kqName("scene"));
        Core::kqKQXFile* file = Core::kqKQXFile::instantiateFromPool();
        Core::kqXmlMemoryOutput out;
        EXPECT_EQ(file->writeText("ram:/scene.kqx", d, out), Core::kSuccess);
        text.assign(out.getText(), out.getSize());
        file->release();
        d->release();
    }
    Core::kqCoreUnregister();
    return text;
}

// Within 2 per channel of the picture on all but 0.1 % of the pixels (VYX_GOLDEN_UPDATE=1
// writes it); a frame that is not is written as actual and its folder dir kept for a look.
inline void expectLikePicture(const std::filesystem::path& picture, const std::string& first,
                              const std::filesystem::path& actual, std::string& dir)
{
    if (std::getenv("VYX_GOLDEN_UPDATE"))
        writeBytes(picture, first);
    std::vector<uint8_t> want, got;
    uint32_t ww = 0, wh = 0, gw = 0, gh = 0;
    ASSERT_TRUE(decode(readBytes(picture), want, ww, wh)) << picture << " (VYX_GOLDEN_UPDATE=1 writes it)";
    ASSERT_TRUE(decode(first, got, gw, gh));
    ASSERT_EQ(ww, gw);
    ASSERT_EQ(wh, gh);
    size_t off = 0;
    for (size_t p = 0; p + 4 <= got.size(); p += 4)
        for (size_t c = 0; c < 4; ++c)
            if (std::abs(int(got[p + c]) - int(want[p + c])) > 2)
            {
                ++off;
                break;
            }
    EXPECT_LE(off * 1000, size_t(gw) * gh) << off << " pixels differ; the frame is in " << dir;
    if (off * 1000 > size_t(gw) * gh)
    {
        writeBytes(actual, first);
        dir.clear(); // kept for a look
    }
}

// The stored scene file as made in code (VYX_GOLDEN_SCENES_WRITE=1 writes it afresh); call
// through ASSERT_NO_FATAL_FAILURE.
inline void expectStoredScene(const std::filesystem::path& kqx, const std::string& text)
{
    if (std::getenv("VYX_GOLDEN_SCENES_WRITE"))
        writeBytes(kqx, text);
    ASSERT_EQ(readBytes(kqx), text) << kqx << " (VYX_GOLDEN_SCENES_WRITE=1 writes it afresh)";
}

// A golden fixture: skipped where no surfaceless EGL display is; its frames go to a folder of
// its own under /tmp (named from prefix), removed after unless a frame unlike its picture
// cleared _dir to keep it for a look. Pictures are <pictures>/<name>.png, a frame unlike one is
// written as <actuals>/<name>_actual.png.
template <class Base = ::testing::Test> class GoldenTest : public Base
{
protected:
    explicit GoldenTest(const char* prefix, std::filesystem::path pictures = {}, std::filesystem::path actuals = {})
        : _prefix(prefix), _pictures(std::move(pictures)), _actuals(std::move(actuals))
    {
    }
    void SetUp() override
    {
        if (!vxg::displayAvailable())
            GTEST_SKIP() << "no surfaceless EGL display here";
        std::string pattern = "/tmp/" + _prefix + "_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        _dir = pattern;
    }
    void TearDown() override
    {
        if (!_dir.empty())
            std::filesystem::remove_all(_dir);
    }
    void expectLikePicture(const char* name, const std::string& first)
    {
        Sg::Test::expectLikePicture(_pictures / (std::string(name) + ".png"), first,
                                    _actuals / (std::string(name) + "_actual.png"), _dir);
    }

    std::string _dir;

private:
    std::string _prefix;
    std::filesystem::path _pictures, _actuals;
};

} // namespace Vyx::Sg::Test
