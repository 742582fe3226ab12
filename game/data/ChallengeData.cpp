/*
 * Registers the stored fields of the challenge, reward, rank, suggestion and leaderboard classes,
 * and gives the behaviour of those that have any. A challenge holds a component tree whose lists
 * add up or choose their children's weights, and a completed-challenge component leads on to
 * another challenge, so the whole is a graph. The functions of ChallengeTree check that graph with
 * an explicit stack, cut its cycles, derive a challenge's flags and up-links, and gather the
 * usable challenges of a directory. The weight sums, summarise and link recurse on the call stack,
 * so they belong after a check such as isWalkable. Rewards build on Reward::unlock, which the
 * asset and stat kinds extend with their own effect.
 */
#include "game/data/ChallengeData.h"

#include <algorithm>
#include <atomic>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqObjectVector.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "game/data/SongData.h"
#include "game/data/StoreData.h"
#include "game/data/SystemData.h"

namespace Vyx::Game::Data {

KQ_IMPLEMENT_CLASS(RewardList)
KQ_NO_FIELDS(RewardList)

KQ_IMPLEMENT_CLASS(RewardEvent)
KQ_FIELDS(RewardEvent)
{
    KQ_FIELD(_rewards);
}

KQ_OBJECT_LIST_ROWS(RewardEventList, RewardEvent)

KQ_IMPLEMENT_CLASS(ChallengeComponentBase)
KQ_FIELDS(ChallengeComponentBase)
{
    KQ_FIELD(_completed);
    // Both point up the tree, which holds its components: counted, they would keep it alive.
    KQ_FIELD(_challenge).refCounted(false);
    KQ_FIELD(_parent).refCounted(false);
    KQ_FIELD(_resetCondition).enumType(&getResetConditionEnum);
    KQ_FIELD(_weight);
}

KQ_IMPLEMENT_CLASS(ChallengeComponentListBase)
KQ_FIELDS(ChallengeComponentListBase)
{
    // The children are references, the downward half of the tree; the upward pointers in the
    // component rows stay uncounted to match.
    KQ_FIELD(_children).target<ChallengeComponentBase>().elements<kqObjectRefMetaField>();
}

// An index outside the list gives null, and the slot itself may hold null, so the callers here
// test each child before using it.
ChallengeComponentBase* ChallengeComponentListBase::getChild(int32_t i) const
{
    // The vector view is built on a non-const owner and field; this method only reads through it.
    auto* self = const_cast<ChallengeComponentListBase*>(this);
    kqObjectVector<ChallengeComponentBase> children{self, &self->_children, "_children"};
    return i >= 0 && i < children.count() ? children[i] : nullptr;
}

// Adds the children's own answers, so nested lists are summed recursively. An empty list or one of
// null slots gives 0. Nothing here remembers visited nodes: a child listed twice counts twice, and
// a cycle would never end.
float ChallengeComponentListBase::getCurrWeight() const
{
    float sum = 0.0f;
    for (int32_t i = 0; i < getChildCount(); ++i)
        if (ChallengeComponentBase* child = getChild(i))
            sum += child->getCurrWeight();
    return sum;
}

float ChallengeComponentListBase::getTotalWeight() const
{
    float sum = 0.0f;
    for (int32_t i = 0; i < getChildCount(); ++i)
        if (ChallengeComponentBase* child = getChild(i))
            sum += child->getTotalWeight();
    return sum;
}

KQ_IMPLEMENT_CLASS(ChallengeComponentListAndSync)
KQ_NO_FIELDS(ChallengeComponentListAndSync)
KQ_IMPLEMENT_CLASS(ChallengeComponentListAndAsync)
KQ_NO_FIELDS(ChallengeComponentListAndAsync)
KQ_IMPLEMENT_CLASS(ChallengeComponentListOr)
KQ_NO_FIELDS(ChallengeComponentListOr)

namespace {
// The first child with the largest total above 0; null when none has one.
ChallengeComponentBase* heaviestChild(const ChallengeComponentListBase* list)
{
    ChallengeComponentBase* best = nullptr;
    // Starting at 0 with a strict comparison leaves out children whose total is 0 and gives ties
    // to the earlier one: totals 0, 3, 5, 5 choose the third child.
    float total = 0.0f;
    for (int32_t i = 0; i < list->getChildCount(); ++i)
        if (ChallengeComponentBase* child = list->getChild(i); child && child->getTotalWeight() > total)
            best = child, total = child->getTotalWeight();
    return best;
}
} // namespace

// The child is chosen by its total weight, not by how far it has come, so this and getTotalWeight
// speak of the same child. With one child at 2 of 2 and another at 1 of 5, the list reports 1 of
// 5.
float ChallengeComponentListOr::getCurrWeight() const
{
    ChallengeComponentBase* child = heaviestChild(this);
    return child ? child->getCurrWeight() : 0.0f;
}

float ChallengeComponentListOr::getTotalWeight() const
{
    ChallengeComponentBase* child = heaviestChild(this);
    return child ? child->getTotalWeight() : 0.0f;
}

KQ_IMPLEMENT_CLASS(TieredIconFileList)
KQ_FIELDS(TieredIconFileList)
{
    r.inheritedAs<kqMemoryRefMetaField>("_data").elements<kqStringMetaField>();
}

KQ_IMPLEMENT_CLASS(ChallengeComponentListAndSyncTiered)
KQ_FIELDS(ChallengeComponentListAndSyncTiered)
{
    KQ_FIELD_AS(_iconList, kqHandleMetaField).target<TieredIconFileList>();
}

// Null for an icon type out of range, for a handle that leads to no icon list, and for a list that
// ends before the type.
const char* ChallengeComponentListAndSyncTiered::getIconFile(int32_t iconType) const
{
    kqObject* object = _iconList.getObject();
    // The handle may resolve to nothing or to an object of another class, so the type is tested
    // before the cast below.
    if (!object || !object->isOfType(TieredIconFileList::getClassMetaSafe()) || iconType < 0 ||
        iconType >= ICON_TYPE_COUNT)
        return nullptr;
    auto* list = static_cast<TieredIconFileList*>(object);
    // The range test above bounds the type by the enum only; a list may hold fewer names than
    // there are icon types.
    return iconType < list->size() ? safeDataName(list->data()[iconType].c_str()) : nullptr;
}

KQ_IMPLEMENT_CLASS(ChallengeComponentChallengeCompleted)
KQ_FIELDS(ChallengeComponentChallengeCompleted)
{
    // The leaf holds a reference to the challenge it names, which cutCycles gives back when it
    // clears this pointer.
    KQ_FIELD(_challengeToComplete);
}

KQ_IMPLEMENT_CLASS(ChallengeComponentRockMeterMaintained)
KQ_FIELDS(ChallengeComponentRockMeterMaintained)
{
    KQ_FIELD(_value).enumType(&getRockRatingEnum);
}

KQ_IMPLEMENT_CLASS(ChallengeComponentRockMeterChanged)
KQ_NO_FIELDS(ChallengeComponentRockMeterChanged)

// Rows of the leaves: plain fields, and instrument fields with their defaults.
#define VQ_INSTRUMENT_FIELD(member, value)                                                                   \
    {                                                                                                        \
        const int32_t instrumentDefault = value;                                                             \
        KQ_FIELD(member).enumType(&getInstrumentEnum).setDefault(&instrumentDefault);                       \
    }
#define VQ_LEAF_ROWS(X, ...)                                                                                 \
    KQ_IMPLEMENT_CLASS(X)                                                                                    \
    KQ_FIELDS(X)                                                                                             \
    {                                                                                                        \
        __VA_ARGS__                                                                                          \
    }

VQ_LEAF_ROWS(ChallengeComponentPercentageNotesHit, KQ_FIELD(_percentage);)
VQ_LEAF_ROWS(ChallengeComponentStarsAchieved, KQ_FIELD(_numStars);)
VQ_LEAF_ROWS(ChallengeComponentInstrument, VQ_INSTRUMENT_FIELD(_instrument, INSTRUMENT_Unknown))
VQ_LEAF_ROWS(ChallengeComponentStarPowerActivationCounter, KQ_FIELD(_checkAgainstStats);
             VQ_INSTRUMENT_FIELD(_instrument, INSTRUMENT_Any) KQ_FIELD(_targetActivations);
             KQ_FIELD(_numActivations);)
VQ_LEAF_ROWS(ChallengeComponentNoteStreak, KQ_FIELD(_targetStreak);)
VQ_LEAF_ROWS(ChallengeComponentPointCounter, KQ_FIELD(_targetPoints); KQ_FIELD(_numPoints);)
VQ_LEAF_ROWS(ChallengeComponentSongsCompleted, KQ_FIELD(_targetCompleted); KQ_FIELD(_numCompleted);)
VQ_LEAF_ROWS(ChallengeComponentDifficulty, KQ_FIELD(_difficulty).enumType(&getDifficultyEnum);
             KQ_FIELD(_explicitDifficulty);)
VQ_LEAF_ROWS(ChallengeComponentMultiplier, KQ_FIELD(_multiplier);)
VQ_LEAF_ROWS(ChallengeComponentHoldNoteDuration, KQ_FIELD(_targetDurationMs); KQ_FIELD(_currentDurationMs);)
VQ_LEAF_ROWS(ChallengeComponentSongNotesHit, KQ_FIELD(_checkAgainstStats);
             VQ_INSTRUMENT_FIELD(_instrument, INSTRUMENT_Any) KQ_FIELD(_targetCount); KQ_FIELD(_noteCount);
             KQ_FIELD(_noteRestriction).enumType(&getNoteRestrictionEnum);)
VQ_LEAF_ROWS(ChallengeComponentSongCurrentlyPlaying, KQ_FIELD_AS(_song, kqHandleMetaField).target<SongDefinition>();)
VQ_LEAF_ROWS(ChallengeComponentSustainNotesWhammied, KQ_FIELD(_checkAgainstStats);
             VQ_INSTRUMENT_FIELD(_instrument, INSTRUMENT_Any) KQ_FIELD(_targetCount); KQ_FIELD(_noteCount);)
VQ_LEAF_ROWS(ChallengeComponentHoldOrWhammyDuration, KQ_FIELD(_requireWhammy); KQ_FIELD(_targetDurationMs);
             KQ_FIELD(_currentDurationMs);)
VQ_LEAF_ROWS(ChallengeComponentUniqueSongsCompleted, KQ_FIELD(_targetCompleted); KQ_FIELD(_numCompleted);
             VQ_INSTRUMENT_FIELD(_instrument, INSTRUMENT_Any))
VQ_LEAF_ROWS(ChallengeComponentSongCompletedCount, KQ_FIELD(_targetCompleted); KQ_FIELD(_numCompleted);
             VQ_INSTRUMENT_FIELD(_instrument, INSTRUMENT_Any))
VQ_LEAF_ROWS(ChallengeComponentStarPowerSequenceCounter, KQ_FIELD(_targetCount); KQ_FIELD(_sequenceCount);)
VQ_LEAF_ROWS(ChallengeComponentStarPowerEarned, KQ_FIELD(_targetSP); KQ_FIELD(_earnedSP);)
VQ_LEAF_ROWS(ChallengeComponentNotesHitInStarPower, KQ_FIELD(_targetNotes);)
VQ_LEAF_ROWS(ChallengeComponentHighScoreTotalAchieved, KQ_FIELD(_targetScore); KQ_FIELD(_currentScore);
             VQ_INSTRUMENT_FIELD(_instrument, INSTRUMENT_Any))
VQ_LEAF_ROWS(ChallengeComponentHighScoreStarsAchieved, KQ_FIELD(_targetStars); KQ_FIELD(_currentStars);
             VQ_INSTRUMENT_FIELD(_instrument, INSTRUMENT_Any))
#undef VQ_LEAF_ROWS
#undef VQ_INSTRUMENT_FIELD

KQ_IMPLEMENT_CLASS(ChallengeDesc)
KQ_FIELDS(ChallengeDesc)
{
    KQ_FIELD_AS(_name, kqHandleMetaField).target<LocalizedString>();
    KQ_FIELD_AS(_type, kqHandleMetaField).target<LocalizedString>();
    KQ_FIELD_AS(_description, kqHandleMetaField).target<LocalizedString>();
    KQ_FIELD(_component);
    // Points up from a tier to the challenge that holds it: counted, the pair kept each other
    // (and their file's memory) alive, and freeing the file read the freed objects.
    KQ_FIELD(_parentChallenge).refCounted(false);
    // Not stored with the challenge: ChallengeTree::collect fills it from the list that holds the
    // challenge.
    KQ_FIELD(_contentPack).persistent(false);
    KQ_FIELD(_canBeSuggested).setDefault(true);
    // This flag, the difficulty, instrument and tiered ones and _song are worked out again by
    // ChallengeTree::attach, which overwrites whatever the row held.
    KQ_FIELD(_hasSongComponent);
    KQ_FIELD_AS(_song, kqHandleMetaField).target<SongDefinition>();
    KQ_FIELD(_hasDifficultyRequirement);
    KQ_FIELD(_hasInstrumentRequirement);
    KQ_FIELD(_isHidden);
    KQ_FIELD(_isTieredChallenge);
    KQ_FIELD(_showProgressBar);
    KQ_FIELD(_leaderBoard).setDefault(-1);
}

// Never null, which lets nameOf look at the first character without a test.
const char* ChallengeDesc::getName() const
{
    const char* text = localizedText(_name);
    return text ? text : "";
}

KQ_IMPLEMENT_CLASS(ChallengeDescList)
KQ_FIELDS(ChallengeDescList)
{
    r.ensure(&ChallengeDesc::getClassMetaSafe);
    KQ_FIELD(_contentPack).persistent(false);
}

namespace ChallengeTree {

namespace {

const char* nameOf(const ChallengeDesc* c)
{
    const char* name = c ? c->getName() : "";
    return *name ? name : "(unnamed)";
}

// One walk over a challenge's graph (its components, and through completed-challenge
// components the challenges they name), with its own stack: data nesting lists 100,000
// deep must not take the call stack with it.
struct CycleWalk
{
    explicit CycleWalk(int32_t depthLimit = 0) : limit(depthLimit) {}
    int32_t limit; // the deepest path allowed (nodes on it); 0: no limit
    std::string problem;
    // The edge that closed the cycle: a list's child slot or a completed-challenge leaf.
    const ChallengeComponentListBase* edgeList = nullptr;
    int32_t edgeIndex = -1;
    // After a cycle, one of edgeList and edgeLeaf is set. Both stay null after a walk that
    // succeeded or stopped at the depth limit.
    const ChallengeComponentChallengeCompleted* edgeLeaf = nullptr;

