#pragma once
// The career's data: challenges with their trees of components, rewards and the events that
// grant them, rock ranks per instrument, challenge suggestions and leaderboards. Evaluating
// and tracking belong to the gameplay; this holds the records, their weights and the checks
// made when they load.
#include <string>
#include <vector>

#include "engine/core/containers/kqDataList.h"
#include "engine/core/containers/kqObjectList.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/strings/kqHandle.h"
#include "engine/core/strings/kqStringRef.h"
#include "game/data/DataSupport.h"
#include "game/data/GameEnums.h"
#include "game/data/TextData.h"

namespace Vyx::Core {
class kqObjectDirectory;
}

namespace Vyx::Game::Data {

using namespace Vyx::Core;

class ContentPackInfo;
class ChallengeDesc;
class SystemData;

// Handles of rewards.
class RewardList : public kqHandleList
{
    KQ_DECLARE_CLASS(RewardList, kqHandleList)
public:
    RewardList() = default;
};

class RewardEvent : public kqObject
{
    KQ_DECLARE_CLASS(RewardEvent, kqObject)
public:
    virtual const char* getName() const { return ""; }
    RewardList* _rewards;
};

KQ_DECLARE_OBJECT_LIST(RewardEventList, RewardEvent)

class ChallengeComponentBase : public kqObject
{
    KQ_DECLARE_CLASS(ChallengeComponentBase, kqObject)
public:
    virtual bool isCompleted() const { return _completed; }
    virtual float getCurrWeight() const { return isCompleted() ? _weight : 0.0f; }
    virtual float getTotalWeight() const { return _weight; }

    ChallengeDesc* _challenge;        // not counted
    ChallengeComponentBase* _parent; // not counted
    ResetCondition _resetCondition;
    float _weight;
    bool _completed;
};

class ChallengeComponentListBase : public ChallengeComponentBase
{
    KQ_DECLARE_CLASS(ChallengeComponentListBase, ChallengeComponentBase)
public:
    int32_t getChildCount() const { return int32_t(_children._count); }
    ChallengeComponentBase* getChild(int32_t i) const;
    // The list kinds add up their children's weights.
    float getCurrWeight() const override;
    float getTotalWeight() const override;

