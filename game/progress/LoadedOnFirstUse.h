#pragma once
// The one manager of a kind the game shares, made and loaded from its file on first use.

namespace Vyx::Game::Progress {

template <class Manager> class LoadedOnFirstUse
{
public:
    static Manager& getInstance()
    {
        if (!theInstance)
        {
            theInstance = new Manager;
            theInstance->load();
        }
        return *theInstance;
    }
    static Manager* getInstanceIfCreated() { return theInstance; }
    static void destroyInstance()
    {
        delete theInstance;
        theInstance = nullptr;
    }

private:
    static inline Manager* theInstance = nullptr;
};

} // namespace Vyx::Game::Progress
