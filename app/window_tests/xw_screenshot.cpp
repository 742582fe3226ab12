// What tunelark --window draws, read back from its --screenshot: the chart's gems where the
// highway's projection puts them, in their lane's colour; the highway surface at the
// projection's corners; the strum pad; the score text. Every place and colour the test looks
// for comes from the game's code and the data folder's content (the projection, the sprite
// table and sheets, the HUD font), never from a picture.
#include <gtest/gtest.h>

#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/system/kqCore.h"
#include "game/core/FileSystem.h"
#include "game/core/GameRegistration.h"
#include "game/core/GameServices.h"
#include "game/data/ChartData.h"
#include "game/data/SongList.h"
#include "game/data/SystemData.h"
#include "game/play/hud/Hud.h"
#include "game/play/NoteHighway.h"
#include "game/play/SongChart.h"
#include "game/ui2d/Font.h"
#include "game/ui2d/FontAtlas.h"
#include "game/ui2d/FontHud.h"
#include "game/ui2d/SpriteAnimationSystem.h"
#include "game/ui2d/SpriteData.h"

namespace fs = std::filesystem;
using namespace Vyx;
using namespace Vyx::Game;

namespace
{

// The frame captured: under virtual time every lane then has a gem on the highway, faded in
// and not yet reached by the catcher (the test says so if the chart or the tuning moves it).
constexpr int kShotFrame = 578;
constexpr int kColourTolerance = 2; // per channel, as the golden frames
constexpr int kPlaceTolerance = 2;  // pixels

struct Rgb
{
    int r = 0, g = 0, b = 0;
    bool near(const Rgb& o) const
    {
        return std::abs(r - o.r) <= kColourTolerance && std::abs(g - o.g) <= kColourTolerance &&
               std::abs(b - o.b) <= kColourTolerance;
    }
};

std::string show(const Rgb& c)
{
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

struct Picture
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    Rgb at(int x, int y) const
    {
        const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
        return {p[0], p[1], p[2]};
    }
    // Whether a pixel within the tolerance of (x, y) has the colour.
    bool findsNear(int x, int y, const Rgb& c) const
    {
        for (int dy = -kPlaceTolerance; dy <= kPlaceTolerance; ++dy)
            for (int dx = -kPlaceTolerance; dx <= kPlaceTolerance; ++dx)
                if (inside(x + dx, y + dy) && at(x + dx, y + dy).near(c))
                    return true;
        return false;
    }
    // The middle of the run of the colour through (x, y) along a row (dx 1) or a column
    // (dy 1); the run starts at the pixel of the colour nearest (x, y) within the tolerance.
    std::optional<float> runMiddle(int x, int y, const Rgb& c, int dx, int dy) const
    {
        std::optional<std::pair<int, int>> start;
        for (int d = 0; d <= kPlaceTolerance && !start; ++d)
            for (int s : {-d, d})
                if (!start && inside(x + s * dx, y + s * dy) && at(x + s * dx, y + s * dy).near(c))
                    start = {x + s * dx, y + s * dy};
        if (!start)
            return std::nullopt;
        auto [sx, sy] = *start;
        int low = 0, high = 0;
        while (inside(sx + (low - 1) * dx, sy + (low - 1) * dy) &&
               at(sx + (low - 1) * dx, sy + (low - 1) * dy).near(c))
            --low;
        while (inside(sx + (high + 1) * dx, sy + (high + 1) * dy) &&
               at(sx + (high + 1) * dx, sy + (high + 1) * dy).near(c))
            ++high;
        return float(dx ? sx : sy) + float(low + high) / 2.0f;
    }
    // What lies at (x, y), for a failure's message.
    std::string pointColour(int x, int y) const
    {
        return inside(x, y) ? "the point itself is " + show(at(x, y)) : "the point is outside the picture";
    }
};

std::optional<Picture> readPng(const fs::path& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return std::nullopt;
    image.format = PNG_FORMAT_RGBA;
    Picture p;
    p.width = int(image.width), p.height = int(image.height);
    p.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, p.rgba.data(), 0, nullptr))
        return std::nullopt;
    return p;
}

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int jsonNumber(const std::string& json, const char* name)
{
    std::smatch m;
    const std::regex field(std::string("\"") + name + "\":(-?[0-9]+)");
    return std::regex_search(json, m, field) ? std::stoi(m[1]) : INT32_MIN;
}

