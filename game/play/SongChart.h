#pragma once
// The chart that is played: the note list of one instrument and difficulty, the song's beat
// list and its time signature, read from the song's chart files (a pack's files from the
// pack). A file that is missing, or whose records cannot be played, leaves its list empty.
#include <cstdint>
#include <string>

#include "game/core/GameAlloc.h"
#include "game/data/ChartData.h"

namespace Vyx::Game {

struct ContentPack;

// Lane bits 0x01 to 0x08 of mGems.
bool isChordNote(const Data::Beat& note);
// -1 when no lane bit is set.
int32_t lowestLane(const Data::Beat& note);
int32_t highestLane(const Data::Beat& note);

// Why a note list cannot be played ("" when it can): an empty slot, or a note earlier than
// the one before it (every cursor over the list walks forward only).
std::string noteListProblem(const Data::BeatList& notes);
// The same for a beat list.
std::string beatListProblem(const Data::FretList& beats);

class SongChart
{
public:
    // songFileName: the song's level file name. A name that is no plain relative name loads
    // nothing; a null pack reads the game's own data folder.
    SongChart(const char* songFileName, int32_t instrument, int32_t difficulty, GamePool* pool,
              const ContentPack* pack);
    ~SongChart();
    SongChart(const SongChart&) = delete;
    SongChart& operator=(const SongChart&) = delete;

    int32_t getNoteCount() const;
    // Null out of range.
    Data::Beat* getNote(int32_t index) const;
    int32_t getBeatCount() const;
    const Data::Fret* getBeat(int32_t index) const;
    // Null when the song has none (or its numerator is 0): no beat logic may run then.
    const Data::TimeSig* getTimeSignature() const { return _timeSig; }
    Data::BeatList* getNoteList() const { return _notes; }

    // Clears the phrase bits 0x01 and 0x02 from note index to the end of its phrase
    // (the next note with 0x02, inclusive); -1: every note.
    void clearPhraseFlags(int32_t index);

    const std::string& getSongFileName() const { return _songFileName; }
    const char* getDifficultyWord() const { return _word; }
    const std::string& getNotesPath() const { return _notesPath; }
    // What went wrong at load, one line per file ("" when everything loaded).
    const std::string& getProblems() const { return _problems; }

private:
    // The loaded directory of a path (one reference), or null with the reason noted.
    Core::kqObjectDirectory* load(const std::string& path, const char* what);
    void unload(const std::string& path, bool loaded);
    void note(const std::string& path, const std::string& problem);

    std::string _songFileName;
    const char* _word = nullptr;
    GamePool* _pool;
    const ContentPack* _pack;
    std::string _notesPath, _beatsPath, _timeSigPath;
    bool _notesLoaded = false, _beatsLoaded = false, _timeSigLoaded = false;
    Data::BeatList* _notes = nullptr;
    Data::FretList* _beats = nullptr;
    Data::TimeSig* _timeSig = nullptr;
    std::string _problems;
};

} // namespace Vyx::Game