    // Exactly one of challenge and node is set; nextEdge and key tell the two kinds of frame apart
    // by whether challenge is null.
    struct Frame
    {
        const ChallengeDesc* challenge;     // a challenge's frame, or
        const ChallengeComponentBase* node; // a component's
        // For a list this is the next child slot to try; for a challenge or a leaf, which have at
        // most one edge, anything above 0 means it has been taken.
        int32_t next = 0;                   // the next edge to follow
        int32_t height = 0;                 // the longest path below, so far
    };
    std::vector<Frame> path;
    // Holds the keys of the frames in path, for quick lookup. The two must change together: a key
    // left behind would report a cycle that is not there.
    std::unordered_set<const void*> onPath;
    // Walked whole without a cycle, with the length of the longest path from it: a node
    // reached again on another path adds nothing, and skipping it keeps the walk linear
    // where challenges share sub-challenges.
    std::unordered_map<const void*, int32_t> done;

    static const void* key(const Frame& f)
    {
        return f.challenge ? static_cast<const void*>(f.challenge) : f.node;
    }

    // The frame's next edge (a challenge's tree, a list's children, a leaf's challenge);
    // false when none is left.
    bool nextEdge(Frame& f, Frame& to, int32_t& slot)
    {
        if (f.challenge)
        {
            // The increment hands the single edge out once; the next call finds 1 and ends the
            // frame. A challenge without a component ends at once.
            if (f.next++ == 0 && f.challenge->_component)
                return to = Frame{nullptr, f.challenge->_component}, true;
            return false;
        }
        if (f.node->isOfType(ChallengeComponentListBase::getClassMetaSafe()))
        {
            auto* list = static_cast<const ChallengeComponentListBase*>(f.node);
            while (f.next < list->getChildCount())
            {
                // The slot is the real index, with null slots counted: for children null, X the
                // edge to X has slot 1. cutCycles removes by this index, so it must not be a count
                // of the children seen.
                slot = f.next++;
                if (const ChallengeComponentBase* child = list->getChild(slot))
                    return to = Frame{nullptr, child}, true;
            }
            return false;
        }
        if (f.node->isOfType(ChallengeComponentChallengeCompleted::getClassMetaSafe()))
        {
            auto* leaf = static_cast<const ChallengeComponentChallengeCompleted*>(f.node);
            // The slot is left as the caller set it, -1, because the leaf itself identifies this
            // edge.
            if (f.next++ == 0 && leaf->_challengeToComplete)
                return to = Frame{leaf->_challengeToComplete, nullptr}, true;
        }
        // Components of other classes lead nowhere, so their frames close on the first visit.
        return false;
    }

