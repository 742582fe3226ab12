#pragma once
// The one manager of a kind the game shares, made (on the heap) and loaded from its file on
// first use.
#include "game/core/GameAlloc.h"

namespace Vyx::Game::Progress {

template <class Manager> class LoadedOnFirstUse
{
public:
    static Manager& getInstance()
    {
        if (!theInstance.get())
            if (Manager* made = theInstance.create(nullptr))
                made->load();
        return *theInstance.get();
    }
    static Manager* getInstanceIfCreated() { return theInstance.get(); }
    static void destroyInstance() { theInstance.destroy(); }

private:
    static inline PoolGlobal<Manager> theInstance;
};

} // namespace Vyx::Game::Progress
