#pragma once
// What the scene graph's golden programs share: a scene made in code as the .kqx writer puts
// it, PNG bytes read and compared with a stored picture, files read and written whole.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/objectfiles/kqKQXFile.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/text/kqXmlOutput.h"
#include "engine/sg/tests/support/support_sg_classes.h"

namespace Vyx::Sg::Test
{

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

} // namespace Vyx::Sg::Test
