#pragma once
// The player's stored files in the lobby: upload a file the game's file system loads, or one
// of the application folder's Documents or tmp ("../Documents/<path>", "../../Documents/<path>",
// "../tmp/<path>", as the downloads' destinations), under its own name, flagged; or remove one
// by name.
#include <cstdint>
#include <string>
#include <vector>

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

private:
    std::vector<uint8_t> _localBytes; // a Documents or tmp file, read whole
    bool _fromFileSystem = false;
};

} // namespace Vyx::Game
