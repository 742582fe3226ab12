#pragma once
// The screens' direct reads of the game's records (song list, profile, data lists) run between
// the game thread's passes, as its saves do: a pack refresh never runs under them.
#include "interface/shell/GameThreadHost.h"
#include "interface/shell/PassLock.h"

namespace Vyx::Profile {

// The running host's pass lock; null without a host (tests, tools), which holds nothing.
inline Shell::PassLock* gamePassLock()
{
    Shell::GameThreadHost* host = Shell::GameThreadHost::instance();
    return host ? &host->passLock() : nullptr;
}

// Held for a scope on the main thread.
class BetweenPasses
{
public:
    BetweenPasses() : _held(gamePassLock()) {}

private:
    Shell::PassLock::Held _held;
};

} // namespace Vyx::Profile
