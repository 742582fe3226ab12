/*
 * Walks the Expert notes of the song's instrument in time order and broadcasts performer cues for
 * the current note as the song time passes each cue's lead. The list is loaded and checked once,
 * at construction; update() then works on one note at a time, and its strum step moves on and
 * re-arms the cues. Note events received in between only record whether the last note was hit,
 * which decides if the strum cue is sent.
 */
#include "game/play/GemTrack.h"

#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "game/core/FileSystem.h"
#include "game/core/GameLog.h"
#include "game/core/ObjectMessenger.h"
#include "game/data/SystemData.h"
#include "game/play/ChartMessages.h"
#include "game/play/NoteEvents.h"
#include "game/play/SongChart.h"
#include "game/play/SongClock.h"

namespace Vyx::Game {

using namespace Data;

namespace {
constexpr int32_t kNoteEvent = Vyx::Game::MessageType::kNoteEvent;
}

GemTrack::GemTrack(const char* songFileName, int32_t instrument, GamePool* pool, const ContentPack* pack)
    : _path(ChartFiles::gems(songFileName, instrument, DIFFICULTY_Expert)), _pool(pool), _pack(pack)
{
    if (_path.empty())
        VQ_ERROR("GemTrack", "'%s' is no plain relative song name: no performer cues", songFileName ? songFileName : "");
    else if (kqObjectDirectory* d = FileSystem::getInstance().loadFile(_path, _pool, FileSystem::kOneContentPack, _pack))
    {
        _loaded = true;
        if (BeatList* notes = findFirst<BeatList>(d))
        {
            // A rejected list leaves _notes null, and update() then does nothing. An accepted one
            // gets its own reference because the directory it was found in is released below.
            if (std::string why = noteListProblem(*notes); !why.empty())
                VQ_ERROR("GemTrack", "%s: %s: no performer cues", _path.c_str(), why.c_str());
            else
                (_notes = notes)->addRef();
        }
        d->release();
    }
    int32_t first = 0;
    while (_notes && first < _notes->size() && (*_notes)[first]->mTimestamp < 0)
        ++first;
    moveTo(first);
    ObjectMessenger::getInstance().subscribe(this, kNoteEvent);
}

GemTrack::~GemTrack()
{
    ObjectMessenger::getInstance().unsubscribe(this, kNoteEvent);
    // The list is let go before the file it came from is unloaded.
    if (_notes)
        _notes->release();
    if (_loaded)
        FileSystem::getInstance().unloadFile(_path, FileSystem::kOneContentPack, _pack);
}

void GemTrack::moveTo(int32_t index)
{
    _cursor = index;
    _current = _notes && index < _notes->size() ? (*_notes)[index] : nullptr;
    _armPending = _fingersPending = _strumPending = true;
}

void GemTrack::update()
{
    if (!_current)
        return;
    const SystemData& data = tuning();
    int32_t t = songTimeMs();
    ObjectMessenger& messenger = ObjectMessenger::getInstance();
    auto cue = [&](int32_t which) {
        messenger.broadcast({ChartMessages::kPerformerCueType, which, const_cast<Beat*>(_current)});
    };
    // A cue is sent on the first update after note time minus its offset: a note at 1000 with an
    // offset of 300 is cued once t exceeds 700.
    int64_t at = _current->mTimestamp;
    if (_armPending && at - data._fretArmMovementOffset < t)
    {
        cue(ChartMessages::kCueArm);
        _armPending = false;
    }
    if (_fingersPending && at - data._fretFingerAnimOffset < t)
    {
        cue(ChartMessages::kCueFingers);
        _fingersPending = false;
    }
    // The cursor moves on even when no strum cue is sent, and by one note per update at most, so a
    // jump in time is caught up over several frames.
    if (at - data._strumAnimOffset < t)
    {
        if (_lastNoteHit)
            cue(ChartMessages::kCueStrum);
        moveTo(_cursor + 1);
    }
}

void GemTrack::receive(const ObjectMessage& message)
{
    if (message.mType != kNoteEvent)
        return;
    if (message.mValue == NOTE_Hit || message.mValue == NOTE_HitHammerOn)
        _lastNoteHit = true;
    else if (message.mValue == NOTE_Missed)
        _lastNoteHit = false;
}

} // namespace Vyx::Game
