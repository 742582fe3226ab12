// The slide show: slide motion and overlay scrolling, the looks by name, and a look's life
// (scheduling, freezing, transitions, slide materials), with real records.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/attrs/core/kqAttrLists.h"
#include "engine/attrs/matrix/kqMatrixAttrs.h"
#include "engine/attrs/state/kqFrameAttrs.h"
#include "engine/attrs/state/kqStateAttrs.h"
#include "engine/attrs/texture/kqTextureAttrs.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/sg/material/kqEffect.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/sg/transform/kqTransform.h"
#include "game/core/GameTimer.h"
#include "game/data/SlideShowData.h"
#include "game/data/SystemData.h"
#include "game/data/TextData.h"
#include "game/presentation/RenderSystem.h"
#include "game/presentation/SlideShow.h"
#include "game/presentation/SlideShowManager.h"
#include "support_venue_folder.h"

using namespace Vyx;
using namespace Vyx::Game;
using namespace Vyx::Game::Test;

namespace {

// Hands out a pooled object with one reference that the caller has to release, which is why the
// fixtures below gather such objects in a list or release them by name.
template <class T> T* make() { return T::instantiateFromPool(nullptr); }

// ---- slide motion -------------------------------------------------------------------------

struct Motion : VenueFolder
{
    void TearDown() override
    {
        for (Core::kqObject* o : owned)
            o->release();
        VenueFolder::TearDown();
    }
    // Builds a record with just the fields these tests vary and keeps its reference in owned, so a
    // test can pass the pointer around without releasing it. The default damper of 1 leaves the
    // speed alone.
    Data::SlideAnimation* animation(Math::kqVec3f velocity, Data::SlideAnimationLoop loop, float damper = 1.0f)
    {
        Data::SlideAnimation* a = make<Data::SlideAnimation>();
        a->_velocity = velocity;
        a->_loop = loop;
        a->_damper = damper;
        owned.push_back(a);
        return a;
    }
    std::vector<Core::kqObject*> owned;
    SlideJitterSource random;
};

TEST_F(Motion, TheEdgesClampBounceOrLetTheSlideRunOn)
{
    // x and y speeds are pixels a second, so 100 moves 10 in a 0.1 s frame; a z speed of -10
    // changes the zoom by -0.1 in the same time. The lower bounds are screen size less slide size,
    // 320 - 512 = -192 and 480 - 512 = -32, and the upper bound is 0. Three clamp frames at -1000
    // would reach -300 and are held at those lower bounds.
    struct Case
    {
        const char* what;
        Math::kqVec3f velocity;
        Data::SlideAnimationLoop loop;
        int32_t w, h;
        int frames;
        Math::kqVec3f position; // after the frames of 0.1 s
        Math::kqVec3f signs;
    } cases[] = {
        // Zoom below 1 is set to 1 and turns: 1 - 0.1 -> 1, then up by 0.1 a frame.
        {"bounce", {0, 0, -10}, Data::ANIMLOOP_Bounce, 512, 512, 1, {0, 0, 1}, {1, 1, -1}},
        {"bounce on", {0, 0, -10}, Data::ANIMLOOP_Bounce, 512, 512, 3, {0, 0, 1.2f}, {1, 1, -1}},
        // A pan to the right hits the upper bound 0 and turns left (record speed above 0).
        {"bounce x", {50, 0, 0}, Data::ANIMLOOP_Bounce, 512, 512, 2, {-5, 0, 1}, {-1, 1, 1}},
        {"no clamp", {100, 0, -10}, Data::ANIMLOOP_NoClamp, 512, 512, 2, {20, 0, 0.8f}, {1, 1, 1}},
        {"clamp", {-1000, -1000, 0}, Data::ANIMLOOP_Clamp, 512, 512, 3, {-192, -32, 1}, {1, 1, 1}},
        // A slide of the screen's size cannot pan: both bounds are 0.
        {"320 x 480", {-50, -50, 0}, Data::ANIMLOOP_Clamp, 320, 480, 4, {0, 0, 1}, {1, 1, 1}},
        {"320 x 480 bounce", {-50, 50, 0}, Data::ANIMLOOP_Bounce, 320, 480, 1, {0, 0, 1}, {-1, -1, 1}},
    };
    for (const Case& c : cases)
    {
        SceneSlideAnimationScratch scratch;
        Data::SlideAnimation* a = animation(c.velocity, c.loop);
        startSlideAnimation(scratch, a, 0);
        for (int i = 0; i < c.frames; ++i)
            updateSlideAnimation(scratch, a, 0.1f, c.w, c.h, random);
        EXPECT_NEAR(scratch.position.x, c.position.x, 1e-4) << c.what;
        EXPECT_NEAR(scratch.position.y, c.position.y, 1e-4) << c.what;
        EXPECT_NEAR(scratch.position.z, c.position.z, 1e-4) << c.what;
        EXPECT_EQ(scratch.signs.x, c.signs.x) << c.what;
        EXPECT_EQ(scratch.signs.y, c.signs.y) << c.what;
        EXPECT_EQ(scratch.signs.z, c.signs.z) << c.what;
    }
}

// The speed has to fall with elapsed time and not by a fixed factor per frame: 1.4 s is 42, 84 or
// 168 frames here, and a per-frame factor would give three different speeds. A decay of exp(-0.5 *
// t) leaves 100 * 0.497 = 49.7, inside the tolerance of 1.5.
TEST_F(Motion, ADamperOfAHalfHalvesTheSpeedInAboutOnePointFourSecondsAtAnyFrameRate)
{
    for (int rate : {30, 60, 120})
    {
        SceneSlideAnimationScratch scratch;
        Data::SlideAnimation* a = animation({100, 0, 0}, Data::ANIMLOOP_NoClamp, 0.5f);
        startSlideAnimation(scratch, a, 0);
        const int frames = int(std::lround(1.4 * rate));
        for (int i = 0; i < frames; ++i)
            updateSlideAnimation(scratch, a, 1.0f / float(rate), 512, 512, random);
        EXPECT_NEAR(scratch.velocity.x, 50.0f, 1.5f) << rate << " frames a second";
        // A damper of 1 keeps the speed.
        Data::SlideAnimation* kept = animation({100, 0, 0}, Data::ANIMLOOP_NoClamp);
        SceneSlideAnimationScratch steady;
        startSlideAnimation(steady, kept, 0);
        for (int i = 0; i < frames; ++i)
            updateSlideAnimation(steady, kept, 1.0f / float(rate), 512, 512, random);
        EXPECT_FLOAT_EQ(steady.velocity.x, 100.0f);
    }
}

TEST_F(Motion, OverlayOffsetsWrapInsideTwoAndTheAngleInside360)
{
    Data::SlideOverlay* overlay = make<Data::SlideOverlay>();
    owned.push_back(overlay);
    // Both offsets start inside the range but close to its ends and move 0.3 a step, so 100 steps
    // carry them 30 in opposite directions and through many wraps. The angle turns 50 degrees a
    // step, 5000 in all.
    overlay->_texcoordOffset = {1.5f, -1.5f, 0.25f};
    overlay->_texcoordVelocity = {3, -3, 1};
    overlay->_texcoordRotation = 500;
    Attrs::kqTextureMatrixAttr* matrix = make<Attrs::kqTextureMatrixAttr>();
    Sg::kqAttrSet* set = make<Sg::kqAttrSet>();
    SlideOverlayScratch scratch;
    scratch.bind(set, matrix);
    scratch.reset();
    EXPECT_EQ(set->getAttrCount(), 1) << "the set keeps only its texture matrix";
    updateSlideOverlay(scratch, overlay, 0.5f);
    EXPECT_EQ(scratch.offset.x, 0.0f) << "inactive: nothing moves";
    startSlideOverlay(scratch, overlay);
    for (int i = 0; i < 100; ++i)
    {
        updateSlideOverlay(scratch, overlay, 0.1f);
        ASSERT_GT(scratch.offset.x, -2.0f);
        ASSERT_LT(scratch.offset.x, 2.0f);
        ASSERT_GT(scratch.offset.y, -2.0f);
        ASSERT_LT(scratch.offset.y, 2.0f);
        ASSERT_LT(std::fabs(scratch.angle), 360.0f);
    }
    EXPECT_NEAR(scratch.offset.z, 0.25f + 10.0f, 1e-3) << "z is not wrapped";
    // The matrix: the texture turned about its centre and scrolled by the offset.
    Math::kqVec3f centre;
    // The centre of the texture is the fixed point of the turn, so whatever the angle is, just the
    // offset remains in the result.
    matrix->_m.transformPoint({0.5f, 0.5f, 0}, centre);
    EXPECT_NEAR(centre.x, scratch.offset.x + 0.5f, 1e-4);
    EXPECT_NEAR(centre.y, scratch.offset.y + 0.5f, 1e-4);
    // Unbound first, so the scratch does not hold on to the matrix and set once the test gives
    // them up.
    scratch.bind(nullptr, nullptr);
    matrix->release();
    set->release();
}

TEST_F(Motion, JitterRepeatsFromItsSeedAndStaysAtItsLastValueWithoutFrequency)
{
    Data::SlideAnimation* a = animation({0, 0, 0}, Data::ANIMLOOP_NoClamp);
    a->_jitterMagnitude = 8;
    a->_jitterFrequency = 10;
    SceneSlideAnimationScratch first, second;
    // Two sources made alike deliver the same sequence; each scratch uses its own, because a
    // shared one would hand alternate values to the two.
    SlideJitterSource one, two;
    for (int i = 0; i < 30; ++i)
    {
        updateSlideAnimation(first, a, 1.0f / 30, 512, 512, one);
        updateSlideAnimation(second, a, 1.0f / 30, 512, 512, two);
    }
    EXPECT_EQ(first.position.x, second.position.x);
    EXPECT_EQ(first.position.y, second.position.y);
    EXPECT_NEAR(std::hypot(first.jitter.x, first.jitter.y), 8.0f, 1e-3) << "a unit direction times the magnitude";
    EXPECT_EQ(first.jitter.z, 0.0f);
    // Frequency 0: the jitter keeps its value (zero after a reset).
    a->_jitterFrequency = 0;
    const Math::kqVec3f kept = first.jitter;
    updateSlideAnimation(first, a, 1.0f, 512, 512, one);
    EXPECT_EQ(first.jitter.x, kept.x);
    SceneSlideAnimationScratch fresh;
    // A fresh scratch has no earlier jitter to keep, so with zero velocity the slide stays exactly
    // at the origin, even though source one has already been used.
    updateSlideAnimation(fresh, a, 1.0f, 512, 512, one);
    EXPECT_EQ(fresh.position.x, 0.0f);
    EXPECT_EQ(fresh.position.y, 0.0f);
}

TEST_F(Motion, TheSlideTurnsAboutItsCentreAndTheCameraMovesBothLayers)
{
    Math::kqMatrix44f venueMatrix = Math::kqMatrix44fIdentity, avatarMatrix = Math::kqMatrix44fIdentity;
    CameraSlideAnimationScratch camera;
    // The scratch keeps plain pointers to both matrices, so they are declared before it and
    // outlive it. One update writes both, which keeps avatar and venue in step.
    camera.matrix = &venueMatrix;
    camera.avatarMatrix = &avatarMatrix;
    Data::SlideAnimation* a = animation({0, 0, 0}, Data::ANIMLOOP_NoClamp);
    a->_rotation = 90;
    startSlideAnimation(camera, a, -96); // the centred slide's shift: (320 - 512) / 2
    EXPECT_EQ(camera.position.x, -96.0f);
    updateSlideAnimation(camera, a, 1.0f, 512, 512, random);
    EXPECT_FLOAT_EQ(camera.angle, 90.0f);
    Math::kqVec3f centre;
    venueMatrix.transformPoint({256, 256, 0}, centre);
    // 256 - 96 = 160, the middle of the 320 wide screen. A turn about the corner instead would
    // swing the centre away.
    EXPECT_NEAR(centre.x, 256 - 96, 1e-3) << "the centre only shifts";
    EXPECT_NEAR(centre.y, 256, 1e-3);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(avatarMatrix[i], venueMatrix[i]);
    camera.reset();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(avatarMatrix[i], Math::kqMatrix44fIdentity[i]);
    EXPECT_EQ(camera.position.z, 1.0f);
    // A zoom step never takes the zoom to zero.
    Data::SlideAnimation* deep = animation({0, 0, 0}, Data::ANIMLOOP_NoClamp);
    // The offset takes the starting zoom below zero, so the start holds it at 0.0001 and the
    // matrix keeps a positive scale.
    deep->_offset = {0, 0, -50};
    startSlideAnimation(camera, deep, 0);
    EXPECT_FLOAT_EQ(camera.position.z, 0.0001f);
}

// ---- the looks by name --------------------------------------------------------------------

std::string look(const char* key, const char* extra = "")
{
    // The key serves twice: as refname, which references such as this.Intro resolve, and as
    // _eventKey, which findLook searches by. extra goes in before the closing tag, so it has to be
    // complete var lines.
    return std::string("\t<object refname=\"") + key + "\" type=\"SlideShowLook\" root=\"true\">\n" +
           "\t\t<var name=\"_eventKey\" value=\"" + key + "\"/>\n" + extra + "\t</object>\n";
}

struct Looks : VenueFolder
{
    void TearDown() override
    {
        // The manager is one shared instance that keeps its loaded looks; released here, it cannot
        // carry them into the next test.
        SlideShowManager::release();
        VenueFolder::TearDown();
    }
};

TEST_F(Looks, TheFrontEndAndTheSongPairsLoadByName)
{
    // The special looks and the slides list refer to looks defined elsewhere in the same file. The
    // checks compare pointers with what findLook returns: a reference has to lead to the same
    // object, not to a copy.
    const std::string special = "\t<object refname=\"special\" type=\"SpecialSlideshowLooks\" root=\"true\">\n"
                                "\t\t<var name=\"_introLook\" ref=\"this.Intro\"/>\n"
                                "\t\t<var name=\"_songSuccessLook\" ref=\"this.Win\"/>\n"
                                "\t\t<var name=\"_songSuccessLook2G\" ref=\"this.Win2G\"/>\n"
                                "\t\t<var name=\"_starPowerSlideshowLook\" ref=\"this.slides\"/>\n\t</object>\n"
                                "\t<object refname=\"slides\" type=\"SlideShowLookList\" count=\"2\">\n"
                                "\t\t<listitem ref=\"this.Intro\"/>\n\t\t<listitem ref=\"this.Win\"/>\n\t</object>\n";
    // The front-end file has no special looks, so each getter built on them has to answer null
    // instead of reading through a missing object.
    writeKqx(SlideShowManager::kFrontEndData, look("Menu"));
    writeKqx("Kqx/Song_SlideShowData3GS.kqx",
             look("Intro", "\t\t<var name=\"_transition\" value=\"TRANSITION_CameraFlash\"/>\n") + look("Win") +
                 look("Win2G") + special);
    SlideShowManager* manager = SlideShowManager::getInstance();
    manager->loadFrontEndLooks();
    EXPECT_EQ(manager->getDataFileName(), SlideShowManager::kFrontEndData);
    ASSERT_NE(manager->findLook("Menu"), nullptr);
    EXPECT_EQ(manager->getSpecialLooks(), nullptr);
    EXPECT_EQ(manager->getStarPowerSlideshowLook(0), nullptr);
    EXPECT_EQ(manager->getSongSuccessLook(), nullptr);

    // The song's pair replaces it; the programmable device reads "3GS" (decision: the pipeline
    // alone decides, a forced slide show does not).
    for (int twice = 0; twice < 2; ++twice)
    {
        // The second round reloads the same song: the count stays 3 and the list length 2, so a
        // load replaces what was there and does not add to it.
        manager->loadSongLooks("Song");
        EXPECT_EQ(manager->getDataFileName(), "Kqx/Song_SlideShowData3GS.kqx");
        EXPECT_EQ(manager->findLook("Menu"), nullptr);
        ASSERT_NE(manager->findLook("Intro"), nullptr);
        EXPECT_EQ(manager->findLook("Intro")->_transition, Data::TRANSITION_CameraFlash);
        EXPECT_EQ(manager->getIntroLook(), manager->findLook("Intro"));
        EXPECT_EQ(manager->getStarPowerSlideshowLookCount(), 2);
        EXPECT_EQ(manager->getStarPowerSlideshowLook(1), manager->findLook("Win"));
        // The list has two entries, so 2 is the first index past the end; it and -1 give null.
        EXPECT_EQ(manager->getStarPowerSlideshowLook(2), nullptr);
        EXPECT_EQ(manager->getStarPowerSlideshowLook(-1), nullptr);
        EXPECT_EQ(manager->getSongSuccessLook(), manager->findLook("Win"));
        EXPECT_EQ(manager->getLookCount(), 3);
    }
    // A forced slide show on a programmable device still reads the "3GS" file.
    Data::SystemDataManager::get()->getData()->_forceSlideShowEnable = true;
    manager->loadSongLooks("Song");
    EXPECT_EQ(manager->getDataFileName(), "Kqx/Song_SlideShowData3GS.kqx");
    Data::SystemDataManager::get()->getData()->_forceSlideShowEnable = false;
    // A slide device reads the unsuffixed file and its own song-success look.
    writeKqx("Kqx/Song_SlideShowData.kqx", look("Intro") + look("Win") + look("Win2G") + special);
    FixedFunctionRender slideDevice;
    RenderSystem* previous = gameServices().render;
    // slideDevice is a local object, so the services must stop pointing at it before the test
    // ends; previous goes back as soon as the device-dependent checks are done.
    gameServices().render = &slideDevice;
    manager->loadSongLooks("Song");
    EXPECT_EQ(manager->getDataFileName(), "Kqx/Song_SlideShowData.kqx");
    // Both song files carry the same special text, so the switch from Win to Win2G comes from the
    // device and not from the data.
    EXPECT_EQ(manager->getSongSuccessLook(), manager->findLook("Win2G"));
    gameServices().render = previous;
    EXPECT_EQ(SlideShowManager::songDataName("Song", false), "Kqx/Song_SlideShowData.kqx");
    EXPECT_EQ(SlideShowManager::songMaterialsName("Song", true), "Materials/slideshow_materials_Song_3GS.kqz");
    EXPECT_EQ(SlideShowManager::songMaterialsName("Song", false), "Materials/slideshow_materials_Song.kqz");

    // A song without a data file: every lookup answers none.
    manager->loadSongLooks("Other");
    // A load that finds no file still drops the song that was there: looks, intro look and file
    // name are all empty afterwards.
    EXPECT_EQ(manager->getLookCount(), 0);
    EXPECT_EQ(manager->getIntroLook(), nullptr);
    EXPECT_EQ(manager->getDataFileName(), "");
}

TEST_F(Looks, AKeyUsedTwiceKeepsTheLaterLook)
{
    // The refnames differ and the event keys agree, so this is a clash of keys alone. The later
    // object in the file takes the place of the earlier one, and the count is 1, not 2.
    writeKqx(SlideShowManager::kFrontEndData,
             look("Same", "\t\t<var name=\"_transition\" value=\"TRANSITION_None\"/>\n") +
                 std::string("\t<object refname=\"Later\" type=\"SlideShowLook\" root=\"true\">\n"
                             "\t\t<var name=\"_eventKey\" value=\"Same\"/>\n"
                             "\t\t<var name=\"_transition\" value=\"TRANSITION_FadeOutIn\"/>\n\t</object>\n"));
    SlideShowManager* manager = SlideShowManager::getInstance();
    manager->loadFrontEndLooks();
    ASSERT_NE(manager->findLook("Same"), nullptr);
    EXPECT_EQ(manager->findLook("Same")->_transition, Data::TRANSITION_FadeOutIn);
    EXPECT_EQ(manager->getLookCount(), 1);
}

// Before: the names went into 128-byte buffers they "must fit"; a longer one was cut and would
// load another file. Now it loads nothing, reported, and the looks are empty.
TEST_F(Looks, ASongNameThatDoesNotFitTheNameBufferLoadsNothing)
{
    // The fixed part of the name is 25 characters, so fits is 102 long and the full name 127; over
    // makes it 128, one more than fits beside the closing zero.
    const std::string fits(127 - std::string("Kqx/_SlideShowData3GS.kqx").size(), 's');
    const std::string over = fits + "s";
    writeKqx(SlideShowManager::songDataName(fits, true), look("Fits"));
    SlideShowManager* manager = SlideShowManager::getInstance();
    manager->loadSongLooks(fits);
    EXPECT_NE(manager->findLook("Fits"), nullptr) << "127 characters and the zero fit";
    log.clear();
    // A file waits under the name cut to 127 characters. A loader that shortened the name would
    // find it and deliver the look Cut, so an absent look proves more than a missing file would.
    writeKqx(SlideShowManager::songDataName(over, true).substr(0, 127), look("Cut"));
    manager->loadSongLooks(over);
    EXPECT_EQ(manager->getLookCount(), 0);
    EXPECT_EQ(manager->findLook("Cut"), nullptr);
    EXPECT_EQ(manager->getDataFileName(), "");
    bool reported = false;
    for (const std::string& line : log)
        reported = reported || line.find("nothing loaded") != std::string::npos;
    EXPECT_TRUE(reported);
    EXPECT_FALSE(fitsSlidePathBuffer(std::string(200, 'm'), "slide-show materials file"));
    EXPECT_TRUE(fitsSlidePathBuffer(std::string(127, 'm'), "slide-show materials file"));
}

// ---- a look's life ------------------------------------------------------------------------

struct Slides : VenueFolder
{
    // Order matters: the metadata is registered before the first engine object comes from a pool,
    // and the render system exists before the slide show that takes it by reference.
    void SetUp() override
    {
        VenueFolder::SetUp();
        Gfx::kqGfxRegister();
        Attrs::kqAttrsRegister();
        Sg::kqSgRegisterMetaObjects();
        Data::SystemDataManager::get()->getData()->_totalIntroTimeMs = 0;
        render = std::make_unique<GameRenderSystem>();
        slides = std::make_unique<SlideShow>(*render);
        composite = make<Sg::kqAttrSet>();
        background = make<Sg::kqAttrSet>();
        flash = make<Sg::kqAttrSet>();
        flashColour = make<Attrs::kqColorAttr>();
        venueMotion = make<Sg::kqTransform>();
        venueMotion->_m = Math::kqMatrix44fIdentity;
        for (int i = 0; i < 3; ++i)
        {
            overlaySets[i] = make<Sg::kqAttrSet>();
            overlayMatrices[i] = make<Attrs::kqTextureMatrixAttr>();
        }
        quad = make<Sg::kqAttrSet>();
        // Plain nodes fill the roles of a composite, so tests can look at what the slide show
        // hangs under them. The fixture keeps its own reference to each and releases it in
        // TearDown.
        SlideComposite parts;
        parts.composite = composite;
        parts.background = background;
        parts.venueMotion = venueMotion;
        parts.flash = flash;
        parts.flashColour = flashColour;
        parts.overlayQuad = quad;
        for (int i = 0; i < 3; ++i)
            parts.overlays[i] = overlaySets[i], parts.overlayMatrices[i] = overlayMatrices[i];
        slides->bindComposite(parts);
        timer = std::make_unique<GameTimer>(0);
        timer->start();
        // Two clocks are set by hand. The game timer decides when a look is due, and _secondsDelta
        // decides how far slides, overlays and transitions move in one updateSlides call; a test
        // can move either without the other.
        Data::GameTime::getInstance()->_gameTime->_secondsDelta = 0.1f;
    }
    void TearDown() override
    {
        // The slide show refers to the render system and the composite's nodes, so it goes first,
        // then the render system, and the nodes after both.
        slides.reset();
        render.reset();
        timer.reset();
        for (Core::kqObject* o : std::initializer_list<Core::kqObject*>{composite, background, flash, flashColour,
                                                                        venueMotion, quad})
            o->release();
        for (int i = 0; i < 3; ++i)
            overlaySets[i]->release(), overlayMatrices[i]->release();
        for (Core::kqObject* o : owned)
            o->release();
        SlideShowManager::release();
        VenueFolder::TearDown();
    }
    // Song time moves to ms (game timer 0).
    void at(int32_t ms) { timer->shift(ms - int32_t(std::lround(timer->getElapsed() * 1000.0f))); }
    // The returned look belongs to owned and lives until TearDown, so it can stay pending or shown
    // across updates without a further reference from the test.
    Data::SlideShowLook* newLook(Data::SlideTransition transition = Data::TRANSITION_None)
    {
        Data::SlideShowLook* l = make<Data::SlideShowLook>();
        l->_transition = transition;
        owned.push_back(l);
        return l;
    }
    Data::SlideAnimation* panning()
    {
        Data::SlideAnimation* a = make<Data::SlideAnimation>();
        a->_velocity = {-10, 0, 0};
        owned.push_back(a);
        return a;
    }