// One window run that captures kShotFrame and stops on the frame after it.
struct ShotRun
{
    int status = -1;
    std::string out, err;
    std::optional<Picture> picture;
    int songTimeMs = INT32_MIN;
    int score = INT32_MIN, difficulty = INT32_MIN, instrument = INT32_MIN;
};

ShotRun runWindow(const fs::path& folder, int shotFrame = kShotFrame)
{
    ShotRun run;
    const fs::path shot = folder / "shot.png", out = folder / "stdout", err = folder / "stderr";
    const std::string command = std::string("'") + VQ_TUNELARK +
                                "' --window --autoplay --mute --virtual-time --data '" + VQ_SAMPLE_DATA +
                                "' --frames " + std::to_string(shotFrame + 1) + " --screenshot '" +
                                shot.string() + "' --at-frame " + std::to_string(shotFrame) +
                                " songIndex=0 > '" + out.string() + "' 2> '" + err.string() + "'";
    const int status = std::system(command.c_str());
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readText(out), run.err = readText(err);
    std::smatch m;
    const std::regex line("screenshot: .* \\(frame " + std::to_string(shotFrame) +
                          ", song time (-?[0-9]+) ms, 320x480\\)");
    if (std::regex_search(run.out, m, line))
        run.songTimeMs = std::stoi(m[1]);
    // The run's result: the figures as the captured frame left them.
    run.score = jsonNumber(run.out, "score");
    run.difficulty = jsonNumber(run.out, "difficulty");
    run.instrument = jsonNumber(run.out, "instrument");
    run.picture = readPng(shot);
    return run;
}

// A cell of an animation in the data folder's sprite content: where the sheet file places it
// from the sprite's anchor, and its pixels from the sheet picture.
struct ContentCell
{
    int offsetX = 0, offsetY = 0, width = 0, height = 0;
    Picture pixels; // the cell's own
    Rgb at(int x, int y) const { return pixels.at(x, y); }
    Rgb centre() const { return at(width / 2, height / 2); }
};

// The game's data folder read as the game reads it: the tuning, the song list, the chart, the
// sprite table and the sheets' cells.
class GameContent
{
public:
    GameContent()
    {
        Core::kqFileContext::destroyInstance();
        Core::kqSetFileAppFolder(VQ_SAMPLE_DATA);
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        registerGameClasses();
        FileSystem::getInstance().init();
        resetGameServices();
        _tuningLoaded = Data::SystemDataManager::get()->load();
        _tableLoaded = SpriteAnimationSystem::getInstance().load(true);
    }
    ~GameContent()
    {
        _chart.reset();
        for (const std::string& path : _sheets)
            FileSystem::getInstance().unloadFile(path);
        SpriteAnimationSystem::getInstance().clear();
        Data::SongList::destroyInstance();
        Data::SystemDataManager::get()->unload();
        FileSystem::getInstance().shutdown();
        Core::kqCoreUnregister();
        Core::kqFileContext::destroyInstance();
        Core::kqSetFileAppFolder(nullptr);
    }
    bool ready() const { return _tuningLoaded && _tableLoaded; }
    const Data::SystemData& tuning() const { return *Data::SystemDataManager::get()->getData(); }

    // The chart of the song list's first song, as the run plays it.
    const SongChart* chart(int32_t instrument, int32_t difficulty)
    {
        Data::SongList* songs = Data::SongList::getInstance();
        if (!songs || songs->getSongCount() < 1)
            return nullptr;
        const char* name = songs->getSong(0)->_levelFileNoExtension.c_str();
        _chart = std::make_unique<SongChart>(name ? name : "", instrument, difficulty, nullptr, nullptr);
        return _chart->getNoteCount() > 0 ? _chart.get() : nullptr;
    }

