// Where the HUD's widgets put their sprites on the screen, over the sample data folder's
// animation table and sheets (headless: a sprite renderer without a device).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/system/kqCore.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "game/core/FileSystem.h"
#include "game/data/ChallengeData.h"
#include "game/data/ChartData.h"
#include "game/data/SystemData.h"
#include "game/play/GemSpawner.h"
#include "game/play/hud/Hud.h"
#include "game/play/NoteEvents.h"
#include "game/play/NoteHighway.h"
#include "game/play/SongClock.h"
#include "game/play/tests/support_score.h"
#include "game/ui2d/ExternalImageSystem.h"
#include "game/ui2d/Font.h"
#include "game/ui2d/FontHud.h"
#include "game/ui2d/Sprite.h"
#include "game/ui2d/SpriteAnimationSystem.h"
#include "game/ui2d/SpriteData.h"
#include "game/ui2d/SpriteRenderer.h"
#include "game/ui2d/TextObject.h"

using namespace Vyx;
using namespace Vyx::Game;

namespace {

constexpr ScreenRect kScreen{0, 0, 320, 480};

bool inside(const ScreenRect& r, const ScreenRect& outer)
{
    return r.x >= outer.x && r.y >= outer.y && r.x + r.width <= outer.x + outer.width &&
           r.y + r.height <= outer.y + outer.height;
}

std::string text(const ScreenRect& r)
{
    return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) + " x " +
           std::to_string(r.height) + ")";
}

// The build's sample data folder as the application folder, its sprite table loaded.
class HudPlaces : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(std::string(VQ_SAMPLE_DATA) + "/Data/Sprites/Animations_3gs.kqx"))
            GTEST_SKIP() << "no sample data folder at " << VQ_SAMPLE_DATA;
        Core::kqFileContext::destroyInstance();
        Core::kqSetFileAppFolder(VQ_SAMPLE_DATA);
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        Gfx::kqGfxRegister();
        FileSystem::getInstance().init();
        Data::SystemDataManager::get()->load(); // the sample folder's tuning
        registerSpriteDataClasses();
        _old = setSpriteBucketList(_renderer.get());
        ASSERT_TRUE(SpriteAnimationSystem::getInstance().load(true));
    }
    void TearDown() override
    {
        SpriteAnimationSystem::getInstance().clear();
        _renderer->flush();
        _renderer->flush();
        _renderer->clear();
        setSpriteBucketList(_old);
        _renderer.reset(); // its buckets hold sheet images: before the Core goes
        setGameSongTime(0);
        Data::SystemDataManager::get()->unload();
        FileSystem::getInstance().shutdown();
        Core::kqCoreUnregister();
        Core::kqFileContext::destroyInstance();
        Core::kqSetFileAppFolder(nullptr);
    }
    // Every shown sprite child of a widget, with its screen box after an update.
    static std::vector<const HudSprite*> shownSprites(Object* widget)
    {
        std::vector<const HudSprite*> out;
        auto* manager = dynamic_cast<ObjectManager*>(widget);
        if (!manager)
            return out;
        manager->update();
        for (auto* n = manager->first(); n; n = manager->nextOf(n))
            if (auto* s = dynamic_cast<const HudSprite*>(n->object); s && s->shown())
                out.push_back(s);
        return out;
    }
    std::unique_ptr<SpriteRenderer> _renderer = std::make_unique<SpriteRenderer>();
    SpriteRenderer* _old = nullptr;
};

std::string fileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The data folder's HUD font that keeps where the printer puts each glyph: its advance wide,
// a line high.
class GlyphRecorder : public Font
{
public:
    GlyphRecorder(const std::string& data, const std::string& palette)
        : Font(reinterpret_cast<const uint8_t*>(data.data()), data.size(),
               reinterpret_cast<const uint8_t*>(palette.data()), HudFontFiles::kLineHeight)
    {
    }
    void printRange(const char* first, const char* end, Position& cursor, int direction) override
    {
        for (const char* p = first; p < end; ++p)
        {
            glyphs.push_back({cursor.x, cursor.y, advance(uint8_t(*p)), getLineHeight()});
            (direction == 0 ? cursor.x : cursor.y) += advance(uint8_t(*p));
        }
    }
    std::vector<ScreenRect> glyphs;
};

} // namespace

