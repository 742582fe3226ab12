/*
 * Loads a song's notes, beats and time signature from three separate files and keeps each only if
 * it passes its check. A file that fails leaves its pointer null and adds a line to the collected
 * problems, while the others still load. The accessors then answer with a count of 0 or null. What
 * is kept holds its own reference until the destructor, and clearPhraseFlags edits the loaded
 * notes in place.
 */
#include "game/play/SongChart.h"

#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "game/core/FileSystem.h"
#include "game/core/GameLog.h"

namespace Vyx::Game {

using namespace Data;

bool isChordNote(const Beat& note)
{
    // Subtracting 1 and masking removes the lowest set bit, so anything left means a second lane:
    // 0101 leaves 0100, a chord, while 0100 leaves 0.
    uint32_t lanes = note.mGems & Beat::kLaneMask;
    return (lanes & (lanes - 1)) != 0;
}

// Returns -1 when none of the four lane bits is set. Gems 0110 give 1 here and 2 from highestLane.
int32_t lowestLane(const Beat& note)
{
    for (int32_t lane = 0; lane < 4; ++lane)
        if (note.mGems & (1u << lane))
            return lane;
    return -1;
}

int32_t highestLane(const Beat& note)
{
    for (int32_t lane = 3; lane >= 0; --lane)
        if (note.mGems & (1u << lane))
            return lane;
    return -1;
}

namespace {
// Describes the first fault found, or returns an empty string for a usable list. Equal timestamps
// pass: 1000, 1000, 900 is refused at index 2. An empty entry is caught before its timestamp is
// read, which also makes the look back at the previous entry valid.
template <class List>
std::string orderProblem(const List& list, const char* what)
{
    for (int32_t i = 0; i < list.size(); ++i)
    {
        if (!list[i])
            return std::string(what) + " " + std::to_string(i) + " is empty";
        if (i > 0 && list[i]->mTimestamp < list[i - 1]->mTimestamp)
            return std::string(what) + " " + std::to_string(i) + " at " + std::to_string(list[i]->mTimestamp) +
                   " ms comes before the one ahead of it (" + std::to_string(list[i - 1]->mTimestamp) + " ms)";
    }
    return {};
}
} // namespace

std::string noteListProblem(const BeatList& notes) { return orderProblem(notes, "note"); }
std::string beatListProblem(const FretList& beats) { return orderProblem(beats, "beat"); }

SongChart::SongChart(const char* songFileName, int32_t instrument, int32_t difficulty, GamePool* pool,
                     const ContentPack* pack)
    : _songFileName(songFileName ? songFileName : ""), _word(ChartFiles::gemsSuffix(instrument, difficulty)),
      _pool(pool), _pack(pack)
{
    const char* level = _songFileName.c_str();
    _notesPath = ChartFiles::gems(level, instrument, difficulty);
    _beatsPath = ChartFiles::frets(level);
    _timeSigPath = ChartFiles::timeSignature(level);

    if (kqObjectDirectory* d = load(_notesPath, "note chart"))
    {
        // Set even if the contents are refused below, because the destructor must unload every
        // file that did load.
        _notesLoaded = true;
        if (BeatList* notes = findFirst<BeatList>(d))
        {
            if (std::string why = noteListProblem(*notes); !why.empty())
                note(_notesPath, why + ": the chart is refused");
            else
                (_notes = notes)->addRef();
        }
        else
            note(_notesPath, "holds no note list");
        // The list took its own reference above, so the directory's can be given up here.
        d->release();
    }
    if (kqObjectDirectory* d = load(_beatsPath, "beat list"))
    {
        _beatsLoaded = true;
        if (FretList* beats = findFirst<FretList>(d))
        {
            if (std::string why = beatListProblem(*beats); !why.empty())
                note(_beatsPath, why + ": the beat list is refused");
            else
                (_beats = beats)->addRef();
        }
        else
            note(_beatsPath, "holds no beat list");
        d->release();
    }
    if (kqObjectDirectory* d = load(_timeSigPath, "time signature"))
    {
        _timeSigLoaded = true;
        if (TimeSig* sig = findTimeSignature(d))
        {
            // The beat logic divides by the beats per measure.
            if (sig->mNumerator == 0)
                note(_timeSigPath, "has 0 beats per measure: the time signature is refused");
            else
                (_timeSig = sig)->addRef();
        }
        else
            note(_timeSigPath, "holds no single time signature");
        d->release();
    }
}

// Each object is released before its file is unloaded, with the same path and pack that loaded it.
SongChart::~SongChart()
{
    if (_notes)
        _notes->release();
    unload(_notesPath, _notesLoaded);
    if (_beats)
        _beats->release();
    unload(_beatsPath, _beatsLoaded);
    if (_timeSig)
        _timeSig->release();
    unload(_timeSigPath, _timeSigLoaded);
}

kqObjectDirectory* SongChart::load(const std::string& path, const char* what)
{
    // An empty path means no file name could be formed from the song name, so the problem is
    // reported under that name instead.
    if (path.empty())
    {
        note("'" + _songFileName + "'", std::string("is no plain relative song name: no ") + what);
        return nullptr;
    }
    kqObjectDirectory* d = FileSystem::getInstance().loadFile(path, _pool, FileSystem::kOneContentPack, _pack);
    if (!d)
        note(path, "does not load");
    return d;
}

void SongChart::unload(const std::string& path, bool loaded)
{
    if (loaded)
        FileSystem::getInstance().unloadFile(path, FileSystem::kOneContentPack, _pack);
}

void SongChart::note(const std::string& path, const std::string& problem)
{
    std::string line = path + ": " + problem;
    VQ_ERROR("SongChart", "%s", line.c_str());
    _problems += line + "\n";
}

int32_t SongChart::getNoteCount() const { return _notes ? _notes->size() : 0; }
Beat* SongChart::getNote(int32_t index) const
{
    // The count is 0 without a list, so the range check also guards the null pointer.
    return index >= 0 && index < getNoteCount() ? (*_notes)[index] : nullptr;
}
int32_t SongChart::getBeatCount() const { return _beats ? _beats->size() : 0; }
const Fret* SongChart::getBeat(int32_t index) const
{
    return index >= 0 && index < getBeatCount() ? (*_beats)[index] : nullptr;
}

// Clears both star flags from the given note through the next one marked STAR_last, or to the end
// if none follows. With index 4 and the mark on note 7, notes 4 to 7 change. A negative index
// clears the whole chart, and one past the end changes nothing.
void SongChart::clearPhraseFlags(int32_t index)
{
    int32_t count = getNoteCount();
    int32_t first = index < 0 ? 0 : index, last = count - 1;
    if (index >= 0)
        for (int32_t i = index; i < count; ++i)
            if ((*_notes)[i]->mFlags & STAR_last)
            {
                last = i;
                break;
            }
    for (int32_t i = first; i <= last && i < count; ++i)
        (*_notes)[i]->mFlags &= uint16_t(~uint16_t(STAR_beat | STAR_last));
}

} // namespace Vyx::Game