    bool tooDeep(size_t depth)
    {
        // The limit itself is allowed: with a limit of 4, a path of 4 nodes passes and one of 5 is
        // refused. Challenges count as nodes as well as components.
        if (limit <= 0 || depth <= size_t(limit))
            return false;
        // The message names the challenge the walk started from, not the node where the limit was
        // passed.
        problem = std::string("challenge '") + nameOf(path.front().challenge) +
                  "': its conditions nest deeper than " + std::to_string(limit) + " levels";
        return true;
    }

    // The edge into a node met again: the list slot or leaf that leads to it; a challenge's
    // own tree is no edge of its own, so the leaf that reached the challenge stands for it.
    void recordEdge(int32_t slot)
    {
        // The search goes backwards from the node whose edge was just followed. If that is a
        // challenge, the frame below it is the leaf that led there. Example: a leaf under list L
        // names challenge B, and B's component is L again; the walk stands on B, so the leaf is
        // recorded.
        for (size_t at = path.size(); at-- > 0;)
        {
            const Frame& f = path[at];
            if (f.challenge)
                continue;
            // Only lists and completed-challenge leaves yield edges from a component, so a
            // component on the path with a frame above it or an edge just taken is a leaf here if
            // it is no list.
            if (f.node->isOfType(ChallengeComponentListBase::getClassMetaSafe()))
                edgeList = static_cast<const ChallengeComponentListBase*>(f.node), edgeIndex = slot;
            else
                edgeLeaf = static_cast<const ChallengeComponentChallengeCompleted*>(f.node);
            return;
        }
    }