    kqVectorValue _children; // ChallengeComponentBase
};

class ChallengeComponentListAndSync : public ChallengeComponentListBase
{
    KQ_DECLARE_CLASS(ChallengeComponentListAndSync, ChallengeComponentListBase)
};

class ChallengeComponentListAndAsync : public ChallengeComponentListBase
{
    KQ_DECLARE_CLASS(ChallengeComponentListAndAsync, ChallengeComponentListBase)
};

class ChallengeComponentListOr : public ChallengeComponentListBase
{
    KQ_DECLARE_CLASS(ChallengeComponentListOr, ChallengeComponentListBase)
public:
    // The largest child total, and the current weight of the first child with it.
    float getCurrWeight() const override;
    float getTotalWeight() const override;
};

// The icon file names of a tiered challenge (TieredIconType: small, large).
class TieredIconFileList : public kqTDataList<kqStringRef>
{
    KQ_DECLARE_CLASS_OVER(TieredIconFileList, kqTDataList<kqStringRef>, kqDataList)
    TieredIconFileList() = default;
};

class ChallengeComponentListAndSyncTiered : public ChallengeComponentListAndSync
{
    KQ_DECLARE_CLASS(ChallengeComponentListAndSyncTiered, ChallengeComponentListAndSync)
public:
    // An icon name of the list; null when the type is out of range or the list lacks it.
    const char* getIconFile(int32_t iconType) const;
    kqHandle _iconList; // TieredIconFileList
};

// A leaf without weights of its own: one field after the base's.
#define VQ_DECLARE_LEAF(X, Parent, ...)                                                                     \
    class X : public Parent                                                                                  \
    {                                                                                                        \
        KQ_DECLARE_CLASS(X, Parent)                                                                          \
    public:                                                                                                  \
        __VA_ARGS__                                                                                          \
    };
// A leaf counting towards a target: its weights are two of its fields.
#define VQ_DECLARE_COUNTING_LEAF(X, current, total, ...)                                                     \
    class X : public ChallengeComponentBase                                                                  \
    {                                                                                                        \
        KQ_DECLARE_CLASS(X, ChallengeComponentBase)                                                          \
    public:                                                                                                  \
        float getCurrWeight() const override { return float(current); }                                      \
        float getTotalWeight() const override { return float(total); }                                       \
        __VA_ARGS__                                                                                          \
    };

VQ_DECLARE_LEAF(ChallengeComponentChallengeCompleted, ChallengeComponentBase, ChallengeDesc* _challengeToComplete;)
VQ_DECLARE_LEAF(ChallengeComponentRockMeterMaintained, ChallengeComponentBase, RockRating _value;)
VQ_DECLARE_LEAF(ChallengeComponentRockMeterChanged, ChallengeComponentRockMeterMaintained)
VQ_DECLARE_LEAF(ChallengeComponentPercentageNotesHit, ChallengeComponentBase, int32_t _percentage;)
VQ_DECLARE_LEAF(ChallengeComponentStarsAchieved, ChallengeComponentBase, int32_t _numStars;)
VQ_DECLARE_LEAF(ChallengeComponentInstrument, ChallengeComponentBase, Instrument _instrument;)
VQ_DECLARE_LEAF(ChallengeComponentNoteStreak, ChallengeComponentBase, int32_t _targetStreak;)
VQ_DECLARE_LEAF(ChallengeComponentDifficulty, ChallengeComponentBase, Difficulty _difficulty; bool _explicitDifficulty;)
VQ_DECLARE_LEAF(ChallengeComponentMultiplier, ChallengeComponentBase, int32_t _multiplier;)
VQ_DECLARE_LEAF(ChallengeComponentSongCurrentlyPlaying, ChallengeComponentBase, kqHandle _song;)
VQ_DECLARE_LEAF(ChallengeComponentNotesHitInStarPower, ChallengeComponentBase, int32_t _targetNotes;)
VQ_DECLARE_COUNTING_LEAF(ChallengeComponentStarPowerActivationCounter, _numActivations, _targetActivations,
                         bool _checkAgainstStats; Instrument _instrument; int32_t _targetActivations;
                         int32_t _numActivations;)
VQ_DECLARE_COUNTING_LEAF(ChallengeComponentPointCounter, _numPoints, _targetPoints, int32_t _targetPoints;
                         int32_t _numPoints;)
VQ_DECLARE_COUNTING_LEAF(ChallengeComponentSongsCompleted, _numCompleted, _targetCompleted, int32_t _targetCompleted;
                         int32_t _numCompleted;)
VQ_DECLARE_COUNTING_LEAF(ChallengeComponentHoldNoteDuration, _currentDurationMs, _targetDurationMs,
                         int32_t _targetDurationMs; int32_t _currentDurationMs;)
VQ_DECLARE_COUNTING_LEAF(ChallengeComponentSongNotesHit, _noteCount, _targetCount, bool _checkAgainstStats;
                         Instrument _instrument; int32_t _targetCount; int32_t _noteCount;
                         NoteRestriction _noteRestriction;)
VQ_DECLARE_COUNTING_LEAF(ChallengeComponentSustainNotesWhammied, _noteCount, _targetCount, bool _checkAgainstStats;
                         Instrument _instrument; int32_t _targetCount; int32_t _noteCount;)
VQ_DECLARE_COUNTING_LEAF(ChallengeComponentHoldOrWhammyDuration, _currentDurationMs, _targetDurationMs,
                         bool _requireWhammy; int32_t _targetDurationMs; int32_t _currentDurationMs;)
VQ_DECLARE_COUNTING_LEAF(ChallengeComponentUniqueSongsCompleted, _numCompleted, _targetCompleted,
                         int32_t _targetCompleted; int32_t _numCompleted; Instrument _instrument;)
VQ_DECLARE_COUNTING_LEAF(ChallengeComponentSongCompletedCount, _numCompleted, _targetCompleted,
                         int32_t _targetCompleted; int32_t _numCompleted; Instrument _instrument;)
VQ_DECLARE_COUNTING_LEAF(ChallengeComponentStarPowerSequenceCounter, _sequenceCount, _targetCount,
                         int32_t _targetCount; int32_t _sequenceCount;)
VQ_DECLARE_COUNTING_LEAF(ChallengeComponentStarPowerEarned, _earnedSP, _targetSP, float _targetSP; float _earnedSP;)
// The total is the target score: with the current score as its total, progress would read
// complete from the first point.
VQ_DECLARE_COUNTING_LEAF(ChallengeComponentHighScoreTotalAchieved, _currentScore, _targetScore, int32_t _targetScore;
                         int32_t _currentScore; Instrument _instrument;)
VQ_DECLARE_COUNTING_LEAF(ChallengeComponentHighScoreStarsAchieved, _currentStars, _targetStars, int32_t _targetStars;
                         int32_t _currentStars; Instrument _instrument;)
#undef VQ_DECLARE_LEAF
#undef VQ_DECLARE_COUNTING_LEAF

class ChallengeDesc : public RewardEvent
{
    KQ_DECLARE_CLASS(ChallengeDesc, RewardEvent)
public:
    // The title's text; "" when _name designates no LocalizedString.
    const char* getName() const override;

