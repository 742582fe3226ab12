#include "game/progress/StatisticsUpload.h"

#include <algorithm>

namespace Vyx::Game::Progress {

bool StatsUpload::gatherAndUpload(StatisticsInputs inputs)
{
    if (!_archive || !_archive->isLoggedIn())
        return false;
    KeyValuePair* held = _archive->statisticsPairs();
    if (!held)
        return false;
    // A fresh snapshot: what this gathering does not write is -1, whatever the manager held.
    StatisticsPairs pairs = makeStatisticsPairs();
    inputs.deviceModelCode = _deviceModel;
    gatherPlayerStatistics(inputs, pairs);
    std::copy(pairs.begin(), pairs.end(), held);
    return _archive->queueKeyValueWrite(KeyArchiveService::kWriteTaskName, held, KeyArchiveService::kStatisticsPairCount);
}

} // namespace Vyx::Game::Progress