// The sprites used to be drawn from the screen's origin while their cells were centred on
// it: every widget's pieces sat at the top-left corner, partly off the screen. Each now lies
// on the screen, or waits past its right edge (the banner's icon before it slides in).
TEST_F(HudPlaces, EveryWidgetsSpritesLieOnTheScreen)
{
    setGameSongTime(40000);
    PlayerState state(3, nullptr);
    HudManager hud(&state);
    const int32_t all[] = {0, 1, 2, 3, 4, 5, 7, 8};
    hud.receive({2, 0, const_cast<int32_t*>(all)});
    for (int32_t type : {0, 1, 2, 3, 4, 5, 7})
    {
        const std::vector<const HudSprite*> sprites = shownSprites(hud.widget(type));
        EXPECT_FALSE(sprites.empty()) << "widget " << type;
        for (const HudSprite* s : sprites)
        {
            const ScreenRect box = s->screenBox();
            EXPECT_GE(box.width, 0) << "widget " << type;
            EXPECT_TRUE(inside(box, kScreen) || box.x >= 320) << "widget " << type << ": " << text(box);
        }
    }
}

// The two fills are scaled by the meter's pixel counts: the progress fill is the fill's
// width from the tail's right edge, the time-left fill the bar's (it was 48 times as wide:
// a line across the screen's top).
TEST_F(HudPlaces, TheSongMetersFillsAreTheirPixelCountsWide)
{
    PlayerState state(3, nullptr);
    SongProgressMeter m(&state);
    m.setSongLengthMs(100000);
    for (int i = 0; i < 10; ++i)
    {
        if (i < 7)
            m.receive({MessageType::kNoteEvent, NOTE_Hit});
        m.receive({MessageType::kNoteEvent, NOTE_Passed});
    }
    setGameSongTime(40000);
    std::vector<const HudSprite*> sprites = shownSprites(&m);
    ASSERT_EQ(m.fill(), 60);
    ASSERT_EQ(m.bar(), 91);
    auto boxOf = [&](const char* name) {
        SpriteAnimation* a = SpriteAnimationSystem::getInstance().getAnimations()->find(name);
        for (const HudSprite* s : sprites)
            if (s->getSprite()->getAnimation() == a)
                return s->screenBox();
        ADD_FAILURE() << name << " is not shown";
        return ScreenRect{};
    };
    const ScreenRect tail = boxOf("_hudMeterProgressTail"), fill = boxOf("_hudMeterProgressFill"),
                     left = boxOf("_hudMeterTimeLeftFill"), overlay = boxOf("_hudMeterOverlay");
    EXPECT_EQ(fill.x, tail.x + tail.width);
    EXPECT_EQ(fill.width, 60);
    EXPECT_EQ(left.x, tail.x + tail.width - 2);
    EXPECT_EQ(left.width, 91);
    // At the full bar both stay inside the meter's frame.
    setGameSongTime(100000);
    sprites = shownSprites(&m);
    const ScreenRect full = boxOf("_hudMeterTimeLeftFill");
    EXPECT_EQ(full.width, 228);
    EXPECT_TRUE(inside(full, overlay)) << text(full) << " in " << text(overlay);
}

