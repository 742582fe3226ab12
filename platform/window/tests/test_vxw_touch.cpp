// Touches from SDL events: the left button is touch 0, fingers take touches 1-4, places are
// scaled to the 320x480 points and clamped; nothing else makes a touch.
#include <gtest/gtest.h>

#include <vector>

#include "platform/window/vxw.h"

namespace
{

SDL_Event mouseButton(bool down, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0)
{
    // Zeroing the whole event union first keeps the fields that are not set here the same in each
    // run.
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.which = which;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event mouseMotion(int x, int y, Uint32 which = 0)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.which = which;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

// Finger places are fractions of the window, not pixels, so 0.5, 0.5 is the middle, 160, 240 in
// points. The device defaults to 1, so tests that pass only an id have all their fingers on one
// device.
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y, SDL_TouchID device = 1)
{
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = device;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

// Runs the events in order through one mapper, whose held touches carry over from event to event
// and from one call to the next. The writes are joined in one list, and an ignored event adds
// nothing, so a test checks the size first and then indexes.
std::vector<vxw::TouchWrite> feed(vxw::TouchMapper& mapper, const std::vector<SDL_Event>& events)
{
    std::vector<vxw::TouchWrite> out;
    for (const SDL_Event& e : events)
    {
        vxw::TouchWrite w[vxw::kTouchSlots];
        int n = mapper.translate(e, w);
        out.insert(out.end(), w, w + n);
    }
    return out;
}

void expectWrite(const vxw::TouchWrite& w, int slot, bool down, float x, float y)
{
    // These are EXPECTs, so one wrong field does not hide the others.
    EXPECT_EQ(w.slot, slot);
    EXPECT_EQ(w.down, down);
    EXPECT_FLOAT_EQ(w.x, x);
    EXPECT_FLOAT_EQ(w.y, y);
}

} // namespace

TEST(VxwTouch, TheLeftButtonIsTouchZeroWhileHeld)
{
    // A mapper made without a size takes mouse places one to one: 40, 400 comes out as 40, 400.
    vxw::TouchMapper mapper;
    std::vector<vxw::TouchWrite> w = feed(mapper, {mouseMotion(5, 5), mouseButton(true, 40, 400), mouseMotion(60, 410),
                                                   mouseButton(false, 70, 420), mouseMotion(80, 430)});
    ASSERT_EQ(w.size(), 3u); // no touch from a motion without the button, nor after it
    expectWrite(w[0], 0, true, 40, 400);
    expectWrite(w[1], 0, true, 60, 410);
    expectWrite(w[2], 0, false, 70, 420);
    EXPECT_FALSE(mapper.isDown(0));
}

TEST(VxwTouch, OtherButtonsAndTouchMadeMouseEventsAreNoTouches)
{
    vxw::TouchMapper mapper;
    // The last event releases the left button, which was never taken as pressed, so even that must
    // write nothing.
    std::vector<vxw::TouchWrite> w =
        feed(mapper, {mouseButton(true, 10, 10, SDL_BUTTON_RIGHT), mouseButton(true, 10, 10, SDL_BUTTON_MIDDLE),
                      mouseButton(true, 10, 10, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID),
                      mouseMotion(20, 20, SDL_TOUCH_MOUSEID), mouseButton(false, 10, 10)});
    EXPECT_TRUE(w.empty());
}

TEST(VxwTouch, MousePlacesAreScaledToPointsAndClamped)
{
    struct Case
    {
        int windowW, windowH, x, y;
        float wantX, wantY;
    };
    // Each place is multiplied by 320 / windowW and 480 / windowH: in a 640x960 window 160, 240
    // becomes 80, 120, and in a 160x240 one it becomes 320, 480. The last two cases lie outside
    // the window and land on the nearest edge.
    const Case cases[] = {
        {320, 480, 160, 240, 160, 240}, {640, 960, 160, 240, 80, 120}, {160, 240, 160, 240, 320, 480},
        {320, 480, -30, 900, 0, 480},   {320, 480, 400, -1, 320, 0},
    };
    for (const Case& c : cases)
    {
        // A new mapper for each case, so no button is still held from the case before.
        vxw::TouchMapper mapper(c.windowW, c.windowH);
        std::vector<vxw::TouchWrite> w = feed(mapper, {mouseButton(true, c.x, c.y)});
        ASSERT_EQ(w.size(), 1u);
        expectWrite(w[0], 0, true, c.wantX, c.wantY);
    }
}

TEST(VxwTouch, AResizeRescalesTheMouse)
{
    vxw::TouchMapper mapper;
    SDL_Event resize{};
    resize.type = SDL_WINDOWEVENT;
    resize.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    // For this window event SDL carries the new width in data1 and the new height in data2. The
    // press at 320, 480 is then halved to 160, 240; without the rescale it would stay at 320, 480.
    resize.window.data1 = 640;
    resize.window.data2 = 960;
    std::vector<vxw::TouchWrite> w = feed(mapper, {resize, mouseButton(true, 320, 480)});
    ASSERT_EQ(w.size(), 1u);
    expectWrite(w[0], 0, true, 160, 240);
}

TEST(VxwTouch, FingersTakeTheLowestFreeSlotOfOneToFour)
{
    vxw::TouchMapper mapper;
    // The ids are out of order on purpose: the slot follows from which one is free, not from the
    // id. Finger 77 gives slot 1 back while 12 keeps slot 2, so finger 5 gets 1 and finger 6 has
    // to go on to 3.
    std::vector<vxw::TouchWrite> w = feed(mapper, {
                                                      finger(SDL_FINGERDOWN, 77, 0.5f, 0.5f),   // slot 1
                                                      finger(SDL_FINGERDOWN, 12, 0.25f, 1.0f),  // slot 2
                                                      finger(SDL_FINGERMOTION, 77, 0.0f, 0.75f), // slot 1
                                                      finger(SDL_FINGERUP, 77, 0.1f, 0.2f),     // slot 1 free
                                                      finger(SDL_FINGERDOWN, 5, 2.0f, -1.0f),   // slot 1 again
                                                      finger(SDL_FINGERDOWN, 6, 0.0f, 0.0f),    // slot 3
                                                      finger(SDL_FINGERDOWN, 8, 0.0f, 0.0f),    // slot 4
                                                      finger(SDL_FINGERDOWN, 9, 0.0f, 0.0f),    // none free
                                                      finger(SDL_FINGERMOTION, 9, 0.5f, 0.5f),  // never down
                                                      finger(SDL_FINGERUP, 1234, 0.5f, 0.5f),   // never down
                                                  });
    // Ten events give seven writes: the fifth finger down at once is dropped, and so are the
    // motion and the lift of fingers that hold no slot.
    ASSERT_EQ(w.size(), 7u);
    expectWrite(w[0], 1, true, 160, 240);
    expectWrite(w[1], 2, true, 80, 480);
    expectWrite(w[2], 1, true, 0, 360);
    // A lift is written at its own place, not the last one held: 0.1 * 320 = 32 and 0.2 * 480 =
    // 96.
    expectWrite(w[3], 1, false, 32, 96);
    expectWrite(w[4], 1, true, 320, 0); // clamped to the screen
    expectWrite(w[5], 3, true, 0, 0);
    expectWrite(w[6], 4, true, 0, 0);
    // Slot 0 stays with the mouse, even when the fingers have filled the other four.
    EXPECT_FALSE(mapper.isDown(0));
}

TEST(VxwTouch, MouseAndFingersAreApartAndReleaseAllLiftsEveryHeldTouch)
{
    vxw::TouchMapper mapper;
    // The mouse moves while a finger is down, which must change slot 0 alone.
    std::vector<vxw::TouchWrite> w =
        feed(mapper, {mouseButton(true, 10, 20), finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f), mouseMotion(30, 40)});
    ASSERT_EQ(w.size(), 3u);
    expectWrite(w[1], 1, true, 160, 240);
    vxw::TouchWrite lifted[vxw::kTouchSlots];
    // Each held touch is lifted at its last known place, in slot order: the mouse where its motion
    // left it, 30, 40, and the finger where it went down.
    ASSERT_EQ(mapper.releaseAll(lifted), 2);
    expectWrite(lifted[0], 0, false, 30, 40);
    expectWrite(lifted[1], 1, false, 160, 240);
    // The first call also cleared the held state, so a second one finds nothing to lift.
    EXPECT_EQ(mapper.releaseAll(lifted), 0);
}

