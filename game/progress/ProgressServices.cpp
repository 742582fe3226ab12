#include "game/progress/ProgressServices.h"

#include "game/core/SongMode.h"
#include "game/data/SongList.h"

namespace Vyx::Game::Progress {

void PlayerProgressGameService::noteFirstSongPlay()
{
    if (_progress)
        _progress->getTimeBeforeFirstSongPlay();
}

void PlayerProgressGameService::recordLastSong(int32_t score, const std::string& title, const std::string& artist)
{
    if (_progress)
        _progress->recordLastSong(title.c_str(), artist.c_str(), score);
}

void ChallengeGameService::create()
{
    PlayerProgress* progress = get();
    if (!progress)
        return;
    // The song list's figures, read when a challenge asks (the list may come later).
    progress->songFigures = [](int32_t kind, int32_t instrument) {
        const Data::SongList* songs = Data::SongList::getInstanceIfCreated();
        if (!songs)
            return 0;
        switch (kind)
        {
        case 0: return songs->countCompletedSongs(instrument);
        case 1: return songs->getTotalTimesCompleted(instrument);
        case 2: return songs->getTotalBestScore(instrument);
        case 3: return songs->getTotalStars(instrument);
        default: return 0;
        }
    };
    progress->loadChallengeFile();
}

void ChallengeGameService::unloadChallenges()
{
    if (PlayerProgress* progress = get())
        progress->unloadChallengeFile();
}

void ChallengeGameService::reloadChallenges()
{
    if (PlayerProgress* progress = get())
        progress->reloadChallengeFile();
}

void ChallengeGameService::startTracker(Object* mode, const std::string& level)
{
    PlayerProgress* progress = get();
    const auto* song = dynamic_cast<const SongMode*>(mode);
    if (!progress || !song)
        return;
    const Data::SongDefinition* definition = song->getSong();
    const char* songString = definition ? definition->_songString.c_str() : nullptr;
    // A loose chart has no song entry: its level name stands for it.
    if (!songString || !*songString)
        songString = level.c_str();
    progress->setPlay({song->getInstrument(), song->getDifficulty()});
    progress->tracker().startSong(songString, song->getInstrument(), song->getDifficulty());
}

ProgressServices::ProgressServices()
{
    GameServices& s = gameServices();
    _savedProgress = s.progress, _savedChallenges = s.challenges, _savedRewards = s.rewards, _savedRanks = s.ranks;
    // Only the null stand-ins are replaced: a caller that put its own in force keeps it.
    auto replace = [](auto*& slot, auto* real, auto* null) {
        if (!slot || null)
            slot = real;
    };
    replace(s.progress, &_progress, dynamic_cast<NullPlayerProgressService*>(s.progress));
    replace(s.challenges, &_challenges, dynamic_cast<NullChallengeService*>(s.challenges));
    replace(s.rewards, &_rewards, dynamic_cast<NullRewardService*>(s.rewards));
    replace(s.ranks, &_ranks, dynamic_cast<NullRankService*>(s.ranks));
}

ProgressServices::~ProgressServices()
{
    // What the world did not release (it never started, or it ended early) goes now, in
    // the world's order.
    _challenges.release();
    _ranks.release();
    _rewards.release();
    _progress.release();
    GameServices& s = gameServices();
    s.progress = _savedProgress, s.challenges = _savedChallenges, s.rewards = _savedRewards, s.ranks = _savedRanks;
}

} // namespace Vyx::Game::Progress
