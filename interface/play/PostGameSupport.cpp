/*
 * Gives the play screens null-tolerant access to the game's records and a way to run work on the
 * main thread. The lookups build on each other: the played song, instrument and difficulty start
 * from the song-play settings, and the tracker starts from the player's progress. When a link is
 * absent, pointers come back null, numbers 0 and texts empty.
 */
#include "interface/play/PostGameSupport.h"

#include <cctype>

#include "game/core/GameServices.h"
#include "game/core/ModeManager.h"
#include "game/data/SongData.h"
#include "game/data/SongList.h"
#include "game/data/SystemData.h"
#include "game/data/TextData.h"
#include "game/progress/PlayerProgress.h"
#include "interface/kit/runloop/RunLoop.h"

namespace Vyx::Play {

Game::ModeSettings* songPlaySettings()
{
    // The table's existence is tested before record 0 is fetched.
    return Game::ModeSettingsTable::exists() ? Game::ModeSettingsTable::get(0) : nullptr;
}

const Game::Data::SongDefinition* playedSong()
{
    const Game::ModeSettings* settings = songPlaySettings();
    Game::Data::SongList* songs = Game::Data::SongList::getInstanceIfCreated();
    return settings && songs ? songs->getSong(settings->getSongIndex()) : nullptr;
}

int32_t playedInstrument()
{
    const Game::ModeSettings* settings = songPlaySettings();
    // A result of 0 can mean instrument 0 or no settings; callers that must tell them apart should
    // test songPlaySettings first.
    return settings ? settings->getInstrument(2) : 0;
}

int32_t playedDifficulty()
{
    const Game::ModeSettings* settings = songPlaySettings();
    return settings ? settings->getDifficulty(2) : 0;
}

const Game::Data::SystemData* systemData()
{
    const Game::Data::SystemDataManager* manager = Game::Data::SystemDataManager::get();
    return manager ? manager->getData() : nullptr;
}

Game::Progress::PlayerProgress* currentProgress()
{
    // The cast gives null both for an absent service and for one of another type, so one test
    // covers the two.
    auto* service = dynamic_cast<Game::Progress::PlayerProgressGameService*>(Game::gameServices().progress);
    return service ? service->get() : nullptr;
}

Game::Progress::ChallengeTracker* currentTracker()
{
    Game::Progress::PlayerProgress* progress = currentProgress();
    // The tracker is part of the progress object, so the pointer is good only as long as that
    // object lives.
    return progress ? &progress->tracker() : nullptr;
}

std::string displayName(const Core::kqHandle* handle)
{
    const char* text = handle ? Game::Data::localizedText(*handle) : nullptr;
    return text ? text : "";
}

std::string upperCased(std::string text)
{
    // Works byte by byte. The cast matters because toupper is undefined for a negative char, which
    // bytes above 127 can be.
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string songTitle(const Game::Data::SongDefinition* song)
{
    // The text pointer is tested too, since building a std::string from null is undefined.
    return song && song->_songString.c_str() ? song->_songString.c_str() : "";
}

std::string songArtist(const Game::Data::SongDefinition* song)
{
    return song && song->_artistString.c_str() ? song->_artistString.c_str() : "";
}

void runOnMain(const std::shared_ptr<std::atomic<bool>>& alive, std::function<void()> work, bool wait)
{
    // The flag is read when the work runs, not when it is queued, so a screen that clears it in
    // between cancels posted work. The shared pointer keeps the flag itself alive and must not be
    // null.
    auto guarded = [alive, work = std::move(work)] {
        if (alive->load())
            work();
    };
    Kit::RunLoop* loop = Kit::RunLoop::main();
    if (!loop || loop->queue().isMainThread())
        guarded();
    else if (wait)
        loop->queue().performAndWait(guarded);
    else
        loop->queue().post(guarded);
}

} // namespace Vyx::Play