// A lane's strum light is the lane's own, under the lane, and one sprite: the pad's eight fret
// sprites are the four lanes' two looks (a mirrored twin drew each light twice).
TEST_F(HudPlaces, ALanesStrumLightIsOneSpriteUnderTheLane)
{
    PlayerState state(3, nullptr);
    StrumPadHud pad(&state);
    Data::Beat* chord = Data::Beat::instantiateFromPool(nullptr);
    chord->mGems = 0x0f, chord->mFlags = 0;
    pad.receive({MessageType::kNoteEvent, NOTE_WindowOpened, chord});
    chord->release();
    const std::vector<const HudSprite*> sprites = shownSprites(&pad);
    const SpriteAnimations* table = SpriteAnimationSystem::getInstance().getAnimations();
    const HighwayProjection& projection = HighwayProjection::ensureInstalled(3);
    int previousRight = -1;
    for (int k = 0; k < 4; ++k)
    {
        SpriteAnimation* light = table->find("_strumLights", 2 * k);
        ASSERT_NE(light, nullptr) << "lane " << k;
        EXPECT_NE(light, table->find("_strumLights", 2 * k + 1)) << "the star-power light is its own";
        std::vector<ScreenRect> boxes;
        for (const HudSprite* s : sprites)
            if (s->getSprite()->getAnimation() == light)
                boxes.push_back(s->screenBox());
        ASSERT_EQ(boxes.size(), 1u) << "lane " << k;
        const int middle = boxes[0].x + boxes[0].width / 2;
        EXPECT_NEAR(middle, projection.lanePoint(k).x, 8) << "lane " << k;
        EXPECT_GT(boxes[0].x, previousRight) << "lights of neighbouring lanes overlap";
        previousRight = boxes[0].x + boxes[0].width;
        EXPECT_TRUE(inside(boxes[0], kScreen));
    }
}

// The five stars stand side by side, one cell box apart (they were drawn over each other).
TEST_F(HudPlaces, TheStarsStandSideBySide)
{
    PlayerState state(3, nullptr);
    ScoreDisplay score(&state);
    SpriteAnimation* star = SpriteAnimationSystem::getInstance().getAnimations()->find("_hudStarRating");
    std::vector<ScreenRect> boxes;
    for (const HudSprite* s : shownSprites(&score))
        if (s->getSprite()->getAnimation() == star)
            boxes.push_back(s->screenBox());
    ASSERT_EQ(boxes.size(), 5u);
    for (size_t k = 1; k < boxes.size(); ++k)
        EXPECT_EQ(boxes[k].x, boxes[k - 1].x + boxes[k - 1].width) << k;
    EXPECT_EQ(boxes[0].y, boxes[4].y);
    // A star shows tenths on frames 0-9 and full on its last.
    EXPECT_GE(TextureSprite(star).getCellCount(), 11);
}

// The star meter's fill jumped to its new frame: it plays there (forward as the energy
// rises, backward as it falls) one cell a step and holds once there.
TEST_F(HudPlaces, TheStarMetersFillPlaysTowardsItsFrame)
{
    int32_t now = 1000;
    setSpriteClockSource([&now] { return now; });
    PlayerState state(3, nullptr);
    state.starPower.capacity = 100;
    state.starPower.energy = 0;
    StarPowerHud hud(&state);
    hud.update();
    EXPECT_EQ(hud.fillFrame(), 0);
    state.starPower.energy = 50; // frame 9 x 50 / 100 = 4 of the ten cells
    hud.update();
    EXPECT_EQ(hud.fillFrame(), 0) << "it starts where it stood";
    std::vector<int32_t> frames;
    for (int i = 0; i < 8; ++i)
        now += Sprite::kFrameMs, hud.update(), frames.push_back(hud.fillFrame());
    EXPECT_EQ(frames, (std::vector<int32_t>{1, 2, 3, 4, 4, 4, 4, 4}));
    state.starPower.energy = 20; // frame 1
    hud.update();
    frames.clear();
    for (int i = 0; i < 5; ++i)
        now += Sprite::kFrameMs, hud.update(), frames.push_back(hud.fillFrame());
    EXPECT_EQ(frames, (std::vector<int32_t>{3, 2, 1, 1, 1}));
    // A late frame that passes the target still stops on it.
    state.starPower.energy = 90; // frame 8
    hud.update();
    now += 20 * Sprite::kFrameMs, hud.update();
    EXPECT_EQ(hud.fillFrame(), 8);
    state.starPower.energy = 0;
    hud.update();
    EXPECT_EQ(hud.fillFrame(), 0) << "empty holds frame 0 at once";
    setSpriteClockSource({});
}

