#pragma once
// The messages the guitar input resolver and its sustain tracker broadcast. Note events are
// type 11; the data is the chart's Beat, a short-lived copy (released right after its
// broadcast, so receivers must not keep it) or null, as each subtype says.
#include <cstdint>

namespace Vyx::Game {

namespace MessageType {
inline constexpr int32_t kTouchTrail = 10;
inline constexpr int32_t kNoteEvent = 11;
inline constexpr int32_t kGameplayEvent = 13;
} // namespace MessageType

enum NoteEvent : int32_t
{
    NOTE_WindowOpened = 0,    // note: the note's window opens
    NOTE_Hit = 1,             // note
    NOTE_HitHammerOn = 2,     // note: fretted without a swipe
    NOTE_Missed = 3,          // note: window closed without a hit or a streak break
    NOTE_SustainProgress = 4, // copy while held (mHoldLength = time held); at the end note or copy
    NOTE_SustainHeld = 5,     // note: a finger started holding it (sustain tracker)
    NOTE_SustainLetGo = 6,    // note (sustain tracker)
    NOTE_SustainOver = 7,     // note (completed) or copy (broken, cut)
    NOTE_SustainCut = 8,      // copy: ended by an input reset
    NOTE_SustainBroken = 9,   // copy: ended by a wrong touch
    NOTE_Passed = 10,         // note: the resolver moves past it
    NOTE_PhraseLost = 11,     // null: once per star-power phrase
    NOTE_InputReset = 12,     // null: the song paused
    NOTE_WhammyStarted = 13,  // note (sustain tracker)
    NOTE_WhammyStopped = 14,  // note (sustain tracker)
    NOTE_StreakBreak = 15,    // note (wrong touch in its window) or null (tap between notes)
    NOTE_EventCount = 16
};

// Type 13 subtypes sent by the resolver and the sustain tracker; the data is a number of
// milliseconds (ObjectMessage::number) except for the completed phrase (the note).
enum GameplayEvent : int32_t
{
    GAMEPLAY_PhraseCompleted = 0,
    GAMEPLAY_WhammyTime = 3,
    GAMEPLAY_WhammyTimeInPhrase = 4,
    GAMEPLAY_HoldTime = 5,
    GAMEPLAY_HoldTimeInPhrase = 6,
};

// Type 10 subtype 0: the data points at one of these, valid during the broadcast.
struct TouchTrailPoint
{
    int32_t x;
    int32_t y;
    float angle; // degrees, direction of the last step
};
static_assert(sizeof(TouchTrailPoint) == 12);

// A name for each note event, for logs and the event printer ("hit", "missed", ...).
const char* noteEventName(int32_t subtype);

} // namespace Vyx::Game
