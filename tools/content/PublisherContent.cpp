/*
 * Sizes and paints the store's banners and derives a song's level name from its preview's file
 * name. Both go by the name's ending through endsWith. writeBanner gets its canvas from
 * bannerSize, computes each pixel from the position and the seed alone, so the same name and seed
 * give the same pixels, and leaves the saving to writePicture.
 */
#include "tools/content/PublisherContent.h"

#include "tools/content/Images.h"

namespace Vyx::Game::Content {

namespace {

struct BannerShape
{
    const char* ending;
    uint32_t width, height;
};

// The store front's page shows the artist's name at (32, 176) and a spinner at (128, 96); the
// featured row its name at (32, 96); the song list's row is 57 high.
const BannerShape kBannerShapes[] = {
    {"_store.png", 320, 208},
    {"_featured.png", 320, 128},
    {"_songlist.png", 320, 57},
};

// The text must be longer than the tail: a bare "_store.png" does not count, and the subtraction
// cannot wrap below zero.
bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

bool bannerSize(const std::string& name, uint32_t& width, uint32_t& height)
{
    for (const BannerShape& s : kBannerShapes)
        if (endsWith(name, s.ending))
        {
            width = s.width, height = s.height;
            return true;
        }
    return false;
}

bool writeBanner(const std::string& path, const std::string& name, uint32_t seed, std::string* error)
{
    uint32_t w = 0, h = 0;
    if (!bannerSize(name, w, h))
        return *error = "'" + name + "' is no banner name (it ends in none of _store.png, _featured.png, _songlist.png)",
               false;
    // Each channel stays within 64 to 223 whatever the seed; seed 1 gives (117, 161, 93).
    const uint8_t r = uint8_t(64 + (seed * 53) % 160), g = uint8_t(64 + (seed * 97) % 160),
                  b = uint8_t(64 + (seed * 29) % 160);
    std::vector<uint8_t> pixels(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
        {
            // Slanted bands over a ground darkening downwards, framed by a light border.
            uint8_t* p = &pixels[(size_t(y) * w + x) * 4];
            const bool border = x < 2 || y < 2 || x + 2 >= w || y + 2 >= h;
            // Bands are 24 pixels wide and repeat every 72; each row down shifts them 2 pixels
            // left, and each step of seed 7.
            const bool band = ((x + y * 2 + seed * 7) / 24) % 3 == 0;
            // Runs from 255 in the top row to 128 in the bottom one (208 high: 128 * 207 / 208 =
            // 127).
            const uint32_t shade = 255 - 128 * y / h;
            p[0] = border ? 230 : uint8_t((band ? 255 - r / 2 : r) * shade / 255);
            p[1] = border ? 230 : uint8_t((band ? 255 - g / 2 : g) * shade / 255);
            p[2] = border ? 230 : uint8_t((band ? 255 - b / 2 : b) * shade / 255);
            p[3] = 255;
        }
    return writePicture(path, w, h, pixels, error);
}

std::string previewLevel(const std::string& name)
{
    const std::string tail = "_preview.ogg";
    return endsWith(name, tail) ? name.substr(0, name.size() - tail.size()) : std::string();
}

} // namespace Vyx::Game::Content