    // Cell 0 of the animation a table member's entry names (the table's own lookup), or of
    // the table's named animation.
    std::optional<ContentCell> cell(const char* member, int32_t entry = 0)
    {
        SpriteAnimations* table = SpriteAnimationSystem::getInstance().getAnimations();
        return table ? cellOf(table->find(member, entry)) : std::nullopt;
    }
    std::optional<ContentCell> namedCell(const char* name)
    {
        return cellOf(SpriteAnimationSystem::getInstance().findAnimation(name));
    }

private:
    std::optional<ContentCell> cellOf(const SpriteAnimation* animation)
    {
        if (!animation || !animation->_animationFile || !animation->_animationFile->_filename.c_str())
            return std::nullopt;
        const std::string file = animation->_animationFile->_filename.c_str();
        const std::string path = std::string(SpriteAnimationSystem::kSheetFolder) + file;
        Core::kqObjectDirectory* sheet =
            FileSystem::getInstance().loadFile(path, nullptr, FileSystem::kPlain);
        if (!sheet)
            return std::nullopt;
        _sheets.push_back(path);
        const ZorvaSpriteCell* found = nullptr;
        for (Core::kqObject* o : *sheet)
            if (o && o->isOfType(ZorvaSprite::getClassMetaSafe()))
                if (auto* s = static_cast<ZorvaSprite*>(o);
                    s->_animName.c_str() && animation->_animationName.c_str() &&
                    std::strcmp(s->_animName.c_str(), animation->_animationName.c_str()) == 0)
                    found = s->getCell(0);
        sheet->release();
        if (!found || found->_rotated)
            return std::nullopt;
        // The sheet's picture lies beside its file, as the renderer finds it.
        const fs::path picture = fs::path(VQ_SAMPLE_DATA) / "Data" / SpriteAnimationSystem::kSheetFolder /
                                 fs::path(file).replace_extension(".png");
        std::optional<Picture> whole = readPng(picture);
        if (!whole || !whole->inside(found->_x, found->_y) ||
            !whole->inside(found->_x + found->_width - 1, found->_y + found->_height - 1))
            return std::nullopt;
        ContentCell c{found->_offsetX, found->_offsetY, found->_width, found->_height, {}};
        c.pixels.width = c.width, c.pixels.height = c.height;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
            {
                const Rgb p = whole->at(found->_x + x, found->_y + y);
                c.pixels.rgba.insert(c.pixels.rgba.end(), {uint8_t(p.r), uint8_t(p.g), uint8_t(p.b), 255});
            }
        return c;
    }

    bool _tuningLoaded = false, _tableLoaded = false;
    std::unique_ptr<SongChart> _chart;
    std::vector<std::string> _sheets;
};

// One window run per suite, shot at the suite's frame.
template <int ShotFrame> class ScreenshotAt : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        folder = fs::temp_directory_path() / ("xw_screenshot_" + std::to_string(getpid()) + "_" +
                                              std::to_string(ShotFrame));
        fs::create_directories(folder);
        run = new ShotRun(runWindow(folder, ShotFrame));
    }
    static void TearDownTestSuite()
    {
        delete run;
        run = nullptr;
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    void SetUp() override
    {
        ASSERT_EQ(run->status, 0) << run->err;
        ASSERT_TRUE(run->picture) << "no PNG read back from the run's screenshot:\n" << run->out;
        ASSERT_EQ(run->picture->width, 320);
        ASSERT_EQ(run->picture->height, 480);
        ASSERT_NE(run->songTimeMs, INT32_MIN) << "no screenshot line:\n" << run->out;
        ASSERT_TRUE(content.ready()) << "the data folder " << VQ_SAMPLE_DATA
                                     << " has no tuning or sprite table";
        projection.setUp(run->difficulty, content.tuning());
    }
    const Picture& picture() const { return *run->picture; }

    static inline fs::path folder;
    static inline ShotRun* run = nullptr;
    GameContent content;
    HighwayProjection projection;
};

using WindowScreenshot = ScreenshotAt<kShotFrame>;

// A plain gem (the lane's own look: no star, hammer-on, strum, mute or hold) the captured
// frame shows at full alpha, and where the highway puts it.
struct ShownGem
{
    int32_t lane, noteTimeMs;
    float x;
    int32_t y;
};

