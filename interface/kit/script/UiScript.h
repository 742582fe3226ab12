#pragma once
// The UI script (docs/formats/ui-script.md): a command a line that walks the kit's screens as
// a user would (taps by label or place, drags, typing, waits, expectations on the view tree,
// life-cycle events, screenshots and dumps). Parsed whole before anything runs.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Vyx::Kit {

struct UiCommand
{
    enum Kind : int32_t
    {
        kTapLabel,   // text: the label
        kTapPoint,   // x1, y1
        kDrag,       // x1, y1 to x2, y2 over ms
        kType,       // text: what is typed
        kKey,        // key
        kWaitScreen, // text: the screen's class
        kWaitLabel,  // text: the label
        kWaitNotification, // text: the notification's name
        kWaitMs,     // ms
        kWaitSong,   // ms: the song's time to reach
        kWaitPasses, // ms: how many game passes are to run
        kExpect,     // text: the label; hasText and expectText; state
        kLifecycle,  // lifecycle
        kScreenshot, // text: the file
        kDump,       // text: the file; texts
        kRun,        // argv: the program and its arguments (test builds only)
        kOpen,       // text: the screen's class; nib (test builds only)
    };
    enum Key : int32_t
    {
        kReturn,
    };
    enum Lifecycle : int32_t
    {
        kResign,
        kActive,
        kBackground,
        kForeground,
        kMemory,
    };
    enum State : int32_t
    {
        kAnyState, // no state asked
        kEnabled,
        kDisabled,
        kHidden,
    };

    Kind kind = kTapLabel;
    int32_t line = 0; // 1 for the file's first
    std::string text;
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0; // screen points
    int32_t ms = 0;
    // A wait's limit in seconds of the kit clock (`within S`); 0: the default.
    int32_t withinSeconds = 0;
    Key key = kReturn;
    Lifecycle lifecycle = kResign;
    bool hasText = false; // expect ... text T
    std::string expectText;
    State state = kAnyState;
    bool texts = false; // dump FILE texts: each view's text drawn alone beside the dump
    std::vector<std::string> argv; // run PROGRAM ARGS...
    std::string nib;               // open CLASS NIB

    // The command as a script line (words quoted where they must be); it parses back to the
    // same command.
    std::string toText() const;
};

struct UiScript
{
    // Screen points: the 320 x 480 portrait screen.
    static constexpr int32_t kScreenWidth = 320;
    static constexpr int32_t kScreenHeight = 480;
    // A wait's limit without `within`, and the longest one may ask (a day).
    static constexpr int32_t kWaitSeconds = 10;
    static constexpr int32_t kMaxWithinSeconds = 86400;

    std::vector<UiCommand> commands; // in file order

    // False with "line N: problem" in error; nothing is kept of a refused script.
    bool parse(std::string_view text, std::string& error);
};

// A word as a script writes it: bare when it reads back as itself, otherwise in double
// quotes with \" and \\.
std::string uiScriptWord(std::string_view word);

} // namespace Vyx::Kit
