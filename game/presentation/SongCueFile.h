#pragma once
// A song's cue list (camera cues, light cues) read from its chart folder, shared by the
// controllers that play them.
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "game/core/FileSystem.h"
#include "game/core/GameLog.h"
#include "game/core/MemorySystem.h"
#include "game/data/ChartData.h"

namespace Vyx::Game {

// The first List of the file at path in pack (none, quietly, when the song has no such file),
// its name below the chart folder in fileName; loaded says the file was read. Entries that
// name nothing are reported once under channel (the list as `what`, its entries' kind as
// `entry`); the caller's cursor passes them over.
template <class List>
Core::kqSmartPointer<List> loadSongCueList(const std::string& path, const ContentPack* pack, const char* channel,
                                           const char* what, const char* entry, std::string& fileName,
                                           bool& loaded)
{
    Core::kqSmartPointer<List> events;
    if (path.empty() || !FileSystem::getInstance().fileExists(path, pack))
        return events;
    fileName = path.substr(std::strlen(Data::ChartFiles::kFolder));
    Core::kqObjectDirectory* d = FileSystem::getInstance().loadFile(
        path, MemorySystem::getInstance().getPool(MP_GAMEPLAY), FileSystem::kOneContentPack, pack);
    loaded = true;
    events = Data::findFirst<List>(d);
    if (d)
        d->release();
    const int32_t count = events ? events->size() : 0;
    int32_t empty = 0;
    for (int32_t i = 0; i < count; ++i)
        empty += (*events)[i] ? 0 : 1;
    if (empty > 0)
        VQ_ERROR(channel, "%s '%s': %d of %d entries name no %s and are passed over", what, path.c_str(), int(empty),
                 int(count), entry);
    return events;
}

} // namespace Vyx::Game
