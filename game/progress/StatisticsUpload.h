#pragma once
// The statistics upload: while the player is logged in, one snapshot of the 255 values into
// the connection manager's pairs and a write task that copies them to the key archive.
#include <cstdint>

#include "game/core/OnlineServices.h"
#include "game/progress/PlayerStatistics.h"

namespace Vyx::Game::Progress {

class StatsUpload
{
public:
    explicit StatsUpload(KeyArchiveService* archive = nullptr) : _archive(archive), _deviceModel(programDeviceModel())
    {
    }

    // The program's device-model record, set once at start from the hardware model string;
    // every upload made later starts from it (7, any other model, until then).
    static void recordDeviceModel(const char* model);
    static int32_t programDeviceModel();

    void setArchive(KeyArchiveService* archive) { _archive = archive; }
    // Once at program start, with the hardware model string.
    void setDeviceModel(const char* model) { _deviceModel = deviceModelCode(model); }
    int32_t deviceModel() const { return _deviceModel; }

    // Gathers the snapshot and queues the write; nothing happens unless a connection manager
    // exists and reports the login. True when the task manager took the task.
    bool gatherAndUpload(StatisticsInputs inputs);

    // The game's own sources, read at the moment of the upload: the profile and its
    // challenges, the song list when it has been made, the installed content packs of the
    // services in force, the rock-rank manager when it has been made (or the ranks given);
    // the avatar system from its owner (null: its keys stay -1).
    struct GameSources
    {
        PlayerProgress* progress = nullptr;
        const RankStatistics* ranks = nullptr;
        const AvatarStatistics* avatars = nullptr;
    };
    bool gatherAndUpload(const GameSources& game);

private:
    KeyArchiveService* _archive;
    int32_t _deviceModel;
};

} // namespace Vyx::Game::Progress