// A challenge's banner shows the medal of its kind (the complete medal without tiers).
TEST_F(HudPlaces, TheBannerShowsTheChallengesMedal)
{
    PlayerState state(3, nullptr);
    HudMessageSelector selector(&state);
    HudMessageWidget banner(&state);
    auto* desc = Data::ChallengeDesc::instantiateFromPool(nullptr);
    selector.receive({18, 0, desc});
    selector.receive(ObjectMessage::withNumber(16, 0, 0));
    banner.update();
    const SpriteAnimations* table = SpriteAnimationSystem::getInstance().getAnimations();
    ASSERT_NE(banner.medal(), nullptr);
    EXPECT_EQ(banner.medal()->getAnimation(), table->find("_hudCompleteMedal"));
    desc->release();
}

// The sustain sparks stand over the lanes' catcher points of the song's highway (they stood
// 80 points apart from x = 40 whatever the highway).
TEST_F(HudPlaces, TheSustainSparksStandOverTheLanes)
{
    const HighwayProjection& projection = HighwayProjection::ensureInstalled(3);
    PlayerState state(3, nullptr);
    SustainSparkEffect sparks(&state);
    Data::Beat* chord = Data::Beat::instantiateFromPool(nullptr);
    chord->mGems = 0x0f, chord->mFlags = 0;
    sparks.receive({MessageType::kNoteEvent, NOTE_SustainProgress, chord});
    chord->release();
    const std::vector<const HudSprite*> shown = shownSprites(&sparks);
    ASSERT_EQ(shown.size(), 4u);
    for (int k = 0; k < 4; ++k)
    {
        const ScreenRect box = shown[size_t(k)]->screenBox();
        EXPECT_EQ(box.x + box.width / 2, projection.lanePoint(k).x) << k;
        EXPECT_EQ(box.y + box.height / 2, projection.lanePoint(k).y) << k;
    }
}

// The sample tuning's star-power touch zones are where the button and its meter are drawn
// (they were empty rectangles at the origin: the button could not be pressed).
TEST_F(HudPlaces, TheStarPowerZonesAreTheButtonAndItsMeter)
{
    PlayerState state(3, nullptr);
    StarPowerHud hud(&state);
    const SpriteAnimations* table = SpriteAnimationSystem::getInstance().getAnimations();
    const Data::SystemData& t = tuning();
    const std::vector<const HudSprite*> sprites = shownSprites(&hud);
    const char* members[] = {"_starPowerButton", "_starMeterBg"};
    for (int k = 0; k < 2; ++k)
    {
        const ScreenRect zone{hudPoint(t._starPowerButtonLocation[k].x, ""), hudPoint(t._starPowerButtonLocation[k].y, ""),
                              hudPoint(t._starPowerButtonSize[k].x, ""), hudPoint(t._starPowerButtonSize[k].y, "")};
        bool found = false;
        for (const HudSprite* s : sprites)
            if (s->getSprite()->getAnimation() == table->find(members[k]))
            {
                found = true;
                EXPECT_EQ(text(s->screenBox()), text(zone)) << members[k];
            }
        EXPECT_TRUE(found) << members[k];
    }
}

