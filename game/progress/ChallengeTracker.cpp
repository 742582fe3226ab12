/*
 * Follows each loaded challenge through a song and completes it once its component tree is
 * satisfied. Loading publishes an immutable, reference-holding set that readers walk through their
 * own snapshot, while a mutex guards just the pointer to it. startSong must come before the event
 * methods: it filters the challenges by song, instrument and difficulty and sorts their open
 * components into pending lists by kind. Each event then walks its own list, and a component that
 * meets its target goes through completeComponent, which either completes the challenge or arms
 * the next step of a sequence. songResult settles what can be judged only when the song ends.
 */
#include "game/progress/ChallengeTracker.h"

#include <algorithm>
#include <unordered_map>

#include "engine/core/object/kqObjectVector.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "game/core/GameLog.h"
#include "game/data/SongData.h"
#include "game/progress/ChallengeComponents.h"
#include "game/progress/ChallengeQueries.h"
#include "game/progress/PlayerProgress.h"
#include "game/progress/Rewards.h"

namespace Vyx::Game::Progress {

using namespace Data;

// The namespace qualifier is needed: an unqualified grantReward would find this member first and
// call itself without end.
void TrackerEnvironment::grantReward(Reward* reward, ChallengeDesc* challenge) { Progress::grantReward(reward, challenge); }

namespace {

// Accepts null and answers false for it, so callers can test a child or parent pointer directly.
template <class T> bool is(const ChallengeComponentBase* c) { return c && c->isOfType(T::getClassMetaSafe()); }
// An unchecked cast: the type must already be known, either from is() or from the pending list the
// component was taken from, since a list holds just the classes registerComponent puts there.
template <class T> T* as(ChallengeComponentBase* c) { return static_cast<T*>(c); }

// Notes of a restriction (the gem track's note kinds).
bool counts(const Beat& note, bool hammerOn, NoteRestriction r)
{
    // One bit per fret in the low four bits of mGems: 0b0101 gives 2, enough for
    // RESTRICTION_TapChord, while 0b0100 gives 1 and is not a chord.
    int32_t frets = 0;
    for (int32_t bit = 0; bit < 4; ++bit)
        frets += (note.mGems >> bit) & 1;
    switch (r)
    {
    case RESTRICTION_None: return true;
    case RESTRICTION_Strum: return note.isStrum();
    case RESTRICTION_Tap: return !note.isStrum() && !note.isMuted();
    case RESTRICTION_TapChord: return !note.isStrum() && frets >= 2;
    case RESTRICTION_HammeredOn: return hammerOn;
    case RESTRICTION_Accent: return note.isMuted();
    case RESTRICTION_StrumLeft: return (note.mFlags & STRUM_left) != 0;
    // An unknown restriction matches no note, so a component carrying one does not advance instead
    // of counting everything.
    default: return false;
    }
}

} // namespace

// Runs when the last shared_ptr to the set goes, which may be on a reader's thread long after the
// tracker has moved on to another set.
ChallengeSet::~ChallengeSet()
{
    for (ChallengeDesc* c : challenges)
        c->release();
}

// _set starts as an empty set, not null, so snapshot() can be dereferenced before anything is
// loaded. A supplied environment is not owned and has to outlive the tracker; with none, _env
// points at this object's own member.
ChallengeTracker::ChallengeTracker(TrackerEnvironment* environment)
    : _env(environment ? environment : &_defaultEnvironment), _set(std::make_shared<const ChallengeSet>())
{
}

// Unloading, rather than just dropping the set, also takes the challenges back out of the event
// lists of their rewards, which can outlive the tracker.
ChallengeTracker::~ChallengeTracker() { unloadChallenges(); }

// Swaps the current set under the lock. Both callers still hold the former set when this returns
// (loadChallenges by its snapshot, unloadChallenges through old), so releasing its challenges does
// not happen while readers wait for the lock.
void ChallengeTracker::publish(std::shared_ptr<const ChallengeSet> set, std::shared_ptr<const ChallengeSet>* old)
{
    {
        std::lock_guard<std::mutex> hold(_setLock);
        if (old)
            *old = _set;
        _set = std::move(set);
    }
    Component::countCompletionChange(); // other trees: answers kept from the old ones go
}

void ChallengeTracker::loadChallenges(Core::kqObjectDirectory* directory, std::vector<std::string>* refused)
{
    std::vector<ChallengeDesc*> found = ChallengeTree::collect(directory, refused);
    loadChallenges(found);
    // collect hands over one reference per challenge. The set has taken its own by now, so these
    // are given back; refused ones are dropped here as well.
    for (ChallengeDesc* c : found)
        c->release();
}

// Builds a new set from the current one plus the newcomers and publishes it whole. The published
// set is const and may be in use by readers, so it is not extended in place.
void ChallengeTracker::loadChallenges(const std::vector<ChallengeDesc*>& challenges)
{
    auto set = std::make_shared<ChallengeSet>();
    std::shared_ptr<const ChallengeSet> current = snapshot();
    auto shapes = std::make_shared<std::vector<Query::TreeShape>>();
    // The old and the new set each release their challenges when destroyed, so the kept ones need
    // a second reference here.
    for (ChallengeDesc* c : current->challenges)
        c->addRef(), set->challenges.push_back(c);
    // A copy, since the old vector is shared and const. shapes runs parallel to challenges: kept
    // entries come first in both, and each challenge added below appends one shape, so an index
    // fits both vectors.
    if (current->shapes)
        *shapes = *current->shapes; // the kept trees are the same
    // A challenge already in the set, or given twice in the input, is skipped: it would otherwise
    // be released, tallied and listed on the screens twice.
    for (ChallengeDesc* c : challenges)
    {
        // Cycles never reach the tracker (the walks below and at song start would not end),
        // nor trees deeper than those walks may recurse.
        if (!c || !ChallengeTree::isWalkable(c) ||
            std::find(set->challenges.begin(), set->challenges.end(), c) != set->challenges.end())
            continue;
        ChallengeTree::attach(c);
        c->addRef();
        set->challenges.push_back(c);
        shapes->push_back(Query::shapeOf(c));
        // Category k keeps its total at 2k and its completed count at 2k + 1, so a bass challenge
        // (k = 2) raises _tally[4]. Just the newcomers are counted; the kept ones were counted
        // when they were first loaded.
        if (int32_t k = category(c); k >= 0)
            ++_tally[size_t(2 * k)];
    }
    // Links each challenge into the event list of its rewards. The loop covers kept challenges
    // too, and the find() keeps a second load, or a reward listed twice, from adding the same
    // challenge again.
    for (ChallengeDesc* c : set->challenges)
        if (c->_rewards)
            for (int32_t i = 0; i < c->_rewards->size(); ++i)
                if (kqObject* o = (*c->_rewards)[i].getObject(); o && o->isOfType(Reward::getClassMetaSafe()))
                {
                    auto* reward = static_cast<Reward*>(o);
                    kqObjectVector<RewardEvent> events{reward, &reward->_events, "_events"};
                    if (events.find(c) < 0)
                        events.append(c);
                }
    set->shapes = std::move(shapes);
    reportSharedNames(*set);
    publish(std::shared_ptr<const ChallengeSet>(std::move(set)));
}

void ChallengeTracker::reportSharedNames(const ChallengeSet& set)
{
    // The save store keeps progress by challenge name: challenges sharing one are told apart
    // only by their order, which a change of the data can upset.
    std::unordered_map<std::string, int32_t> named;
    // A name enters this list when its count reaches exactly 2, so it is reported once, while the
    // map goes on counting: three challenges with one name give one message saying 3. Challenges
    // with an empty key are passed over.
    std::vector<std::string> shared;
    for (const ChallengeDesc* c : set.challenges)
        if (std::string k = PlayerProgress::challengeKey(c); !k.empty() && ++named[k] == 2)
            shared.push_back(k);
    for (const std::string& k : shared)
        VQ_ERROR("Challenges",
                 "%d challenges are named '%s': their saved progress is matched to them in load order",
                 int(named[k]), k.c_str());
}

// Drops what belongs to one song. The lists and sets here hold plain pointers without references,
// so they must be emptied before the trees they point into can be released.
void ChallengeTracker::clearSongState()
{
    for (auto& list : _pending)
        list.clear();
    _isPending.clear();
    _registered.clear();
    _zoneLeft.clear();
    _completedThisSong.clear();
    _completedSet.clear();
}

std::weak_ptr<const ChallengeSet> ChallengeTracker::unloadChallenges()
{
    // The pending lists point into the trees about to go.
    clearSongState();
    std::shared_ptr<const ChallengeSet> old;
    // old keeps the challenges alive through the loop below, which still needs their reward lists.
    // The set is swapped out first, so a new reader already gets the empty one.
    publish(std::make_shared<const ChallengeSet>(), &old);
    for (ChallengeDesc* c : old->challenges)
        if (c->_rewards)
            for (int32_t i = 0; i < c->_rewards->size(); ++i)
                if (kqObject* o = (*c->_rewards)[i].getObject(); o && o->isOfType(Reward::getClassMetaSafe()))
                {
                    auto* reward = static_cast<Reward*>(o);
                    kqObjectVector<RewardEvent> events{reward, &reward->_events, "_events"};
                    // Loading adds a challenge to a reward at most once, so removing one entry is
                    // enough. A reward listed twice by the challenge finds nothing the second
                    // time.
                    if (int32_t at = events.find(c); at >= 0)
                        events.remove(at);
                }
    // A reader still holding the old set keeps its challenges alive until it lets go.
    return old;
}

void ChallengeTracker::reloadChallenges(Core::kqObjectDirectory* directory, std::vector<std::string>* refused)
{
    // Loading merges into the current set: without the unload, the challenges kept would
    // not be counted again once the tallies are cleared.
    unloadChallenges();
    // unloadChallenges leaves the tallies as they are, so they have to be cleared here before
    // loading adds each challenge to its total again.
    resetTallies();
    loadChallenges(directory, refused);
}

void ChallengeTracker::resetCompletionCounts()
{
    // The odd slots are the completed counts; the totals in the even slots stay valid because the
    // set has not changed.
    _tally[1] = 0, _tally[3] = 0, _tally[5] = 0;
}

// The first match wins, so a challenge enters one tally at most: one that names a song counts as a
// song challenge whatever its instrument, and one open to both guitar and bass counts as guitar.
// Tiered challenges are in no tally.
int32_t ChallengeTracker::category(const ChallengeDesc* c) const
{
    if (!c || c->_isTieredChallenge)
        return -1;
    if (!c->_song.isNull()) // names a song, loaded or not
        return 0;
    if (Query::allowsInstrument(c, INSTRUMENT_Guitar))
        return 1;
    if (Query::allowsInstrument(c, INSTRUMENT_Bass))
        return 2;
    return -1;
}

// Adds one on every call and does not remember the challenge. completeChallenge guards itself with
// _completedSet; recordCompletion has no such guard, so it should be called once per challenge
// after the completed counts are cleared.
void ChallengeTracker::countCompleted(ChallengeDesc* c)
{
    if (int32_t k = category(c); k >= 0)
        ++_tally[size_t(2 * k + 1)];
}

void ChallengeTracker::recordCompletion(ChallengeDesc* c)
{
    if (Query::isComplete(c))
        countCompleted(c);
}

// The song, instrument and difficulty are stored first because registration reads them. Conditions
// that already hold, such as a matching instrument, complete while being registered, so
// announcements and rewards can come out of this call. A null song becomes "", which matches no
// currently-playing component.
void ChallengeTracker::startSong(const char* songString, int32_t instrument, int32_t difficulty)
{
    _song = songString ? songString : "";
    _instrument = instrument;
    _difficulty = difficulty;
    clearSongState();
    std::shared_ptr<const ChallengeSet> set = snapshot();
    // A challenge with a parent is not armed from here; it is reached only if a component of
    // another challenge waits for it.
    for (ChallengeDesc* c : set->challenges)
        if (!c->_parentChallenge)
            registerChallenge(c);
}

// Marking comes before all the checks. That also ends the recursion when two challenges wait for
// each other, and a challenge turned away by a filter below is not looked at again during this
// song.
void ChallengeTracker::registerChallenge(ChallengeDesc* c)
{
    // Once per song: a top-level challenge that is also another's dependency would
    // otherwise sit in the pending lists twice and count every event twice.
    if (!c || !_registered.insert(c).second)
        return;
    if (c->_hasSongComponent && !Query::hasSongComponentFor(c, _song.c_str()))
        return;
    if (c->_hasInstrumentRequirement && !Query::allowsInstrument(c, _instrument))
        return;
    if (c->_hasDifficultyRequirement && !Query::meetsDifficulty(c, _difficulty))
        return;
    // A completed challenge is not armed, so later events neither move its counters nor announce
    // it again.
    if (Query::isComplete(c) || !c->_component)
        return;
    registerComponent(c->_component);
}

// _isPending covers all lists together, so a component sits in one list at most and registering it
// again has no effect. registerComponent relies on this when a sequence is offered twice.
void ChallengeTracker::append(PendingKind kind, ChallengeComponentBase* component)
{
    if (_isPending.insert(component).second)
        _pending[size_t(kind)].push_back(component);
}

// The mark is erased only if the component was found in this very list. completeComponent can
// therefore try one kind after another without losing the mark early.
void ChallengeTracker::removePending(PendingKind kind, ChallengeComponentBase* component)
{
    auto& list = _pending[size_t(kind)];
    if (auto it = std::find(list.begin(), list.end(), component); it != list.end())
    {
        list.erase(it);
        _isPending.erase(component);
    }
}

// Arms a tree from its root or from any node. Lists recurse into their children; a leaf either
// completes at once, if its condition is already decided by the song settings, or goes into the
// list its event walks.
void ChallengeTracker::registerComponent(ChallengeComponentBase* c)
{
    if (!c)
        return;
    if (Component::isList(c))
    {
        auto* list = as<ChallengeComponentListBase>(c);
        bool sync = is<ChallengeComponentListAndSync>(c);
        for (int32_t i = 0; i < list->getChildCount(); ++i)
        {
            ChallengeComponentBase* child = list->getChild(i);
            if (!child)
                continue;
            if (sync)
            {
                // A sequence arms children only up to its first incomplete one. With [instrument,
                // note streak] and the right instrument, the first child completes during the call
                // and advanceParent already arms the streak; the loop then offers the streak
                // again, append ignores it, and the loop stops there.
                if (Component::isComplete(child))
                    continue;
                registerComponent(child);
                if (!Component::isComplete(child))
                    break;
            }
            else
            {
                // Children of the other lists are armed side by side. If one completes the whole
                // challenge on the spot, the rest must not be armed: completeChallenge has already
                // swept the pending lists and would not remove later arrivals.
                registerComponent(child);
                if (Query::isComplete(c->_challenge))
                    break;
            }
        }
        return;
    }
    if (is<ChallengeComponentSongCurrentlyPlaying>(c))
    {
        // The empty check keeps a component without a song string from matching a song started
        // without one.
        if (_song == Query::songStringOf(as<ChallengeComponentSongCurrentlyPlaying>(c)->_song) && !_song.empty())
            completeComponent(c);
    }
    else if (is<ChallengeComponentDifficulty>(c))
    {
        auto* d = as<ChallengeComponentDifficulty>(c);
        // An explicit difficulty must match exactly; otherwise it is a minimum. With a required 1
        // and a current 2, the component completes unless it is explicit.
        if (_difficulty == d->_difficulty || (!d->_explicitDifficulty && _difficulty >= d->_difficulty))
            completeComponent(c);
    }
    else if (is<ChallengeComponentInstrument>(c))
    {
        if (_instrument == as<ChallengeComponentInstrument>(c)->_instrument)
            completeComponent(c);
    }
    else if (is<ChallengeComponentRockMeterChanged>(c))
        append(PENDING_RockMeterChanged, c);
    else if (is<ChallengeComponentRockMeterMaintained>(c))
    {
        // A sequence offers its first incomplete child again when a later one completes:
        // a condition that left with its zone stays gone for the song.
        if (_zoneLeft.count(c))
            return;
        // Only the flag is set, without completeComponent, because the zone can still be lost. The
        // component stays pending so that setRockMeterZone can clear the flag and songResult can
        // settle it.
        Component::setCompleted(c, _zone == as<ChallengeComponentRockMeterMaintained>(c)->_value);
        append(PENDING_RockMeterMaintained, c);
    }
    else if (is<ChallengeComponentChallengeCompleted>(c))
    {
        ChallengeDesc* other = as<ChallengeComponentChallengeCompleted>(c)->_challengeToComplete;
        if (!other)
            return;
        if (Query::isComplete(other))
            completeComponent(c);
        else
        {
            // The wait is listed before the other challenge is armed: arming may complete that
            // challenge immediately, and completeChallenge looks for waiters in this list.
            append(PENDING_ChallengeCompleted, c);
            registerChallenge(other);
        }
    }
    else if (is<ChallengeComponentStarPowerActivationCounter>(c))
        append(as<ChallengeComponentStarPowerActivationCounter>(c)->_targetActivations != 0 ? PENDING_StarPowerActivationCounter
                                                                                            : PENDING_NoStarPowerActivation,
               c);
    else
    {
        // Classes that need nothing decided while being armed. The first matching row wins. A new
        // component class needs a row here, a PendingKind and an event method that walks that
        // list.
        static const std::pair<kqMetaObject* (*)(), PendingKind> kinds[] = {
            {&ChallengeComponentSongNotesHit::getClassMetaSafe, PENDING_SongNotesHit},
            {&ChallengeComponentSustainNotesWhammied::getClassMetaSafe, PENDING_SustainNotesWhammied},
            {&ChallengeComponentHoldNoteDuration::getClassMetaSafe, PENDING_HoldNoteDuration},
            {&ChallengeComponentHoldOrWhammyDuration::getClassMetaSafe, PENDING_HoldOrWhammyDuration},
            {&ChallengeComponentMultiplier::getClassMetaSafe, PENDING_Multiplier},
            {&ChallengeComponentUniqueSongsCompleted::getClassMetaSafe, PENDING_UniqueSongsCompleted},
            {&ChallengeComponentSongCompletedCount::getClassMetaSafe, PENDING_SongCompletedCount},
            {&ChallengeComponentSongsCompleted::getClassMetaSafe, PENDING_SongsCompleted},
            {&ChallengeComponentPointCounter::getClassMetaSafe, PENDING_PointCounter},
            {&ChallengeComponentNoteStreak::getClassMetaSafe, PENDING_NoteStreak},
            {&ChallengeComponentStarsAchieved::getClassMetaSafe, PENDING_StarsAchieved},
            {&ChallengeComponentHighScoreTotalAchieved::getClassMetaSafe, PENDING_HighScoreTotalAchieved},
            {&ChallengeComponentHighScoreStarsAchieved::getClassMetaSafe, PENDING_HighScoreStarsAchieved},
            {&ChallengeComponentPercentageNotesHit::getClassMetaSafe, PENDING_PercentageNotesHit},
            {&ChallengeComponentStarPowerSequenceCounter::getClassMetaSafe, PENDING_StarPowerSequenceCounter},
            {&ChallengeComponentStarPowerEarned::getClassMetaSafe, PENDING_StarPowerEarned},
            {&ChallengeComponentNotesHitInStarPower::getClassMetaSafe, PENDING_NotesHitInStarPower},
        };
        for (const auto& [meta, kind] : kinds)
            if (c->isOfType(meta()))
            {
                append(kind, c);
                return;
            }
        // Any other class registers nothing.
    }
}

// The component leaves its list before anything else happens, so that events or completions
// triggered from here do not find it pending. The loop ends as soon as the mark is gone, and does
// not run at all for a component completed while being registered.
void ChallengeTracker::completeComponent(ChallengeComponentBase* c)
{
    for (int32_t k = 0; k < PENDING_COUNT && _isPending.count(c); ++k)
        removePending(PendingKind(k), c);
    Component::setCompleted(c, true);
    if (Query::isComplete(c->_challenge))
        completeChallenge(c->_challenge);
    else
        advanceParent(c->_parent);
}

// Climbs through lists that are now complete to the first one that is not. In a sequence [either
// [a, b], c], completing a completes the inner list, and the climb reaches the sequence and arms
// c. An incomplete list of another kind needs nothing, as its children were armed together. The
// seen set ends the climb if the parents form a loop.
void ChallengeTracker::advanceParent(ChallengeComponentBase* list)
{
    std::unordered_set<const ChallengeComponentBase*> seen;
    while (list && seen.insert(list).second)
    {
        if (Component::isComplete(list))
        {
            list = list->_parent;
            continue;
        }
        if (is<ChallengeComponentListAndSync>(list))
        {
            auto* l = as<ChallengeComponentListBase>(list);
            for (int32_t i = 0; i < l->getChildCount(); ++i)
                if (ChallengeComponentBase* child = l->getChild(i); child && !Component::isComplete(child))
                {
                    registerComponent(child);
                    break;
                }
        }
        return;
    }
}

// Runs once per challenge and song: the insert turns away repeats, including those reached through
// chains of challenges waiting for each other.
void ChallengeTracker::completeChallenge(ChallengeDesc* c)
{
    if (!c || !_completedSet.insert(c).second)
        return;
    // What is left of this challenge, such as the other branch of an either-list, is taken out of
    // every list so that later events no longer advance it.
    for (auto& list : _pending)
    {
        auto gone = std::remove_if(list.begin(), list.end(), [&](ChallengeComponentBase* p) {
            bool mine = p->_challenge == c;
            if (mine)
                _isPending.erase(p);
            return mine;
        });
        list.erase(gone, list.end());
    }
    // A tier is announced under its parent, while the rewards granted below are those of the tier
    // itself.
    _env->announce(c->_parentChallenge ? c->_parentChallenge : c);
    if (c->_rewards)
        for (int32_t i = 0; i < c->_rewards->size(); ++i)
            if (kqObject* o = (*c->_rewards)[i].getObject(); o && o->isOfType(Reward::getClassMetaSafe()))
                _env->grantReward(static_cast<Reward*>(o), c);
    // A copy, because completing a waiter changes the list. Waiters finish inside this loop,
    // before c is recorded: if B waits only for A, A is announced first, yet _completedThisSong
    // holds B before A.
    std::vector<ChallengeComponentBase*> waiting = pending(PENDING_ChallengeCompleted);
    for (ChallengeComponentBase* p : waiting)
        if (_isPending.count(p) && as<ChallengeComponentChallengeCompleted>(p)->_challengeToComplete == c)
            completeComponent(p);
    countCompleted(c);
    _completedThisSong.push_back(c);
}

// met both updates the component and tests it, once per entry and event. The _isPending check
// skips entries that an earlier completion in the same walk removed. Components armed during the
// walk are not in the copy, so the second step of a sequence does not count the event that
// finished the first.
template <class Met> void ChallengeTracker::walk(PendingKind kind, Met met)
{
    std::vector<ChallengeComponentBase*> copy = _pending[size_t(kind)];
    for (ChallengeComponentBase* c : copy)
        if (_isPending.count(c) && met(c))
            completeComponent(c);
}

void ChallengeTracker::addNotesHit(const Beat& note, bool hammerOn)
{
    walk(PENDING_SongNotesHit, [&](ChallengeComponentBase* b) {
        auto* c = as<ChallengeComponentSongNotesHit>(b);
        if (!counts(note, hammerOn, c->_noteRestriction))
            return false;
        // With _checkAgainstStats the profile's figure replaces the count, so this note is
        // included only if that statistic was updated before the call. Otherwise the component
        // counts for itself, one per matching note.
        c->_noteCount = c->_checkAgainstStats ? _env->notesHitStat(c->_noteRestriction, c->_instrument) : c->_noteCount + 1;
        return c->_noteCount >= c->_targetCount;
    });
}

void ChallengeTracker::addSustainsWhammied(int32_t count)
{
    walk(PENDING_SustainNotesWhammied, [&](ChallengeComponentBase* b) {
        auto* c = as<ChallengeComponentSustainNotesWhammied>(b);
        c->_noteCount = c->_checkAgainstStats ? _env->whammiedStat(c->_instrument) : c->_noteCount + count;
        return c->_noteCount >= c->_targetCount;
    });
}

void ChallengeTracker::addHoldDuration(int32_t ms)
{
    walk(PENDING_HoldNoteDuration, [&](ChallengeComponentBase* b) {
        auto* c = as<ChallengeComponentHoldNoteDuration>(b);
        c->_currentDurationMs += ms;
        return c->_currentDurationMs >= c->_targetDurationMs;
    });
}

void ChallengeTracker::addHoldOrWhammyDuration(int32_t ms, bool whammy)
{
    walk(PENDING_HoldOrWhammyDuration, [&](ChallengeComponentBase* b) {
        auto* c = as<ChallengeComponentHoldOrWhammyDuration>(b);
        // Time held without whammy is ignored by components that require it, not taken off what
        // they have gathered.
        if (c->_requireWhammy && !whammy)
            return false;
        c->_currentDurationMs += ms;
        return c->_currentDurationMs >= c->_targetDurationMs;
    });
}

void ChallengeTracker::setMultiplier(int32_t value)
{
    // value is the current level, not an increase: nothing is added up, and a jump past the target
    // still meets it.
    walk(PENDING_Multiplier, [&](ChallengeComponentBase* b) { return value >= as<ChallengeComponentMultiplier>(b)->_multiplier; });
}

void ChallengeTracker::setNoteStreak(int32_t value)
{
    walk(PENDING_NoteStreak, [&](ChallengeComponentBase* b) { return value >= as<ChallengeComponentNoteStreak>(b)->_targetStreak; });
}

void ChallengeTracker::addPoints(int32_t points)
{
    walk(PENDING_PointCounter, [&](ChallengeComponentBase* b) {
        auto* c = as<ChallengeComponentPointCounter>(b);
        c->_numPoints += points;
        return c->_numPoints >= c->_targetPoints;
    });
}

void ChallengeTracker::addStarPowerSequences(int32_t count)
{
    walk(PENDING_StarPowerSequenceCounter, [&](ChallengeComponentBase* b) {
        auto* c = as<ChallengeComponentStarPowerSequenceCounter>(b);
        c->_sequenceCount += count;
        return c->_sequenceCount >= c->_targetCount;
    });
}

void ChallengeTracker::addStarPowerEarned(float amount)
{
    walk(PENDING_StarPowerEarned, [&](ChallengeComponentBase* b) {
        auto* c = as<ChallengeComponentStarPowerEarned>(b);
        c->_earnedSP += amount;
        return c->_earnedSP >= c->_targetSP;
    });
}

void ChallengeTracker::addStarPowerActivations(int32_t count)
{
    walk(PENDING_StarPowerActivationCounter, [&](ChallengeComponentBase* b) {
        auto* c = as<ChallengeComponentStarPowerActivationCounter>(b);
        c->_numActivations = c->_checkAgainstStats ? _env->starPowerUsedStat(c->_instrument) : c->_numActivations + count;
        return c->_numActivations >= c->_targetActivations;
    });
}

void ChallengeTracker::setNotesHitInStarPower(int32_t count)
{
    // count is the running figure, compared directly with each target.
    _notesInStarPower = count;
    walk(PENDING_NotesHitInStarPower, [&](ChallengeComponentBase* b) { return count >= as<ChallengeComponentNotesHitInStarPower>(b)->_targetNotes; });
}

// Lost zones are dealt with before newly reached ones. Take a challenge that needs zone 2
// maintained and zone 1 reached: on a change to 1, the maintained flag is cleared first, so
// reaching zone 1 cannot complete the challenge on a stale flag. _zone is set before both because
// components armed during the walk compare against it.
void ChallengeTracker::setRockMeterZone(int32_t zone)
{
    _zone = zone;
    std::vector<ChallengeComponentBase*> maintained = pending(PENDING_RockMeterMaintained);
    for (ChallengeComponentBase* c : maintained)
        if (as<ChallengeComponentRockMeterMaintained>(c)->_value != zone)
        {
            // Gone for the rest of the song, even if the zone comes back.
            Component::setCompleted(c, false);
            removePending(PENDING_RockMeterMaintained, c);
            _zoneLeft.insert(c);
        }
    walk(PENDING_RockMeterChanged, [&](ChallengeComponentBase* b) { return as<ChallengeComponentRockMeterChanged>(b)->_value == zone; });
}

// The song-list figures are read afresh from the environment and replace the stored ones, so the
// finished song counts only if it was entered there before this call.
void ChallengeTracker::songResult(int32_t subtype, int32_t accuracyPercent, int32_t wholeStars)
{
    walk(PENDING_UniqueSongsCompleted, [&](ChallengeComponentBase* b) {
        auto* c = as<ChallengeComponentUniqueSongsCompleted>(b);
        c->_numCompleted = _env->countCompletedSongs(c->_instrument);
        return c->_numCompleted >= c->_targetCompleted;
    });
    walk(PENDING_SongCompletedCount, [&](ChallengeComponentBase* b) {
        auto* c = as<ChallengeComponentSongCompletedCount>(b);
        c->_numCompleted = _env->totalTimesCompleted(c->_instrument);
        return c->_numCompleted >= c->_targetCompleted;
    });
    walk(PENDING_HighScoreTotalAchieved, [&](ChallengeComponentBase* b) {
        auto* c = as<ChallengeComponentHighScoreTotalAchieved>(b);
        c->_currentScore = _env->totalBestScore(c->_instrument);
        return c->_currentScore >= c->_targetScore;
    });
    walk(PENDING_HighScoreStarsAchieved, [&](ChallengeComponentBase* b) {
        auto* c = as<ChallengeComponentHighScoreStarsAchieved>(b);
        c->_currentStars = _env->totalStars(c->_instrument);
        return c->_currentStars >= c->_targetStars;
    });
    walk(PENDING_PercentageNotesHit,
         [&](ChallengeComponentBase* b) { return accuracyPercent >= as<ChallengeComponentPercentageNotesHit>(b)->_percentage; });
    if (_env->starPowerUsedStat(INSTRUMENT_Guitar) + _env->starPowerUsedStat(INSTRUMENT_Bass) == 0)
        walk(PENDING_NoStarPowerActivation, [](ChallengeComponentBase*) { return true; });
    walk(PENDING_StarsAchieved, [&](ChallengeComponentBase* b) { return wholeStars >= as<ChallengeComponentStarsAchieved>(b)->_numStars; });
    if (subtype == 1)
        walk(PENDING_SongsCompleted, [&](ChallengeComponentBase* b) {
            auto* c = as<ChallengeComponentSongsCompleted>(b);
            c->_numCompleted += 1;
            return c->_numCompleted >= c->_targetCompleted;
        });
    // A held zone is met as it is offered, not by an event: a challenge it made complete has
    // not been completed yet. The zone held to the end, so it is now.
    std::vector<ChallengeComponentBase*> held = pending(PENDING_RockMeterMaintained);
    // The pending check matters when one challenge holds two maintained zones: completing it for
    // the first removes the second from the lists.
    for (ChallengeComponentBase* c : held)
        if (_isPending.count(c) && Component::completedFlag(c) && Query::isComplete(c->_challenge))
            completeChallenge(c->_challenge);
    // Covers every loaded challenge, armed for this song or not, and comes last so that it sees
    // the results of all the walks above.
    std::shared_ptr<const ChallengeSet> set = snapshot();
    for (ChallengeDesc* c : set->challenges)
        Component::checkEndOfSong(c->_component);
}

void ChallengeTracker::completeAllChallenges()
{
    // Completing one challenge may complete others that wait for it. Completeness is tested anew
    // for each challenge, so those are passed over when their turn comes.
    std::shared_ptr<const ChallengeSet> set = snapshot();
    for (ChallengeDesc* c : set->challenges)
        if (!Query::isComplete(c) && c->_component)
        {
            Component::completeTree(c->_component);
            // An either-list without a child can never be complete: it is not announced.
            if (Query::isComplete(c))
                completeChallenge(c);
        }
}

// Clearing _completedSet lets a challenge be completed again. Pending lists and tallies are not
// touched: startSong rebuilds the former, resetCompletionCounts clears the completed half of the
// latter.
void ChallengeTracker::resetAllChallenges()
{
    _completedThisSong.clear();
    _completedSet.clear();
    std::shared_ptr<const ChallengeSet> set = snapshot();
    for (ChallengeDesc* c : set->challenges)
        Component::reset(c->_component);
}

int32_t ChallengeTracker::countCompletedChallenges(bool all) const
{
    int32_t n = 0;
    std::shared_ptr<const ChallengeSet> set = snapshot(); // held for the whole walk
    for (const ChallengeDesc* c : set->challenges)
        n += !c->_isTieredChallenge && (all || !c->_isHidden) && Query::isComplete(c);
    return n;
}

int32_t ChallengeTracker::countChallenges(bool all) const
{
    int32_t n = 0;
    std::shared_ptr<const ChallengeSet> set = snapshot(); // held for the whole walk
    for (const ChallengeDesc* c : set->challenges)
        n += !c->_isTieredChallenge && (all || !c->_isHidden);
    return n;
}

int32_t ChallengeTracker::countTieredChallenges(bool all) const
{
    int32_t n = 0;
    std::shared_ptr<const ChallengeSet> set = snapshot(); // held for the whole walk
    for (const ChallengeDesc* c : set->challenges)
        n += c->_isTieredChallenge && (all || !c->_isHidden);
    return n;
}

int32_t ChallengeTracker::countTierAtLeast(int32_t tier, bool all) const
{
    int32_t n = 0;
    std::shared_ptr<const ChallengeSet> set = snapshot(); // held for the whole walk
    // Tiers are cumulative: a complete challenge whose last completed tier is 1 counts for tiers 0
    // and 1 but not for 2.
    for (const ChallengeDesc* c : set->challenges)
        n += c->_isTieredChallenge && (all || !c->_isHidden) && Query::getLastCompletedTier(c) >= tier && Query::isComplete(c);
    return n;
}

int32_t ChallengeTracker::countSongChallenges(const SongDefinition* song) const
{
    int32_t n = 0;
    std::shared_ptr<const ChallengeSet> set = snapshot(); // held for the whole walk
    // Without the test of song, a null argument would equal the null object of every challenge
    // whose song is absent. The comparison is by object, so a song that is named but not loaded is
    // not found here, although category() does count it.
    for (const ChallengeDesc* c : set->challenges)
        n += !c->_isTieredChallenge && song && c->_song.getObject() == song;
    return n;
}

int32_t ChallengeTracker::countCompletedSongChallenges(const SongDefinition* song) const
{
    int32_t n = 0;
    std::shared_ptr<const ChallengeSet> set = snapshot(); // held for the whole walk
    for (const ChallengeDesc* c : set->challenges)
        n += !c->_isTieredChallenge && song && c->_song.getObject() == song && Query::isComplete(c);
    return n;
}

int32_t ChallengeTracker::getInstrumentChallengeCount(int32_t instrument) const
{
    // Instruments 0 and 1 are categories 1 and 2, hence slots 2 and 4; any other instrument
    // answers 0.
    return instrument == 0 ? _tally[2].load() : instrument == 1 ? _tally[4].load() : 0;
}

int32_t ChallengeTracker::getCompletedInstrumentChallengeCount(int32_t instrument) const
{
    return instrument == 0 ? _tally[3].load() : instrument == 1 ? _tally[5].load() : 0;
}

// Picks the type with the highest completed share that is not yet finished. With a minimum of 1
// and types at 3/4, 5/5 and 1/2, the first wins: 5/5 is left out for being complete. order keeps
// ties stable, since the earliest type seen stays ahead and the map has no dependable order of its
// own.
std::string ChallengeTracker::findFavoriteChallengeType(int32_t minCompleted) const
{
    // Sized from the data: packs may bring any number of types.
    std::vector<std::string> order;
    std::unordered_map<std::string, std::pair<int32_t, int32_t>> counts; // total, completed
    std::shared_ptr<const ChallengeSet> set = snapshot(); // held for the whole walk
    for (const ChallengeDesc* c : set->challenges)
    {
        kqObject* o = c->_type.getObject();
        const char* name = o && o->isOfType(LocalizedString::getClassMetaSafe()) ? static_cast<LocalizedString*>(o)->_value.c_str() : nullptr;
        if (!name)
            continue;
        auto [it, added] = counts.try_emplace(name, 0, 0);
        if (added)
            order.push_back(name);
        ++it->second.first;
        it->second.second += Query::isComplete(c);
    }
    std::string best;
    float bestRatio = -1.0f;
    for (const std::string& name : order)
    {
        auto [total, done] = counts[name];
        if (done < minCompleted)
            continue;
        // total is at least 1, as an entry is created only together with its first challenge.
        float ratio = float(done) / float(total);
        if (ratio < 1.0f && ratio > bestRatio)
            best = name, bestRatio = ratio;
    }
    return best;
}

// Climbs from a hidden challenge to the nearest visible ancestor. A tiered parent stands in only
// for its next tier, so other tiers give null. If the parents loop, the climb stops on a hidden
// challenge and the last test answers null.
ChallengeDesc* ChallengeTracker::getVisibleChallenge(ChallengeDesc* c)
{
    std::unordered_set<const ChallengeDesc*> seen;
    while (c && c->_isHidden && seen.insert(c).second)
    {
        ChallengeDesc* parent = c->_parentChallenge;
        if (!parent)
            return nullptr;
        if (parent->_isTieredChallenge && !Query::isNextTier(parent, c))
            return nullptr;
        c = parent;
    }
    return c && !c->_isHidden ? c : nullptr;
}

} // namespace Vyx::Game::Progress
