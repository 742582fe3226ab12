/*
 * Turns the game's present state into one statistics snapshot and queues it for the key archive.
 * The overload for game sources wraps them in adapters and hands these to the other, which checks
 * the login, gathers and queues. The device model comes from the upload object, which copied the
 * program-wide record when it was made.
 */
#include "game/progress/StatisticsUpload.h"

#include <algorithm>
#include <atomic>
#include <optional>

#include "game/core/ContentPacks.h"
#include "game/core/GameServices.h"
#include "game/data/SongList.h"
#include "game/progress/PlayerProgress.h"
#include "game/progress/RockRanks.h"

namespace Vyx::Game::Progress {

namespace {
// Atomic, so recording the model and constructing an upload may happen on different threads.
std::atomic<int32_t> programModel{7};
} // namespace

void StatsUpload::recordDeviceModel(const char* model) { programModel.store(deviceModelCode(model)); }
int32_t StatsUpload::programDeviceModel() { return programModel.load(); }

bool StatsUpload::gatherAndUpload(StatisticsInputs inputs)
{
    if (!_archive || !_archive->isLoggedIn())
        return false;
    KeyValuePair* held = _archive->statisticsPairs();
    if (!held)
        return false;
    // A fresh snapshot: what this gathering does not write is -1, whatever the manager held.
    StatisticsPairs pairs = makeStatisticsPairs();
    // Replaces whatever model the caller's inputs carried.
    inputs.deviceModelCode = _deviceModel;
    gatherPlayerStatistics(inputs, pairs);
    // The held array must have room for all the pairs; the queued write is given that array, not
    // the local snapshot.
    std::copy(pairs.begin(), pairs.end(), held);
    return _archive->queueKeyValueWrite(KeyArchiveService::kWriteTaskName, held, KeyArchiveService::kStatisticsPairCount);
}

bool StatsUpload::gatherAndUpload(const GameSources& game)
{
    // The inputs keep plain pointers to these adapters, so they are declared here to live until
    // the call at the end returns. One left empty leaves its source null.
    std::optional<TrackerChallengeCounts> challenges;
    std::optional<SongListStatistics> songs;
    std::optional<RockRankStatistics> ranks;
    StatisticsInputs in;
    in.progress = game.progress;
    in.ranks = game.ranks;
    // The world's rock ranks when the caller names none.
    if (!in.ranks)
        if (const RockRankManager* manager = RockRankManager::getInstanceIfCreated())
            in.ranks = &ranks.emplace(*manager);
    in.avatars = game.avatars;
    if (game.progress)
        in.challenges = &challenges.emplace(game.progress->tracker());
    if (const Data::SongList* list = Data::SongList::getInstanceIfCreated())
        in.songs = &songs.emplace(*list);
    if (const ContentPackManager* packs = gameServices().contentPacks)
        in.contentPackCount = packs->getContentPackCount();
    return gatherAndUpload(in);
}

} // namespace Vyx::Game::Progress