    kqHandle _name;        // LocalizedString
    kqHandle _type;        // LocalizedString
    kqHandle _description; // LocalizedString
    ChallengeComponentBase* _component;
    ChallengeDesc* _parentChallenge;
    ContentPackInfo* _contentPack; // not stored
    bool _canBeSuggested;
    bool _hasSongComponent;
    kqHandle _song; // SongDefinition
    bool _hasDifficultyRequirement;
    bool _hasInstrumentRequirement;
    bool _isHidden;
    bool _isTieredChallenge;
    bool _showProgressBar;
    int32_t _leaderBoard;
};

class ChallengeDescList : public kqTObjectList<ChallengeDesc>
{
    KQ_DECLARE_CLASS_OVER(ChallengeDescList, kqTObjectList<ChallengeDesc>, kqObjectList)
    ChallengeDescList() = default;
    kqMetaObject* getElementType() const override { return ChallengeDesc::_classMeta.load(); }
    ContentPackInfo* _contentPack; // not stored
};

// The checks and summaries made when challenges load.
namespace ChallengeTree {
// False when the tree reaches a component again through _children or a challenge again
// through _challengeToComplete (including itself); why goes into *problem.
bool isAcyclic(const ChallengeDesc* challenge, std::string* problem = nullptr);
// The longest path the game's walks may meet in one challenge: its nodes counted from the
// challenge down (list components, leaves, and the challenges completed-challenge
// components name, with their trees). The walks over a tree recurse once per level.
constexpr int32_t kMaxDepth = 1024;
// Acyclic, and no path deeper than kMaxDepth: the trees the game takes. Why not into *problem.
bool isWalkable(const ChallengeDesc* challenge, std::string* problem = nullptr);
// Sets _challenge and _parent down the tree, and the summary flags and _song of the
// challenge (through completed-challenge components into the trees they name). The tree
// must be walkable.
void attach(ChallengeDesc* challenge);
// Removes the links that close cycles (a list's child, a completed-challenge target) until
// none is left, so a refused tree can be let go.
void cutCycles(ChallengeDesc* challenge);
// Every challenge of the directory's challenge lists (and loose challenges), in order; a
// challenge that is not walkable is left out and reported in *refused. One reference each.
std::vector<ChallengeDesc*> collect(kqObjectDirectory* directory, std::vector<std::string>* refused = nullptr);
} // namespace ChallengeTree

class UnlockableAsset;
class Reward : public kqObject
{
    KQ_DECLARE_CLASS(Reward, kqObject)
public:
    virtual const char* getName() const { return ""; }
    virtual const char* getDescription() const { return ""; }
    virtual const char* getIcon() const { return ""; }
    // Records the granting event's name; answers whether it had one.
    virtual bool unlock(const RewardEvent* event);
    virtual void lock();

