/*
 * Counts hit and hammer-on note events in receive(), and update() prints the count with the
 * state's practice total, or 0 without a state.
 */
#pragma once
// The practice mode's count of notes hit.
#include <cstdint>

#include "game/play/hud/HudWidget.h"

namespace Vyx::Game {

class PracticeNotesHitCounter : public HudWidget
{
public:
    static constexpr const char* kFormatKey = "UI_Practice_NotesHit";
    static constexpr const char* kFallback = "%d / %d";
    explicit PracticeNotesHitCounter(PlayerState* state);
    void update() override;
    void receive(const ObjectMessage& m) override;
    const char* shown() const { return _text->getText(); }

private:
    PlayerState* _state;
    TextObject* _text;
    // Only ever rises, so a fresh count needs a new widget.
    int32_t _hits = 0;
};

} // namespace Vyx::Game
