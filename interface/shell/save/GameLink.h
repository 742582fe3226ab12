#pragma once
// The save store's records over the game's own services: the song list with its results, the
// rewards, the rock-rank experience, the song-play settings and the player profile (its
// counters, times, declined promotions and challenge states). Main thread, while the game
// thread waits on it or is between passes.
#include "interface/shell/save/GameRecords.h"

namespace Vyx::Game::Progress {
struct RunStart;
}

namespace Vyx::Shell::Save {

// The game's current values into the records. Songs are named by their key text, rewards by
// their name, challenges by their name's handle text (what each list is searched by again).
// With makeSongList the song list is made when the game has not yet (a load: the stored
// results must reach the songs before the first save).
void gatherGameRecords(GameRecords& records, bool makeSongList);
// The records back into the game; a record naming nothing loaded now is skipped.
void applyGameRecords(const GameRecords& records);
// The run's start-up statistics on the game's profile (PlayerProgress::startRun without its
// save); answers the run counter after its increment, or -1 when the game has no profile.
int32_t startGameRun(const Game::Progress::RunStart& run);

} // namespace Vyx::Shell::Save