TEST_F(WindowScreenshot, EveryLanesGemsShowInTheLanesColourWhereTheProjectionPutsThem)
{
    const SongChart* chart = content.chart(run->instrument, run->difficulty);
    ASSERT_NE(chart, nullptr) << "the first song's chart does not load";
    const Data::SystemData& tuning = content.tuning();
    const int32_t lead = highwayLeadTimeMs(projection), ratio = highwayScrollRatio(projection, lead);
    const int32_t t = run->songTimeMs, frame = int32_t(int64_t(t) * 60 / 1000);
    // Two frames' margin on each side: spawned and faded in, and not yet at its time (when
    // autoplay strikes it and it explodes).
    constexpr int32_t kMarginMs = 2 * 1000 / 60 + 1;
    const uint16_t otherLooks = Data::STAR_beat | Data::HAMMER_on | Data::STRUM_left | Data::STRUM_right;
    std::vector<ShownGem> gems;
    for (int32_t i = 0; i < chart->getNoteCount(); ++i)
    {
        const Data::Beat& n = *chart->getNote(i);
        if (n.mTimestamp < 0 || (n.mFlags & otherLooks) || (n.mGems & Data::Beat::kMuteBit) || n.mHoldLength)
            continue;
        if (n.mTimestamp - lead + tuning._gemsFadeInMS + kMarginMs > t || n.mTimestamp - kMarginMs < t)
            continue;
        const float d = highwayDistance(projection, ratio, n.mTimestamp, frame);
        const float s = projection.scale(d);
        for (int32_t lane = 0; lane < 4; ++lane)
            if (n.mGems & (1u << lane))
                gems.push_back({lane, n.mTimestamp,
                                projection.centreX + ((float(lane) + 0.5f) * 0.25f - 0.5f) * 260.0f * s,
                                projection.project(d).y});
    }
    bool lanes[4] = {};
    for (const ShownGem& g : gems)
        lanes[g.lane] = true;
    for (int32_t lane = 0; lane < 4; ++lane)
        ASSERT_TRUE(lanes[lane]) << "lane " << lane << " has no gem on the highway at song time " << t
                                 << " ms (frame " << kShotFrame << "): pick another frame";

    for (const ShownGem& g : gems)
    {
        // The lane's own gem (its record's normal look).
        const std::optional<ContentCell> look = content.cell("_gems", g.lane);
        ASSERT_TRUE(look) << "no gem cell for lane " << g.lane << " in the sprite content";
        const Rgb colour = look->centre();
        // The flat disc drawn centred on its point: its colour there, its middle along its row
        // and its column within the tolerance of the point.
        const int x = int(std::lround(g.x));
        const std::string gem = "lane " + std::to_string(g.lane) + "'s gem of " +
                                std::to_string(g.noteTimeMs) + " ms at (" + std::to_string(x) + ", " +
                                std::to_string(g.y) + ")";
        const std::optional<float> across = picture().runMiddle(x, g.y, colour, 1, 0);
        const std::optional<float> down = picture().runMiddle(x, g.y, colour, 0, 1);
        ASSERT_TRUE(across && down) << gem << ": no " << show(colour) << " within " << kPlaceTolerance
                                    << " px; " << picture().pointColour(x, g.y);
        EXPECT_NEAR(*across, g.x, float(kPlaceTolerance)) << gem << ": the disc's middle along its row";
        EXPECT_NEAR(*down, float(g.y), float(kPlaceTolerance))
            << gem << ": the disc's middle down its column";
    }
}

TEST_F(WindowScreenshot, TheHighwaySurfaceLiesAtTheProjectionsCorners)
{
    const std::optional<ContentCell> surface = content.namedCell(kHighwaySurfaceAnimation);
    ASSERT_TRUE(surface) << "no highway surface cell in the sprite content";
    const HighwayCorners c = HighwayProjection::cornersOf(content.tuning());
    struct Corner
    {
        const char* name;
        float x, y;
        int u, v; // the surface texel it shows, a texel in from the cell's corner
        int out;  // the direction away from the highway along x
    };
    const int w = surface->width, h = surface->height;
    const Corner corners[] = {{"top left", c.topLeftX, c.topLeftY, 0, 0, -1},
                              {"top right", c.topRightX, c.topRightY, w - 1, 0, 1},
                              {"bottom left", c.bottomLeftX, c.bottomLeftY, 0, h - 1, -1},
                              {"bottom right", c.bottomRightX, c.bottomRightY, w - 1, h - 1, 1}};
    for (const Corner& k : corners)
    {
        // A corner on the screen's edge is looked for on its last row or column.
        const int x = std::clamp(int(std::lround(k.x)), 0, picture().width - 1);
        const int y = std::clamp(int(std::lround(k.y)), 0, picture().height - 1);
        const Rgb colour = surface->at(k.u, k.v);
        EXPECT_TRUE(picture().findsNear(x, y, colour))
            << "the highway's " << k.name << " corner: no " << show(colour) << " within " << kPlaceTolerance
            << " px of (" << x << ", " << y << "); " << picture().pointColour(x, y);
    }
    // Nothing of the surface above its top edge or beside its top corners.
    for (const Corner& k : {corners[0], corners[1]})
    {
        const int x = int(std::lround(k.x)) + k.out * 2 * (kPlaceTolerance + 1);
        const int y = int(std::lround(k.y)) - 2 * (kPlaceTolerance + 1);
        for (const Rgb& colour : {surface->at(k.u, k.v), surface->centre()})
            EXPECT_FALSE(picture().findsNear(x, y, colour))
                << "the highway surface's " << show(colour) << " outside its " << k.name << " corner, near ("
                << x << ", " << y << ")";
    }
}

