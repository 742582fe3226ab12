#pragma once
// vxw: the game window on this host. An SDL2 window on X11 (Xvfb where there is no screen)
// whose X connection and window, from SDL_GetWindowWMInfo, are handed to vxg as the native
// window its EGL surface is made on; and the touches of the portrait screen made from SDL's
// mouse and finger events.
//
// SDL's own mouse/touch synthesis is off: the left mouse button is touch 0 and fingers are
// touches 1-4, so no press arrives twice. The window is the main thread's: open, close and
// event polling happen there.
#include <SDL.h>

#include <cstdint>

#include "platform/gfx/vxg.h"

namespace vxw
{

using Result = int;
inline constexpr Result kOk = 0;
inline constexpr Result kErrNoDisplay = 1; // SDL's X11 video did not start (no X server, bad DISPLAY)
inline constexpr Result kErrWindow = 2;    // the window could not be made
inline constexpr Result kErrNotX11 = 3;    // the window system is not X11 (no window for EGL)
inline constexpr Result kErrInvalidParam = 4;

struct WindowDesc
{
    const char* title = "Tunelark Zorva";
    int width = 320, height = 480; // in screen pixels (the game's points on this host)
    bool hidden = false;            // made without being shown (tests)
    // For a window presented from another thread than its events' (the game's render thread):
    // EGL gets an X connection of its own, so the presents' replies neither wake the event loop
    // nor wait for it to let go of the shared connection's lock. Without it (or when the second
    // connection cannot be opened) EGL presents on SDL's connection.
    bool ownPresentConnection = false;
};

struct Window;

// Opens SDL's video on X11 (the SDL_VIDEODRIVER environment variable still wins) and the
// window. On failure `*out` stays untouched and `lastError` names what failed and why.
Result windowOpen(const WindowDesc& desc, Window** out);
// Closes the window, then SDL's video (the EGL surface on it must be gone by then).
void windowClose(Window* window);
// The text of the last failure ("" when none).
const char* lastError();

// What vxg draws on: the window's X connection, window and visual, valid until the close.
vxg::NativeWindow* windowNative(Window* window);
void* windowNativeHandle(Window* window); // the same, as the device's native handle
SDL_Window* windowSdl(Window* window);
void windowSize(const Window* window, int* width, int* height);
// SDL's window id: events carry it.
uint32_t windowId(const Window* window);

// ---- touches ---------------------------------------------------------------------------
inline constexpr int kTouchSlots = 5;  // touch 0 the mouse, 1-4 fingers
inline constexpr float kPointsWide = 320.0f;
inline constexpr float kPointsHigh = 480.0f;

// One touch as the game's touch device takes it: slot, held, place in points.
struct TouchWrite
{
    int slot = 0;
    bool down = false;
    float x = 0.0f, y = 0.0f;
};

// Turns SDL events into touch writes. Mouse places are scaled from the window's size to
// 320x480 points; finger places (0-1 of the touch surface) to the same points. A finger
// (a device and its finger id) takes the lowest free slot of 1-4 while it is down (a fifth
// one is passed over). Every
// place is clamped to the screen.
class TouchMapper
{
public:
    explicit TouchMapper(int windowWidth = 320, int windowHeight = 480) { setWindowSize(windowWidth, windowHeight); }
    void setWindowSize(int width, int height);

    // The write of one event (0 or 1; resizes are taken in). X delivers a button's or a
    // finger's release to the window it was pressed in, so a lost focus lifts nothing.
    int translate(const SDL_Event& event, TouchWrite* out);
    // Lifts every held touch (at their last places; the window's end); answers how many.
    int releaseAll(TouchWrite* out);
    bool isDown(int slot) const { return slot >= 0 && slot < kTouchSlots && _down[slot]; }

private:
    TouchWrite write(int slot, bool down, float x, float y);
    float mouseX(int x) const;
    float mouseY(int y) const;

    int _width = 320, _height = 480;
    bool _down[kTouchSlots] = {};
    float _x[kTouchSlots] = {};
    float _y[kTouchSlots] = {};
    // A finger is its device's and its id together: each touch device numbers its own.
    SDL_FingerID _finger[kTouchSlots] = {};
    SDL_TouchID _device[kTouchSlots] = {};
};

} // namespace vxw
