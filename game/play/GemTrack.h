#pragma once
// A read-only walk over the Expert note list of the played instrument that sends the
// performer's cues (arm, fingers, strum) a fixed time ahead of each note, whatever
// difficulty is played.
#include <cstdint>
#include <string>

#include "game/core/GameAlloc.h"
#include "game/core/Object.h"
#include "game/data/ChartData.h"

namespace Vyx::Game {

struct ContentPack;

class GemTrack : public Object
{
public:
    GemTrack(const char* songFileName, int32_t instrument, GamePool* pool, const ContentPack* pack);
    ~GemTrack() override;
    GemTrack(const GemTrack&) = delete;
    GemTrack& operator=(const GemTrack&) = delete;

    void update() override;
    void receive(const ObjectMessage& message) override;

    const std::string& getPath() const { return _path; }
    int32_t getCursor() const { return _cursor; }
    const Data::Beat* getCurrentNote() const { return _current; }
    bool lastNoteWasHit() const { return _lastNoteHit; }

private:
    void moveTo(int32_t index);

    std::string _path;
    GamePool* _pool;
    const ContentPack* _pack;
    bool _loaded = false;
    Data::BeatList* _notes = nullptr;
    int32_t _cursor = 0;
    const Data::Beat* _current = nullptr;
    bool _armPending = true, _fingersPending = true, _strumPending = true;
    bool _lastNoteHit = false;
};

} // namespace Vyx::Game
