#pragma once
// Experience per instrument and the rock ranks reached with it: the rank tables come from
// the data file; reaching a rank grants its rewards and is kept for the results screens
// until the next song starts.
#include <cstdint>
#include <vector>

#include "game/core/GameplayServices.h"
#include "game/core/Object.h"
#include "game/data/ChallengeData.h"
#include "game/progress/LoadedOnFirstUse.h"

namespace Vyx::Core {
class kqObjectDirectory;
}
namespace Vyx::Game::Data {
class SystemData;
}

namespace Vyx::Game::Progress {

// The experience of one completed song: h notes hit on difficulty d, the n-th completion on
// this instrument and difficulty (counting this one). 0 for a difficulty out of range.
int32_t songExperience(const Data::SystemData& tuning, int32_t notesHit, int32_t difficulty, int32_t n);

class RockRankManager : public Object, public LoadedOnFirstUse<RockRankManager>
{
public:
    static constexpr const char* kFile = "Kqx/RockRanks.kqx";
    static constexpr int32_t kInstruments = 2;

    RockRankManager() = default;
    ~RockRankManager() override;
    RockRankManager(const RockRankManager&) = delete;
    RockRankManager& operator=(const RockRankManager&) = delete;

    // The rank file (no pack merge); a file without rank tables gives empty ones.
    bool load();
    // The tables of a directory the caller keeps loaded.
    bool load(Core::kqObjectDirectory* directory);
    void unload();

    void clearNewRanks();
    int32_t countNewRanks() const;
    const std::vector<Data::RockRank*>& getNewRanks(int32_t instrument) const;

    void addExperience(int32_t instrument, int32_t amount);
    // From the save store: grants nothing, adds no new ranks. Answers the rank index.
    int32_t setExperience(int32_t instrument, int32_t experience);
    Data::RockRank* findRankForExperience(int32_t instrument, int32_t experience) const;
    Data::RockRank* getRockRank(int32_t instrument, int32_t index) const;
    int32_t getRankCount(int32_t instrument) const;
    int32_t getExperience(int32_t instrument) const { return valid(instrument) ? _experience[instrument] : 0; }
    int32_t getRankIndex(int32_t instrument) const { return valid(instrument) ? _rankIndex[instrument] : 0; }
    Data::RockRank* getCurrentRank(int32_t instrument) const { return getRockRank(instrument, getRankIndex(instrument)); }

    // The stat rewards' function: experience on the singleton, the stat as the instrument.
    static void addStatExperience(int32_t stat, int32_t amount);

    void maxOutRanks();
    void resetRanks();

private:
    static bool valid(int32_t instrument) { return instrument >= 0 && instrument < kInstruments; }
    // The position of the last rank whose requirement the experience meets; -1 when none.
    int32_t findPosition(int32_t instrument, int32_t experience) const;
    void linkRewards(bool link);

    int32_t _experience[kInstruments] = {0, 0};
    int32_t _rankIndex[kInstruments] = {0, 0};
    Data::RockRankInstrumentLists* _tables = nullptr; // one reference
    std::vector<Data::RockRank*> _newRanks[kInstruments];
    bool _fileLoaded = false;
};

class RankGameService : public RankService
{
public:
    void create() override { RockRankManager::getInstance(); }
    void release() override { RockRankManager::destroyInstance(); }
    void load() override { RockRankManager::getInstance().load(); }
    void unload() override
    {
        if (RockRankManager* m = RockRankManager::getInstanceIfCreated())
            m->unload();
    }
    void clearNewRanks() override { RockRankManager::getInstance().clearNewRanks(); }
    void addExperience(int32_t instrument, int32_t experience) override
    {
        RockRankManager::getInstance().addExperience(instrument, experience);
    }
};

} // namespace Vyx::Game::Progress