// The surface was one quad: its texture, mapped affinely per triangle, bent each lane line
// at the diagonal by up to 35 px, and the gems sat across the lines. Each line between two
// lanes now lies on the projection's lane edge, row by row, within a pixel.
TEST_F(WindowScreenshot, TheLaneLinesLieOnTheProjectedLaneEdges)
{
    const std::optional<ContentCell> surface = content.namedCell(kHighwaySurfaceAnimation);
    ASSERT_TRUE(surface) << "no highway surface cell in the sprite content";
    // The divider between lanes 0 and 1 on the texture's middle row, about a quarter across.
    const Rgb board = surface->at(surface->width / 8, surface->height / 2); // lane 0's middle
    std::optional<Rgb> found;
    for (int u = surface->width / 4 - 3; u <= surface->width / 4 + 3 && !found; ++u)
        if (!surface->at(u, surface->height / 2).near(board))
            found = surface->at(u, surface->height / 2);
    ASSERT_TRUE(found) << "the surface has no lane line at a quarter of its width";
    const Rgb line = *found;
    const HighwayCorners c = HighwayProjection::cornersOf(content.tuning());
    constexpr int kSearch = 40; // beyond the old kink
    for (int edge = 1; edge <= 3; ++edge)
    {
        int rows = 0, covered = 0;
        for (int y = int(c.topLeftY) + 6; y <= projection.explosionsY - 10; y += 6, ++rows)
        {
            const float s = projection.scale(projection.distanceAt(float(y)));
            const float x = projection.centreX + (float(edge) * 0.25f - 0.5f) * 260.0f * s;
            // The line's pixel nearest the lane edge along the row (none: a gem or a beat
            // line lies over it).
            std::optional<int> nearest;
            for (int dx = 0; dx <= kSearch && !nearest; ++dx)
                for (const int at : {int(std::lround(x)) - dx, int(std::lround(x)) + dx})
                    if (!nearest && picture().inside(at, y) && picture().at(at, y).near(line))
                        nearest = at;
            if (!nearest)
            {
                ++covered;
                continue;
            }
            // The line's run of pixels along the row (pixel k covers k to k + 1 of the quads'
            // coordinates) holds the lane edge, within a pixel.
            int low = *nearest, high = *nearest;
            while (picture().inside(low - 1, y) && picture().at(low - 1, y).near(line))
                --low;
            while (picture().inside(high + 1, y) && picture().at(high + 1, y).near(line))
                ++high;
            EXPECT_TRUE(float(low) - 1.0f <= x && x <= float(high + 1) + 1.0f)
                << "the line between lanes " << edge - 1 << " and " << edge << " on row " << y << " runs from x "
                << low << " to " << high << ", the lane edge is at " << x;
        }
        EXPECT_LE(covered * 4, rows) << "the line between lanes " << edge - 1 << " and " << edge << " shows on "
                                     << rows - covered << " of " << rows << " rows";
    }
}

