/*
 * Keeps a challenge's instrument and difficulty switches behind a range check shared by setters
 * and getters, and collects its named songs in the order they are added.
 */
#include "interface/play/GameRestrictions.h"

namespace Vyx::Play {

void GameRestrictions::setInstrument(int32_t instrument, bool enabled)
{
    if (instrument >= 0 && instrument < kInstruments)
        _instruments[size_t(instrument)] = enabled;
}

bool GameRestrictions::getInstrumentEnabled(int32_t instrument) const
{
    // The range is tested before the cast, so -1 reads as not allowed instead of becoming a huge
    // index.
    return instrument >= 0 && instrument < kInstruments && _instruments[size_t(instrument)];
}

void GameRestrictions::setDifficulty(int32_t difficulty, bool enabled)
{
    if (difficulty >= 0 && difficulty < kDifficulties)
        _difficulty[size_t(difficulty)] = enabled;
}

bool GameRestrictions::getDifficultyEnabled(int32_t difficulty) const
{
    return difficulty >= 0 && difficulty < kDifficulties && _difficulty[size_t(difficulty)];
}

void GameRestrictions::addSong(std::string name, bool enabled)
{
    _songs.push_back(std::make_shared<GameRestrictionSongInfo>(std::move(name), enabled));
}

} // namespace Vyx::Play
