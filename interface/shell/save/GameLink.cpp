/*
 * Copies the game's live state into a plain GameRecords and back again. Gathering reads the play
 * settings, experience, profile, songs, rewards and tuning flag; applying writes the settings and
 * songs first, then hands the rest to the profile's restore, which is given callbacks for reward
 * flags and experience. Nothing is kept here between calls: each service is looked up anew and may
 * be absent, and then its part is passed over. The tuning flag is only read from the game, never
 * written back.
 */
#include "interface/shell/save/GameLink.h"

#include <cstring>
#include <unordered_map>

#include "game/core/GameServices.h"
#include "game/core/ModeManager.h"
#include "game/data/SongList.h"
#include "game/data/SystemData.h"
#include "game/progress/ChallengeQueries.h"
#include "game/progress/ProgressServices.h"

namespace Vyx::Shell::Save {

namespace {

using Game::Progress::PlayerProgress;

constexpr int32_t kPlayerType = 2; // the screens' player type

// The service is held by a more general type, so the cast finds out whether it is one that has a
// profile. A null service casts to null as well, so callers need only check the result.
PlayerProgress* profile()
{
    auto* service = dynamic_cast<Game::Progress::PlayerProgressGameService*>(Game::gameServices().progress);
    return service ? service->get() : nullptr;
}

void gatherSongs(GameRecords& g, bool make)
{
    // Emptied before the list is looked up, so that without a list the records hold no songs
    // rather than those of an earlier gathering.
    g.songs.clear();
    Game::Data::SongList* list = make ? Game::Data::SongList::getInstance() : Game::Data::SongList::getInstanceIfCreated();
    if (!list)
        return;
    for (int32_t i = 0; i < list->getSongCount(); ++i)
    {
        const Game::Data::SongDefinition* song = list->getSong(i);
        const char* key = song ? song->_songString.c_str() : nullptr;
        if (!key || !*key)
            continue; // nothing to find it by again
        SongRecord r;
        r.refName = key;
        // Two instruments by four difficulties, the sizes of the arrays in SongRecord. Where the
        // song has no entry for a pair, the record keeps its zeros.
        for (int32_t inst = 0; inst < 2; ++inst)
        {
            if (const Game::Data::HighScoreData* h = song->getHighScore(inst))
                r.best[inst] = {int32_t(h->_difficulty), h->_highScore, h->_starRank};
            for (int32_t diff = 0; diff < 4; ++diff)
                if (const Game::Data::PersistentData* p = song->getPersistentData(inst, diff))
                    r.results[inst][diff] = {p->_timesCompleted, p->_timesPlayed,  p->_timesQuit, p->_totalAverageMultiplierValue,
                                             p->_score,          p->_starRank,     p->_noteStreak, p->_accuracy};
        }
        g.songs.push_back(std::move(r));
    }
}

void applySongs(const GameRecords& g)
{
    // The list is not made here. On a load it must exist already, which gathering with
    // makeSongList sees to; otherwise the stored results are passed over.
    Game::Data::SongList* list = Game::Data::SongList::getInstanceIfCreated();
    if (!list)
        return;
    for (const SongRecord& r : g.songs)
    {
        // Records carry no index, so a song is found by its key text wherever it now stands in the
        // list.
        const Game::Data::SongDefinition* song = list->getSong(list->findSongIndex(r.refName.c_str()));
        if (!song)
            continue;
        for (int32_t inst = 0; inst < 2; ++inst)
        {
            if (Game::Data::HighScoreData* h = song->getHighScore(inst))
            {
                h->_difficulty = Game::Data::Difficulty(r.best[inst].difficulty);
                h->_highScore = r.best[inst].score;
                h->_starRank = r.best[inst].starRank;
            }
            for (int32_t diff = 0; diff < 4; ++diff)
                if (Game::Data::PersistentData* p = song->getPersistentData(inst, diff))
                {
                    const SongRecord::Result& s = r.results[inst][diff];
                    p->_timesCompleted = s.timesCompleted;
                    p->_timesPlayed = s.timesPlayed;
                    p->_timesQuit = s.timesQuit;
                    p->_totalAverageMultiplierValue = s.totalAverageMultiplierValue;
                    p->_score = s.score;
                    p->_starRank = s.starRank;
                    p->_noteStreak = s.noteStreak;
                    p->_accuracy = s.accuracy;
                }
        }
    }
}

// Without a profile the challenges end up empty while the counters and times keep what the records
// held. With one, attributes are overwritten by name, and names the profile does not write stay in
// the maps.
void gatherProfile(GameRecords& g)
{
    g.challenges.clear();
    PlayerProgress* p = profile();
    if (!p)
        return;
    Game::SavedProgress saved;
    p->writeSaved(saved);
    for (const Game::SavedProgress::Attribute& a : saved.attributes)
    {
        // These two have fields of their own and stay out of the maps, since applyProfile adds
        // them separately and would otherwise send them twice.
        if (a.name == "gameRunCount")
            g.runCount = int32_t(a.value);
        else if (a.name == "gamePlayTime")
            g.playTime = a.value;
        else
            (a.entity == "PlayerStats2" ? g.playerStats2 : g.playerStats)[a.name] = a.value;
    }
    // The indices come from saved data, so a pair outside the 2 by 4 table is dropped instead of
    // being written past its end.
    for (const Game::SavedProgress::SongCount& s : saved.songCounts)
        if (s.instrument >= 0 && s.instrument < 2 && s.difficulty >= 0 && s.difficulty < 4)
            g.songsCompleted[s.instrument][s.difficulty] = s.count;
    // The table has 41 slots, so 40 is the last id taken.
    for (const Game::SavedProgress::MenuTime& m : saved.menuTimes)
        if (m.menuID >= 0 && m.menuID <= 40)
            g.menuTime[m.menuID] = int64_t(m.time);
    g.declinedPromos = saved.promoUrls;
    for (Game::SavedProgress::ChallengeState& s : saved.challengeStates)
    {
        ChallengeRecord r;
        r.refName = s.challenge;
        // The size must be read before the bytes are moved out in the next step.
        r.stateSize = s.bytes.size();
        r.state = std::move(s.bytes);
        g.challenges.push_back(std::move(r));
    }
}

void applyRewards(const GameRecords& g)
{
    Game::Progress::RewardManager* rewards = Game::Progress::RewardManager::getInstanceIfCreated();
    if (!rewards)
        return;
    // A map by name spares a search through the records for each reward. If a name occurs twice
    // the last record wins, and a reward with no record keeps its present flag.
    std::unordered_map<std::string, bool> unlocked;
    for (const RewardRecord& r : g.rewards)
        unlocked[r.refName] = r.unlocked;
    for (Game::Data::Reward* reward : rewards->getRewards())
        if (const char* name = reward ? reward->getName() : nullptr; name && *name)
            if (auto it = unlocked.find(name); it != unlocked.end())
                reward->_unlocked = it->second;
}

// Serves both as the callback given to the profile's restore and as a direct call when there is no
// profile.
void setExperience(int32_t instrument, int32_t experience)
{
    if (Game::Progress::RockRankManager* ranks = Game::Progress::RockRankManager::getInstanceIfCreated())
        ranks->setExperience(instrument, experience);
}

void applyProfile(const GameRecords& g)
{
    PlayerProgress* p = profile();
    Game::Progress::RestoreSteps steps;
    // The callback holds the records by reference, so it must not be kept beyond this call.
    steps.restoreRewardFlags = [&g] { applyRewards(g); };
    steps.setExperience = setExperience;
    if (!p)
    {
        // With no profile there is no restore to run the callbacks, so reward flags and experience
        // are put back directly.
        steps.restoreRewardFlags();
        for (int32_t i = 0; i < 2; ++i)
            setExperience(i, g.experience[i]);
        return;
    }
    Game::SavedProgress saved;
    // The reverse of the split in gatherProfile: the map an attribute was kept in decides the
    // entity name it gets back.
    for (const auto& [name, value] : g.playerStats)
        saved.attributes.push_back({"PlayerStats", name, value});
    for (const auto& [name, value] : g.playerStats2)
        saved.attributes.push_back({"PlayerStats2", name, value});
    saved.attributes.push_back({"PlayerStats", "gameRunCount", g.runCount});
    saved.attributes.push_back({"PlayerStats", "gamePlayTime", g.playTime});
    // Experience is also sent as attributes, index 0 as guitarSkill and index 1 as bassSkill, the
    // same indices setExperience takes.
    saved.attributes.push_back({"PlayerStats", "guitarSkill", g.experience[0]});
    saved.attributes.push_back({"PlayerStats", "bassSkill", g.experience[1]});
    for (int32_t i = 0; i < 2; ++i)
        for (int32_t d = 0; d < 4; ++d)
            saved.songCounts.push_back({i, d, g.songsCompleted[i][d]});
    // All 41 times are sent, zeros included, and cast back to the unsigned type they were gathered
    // from.
    for (int32_t m = 0; m <= 40; ++m)
        saved.menuTimes.push_back({m, uint64_t(g.menuTime[m])});
    saved.promoUrls = g.declinedPromos;
    // A state of the wrong length stays the challenge's fresh one (loadState refuses it).
    for (const ChallengeRecord& r : g.challenges)
        saved.challengeStates.push_back({r.refName, r.state});
    p->restore(saved, steps);
}

} // namespace

// Settings, experience and the flag keep the values passed in when their service is missing,
// whereas songs, challenges and rewards are emptied first. Fields such as pieces and colours are
// not touched.
void gatherGameRecords(GameRecords& g, bool makeSongList)
{
    if (Game::ModeSettings* play = Game::ModeSettingsTable::exists() ? Game::ModeSettingsTable::get(0) : nullptr)
    {
        g.difficulty = play->getDifficulty(kPlayerType);
        g.instrument = play->getInstrument(kPlayerType);
        g.focusMode = play->getFlag();
    }
    for (int32_t i = 0; i < 2; ++i)
        if (Game::Progress::RockRankManager* ranks = Game::Progress::RockRankManager::getInstanceIfCreated())
            g.experience[i] = ranks->getExperience(i);
    gatherProfile(g);
    gatherSongs(g, makeSongList);
    g.rewards.clear();
    if (Game::Progress::RewardManager* rewards = Game::Progress::RewardManager::getInstanceIfCreated())
        for (const Game::Data::Reward* reward : rewards->getRewards())
            if (const char* name = reward ? reward->getName() : nullptr; name && *name)
                g.rewards.push_back({name, reward->_unlocked});
    if (const Game::Data::SystemDataManager* system = Game::Data::SystemDataManager::get())
        if (const Game::Data::SystemData* data = system->getData())
            g.clearSavedData = data->_clearSavedData;
}

void applyGameRecords(const GameRecords& g)
{
    if (Game::ModeSettings* play = Game::ModeSettingsTable::exists() ? Game::ModeSettingsTable::get(0) : nullptr)
    {
        play->setDifficulty(g.difficulty, kPlayerType);
        play->setInstrument(g.instrument, kPlayerType);
        play->setFlag(g.focusMode);
    }
    // The song results are in place before the profile's restore runs.
    applySongs(g);
    applyProfile(g);
}

int32_t startGameRun(const Game::Progress::RunStart& run)
{
    PlayerProgress* p = profile();
    if (!p)
        return -1;
    // The counter is read only after startRun has raised it: from 4 the answer is 5. That leaves
    // -1 free to mean no profile.
    p->startRun(run, nullptr);
    return p->record().gameRunCount;
}

} // namespace Vyx::Shell::Save