TEST_F(WindowScreenshot, TheStrumPadLiesWhereItsCellPlacesIt)
{
    const std::optional<ContentCell> pad = content.cell("_strumPad");
    ASSERT_TRUE(pad) << "no strum pad cell in the sprite content";
    // The HUD draws the pad from the screen's origin; its cell carries its place.
    const int left = pad->offsetX, top = pad->offsetY, right = left + pad->width - 1,
              bottom = top + pad->height - 1;
    const Rgb colour = pad->centre();
    // The pad's lower corners and middle: gems, explosions and the strum lights stay above.
    const int inset = kPlaceTolerance + 1;
    const int points[][2] = {{left + inset, bottom - inset},
                             {right - inset, bottom - inset},
                             {(left + right) / 2, bottom - inset},
                             {(left + right) / 2, (top + bottom) / 2 + inset}};
    for (const auto& p : points)
        EXPECT_TRUE(picture().findsNear(p[0], p[1], colour))
            << "the strum pad: no " << show(colour) << " near (" << p[0] << ", " << p[1] << "); "
            << picture().pointColour(p[0], p[1]);
    // Its outline: beside its left and right edges the highway shows, not the pad.
    for (const int x : {left - 2 * inset, right + 2 * inset})
        EXPECT_FALSE(picture().findsNear(x, bottom - inset, colour))
            << "the strum pad's colour outside its cell's place, near (" << x << ", " << bottom - inset
            << ")";
}

TEST_F(WindowScreenshot, TheScoreTextShowsTheRunsScoreInTheHudFont)
{
    ASSERT_GT(run->score, 0) << "the captured frame should follow the first hits";
    // The HUD font as the data folder holds it, its glyph cells expanded as the game draws them.
    const std::string data = readText(fs::path(VQ_SAMPLE_DATA) / "Data" / HudFontFiles::kData);
    const std::string palette = readText(fs::path(VQ_SAMPLE_DATA) / "Data" / HudFontFiles::kPalette);
    ASSERT_EQ(palette.size(), size_t(HudFontFiles::kPaletteBytes));
    const Font font(reinterpret_cast<const uint8_t*>(data.data()), data.size(),
                    reinterpret_cast<const uint8_t*>(palette.data()), HudFontFiles::kLineHeight);
    ASSERT_TRUE(font.isValid());
    const FontAtlas atlas = FontAtlas::build(font, false);
    const std::string text = std::to_string(run->score);
    // Every letter texel of every glyph cell (palette entry 1; the shadow's entry 2 falls partly
    // on the cell's last row, which glyph quads never draw), where the printer's cursor puts it
    // from the score's place.
    const uint32_t letter = fontPaletteRgba(font.paletteEntry(1), 1);
    struct Texel
    {
        int x, y;
        Rgb colour;
    };
    std::vector<Texel> ink;
    int x = ScoreDisplay::kTextAt.x;
    for (const char ch : text)
    {
        const int g = font.glyph(uint8_t(ch));
        ASSERT_GE(g, 0) << "the HUD font has no '" << ch << "'";
        const int u = int(std::lround(atlas.u[size_t(g)] * float(atlas.side) - 0.5f));
        const int v = int(std::lround(atlas.v[size_t(g)] * float(atlas.side) - 0.5f));
        for (int cy = 0; cy < font.getCellHeight(); ++cy)
            for (int cx = 0; cx < font.getCellWidth(); ++cx)
                if (const uint32_t texel = atlas.rgba(u + cx, v + cy); texel == letter)
                    ink.push_back({x + cx,
                                   ScoreDisplay::kTextAt.y + cy,
                                   {int(texel & 255), int((texel >> 8) & 255), int((texel >> 16) & 255)}});
        x += font.advance(uint8_t(ch));
    }
    ASSERT_FALSE(ink.empty());
    // The whole text at one shift within the tolerance: the glyph quads' half-pixel corners are
    // cut to whole pixels by the fill, so where a pixel samples its cell is the driver's choice
    // between two texels.
    int fewest = int(ink.size()), bestX = 0, bestY = 0;
    for (int dy = -kPlaceTolerance; dy <= kPlaceTolerance; ++dy)
        for (int dx = -kPlaceTolerance; dx <= kPlaceTolerance; ++dx)
        {
            int wrong = 0;
            for (const Texel& t : ink)
                if (!picture().inside(t.x + dx, t.y + dy) || !picture().at(t.x + dx, t.y + dy).near(t.colour))
                    ++wrong;
            if (wrong < fewest)
                fewest = wrong, bestX = dx, bestY = dy;
        }
    EXPECT_EQ(fewest, 0) << "\"" << text << "\" in the HUD font from (" << ScoreDisplay::kTextAt.x << ", "
                         << ScoreDisplay::kTextAt.y << "): at best " << fewest << " of its " << ink.size()
                         << " letter pixels differ (shifted by " << bestX << ", " << bestY << ")";
}

} // namespace