// The accuracy was right-aligned to end at x = 38, so "100%" in the 12-point HUD font began
// at x = -10 and read "00%"; the practice counter and the streak ran past their boxes too.
// With the widest values each shows (three digits, four characters and more), every glyph of
// every value text lies on the screen and inside its text's box.
TEST_F(HudPlaces, EveryHudTextsGlyphsLieOnTheScreenAndInItsBox)
{
    const std::filesystem::path data = std::filesystem::path(VQ_SAMPLE_DATA) / "Data";
    const std::string font = fileText(data / HudFontFiles::kData), palette = fileText(data / HudFontFiles::kPalette);
    ASSERT_EQ(palette.size(), size_t(HudFontFiles::kPaletteBytes));
    GlyphRecorder recorder(font, palette);
    ASSERT_TRUE(recorder.isValid());
    ASSERT_EQ(recorder.advance('0'), 12);

    setGameSongTime(0);
    PlayerState state(3, nullptr);
    state.score.shownScore = 999999;
    state.practiceNoteTotal = 999;
    HudManager hud(&state);
    const int32_t all[] = {1, 4, 5, 6, 8};
    hud.receive({2, 0, const_cast<int32_t*>(all)});
    auto* meter = dynamic_cast<SongProgressMeter*>(hud.widget(1));
    ASSERT_NE(meter, nullptr);
    meter->setSongLengthMs(600000);
    for (int i = 0; i < 999; ++i)
    {
        meter->receive({MessageType::kNoteEvent, NOTE_Hit, nullptr});
        meter->receive({MessageType::kNoteEvent, NOTE_Passed, nullptr});
        hud.widget(6)->receive({MessageType::kNoteEvent, NOTE_Hit, nullptr});
    }
    struct Case
    {
        int32_t type;
        const char* shown; // the text's widest value; null: what the widget's update writes
    };
    // The streak shows only while its counter stands at its end: its widest value is set.
    const Case cases[] = {{1, nullptr}, {4, nullptr}, {5, "999"}, {6, nullptr}};
    for (const Case& c : cases)
    {
        auto* widget = dynamic_cast<ObjectManager*>(hud.widget(c.type));
        ASSERT_NE(widget, nullptr) << "widget " << c.type;
        widget->update();
        int texts = 0;
        for (auto* n = widget->first(); n; n = widget->nextOf(n))
            if (auto* t = dynamic_cast<TextObject*>(n->object))
            {
                ++texts;
                if (c.shown)
                    t->setText(c.shown);
                t->setFont(&recorder);
                recorder.glyphs.clear();
                t->draw();
                const std::string what = "widget " + std::to_string(c.type) + "'s \"" + t->getText() + "\" in " +
                                         text(t->getRect());
                EXPECT_EQ(recorder.glyphs.size(), std::string(t->getText()).size()) << what;
                for (const ScreenRect& g : recorder.glyphs)
                {
                    EXPECT_EQ(g.y, t->getRect().y) << what << ": a glyph at " << text(g) << " off the one line";
                    EXPECT_TRUE(inside(g, kScreen)) << what << ": a glyph at " << text(g);
                    EXPECT_TRUE(g.x >= t->getRect().x && g.x + g.width <= t->getRect().x + t->getRect().width)
                        << what << ": a glyph at " << text(g) << " outside the box";
                }
                t->setFont(nullptr);
            }
        EXPECT_GT(texts, 0) << "widget " << c.type;
    }
    EXPECT_STREQ(meter->accuracyText(), "100%");
    EXPECT_STREQ(meter->timeText(), "-10:00");
}

// The sample content's star-phrase gems were the plain gem's picture, and its beat lines
// 64-point boxes in the highway's middle. A star phrase's gem has its own picture in every
// lane, and a beat line's cell spans the highway's 260 units as a thin line.
TEST_F(HudPlaces, StarGemsAndBeatLinesHaveTheirOwnLooks)
{
    const SpriteAnimations* table = SpriteAnimationSystem::getInstance().getAnimations();
    ASSERT_NE(table, nullptr);
    const char* const pairs[][2] = {{"_normalGems", "_normalStarGems"},
                                    {"_hammerGems", "_hammerStarGems"},
                                    {"_strummerLeftGems", "_strummerLeftStarGems"}};
    for (int32_t lane = 0; lane < 4; ++lane)
        for (const auto& p : pairs)
        {
            const SpriteAnimation* plain = table->find(p[0], 2 * lane);
            const SpriteAnimation* star = table->find(p[1], 2 * lane);
            ASSERT_TRUE(plain && star) << p[1] << " of lane " << lane;
            EXPECT_STRNE(plain->_animationName.c_str(), star->_animationName.c_str()) << p[1] << " of lane " << lane;
        }
    for (const char* member : {"_fret", "_fretStarPower"})
    {
        TextureSprite line(table->find(member));
        const SpriteBox box = line.getCellBox();
        EXPECT_EQ(box.width, 260) << member;
        EXPECT_LE(box.height, 4) << member;
        EXPECT_EQ(box.x, -130) << member << ": centred on the highway's centre line";
    }
}

