#pragma once
// The queries on one challenge: tiers (bronze, silver, gold), the applicability checks made
// at song start, texts, icons, progress and the saved state. Loading refuses cyclic trees;
// the walks still keep a visited set so that merged data can never make them loop.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/data/ChallengeData.h"
#include "game/progress/ChallengeComponents.h"

namespace Vyx::Game::Progress {

using Data::ChallengeComponentBase;
using Data::ChallengeDesc;

namespace Query {
bool isComplete(const ChallengeDesc* c);
// The first tiered list of the tree (depth-first), or null.
const Data::ChallengeComponentListAndSyncTiered* tieredList(const ChallengeDesc* c);
// Every challenge reached through completed-challenge components, depth-first; an untiered
// challenge starts with itself.
void collectTierChallenges(const ChallengeDesc* c, std::vector<const ChallengeDesc*>& out);
int32_t getLastCompletedTier(const ChallengeDesc* c);
int32_t getTierCount(const ChallengeDesc* c);
// min(last completed + 1, tier count - 1), or -1 without tiers.
int32_t getCurrentTier(const ChallengeDesc* c);
const ChallengeDesc* getTierChallenge(const ChallengeDesc* c, int32_t tier);
bool isNextTier(const ChallengeDesc* c, const ChallengeDesc* tier);
const char* getDescription(const ChallengeDesc* c);
const char* getTierDescription(const ChallengeDesc* c, int32_t index);
bool meetsDifficulty(const ChallengeDesc* c, int32_t difficulty);
bool allowsInstrument(const ChallengeDesc* c, int32_t instrument);
bool hasSongComponentFor(const ChallengeDesc* c, const char* songString);
void collectSongComponents(const ChallengeDesc* c, std::vector<const Data::ChallengeComponentSongCurrentlyPlaying*>& out);
void collectInstrumentComponents(const ChallengeDesc* c, std::vector<const Data::ChallengeComponentInstrument*>& out);
// An icon file name; "" when none. A negative tier means the last completed one.
std::string getTierIcon(const ChallengeDesc* c, int32_t variant, int32_t tier);
float getProgress(const ChallengeDesc* c);
size_t getStateSize(const ChallengeDesc* c);
std::vector<uint8_t> saveState(const ChallengeDesc* c);
// Applies a stored string only when its length is the state size; false otherwise.
bool loadState(ChallengeDesc* c, const uint8_t* bytes, size_t size);
// The song's _songString a SongDefinition handle resolves to; "" when it resolves to none.
const char* songStringOf(const Core::kqHandle& song);

// The nodes of a challenge's tree that the screens' lists ask after, found in one walk so
// that a list build walks no tree to gather or tally. Only the nodes are kept: flags and
// values (completion, an instrument leaf's instrument, a part's hidden flag) are read live.
// Valid while the tree's nodes stay as they are: the tracker takes one per challenge when
// it publishes its set (loaded trees are not rebuilt).
struct TreeShape
{
    std::vector<const ChallengeDesc*> tiers; // collectTierChallenges
    int32_t tierCount = 0;                   // getTierCount
    // The instrument leaves allowsInstrument reads: one entry for an untiered challenge
    // (every tree it reaches), for a tiered one an entry per tiers[i] (or one for its own
    // tree when tiers is empty).
    std::vector<std::vector<const Data::ChallengeComponentInstrument*>> instrumentLeaves;
    // The answers below, kept while no completion flag changes.
    Component::KeptAnswer lastTier, complete, hiddenTiersDone;
};
TreeShape shapeOf(const ChallengeDesc* c);
// The queries above and the lists' tallies, given c's shape (taken from c).
bool allowsInstrument(const ChallengeDesc* c, int32_t instrument, const TreeShape& shape);
int32_t getLastCompletedTier(const ChallengeDesc* c, const TreeShape& shape);
bool isComplete(const ChallengeDesc* c, const TreeShape& shape);
// The hidden challenges among the tiers (a tiered challenge's tiers), and how many are complete.
int32_t countHiddenTiers(const TreeShape& shape);
int32_t countHiddenTiersDone(const TreeShape& shape);
} // namespace Query

} // namespace Vyx::Game::Progress