    kqStringRef _earnedByEventName;
    kqVectorValue _events; // RewardEvent
    bool _unlocked;
    bool _secret;
};

class UnlockableAsset : public kqObject
{
    KQ_DECLARE_CLASS(UnlockableAsset, kqObject)
public:
    virtual const char* getName() const { return ""; }
    virtual const char* getDescription() const { return ""; }
    virtual const kqStringRef& getIcon() const;
    virtual bool unlock() { return true; }

    Reward* _reward;
};

class AssetReward : public Reward
{
    KQ_DECLARE_CLASS(AssetReward, Reward)
public:
    const char* getName() const override;
    const char* getDescription() const override;
    const char* getIcon() const override;
    bool unlock(const RewardEvent* event) override;

    UnlockableAsset* _asset;
};

// What unlocking a stat reward does, by stat: the gameplay installs one per stat; data
// never names a function.
using StatRewardFunction = void (*)(int32_t stat, int32_t amount);
void setStatRewardFunction(int32_t stat, StatRewardFunction function);

struct StatFunctionSlot
{
    StatRewardFunction function;
};

class StatReward : public Reward
{
    KQ_DECLARE_CLASS(StatReward, Reward)
public:
    const char* getName() const override { return _name.c_str() ? _name.c_str() : ""; }
    const char* getDescription() const override { return ""; }
    const char* getIcon() const override { return ""; }
    bool unlock(const RewardEvent* event) override;
    // Binds _rewardStatFunction from _rewardStat; false for a stat outside the enumeration.
    bool bindFunction();
    bool hasValidStat() const { return _rewardStat >= 0 && _rewardStat < STAT_COUNT; }
    // The stat's display name from the tuning tables; null for a stat out of range.
    const kqHandle* getStatName(const SystemData* data) const;

    Stat _rewardStat;
    int32_t _statAmount;
    StatFunctionSlot _rewardStatFunction; // not stored: bound from _rewardStat
    kqStringRef _name;
};

class RockRank : public RewardEvent
{
    KQ_DECLARE_CLASS(RockRank, RewardEvent)
public:
    const char* getName() const override;
    // The art file names as data paths: null when unset or not plain relative names.
    const char* getIconFile() const { return safeDataName(_iconFilename.c_str()); }
    const char* getLargeArtFile() const { return safeDataName(_largeArtFilename.c_str()); }

    int32_t _xpRequired;
    int32_t _number;
    LocalizedString* _title;
    kqStringRef _iconFilename;
    kqStringRef _largeArtFilename;
};

KQ_DECLARE_OBJECT_LIST(RockRankList, RockRank)

class RockRankInstrumentLists : public kqObject
{
    KQ_DECLARE_CLASS(RockRankInstrumentLists, kqObject)
public:
    // The rank reached with an amount of experience on an instrument (the last whose
    // requirement it meets); null below the first or for an instrument out of range.
    RockRank* getRankForXp(int32_t instrument, int32_t xp) const;
    RockRankList* _list[INSTRUMENT_COUNT];
};

class ChallengeSuggestion : public kqObject
{
    KQ_DECLARE_CLASS(ChallengeSuggestion, kqObject)
public:
    SuggestionType _type;
    ChallengeSuggestion* _specialCase;
    float _selectedProbability;
    LocalizedStringList* _suggestionText;
};

KQ_DECLARE_OBJECT_LIST(ChallengeSuggestionList, ChallengeSuggestion)
KQ_DECLARE_OBJECT_LIST(ChallengeSuggestionListList, ChallengeSuggestionList)

class StoreChallengeSuggestion : public kqObject
{
    KQ_DECLARE_CLASS(StoreChallengeSuggestion, kqObject)
public:
    float _challengeCompletionThreshold;
    ChallengeSuggestion* _challengeSuggestion;
};

class LeaderBoard : public kqObject
{
    KQ_DECLARE_CLASS(LeaderBoard, kqObject)
public:
    kqStringRef _name;
    int32_t _id;
    bool _isViewable;
};

} // namespace Vyx::Game::Data
