#pragma once
// The player's stored files in the lobby: upload a file the game's file system loads (under
// its own name, flagged), or remove one by name.
#include <cstdint>
#include <string>

#include "game/online/OrbweaveTask.h"

namespace Vyx::Game {

class OrbweaveStorageTask : public OrbweaveRemoteTask
{
public:
    enum Kind : int32_t
    {
        UPLOAD = 1,
        REMOVE = 2,
    };
    static constexpr size_t kFileNameSize = 128;
    // The upload loads the file here; loaded() says whether it came.
    OrbweaveStorageTask(Kind kind, const char* fileName);
    ~OrbweaveStorageTask() override;
    int start() override;
    bool loaded() const { return mContents != nullptr; }

    Kind mKind;
    char mFileName[kFileNameSize] = {};
    void* mContents = nullptr;
    int64_t mSize = 0;
};

} // namespace Vyx::Game
