#pragma once
// The game records the play-flow screens read on the main thread: the song-play settings'
// song, instrument and difficulty, the tuning values' display names, the profile and its
// challenge tracker. Every answer allows for a record that is not there.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// instrumentName and difficultyName: the song list's.
#include "interface/play/SongSelectionViewController.h"

namespace Vyx::Core {
class kqHandle;
}
namespace Vyx::Game {
class ModeSettings;
}
namespace Vyx::Game::Data {
class SongDefinition;
class SystemData;
} // namespace Vyx::Game::Data
namespace Vyx::Game::Progress {
class ChallengeTracker;
class PlayerProgress;
} // namespace Vyx::Game::Progress

namespace Vyx::Play {

// Record 0 of the settings table (song play); null without the table.
Game::ModeSettings* songPlaySettings();
// The song list's entry at the song-play settings' index; null for none.
const Game::Data::SongDefinition* playedSong();
// Player type 2's instrument (0 without settings) and difficulty (0 without).
int32_t playedInstrument();
int32_t playedDifficulty();
const Game::Data::SystemData* systemData();
Game::Progress::PlayerProgress* currentProgress();
Game::Progress::ChallengeTracker* currentTracker();
// The localised text of a display-name handle ("" for none), and upper-cased.
std::string displayName(const Core::kqHandle* handle);
std::string upperCased(std::string text);
// A song's title and artist ("" for none).
std::string songTitle(const Game::Data::SongDefinition* song);
std::string songArtist(const Game::Data::SongDefinition* song);

// WORK on the main run loop while ALIVE holds (a screen's flag, cleared as it goes): at once on
// the main thread or without a loop, else posted, or with WAIT run there before returning.
void runOnMain(const std::shared_ptr<std::atomic<bool>>& alive, std::function<void()> work, bool wait);

} // namespace Vyx::Play