    // False at the first cycle (or path deeper than the limit), with the problem named.
    bool challenge(const ChallengeDesc* root)
    {
        path.push_back(Frame{root, nullptr});
        onPath.insert(root);
        while (!path.empty())
        {
            Frame to{nullptr, nullptr};
            int32_t slot = -1;
            if (!nextEdge(path.back(), to, slot))
            {
                // Copied before the pop, because the key and height are still needed afterwards.
                Frame f = path.back();
                path.pop_back();
                onPath.erase(key(f));
                // The stored length includes the node itself. A plain leaf has height 0 and is
                // stored as 1, a list holding just that leaf as 2, and a challenge over that list
                // as 3.
                done[key(f)] = f.height + 1;
                if (!path.empty())
                    path.back().height = std::max(path.back().height, f.height + 1);
                continue;
            }
            if (onPath.count(key(to)))
            {
                problem = to.challenge ? std::string("challenge '") + nameOf(to.challenge) +
                                             "' is reached again through a completed-challenge component"
                                       : std::string("challenge '") + nameOf(path.front().challenge) +
                                             "': a component is its own descendant";
                recordEdge(slot);
                return false;
            }
            if (auto it = done.find(key(to)); it != done.end())
            {
                // A shared part may have been walked first from a shallow place, so its known
                // length is added to the present path: 3 nodes on the path and a stored length of
                // 4 make 7. Without this test a deeper route to it would slip past the limit.
                if (tooDeep(path.size() + size_t(it->second)))
                    return false;
                // No 1 is added here, since the stored length already counts the node reached.
                path.back().height = std::max(path.back().height, it->second);
                continue;
            }
            if (tooDeep(path.size() + 1))
                return false;
            path.push_back(to);
            onPath.insert(key(to));
        }
        return true;
    }
};

struct Summary
{
    bool song = false, difficulty = false, instrument = false, tiered = false;
    int32_t songComponents = 0;
    // The first song component met; meaningful only while songComponents is 1.
    kqHandle songHandle;
    // Each component counts once, however many paths reach it.
    std::unordered_set<const ChallengeComponentBase*> seen;
};

// Goes through completed-challenge leaves into the challenges they name, so a difficulty component
// in a sub-challenge also marks the outer one. Marking a node as seen before descending stops
// repeats, but the depth still costs call stack.
void summarise(const ChallengeComponentBase* node, Summary& s)
{
    if (!node || !s.seen.insert(node).second)
        return;
    if (node->isOfType(ChallengeComponentSongCurrentlyPlaying::getClassMetaSafe()))
    {
        s.song = true;
        // This counts components, not different songs: two components naming the same song make 2,
        // and attach then leaves the challenge without a song.
        if (++s.songComponents == 1)
            s.songHandle = static_cast<const ChallengeComponentSongCurrentlyPlaying*>(node)->_song;
    }
    s.difficulty |= node->isOfType(ChallengeComponentDifficulty::getClassMetaSafe());
    s.instrument |= node->isOfType(ChallengeComponentInstrument::getClassMetaSafe());
    s.tiered |= node->isOfType(ChallengeComponentListAndSyncTiered::getClassMetaSafe());
    if (node->isOfType(ChallengeComponentListBase::getClassMetaSafe()))
    {
        auto* list = static_cast<const ChallengeComponentListBase*>(node);
        for (int32_t i = 0; i < list->getChildCount(); ++i)
            summarise(list->getChild(i), s);
    }
    else if (node->isOfType(ChallengeComponentChallengeCompleted::getClassMetaSafe()))
        if (const ChallengeDesc* other = static_cast<const ChallengeComponentChallengeCompleted*>(node)->_challengeToComplete)
            summarise(other->_component, s);
}

// A component shared by two lists keeps the first parent it is reached from.
void link(ChallengeComponentBase* node, ChallengeDesc* challenge, ChallengeComponentBase* parent,
          std::unordered_set<const ChallengeComponentBase*>& linked)
{
    // The node must not be null; attach and the loop below see to that. Unlike summarise, the walk
    // stops at a completed-challenge leaf, so it does not pass into the challenge named there.
    if (!linked.insert(node).second)
        return;
    node->_challenge = challenge;
    node->_parent = parent;
    if (node->isOfType(ChallengeComponentListBase::getClassMetaSafe()))
    {
        auto* list = static_cast<ChallengeComponentListBase*>(node);
        for (int32_t i = 0; i < list->getChildCount(); ++i)
            if (ChallengeComponentBase* child = list->getChild(i))
                link(child, challenge, node, linked);
    }
}

} // namespace

// Refuses cycles only, whatever the depth. Null counts as acyclic, and the problem text is written
// only on failure and only when the caller passes a place for it.
bool isAcyclic(const ChallengeDesc* challenge, std::string* problem)
{
    if (!challenge)
        return true;
    CycleWalk walk;
    bool ok = walk.challenge(challenge);
    if (!ok && problem)
        *problem = walk.problem;
    return ok;
}

// Stricter than isAcyclic: a path of more than kMaxDepth nodes fails too, even without a cycle,
// which bounds the depth of the recursive functions run afterwards.
bool isWalkable(const ChallengeDesc* challenge, std::string* problem)
{
    if (!challenge)
        return true;
    CycleWalk walk(kMaxDepth);
    bool ok = walk.challenge(challenge);
    if (!ok && problem)
        *problem = walk.problem;
    return ok;
}

// Call it again after the component tree changes, since the flags, the song and the up-links are
// all a snapshot of the tree as it stands now.
void attach(ChallengeDesc* challenge)
{
    if (!challenge)
        return;
    Summary s;
    summarise(challenge->_component, s);
    challenge->_hasSongComponent = s.song;
    challenge->_hasDifficultyRequirement = s.difficulty;
    challenge->_hasInstrumentRequirement = s.instrument;
    challenge->_isTieredChallenge = s.tiered;
    // With no song component, or with several, there is no single song to name, so an earlier
    // handle is replaced by an empty one.
    challenge->_song = s.songComponents == 1 ? s.songHandle : kqHandle();
    std::unordered_set<const ChallengeComponentBase*> linked;
    // The top component gets a null parent; every component linked below it gets the list that
    // first reached it.
    if (challenge->_component)
        link(challenge->_component, challenge, nullptr, linked);
}

// Drops one cycle-closing edge per round, in at most 4096 rounds. If challenge A requires B and B
// requires A, the walk from A cuts the leaf in B, and A still requires B. A graph that is merely
// deep is left alone, because this walk has no limit.
void cutCycles(ChallengeDesc* challenge)
{
    for (int32_t guard = 0; challenge && guard < 4096; ++guard)
    {
        // A fresh walk each round: the finished nodes, heights and slots of the last one describe
        // the graph before the cut.
        CycleWalk walk;
        if (walk.challenge(challenge))
            return;
        if (walk.edgeList)
        {
            auto* list = const_cast<ChallengeComponentListBase*>(walk.edgeList);
            kqObjectVector<ChallengeComponentBase>{list, &list->_children, "_children"}.remove(walk.edgeIndex);
        }
        else if (walk.edgeLeaf)
        {
            auto* leaf = const_cast<ChallengeComponentChallengeCompleted*>(walk.edgeLeaf);
            ChallengeDesc* other = leaf->_challengeToComplete;
            // The pointer is cleared before the reference is given back, because the release may
            // free the challenge and the leaf must not still point at it.
            leaf->_challengeToComplete = nullptr;
            other->release();
        }
        else
            return;
    }
}

// The result keeps directory order, holds each challenge once and carries one added reference per
// entry, which the caller has to give back. A null directory gives an empty result.
std::vector<ChallengeDesc*> collect(kqObjectDirectory* directory, std::vector<std::string>* refused)
{
    std::vector<ChallengeDesc*> out;
    auto consider = [&](ChallengeDesc* c, ContentPackInfo* pack) {
        if (!c || std::find(out.begin(), out.end(), c) != out.end())
            return;
        std::string problem;
        if (!isWalkable(c, &problem))
        {
            if (refused)
                refused->push_back(problem);
            // A refused challenge is left out of the result but still has its cycles cut, since
            // counted references around a ring would keep its members alive. The cut changes
            // shared nodes, so later challenges are judged on the graph as it then is.
            cutCycles(c);
            return;
        }
        if (pack && !c->_contentPack)
        {
            // The challenge's field holds its own reference to the pack. A pack that is already
            // set is kept.
            pack->addRef();
            c->_contentPack = pack;
        }
        // This reference belongs to the entry in the result, apart from those held by the
        // directory or the list.
        c->addRef();
        out.push_back(c);
    };
    kqMetaObject* listClass = ChallengeDescList::getClassMetaSafe();
    kqMetaObject* descClass = ChallengeDesc::getClassMetaSafe();
    for (int32_t i = 0; directory && i < directory->getObjectCount(); ++i)
    {
        kqObject* object = directory->getObject(i);
        if (!object)
            continue;
        if (object->isOfType(listClass))
            for (ChallengeDesc* c : *static_cast<ChallengeDescList*>(object))
                consider(c, static_cast<ChallengeDescList*>(object)->_contentPack);
        else if (object->isOfType(descClass))
            consider(static_cast<ChallengeDesc*>(object), nullptr);
    }
    return out;
}

} // namespace ChallengeTree

KQ_IMPLEMENT_CLASS(Reward)
KQ_FIELDS(Reward)
{
    KQ_FIELD(_events).target<RewardEvent>().elements<kqObjectRefMetaField>();
    KQ_FIELD(_unlocked);
    KQ_FIELD(_secret);
    KQ_FIELD(_earnedByEventName);
}

// Answers whether the event has a name, not whether the reward is unlocked. A named event followed
// by a null one leaves the reward unlocked, empties the recorded name and answers false.
bool Reward::unlock(const RewardEvent* event)
{
    const char* name = event ? event->getName() : nullptr;
    _earnedByEventName = kqStringRef(name && *name ? name : nullptr);
    bool named = name && *name;
    _unlocked = _unlocked || named;
    return named;
}

void Reward::lock()
{
    // State and event name are reset together, so a locked reward names no event.
    _unlocked = false;
    _earnedByEventName = kqStringRef();
}

KQ_IMPLEMENT_CLASS(UnlockableAsset)
KQ_FIELDS(UnlockableAsset)
{
    KQ_FIELD(_reward);
}

const kqStringRef& UnlockableAsset::getIcon() const
{
    // The result is a reference, so the empty value has to outlive the call; one static serves
    // every asset that does not override this.
    static const kqStringRef none;
    return none;
}

KQ_IMPLEMENT_CLASS(AssetReward)
KQ_FIELDS(AssetReward)
{
    KQ_FIELD(_asset);
}

const char* AssetReward::getName() const { return _asset ? _asset->getName() : ""; }
const char* AssetReward::getDescription() const { return _asset ? _asset->getDescription() : ""; }
const char* AssetReward::getIcon() const
{
    const char* icon = _asset ? _asset->getIcon().c_str() : nullptr;
    return icon ? icon : "";
}

bool AssetReward::unlock(const RewardEvent* event)
{
    bool named = Reward::unlock(event);
    // The asset's unlock stands first in the condition, so it runs even when the event had no
    // name. Without an asset the answer is false, although the base may already have marked the
    // reward unlocked.
    return _asset ? _asset->unlock() && named : false;
}

namespace {
// Static storage starts these out null, meaning no function for that stat. They are atomic so that
// one thread can set a function while another binds it.
std::atomic<StatRewardFunction> gStatFunctions[STAT_COUNT];
}

// A stat out of range is ignored; passing null takes the function away again for later binds.
void setStatRewardFunction(int32_t stat, StatRewardFunction function)
{
    if (stat >= 0 && stat < STAT_COUNT)
        gStatFunctions[stat].store(function);
}

KQ_IMPLEMENT_CLASS(StatReward)
KQ_FIELDS(StatReward)
{
    KQ_FIELD(_rewardStat).enumType(&getStatEnum);
    KQ_FIELD(_statAmount);
    // An address holds only for the running process, so it is not stored; bindFunction looks it up
    // again.
    KQ_FIELD(_rewardStatFunction).persistent(false).alignment(4);
    KQ_FIELD(_name);
}

// The answer tells whether the stat is valid, not whether a function was found: a valid stat with
// none set gives true and a null function. The validity test also guards the table index.
bool StatReward::bindFunction()
{
    _rewardStatFunction.function = hasValidStat() ? gStatFunctions[_rewardStat].load() : nullptr;
    return hasValidStat();
}

bool StatReward::unlock(const RewardEvent* event)
{
    bool named = Reward::unlock(event);
    // Bound at each unlock, so a function set after the reward was loaded is still found, and an
    // old one is not kept.
    bindFunction();
    // The amount is passed on whether or not the event had a name; the name affects only the
    // answer.
    if (_rewardStatFunction.function)
        _rewardStatFunction.function(_rewardStat, _statAmount);
    return named && hasValidStat();
}

const kqHandle* StatReward::getStatName(const SystemData* data) const
{
    return data ? data->getStatName(_rewardStat) : nullptr;
}

KQ_IMPLEMENT_CLASS(RockRank)
KQ_FIELDS(RockRank)
{
    KQ_FIELD(_xpRequired);
    KQ_FIELD(_number);
    KQ_FIELD(_title);
    KQ_FIELD(_iconFilename);
    KQ_FIELD(_largeArtFilename);
}

const char* RockRank::getName() const
{
    const char* text = _title ? _title->_value.c_str() : nullptr;
    return text ? text : "";
}

KQ_OBJECT_LIST_ROWS(RockRankList, RockRank)

KQ_IMPLEMENT_CLASS(RockRankInstrumentLists)
KQ_FIELDS(RockRankInstrumentLists)
{
    // One list per instrument, indexed by its enum value; an entry may be null, and getRankForXp
    // then finds no rank.
    KQ_FIELD(_list);
}

// Null when the instrument is out of range, such as -1, when it has no list, or when the points
// reach no rank.
RockRank* RockRankInstrumentLists::getRankForXp(int32_t instrument, int32_t xp) const
{
    if (instrument < 0 || instrument >= INSTRUMENT_COUNT || !_list[instrument])
        return nullptr;
    RockRank* reached = nullptr;
    // The last rank in list order that is reached wins, so the list has to run from low to high.
    // With requirements 0, 100 and 250, 120 points give the second rank; in the order 0, 250, 100,
    // 300 points would give the one for 100.
    for (RockRank* rank : *_list[instrument])
        if (rank && xp >= rank->_xpRequired)
            reached = rank;
    return reached;
}

KQ_IMPLEMENT_CLASS(ChallengeSuggestion)
KQ_FIELDS(ChallengeSuggestion)
{
    KQ_FIELD(_type).enumType(&getSuggestionTypeEnum);
    KQ_FIELD(_specialCase);
    KQ_FIELD(_selectedProbability);
    KQ_FIELD(_suggestionText);
}

KQ_OBJECT_LIST_ROWS(ChallengeSuggestionList, ChallengeSuggestion)
KQ_OBJECT_LIST_ROWS(ChallengeSuggestionListList, ChallengeSuggestionList)

KQ_IMPLEMENT_CLASS(StoreChallengeSuggestion)
KQ_FIELDS(StoreChallengeSuggestion)
{
    KQ_FIELD(_challengeCompletionThreshold);
    KQ_FIELD(_challengeSuggestion);
}

KQ_IMPLEMENT_CLASS(LeaderBoard)
KQ_FIELDS(LeaderBoard)
{
    KQ_FIELD(_name).setDefault("");
    KQ_FIELD(_id).setDefault(-1);
    KQ_FIELD(_isViewable);
}

} // namespace Vyx::Game::Data