namespace
{

// The frame a sustain of the first song comes down the highway in, faded in and not yet
// struck (the test says so if the chart or the tuning moves it). A struck tail fades out
// from its note time as every highway object does (decision 812).
constexpr int kTailFrame = 642;
using TailScreenshot = ScreenshotAt<kTailFrame>;

// A tail was one 8 x 14 cell under its gem, and its cap sat at the screen's origin: nothing
// of it lay along the lane. A tail now runs in its lane from its gem up to its end, the
// tuning's width across.
TEST_F(TailScreenshot, ATailRunsAlongItsLaneFromItsGemToItsEnd)
{
    const SongChart* chart = content.chart(run->instrument, run->difficulty);
    ASSERT_NE(chart, nullptr) << "the first song's chart does not load";
    const Data::SystemData& tuning = content.tuning();
    const int32_t lead = highwayLeadTimeMs(projection), ratio = highwayScrollRatio(projection, lead);
    const int32_t t = run->songTimeMs, frame = int32_t(int64_t(t) * 60 / 1000);
    // The tail's looks: the lane's own, and the star-power one.
    std::vector<Rgb> looks;
    for (const char* member : {"_holdsStarPower", "_holdCapsStarPower"})
        if (const std::optional<ContentCell> c = content.cell(member))
            looks.push_back(c->centre());
    constexpr int32_t kMarginMs = 2 * 1000 / 60 + 1; // faded in, and not yet at its time
    int tails = 0;
    for (int32_t i = 0; i < chart->getNoteCount(); ++i)
    {
        const Data::Beat& n = *chart->getNote(i);
        if (n.mHoldLength <= 0 || n.mTimestamp - lead + tuning._gemsFadeInMS + kMarginMs > t ||
            n.mTimestamp - kMarginMs < t || (n.mFlags & (Data::STRUM_left | Data::STRUM_right)))
            continue;
        const float start = highwayDistance(projection, ratio, n.mTimestamp, frame);
        const float end = start - float(n.mHoldLength * 30 / 1000);
        const int top = std::max(int(std::ceil(projection.screenY(std::max(end, projection.nearDistance)))),
                                 int(std::ceil(projection.screenY(projection.nearDistance)))) +
                        kPlaceTolerance + 1;
        for (int32_t lane = 0; lane < 4; ++lane)
        {
            if (!(n.mGems & (1u << lane)))
                continue;
            ++tails;
            std::vector<Rgb> colours = looks;
            for (const char* member : {"_holds", "_holdCaps"})
                if (const std::optional<ContentCell> c = content.cell(member, lane))
                    colours.push_back(c->centre());
            // Up to the gem's disc over the tail's start.
            const std::optional<ContentCell> gem = content.cell("_gems", lane);
            const int gemHalf = gem ? gem->height / 2 + 1 : 0;
            const int bottom = projection.project(start).y - gemHalf - kPlaceTolerance - 1;
            ASSERT_GT(bottom - top, 40) << "the tail of " << n.mTimestamp << " ms is too short to look along";
            int missing = 0;
            std::string first;
            for (int y = top; y <= bottom; y += 4)
            {
                const float s = projection.scale(projection.distanceAt(float(y)));
                const int x = int(std::lround(projection.centreX + ((float(lane) + 0.5f) * 0.25f - 0.5f) * 260.0f * s));
                const bool found = std::any_of(colours.begin(), colours.end(),
                                               [&](const Rgb& c) { return picture().findsNear(x, y, c); });
                if (!found && missing++ == 0)
                    first = "(" + std::to_string(x) + ", " + std::to_string(y) + "): " + picture().pointColour(x, y);
            }
            EXPECT_EQ(missing, 0) << "lane " << lane << "'s tail of the note of " << n.mTimestamp
                                  << " ms, from y " << top << " to its gem at " << bottom
                                  << ": no tail colour at " << missing << " points, the first " << first;
        }
    }
    ASSERT_GT(tails, 0) << "no sustain comes down the highway at song time " << t << " ms (frame " << kTailFrame
                        << "): pick another frame";
}

} // namespace