TEST(VxwTouch, TheSameFingerIdOnTwoTouchDevicesIsTwoFingers)
{
    // Finger ids are each device's own: two screens both number their first finger 0.
    vxw::TouchMapper mapper;
    // Slots must be looked up by device and id together. By id alone, the second press would be
    // taken for the finger already in slot 1, and the lift on device 1 could end the wrong touch.
    std::vector<vxw::TouchWrite> w = feed(mapper, {
                                                      finger(SDL_FINGERDOWN, 0, 0.5f, 0.5f, 1),   // slot 1
                                                      finger(SDL_FINGERDOWN, 0, 0.25f, 0.25f, 2), // slot 2
                                                      finger(SDL_FINGERUP, 0, 0.5f, 0.5f, 1),     // slot 1 up
                                                      finger(SDL_FINGERMOTION, 0, 0.0f, 0.0f, 2), // slot 2
                                                      finger(SDL_FINGERMOTION, 0, 1.0f, 1.0f, 1), // lifted
                                                  });
    // The last motion comes from device 1, whose finger is already up, so it adds no fifth write
    // and must not move the finger on device 2.
    ASSERT_EQ(w.size(), 4u);
    expectWrite(w[0], 1, true, 160, 240);
    expectWrite(w[1], 2, true, 80, 120);
    expectWrite(w[2], 1, false, 160, 240);
    expectWrite(w[3], 2, true, 0, 0);
    EXPECT_FALSE(mapper.isDown(1));
    EXPECT_TRUE(mapper.isDown(2));
}
