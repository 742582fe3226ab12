#include "game/core/GameThread.h"

#include <chrono>

#include "engine/core/system/kqReportHandler.h"
#include "game/core/GameLog.h"
#include "game/data/SongList.h"
#include "game/progress/ChallengeSuggestions.h"

namespace Vyx::Game {

GameThread::~GameThread()
{
    requestShutdown();
    join();
}

bool GameThread::start()
{
    if (_started)
        return false;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kStackBytes);
    _running.store(true);
    _started = pthread_create(&_thread, &attributes, &GameThread::entry, this) == 0;
    pthread_attr_destroy(&attributes);
    if (!_started)
    {
        _running.store(false);
        VQ_ERROR("GameThread", "the game thread could not be started");
    }
    return _started;
}

void GameThread::join()
{
    if (!_started)
        return;
    // The game thread may be waiting on the main thread's run loop (graphics start-up,
    // saves): joined from the main thread, that loop keeps running until the thread ends.
    auto* main = dynamic_cast<KitMainThread*>(gameServices().mainThread);
    if (main && main->queue().isMainThread())
        while (_running.load())
        {
            main->queue().drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    pthread_join(_thread, nullptr);
    _started = false;
}

void* GameThread::entry(void* self)
{
    static_cast<GameThread*>(self)->run();
    return nullptr;
}

void GameThread::run()
{
    if (_logsLoop)
        Core::kqPrintf("Secondary Thread Launched\n");
    {
        std::vector<const char*> argv;
        for (const std::string& a : _arguments)
            argv.push_back(a.c_str());
        VQMain game(int(argv.size()), argv.data(), _layer, _state);
        if (_initialiser && !_shutdown.load())
            _initialiser(_shutdown);
        while (!_shutdown.load())
        {
            if (_beforePass)
                _beforePass();
            game.runPass();
            _passes.fetch_add(1);
            if (_afterPass)
                _afterPass();
        }
        // The song list the front end made lives in a pool of the game's: it goes first, with
        // the suggestion service the Duro Ruredo made in the challenge pool.
        Progress::ChallengeSuggestionManager::destroyInstance();
        Data::SongList::destroyInstance();
    }
    if (_logsLoop)
        Core::kqPrintf("Secondary Thread Shutdown\n");
    _running.store(false);
}

} // namespace Vyx::Game
