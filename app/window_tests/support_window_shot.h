#pragma once
// The window tests' screenshot runs: tunelark --window run to a frame and captured, the PNG
// read back with libpng, and the data folder read as the game reads it (the tuning, the song
// list, the charts, the sprite content).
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
#include "game/play/NoteHighway.h"
#include "game/play/SongChart.h"
#include "game/ui2d/SpriteAnimationSystem.h"
#include "game/ui2d/SpriteData.h"

namespace Vyx::Game::WindowTest
{

namespace fs = std::filesystem;

constexpr int kColourTolerance = 2; // per channel, as the golden frames
constexpr int kPlaceTolerance = 2;  // pixels

struct Rgb
{
    int r = 0, g = 0, b = 0;
    bool near(const Rgb& o, int tolerance = kColourTolerance) const
    {
        return std::abs(r - o.r) <= tolerance && std::abs(g - o.g) <= tolerance && std::abs(b - o.b) <= tolerance;
    }
};

inline std::string show(const Rgb& c)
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
    bool findsNear(int x, int y, const Rgb& c, int colourTolerance = kColourTolerance) const
    {
        for (int dy = -kPlaceTolerance; dy <= kPlaceTolerance; ++dy)
            for (int dx = -kPlaceTolerance; dx <= kPlaceTolerance; ++dx)
                if (inside(x + dx, y + dy) && at(x + dx, y + dy).near(c, colourTolerance))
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

inline std::optional<Picture> readPng(const fs::path& path)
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

inline std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline int jsonNumber(const std::string& json, const char* name)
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

inline ShotRun runWindow(const fs::path& folder, int shotFrame)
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

} // namespace Vyx::Game::WindowTest