// The banner's challenge text began at x = 56 while it held and ran on past the screen's
// right edge ("Challenge complete: " alone ends at 296). While the banner holds, each of its
// texts (the challenge one with every sample challenge's name, the low-memory one) lies on
// the screen on one line, inside the holder's band.
TEST_F(HudPlaces, TheBannersTextsLieOnTheScreenWhileTheBannerHolds)
{
    const std::filesystem::path data = std::filesystem::path(VQ_SAMPLE_DATA) / "Data";
    const std::string font = fileText(data / HudFontFiles::kData), palette = fileText(data / HudFontFiles::kPalette);
    GlyphRecorder recorder(font, palette);
    ASSERT_TRUE(recorder.isValid());
    // Every challenge name of the data folder's strings.
    const std::string strings = fileText(data / "Localized/en.lproj/Localizable.kqx");
    std::vector<std::string> names;
    for (size_t at = strings.find("refname=\"ch_"); at != std::string::npos; at = strings.find("refname=\"ch_", at + 1))
    {
        const size_t end = strings.find('"', at + 9);
        const std::string key = strings.substr(at + 9, end - at - 9);
        if (key.size() > 5 && key.compare(key.size() - 5, 5, "_name") == 0)
            names.push_back(key);
    }
    ASSERT_FALSE(names.empty()) << "no challenge names in the strings";
    ASSERT_NE(FileSystem::getInstance().loadFile("Localized/en.lproj/Localizable.kqx", nullptr, FileSystem::kPlain),
              nullptr);
    int32_t now = 0;
    setSpriteClockSource([&now] { return now; });
    struct Case
    {
        int32_t entry;
        std::string argument; // entry 0's challenge name key
    };
    std::vector<Case> cases{{2, ""}};
    for (const std::string& n : names)
        cases.push_back({0, n});
    for (const Case& c : cases)
    {
        PlayerState state(3, nullptr);
        HudMessageSelector selector(&state);
        HudMessageWidget banner(&state);
        HudMessageTable::getInstance().entry(0)->argument = c.argument;
        selector.receive(ObjectMessage::withNumber(16, 0, c.entry));
        banner.update();
        for (int guard = 0; banner.phase() != 2 && guard < 1000; ++guard)
            now += 10, banner.update();
        ASSERT_EQ(banner.phase(), 2) << c.argument;
        const std::string shown = banner.bannerText();
        EXPECT_FALSE(shown.empty()) << c.argument;
        int texts = 0;
        for (auto* n = banner.first(); n; n = banner.nextOf(n))
            if (auto* t = dynamic_cast<TextObject*>(n->object))
            {
                ++texts;
                t->setFont(&recorder);
                recorder.glyphs.clear();
                t->draw();
                const std::string what = "the banner's \"" + shown + "\" in " + text(t->getRect());
                size_t drawn = 0;
                for (char ch : shown)
                    drawn += ch != ' ';
                EXPECT_GE(recorder.glyphs.size(), drawn) << what;
                for (const ScreenRect& g : recorder.glyphs)
                {
                    EXPECT_EQ(g.y, t->getRect().y) << what << ": a glyph at " << text(g) << " off the one line";
                    EXPECT_TRUE(inside(g, kScreen)) << what << ": a glyph at " << text(g);
                }
                t->setFont(nullptr);
            }
        EXPECT_EQ(texts, 1);
        HudMessageTable::getInstance().entry(0)->argument.clear();
    }
    setSpriteClockSource({});
    EXPECT_TRUE(FileSystem::getInstance().unloadFile("Localized/en.lproj/Localizable.kqx"));
}