    std::unique_ptr<GameRenderSystem> render;
    std::unique_ptr<SlideShow> slides;
    std::unique_ptr<GameTimer> timer;
    Sg::kqAttrSet* composite = nullptr;
    Sg::kqAttrSet* background = nullptr;
    Sg::kqAttrSet* flash = nullptr;
    Attrs::kqColorAttr* flashColour = nullptr;
    Sg::kqTransform* venueMotion = nullptr;
    Sg::kqAttrSet* overlaySets[3] = {};
    Attrs::kqTextureMatrixAttr* overlayMatrices[3] = {};
    Sg::kqAttrSet* quad = nullptr;
    std::vector<Core::kqObject*> owned;
};

bool hasChild(Sg::kqAttrSet* parent, Sg::kqNode* child)
{
    for (int32_t i = 0; i < parent->getChildCount(); ++i)
        if (parent->getChild(i) == child)
            return true;
    return false;
}

TEST_F(Slides, TwoLooksWithoutForceKeepTheFirstAndAForcedOneReplacesIt)
{
    slides->setMode(true);
    Data::SlideShowLook* first = newLook();
    Data::SlideShowLook* second = newLook();
    // The forced look replaces the pending one and its time, but the first pending time stays
    // 5000: it belongs to the whole wait, not to the look that is waiting now.
    struct Step
    {
        Data::SlideShowLook* look;
        int32_t time;
        bool force;
        Data::SlideShowLook* pending;
        int32_t pendingTime, firstTime;
    } steps[] = {
        {first, 5000, false, first, 5000, 5000},
        {second, 6000, false, first, 5000, 5000}, // dropped
        {second, 7000, true, second, 7000, 5000}, // forced
    };
    for (const Step& s : steps)
    {
        slides->scheduleSlideLook(s.look, s.time, s.force);
        EXPECT_EQ(slides->getPendingLook(), s.pending) << s.time;
        EXPECT_EQ(slides->getPendingTimeMs(), s.pendingTime) << s.time;
        EXPECT_EQ(slides->getFirstPendingTimeMs(), s.firstTime) << s.time;
        EXPECT_TRUE(slides->isPassRequested());
    }
    // The pass starts 3000 ms ahead; the look shows at its time.
    at(3999);
    slides->updateSlides();
    EXPECT_TRUE(slides->isPassRequested());
    at(4000);
    // At 7000 - 3000 = 4000 exactly, the pass request is used up and becomes a scene draw request.
    // At 3999 it was still waiting.
    slides->updateSlides();
    EXPECT_FALSE(slides->isPassRequested());
    EXPECT_TRUE(render->isSceneDrawRequested());
    EXPECT_EQ(slides->getShownLook(), nullptr);
    at(7000);
    slides->updateSlides();
    EXPECT_EQ(slides->getShownLook(), second) << "a first look shows though its slide is unfinished";
    EXPECT_TRUE(render->isSlideCopyRequested());
    EXPECT_FALSE(slides->isLookPending());
    EXPECT_EQ(slides->getFirstPendingTimeMs(), 0);
}

TEST_F(Slides, ALookDueWhileThePassIsUnfinishedWaitsAndTheShownSlideFreezes)
{
    slides->setMode(true);
    Data::SlideShowLook* shown = newLook();
    shown->_venueAnimation = panning();
    // The look now holds the animation as well as owned does; without a second reference the two
    // releases at the end would be one too many.
    shown->_venueAnimation->addRef();
    slides->scheduleSlideLook(shown, 0, false);
    slides->updateSlides();
    ASSERT_EQ(slides->getShownLook(), shown);
    slides->updateSlides();
    const float moving = slides->venue.position.x;
    EXPECT_LT(moving, 0.0f);
    EXPECT_NE(venueMotion->_m[12], 0.0f) << "the venue slide's transform follows";

    Data::SlideShowLook* next = newLook();
    slides->scheduleSlideLook(next, 1000, false);
    // Set by hand, this request plays the part of a slide pass still being drawn. While it stands,
    // next is due but cannot be shown.
    render->requestSceneDraw(true); // its slide pass runs
    at(1000);
    slides->updateSlides();
    EXPECT_EQ(slides->getShownLook(), shown) << "waits for the pass";
    EXPECT_TRUE(slides->isFrozen(1000));
    at(1100);
    // The update still gets a _secondsDelta of 0.1, so an unfrozen slide would have moved by
    // another -1.
    slides->updateSlides();
    EXPECT_EQ(slides->venue.position.x, moving + 0.0f) << "frozen from its due time";
    // Song time can go backwards: the shift is the difference, about -200 ms. Frozen is judged by
    // the time given against the due time of 1000, so 900 is not frozen.
    at(900);
    EXPECT_FALSE(slides->isFrozen(900));
    at(1200);
    render->requestSceneDraw(false); // the pass is complete
    slides->updateSlides();
    EXPECT_EQ(slides->getShownLook(), next);
    EXPECT_EQ(slides->venue.position.x, 0.0f) << "the new look starts from rest";
}

TEST_F(Slides, TransitionsFlashOpaqueThenFadeAndASuppressedOneShowsNothing)
{
    slides->setMode(true);
    // state and rgb go together: the flash is white, the fade black. Suppression turns the same
    // CameraFlash record into no transition at all.
    struct Case
    {
        Data::SlideTransition transition;
        bool suppressed;
        int32_t state;
        float rgb;
    } cases[] = {
        {Data::TRANSITION_CameraFlash, false, SlideShow::kCameraFlash, 1},
        {Data::TRANSITION_FadeOutIn, false, SlideShow::kFadeOutIn, 0},
        {Data::TRANSITION_None, false, SlideShow::kNoTransition, 0},
        {Data::TRANSITION_CameraFlash, true, SlideShow::kNoTransition, 0},
    };
    for (const Case& c : cases)
    {
        slides->setTransitionsSuppressed(c.suppressed);
        slides->applySlideShowLook(newLook(c.transition));
        EXPECT_EQ(slides->getTransitionState(), c.state) << c.transition << c.suppressed;
        // The flash node hangs under the composite just while a transition runs, so an idle slide
        // show draws no extra layer.
        EXPECT_EQ(hasChild(composite, flash), c.state != SlideShow::kNoTransition) << c.transition << c.suppressed;
        if (c.state == SlideShow::kNoTransition)
            continue;
        // Opaque for 0.2 s, half at 0.3 s, gone at 0.4 s.
        const struct { float dt, alpha; } frames[] = {{0.1f, 1.0f}, {0.2f, 0.5f}};
        // Time adds up over the frames: 0.1 s lies in the opaque part, 0.1 + 0.2 = 0.3 s is
        // halfway from 0.2 to 0.4, and the 0.1 s update after the loop reaches the end at 0.4.
        for (const auto& f : frames)
        {
            Data::GameTime::getInstance()->_gameTime->_secondsDelta = f.dt;
            slides->updateSlides();
            EXPECT_NEAR(flashColour->_color.w, f.alpha, 1e-4) << c.transition;
            EXPECT_EQ(flashColour->_color.x, c.rgb);
        }
        Data::GameTime::getInstance()->_gameTime->_secondsDelta = 0.1f;
        slides->updateSlides();
        EXPECT_EQ(slides->getTransitionState(), SlideShow::kNoTransition);
        EXPECT_FALSE(hasChild(composite, flash));
    }
    // The last case left suppression on, which would hide the flash expected next.
    slides->setTransitionsSuppressed(false);
    // Leaving slide-show mode flashes white (over layer 11 of a started render system).
    slides->setMode(false);
    EXPECT_EQ(slides->getTransitionState(), SlideShow::kCameraFlash);
    EXPECT_EQ(flashColour->_color.x, 1.0f);
}

TEST_F(Slides, ALookWithoutObjectShowsTheLiveSlideAndOverlaysScrollUnderTheirMaterials)
{
    slides->setMode(true);
    slides->applySlideShowLook(nullptr);
    EXPECT_TRUE(slides->isBackgroundLive());
    EXPECT_EQ(slides->getTransitionState(), SlideShow::kNoTransition);

    // A material with its two pass lists: a colour on the instance, the effect's texture state
    // and blend state (the composite sets blending itself).
    Attrs::kqColorAttr* colour = make<Attrs::kqColorAttr>();
    Attrs::kqTextureStateAttr* texturing = make<Attrs::kqTextureStateAttr>();
    Attrs::kqBlendStateAttr* blending = make<Attrs::kqBlendStateAttr>();
    // The lists and the technique instance are the owned parts their holders were made with.
    Attrs::kqAttrList* instanceList = make<Attrs::kqAttrList>();
    instanceList->append(colour);
    Sg::kqTechniquePass* pass = make<Sg::kqTechniquePass>();
    pass->_attrs->append(texturing);
    pass->_attrs->append(blending);
    Sg::kqTechnique* technique = make<Sg::kqTechnique>();
    technique->_passList->append(pass);
    Sg::kqEffect* effect = make<Sg::kqEffect>();
    effect->_techniqueList->append(technique);
    Data::SlideMaterial* material = make<Data::SlideMaterial>();
    Sg::kqTechniqueInstance* instance = material->_techniqueInstance;
    ASSERT_NE(instance, nullptr);
    instance->_materialPass->append(instanceList);
    instance->_effect = effect;
    // _effect is set as a plain pointer, so the reference that the instance holds has to be added
    // by hand.
    effect->addRef();
    // A fresh material's instance has no pass list entries and no effect.
    Data::SlideMaterial* bare = make<Data::SlideMaterial>();
    Core::kqHandle full, empty, none;
    full.setObject(material);
    empty.setObject(bare);

    Sg::kqAttrSet* set = make<Sg::kqAttrSet>();
    // The result is the number of attributes put on the set: the instance's list comes first, then
    // the effect's pass, and of the three attributes the blend state is left out.
    EXPECT_EQ(SlideShow::applySlideMaterial(set, full), 2);
    ASSERT_EQ(set->getAttrCount(), 2);
    EXPECT_EQ(set->getAttr(0), colour);
    EXPECT_EQ(set->getAttr(1), texturing);
    EXPECT_FALSE(SlideShow::isBlankSlideMaterial(full));
    // Before: a material without technique instance, pass list or effect was read through.
    EXPECT_EQ(SlideShow::applySlideMaterial(set, empty), 0);
    EXPECT_TRUE(SlideShow::isBlankSlideMaterial(empty));
    EXPECT_TRUE(SlideShow::isBlankSlideMaterial(none));
    Data::SlideMaterial* withoutInstance = make<Data::SlideMaterial>();
    // The material made this instance itself, so it is released before the pointer is cleared;
    // clearing alone would leak it.
    withoutInstance->_techniqueInstance->release();
    withoutInstance->_techniqueInstance = nullptr;
    Core::kqHandle noInstance;
    noInstance.setObject(withoutInstance);
    EXPECT_TRUE(SlideShow::isBlankSlideMaterial(noInstance));
    EXPECT_EQ(SlideShow::applySlideMaterial(set, noInstance), 0);
    withoutInstance->release();
    // Taken out without a release and put back below, so the reference count does not change and
    // the later releases still balance.
    instance->_effect = nullptr;
    EXPECT_TRUE(SlideShow::isBlankSlideMaterial(full)) << "no effect";
    EXPECT_EQ(SlideShow::applySlideMaterial(set, full), 0);
    instance->_effect = effect;

    // A look with a static background and a scrolling composite overlay.
    Data::SlideShowLook* l = newLook();
    l->_staticBackground = full;
    // The overlays go straight into the look's fields and not into owned, so their one reference
    // belongs to the look.
    l->_compositeOverlay = make<Data::SlideOverlay>();
    l->_compositeOverlay->_material = full;
    l->_compositeOverlay->_texcoordVelocity = {0.5f, 0, 0};
    l->_venueOverlay = make<Data::SlideOverlay>();
    l->_venueOverlay->_material = empty; // blank: skipped
    slides->applySlideShowLook(l);
    EXPECT_FALSE(slides->isBackgroundLive());
    // The quad carries the material onto the screen: it is a child where something is to be drawn
    // and absent under the blank venue overlay, which also stays inactive.
    EXPECT_TRUE(hasChild(background, quad));
    EXPECT_EQ(background->getAttrCount(), 2);
    EXPECT_TRUE(slides->overlays[SlideShow::kCompositeOverlay].active);
    EXPECT_TRUE(hasChild(overlaySets[SlideShow::kCompositeOverlay], quad));
    EXPECT_FALSE(slides->overlays[SlideShow::kVenueOverlay].active);
    EXPECT_FALSE(hasChild(overlaySets[SlideShow::kVenueOverlay], quad));
    slides->updateSlides();
    EXPECT_NEAR(slides->overlays[SlideShow::kCompositeOverlay].offset.x, 0.05f, 1e-6);
    slides->resetSlideShowLook();
    EXPECT_TRUE(slides->isBackgroundLive());
    EXPECT_EQ(overlaySets[SlideShow::kCompositeOverlay]->getAttrCount(), 1) << "only its texture matrix";

    // A first pass list that blends from ZERO is a blank overlay.
    Attrs::kqBlendFunctionAttr* zero = make<Attrs::kqBlendFunctionAttr>();
    zero->_src = Gfx::KQ_GFX_BLENDING_FUNCTION_ZERO;
    // The list is shared with the material's instance, so appending here changes full as well. The
    // effect is back in place, which leaves the ZERO source factor as the one reason for the blank
    // result: it multiplies the overlay's own colour away.
    instanceList->append(zero);
    EXPECT_TRUE(SlideShow::isBlankSlideMaterial(full));

    // These are the test's own references. instance is not among them because the material owns
    // it, and neither is l, which owned releases.
    for (Core::kqObject* o : std::initializer_list<Core::kqObject*>{
             colour, texturing, blending, instanceList, pass, technique, effect, material, bare, set, zero})
        o->release();
}

} // namespace
