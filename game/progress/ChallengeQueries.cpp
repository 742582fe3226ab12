/*
 * Answers questions about whole challenges: their tiers and how far they have come, texts and
 * icons, the songs, instruments and difficulty they ask for, and their saved progress. The
 * non-null children of the tiered list are the tiers, counted from 0, and getLastCompletedTier and
 * getTierCount together give the current one. Checks on a tiered challenge look at the tree of the
 * current tier's challenge, or at its own tree when that tier names none. The walks carry a Seen,
 * so a node reached twice is handled once and a circle of challenges ends. The overloads that take
 * a TreeShape reuse lists gathered once by shapeOf and keep answers until a completion flag
 * changes.
 */
#include "game/progress/ChallengeQueries.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <type_traits>
#include <unordered_set>

#include "game/data/SongData.h"
#include "game/progress/ChallengeComponents.h"

namespace Vyx::Game::Progress::Query {

using namespace Data;

namespace {

using Component::kindOf;

const ChallengeComponentListBase* asList(const ChallengeComponentBase* c)
{
    return kindOf(c) & Component::KIND_List ? static_cast<const ChallengeComponentListBase*>(c) : nullptr;
}

// The nodes a walk has met. Trees are a handful of nodes: they sit in place and are
// compared in turn; a tree larger than that goes on in a hash set.
class Seen
{
public:
    Seen() = default;
    // Marks the starting challenge as met, so a component that names it again does not lead back
    // into it.
    explicit Seen(const void* first) { insert(first); }
    // True when the node is new.
    bool insert(const void* node)
    {
        // From the spill on, the set holds the earlier nodes too and the array is no longer looked
        // at.
        if (_spilled)
            return _spilled->insert(node).second;
        for (size_t i = 0; i < _count; ++i)
            if (_inPlace[i] == node)
                return false;
        if (_count < _inPlace.size())
        {
            _inPlace[_count++] = node;
            return true;
        }
        // Reached with the 33rd different node: the 32 in place move to the set and the new one
        // joins them.
        _spilled.emplace(_inPlace.begin(), _inPlace.end());
        return _spilled->insert(node).second;
    }

private:
    std::array<const void*, 32> _inPlace{};
    size_t _count = 0;
    // Stays empty, without allocating, as long as the nodes fit in place.
    std::optional<std::unordered_set<const void*>> _spilled;
};

// Never null. The text belongs to the LocalizedString, so the pointer is good only as long as that
// object keeps its value.
const char* textOf(const kqHandle& h)
{
    kqObject* o = h.getObject();
    if (!o || !o->isOfType(LocalizedString::getClassMetaSafe()))
        return "";
    const char* t = static_cast<LocalizedString*>(o)->_value.c_str();
    return t ? t : "";
}

// Depth first, and the first tiered list met answers. Challenges named by a leaf are not entered;
// tierWalk is the one that follows them.
const ChallengeComponentListAndSyncTiered* findTiered(const ChallengeComponentBase* c,
                                                      Seen& seen)
{
    if (!c || !seen.insert(c))
        return nullptr;
    if (kindOf(c) & Component::KIND_Tiered)
        return static_cast<const ChallengeComponentListAndSyncTiered*>(c);
    if (const ChallengeComponentListBase* list = asList(c))
        for (int32_t i = 0; i < list->getChildCount(); ++i)
            if (auto* t = findTiered(list->getChild(i), seen))
                return t;
    return nullptr;
}

// Gathers the challenges named in a tree, each before those its own tree names: leaves naming X
// and Y, where X names Z, give X, Z, Y. Components and challenges share one Seen.
void tierWalk(const ChallengeComponentBase* c, std::vector<const ChallengeDesc*>& out, Seen& seen)
{
    if (!c || !seen.insert(c))
        return;
    if (const ChallengeComponentListBase* list = asList(c))
        for (int32_t i = 0; i < list->getChildCount(); ++i)
            tierWalk(list->getChild(i), out, seen);
    else if (kindOf(c) & Component::KIND_ChallengeCompleted)
        if (const ChallengeDesc* other = static_cast<const ChallengeComponentChallengeCompleted*>(c)->_challengeToComplete)
            if (seen.insert(other))
            {
                out.push_back(other);
                tierWalk(other->_component, out, seen);
            }
}

// Last complete child of the tiered list, descending through enclosing lists (the last
// child searched answers).
int32_t lastTier(const ChallengeComponentBase* c, Seen& seen)
{
    if (!c || !seen.insert(c))
        return -1;
    if (kindOf(c) & Component::KIND_Tiered)
    {
        auto* list = static_cast<const ChallengeComponentListBase*>(c);
        // The index moves only for non-null children, in step with getTierCount. For A, null, B
        // with B complete the answer is 1. A gap does not stop the search: with tiers 0 and 2
        // complete the answer is 2.
        int32_t last = -1, index = 0;
        for (int32_t i = 0; i < list->getChildCount(); ++i)
            if (const ChallengeComponentBase* child = list->getChild(i))
            {
                if (Component::isComplete(child))
                    last = index;
                ++index;
            }
        return last;
    }
    int32_t answer = -1;
    if (const ChallengeComponentListBase* list = asList(c))
        for (int32_t i = 0; i < list->getChildCount(); ++i)
            if (asList(list->getChild(i)))
                answer = lastTier(list->getChild(i), seen);
    return answer;
}

// The trees the checks look at: the current tier's for a tiered challenge, else the tier list.
std::vector<const ChallengeDesc*> checkedTrees(const ChallengeDesc* c)
{
    // A null challenge gives no trees, so loops over the result need no check of their own.
    std::vector<const ChallengeDesc*> trees;
    if (!c)
        return trees;
    if (c->_isTieredChallenge)
    {
        // Tiers that are lists inside the tree (no challenge of their own): the tree itself.
        if (const ChallengeDesc* t = getTierChallenge(c, getCurrentTier(c)))
            trees.push_back(t);
        else
            trees.push_back(c);
    }
    else
        collectTierChallenges(c, trees);
    return trees;
}

// Any type other than the instrument leaf gets the song kind, so the static_assert in eachLeaf has
// to keep other types out.
template <class Leaf> constexpr uint32_t kLeafKind = std::is_same_v<Leaf, ChallengeComponentInstrument>
                                                          ? Component::KIND_Instrument
                                                          : Component::KIND_Song;

// The visitor is copied at each level, so it must gather its result through references, as the
// lambdas in this file do.
template <class Leaf, class Visit> void eachLeaf(const ChallengeComponentBase* c, Visit visit, Seen& seen)
{
    static_assert(std::is_same_v<Leaf, ChallengeComponentInstrument> || std::is_same_v<Leaf, ChallengeComponentSongCurrentlyPlaying>);
    if (!c || !seen.insert(c))
        return;
    if (kindOf(c) & kLeafKind<Leaf>)
        visit(static_cast<const Leaf*>(c));
    if (const ChallengeComponentListBase* list = asList(c))
        for (int32_t i = 0; i < list->getChildCount(); ++i)
            eachLeaf<Leaf>(list->getChild(i), visit, seen);
}

ComponentCheckState difficultyState(const ChallengeComponentBase* c, int32_t d, Seen& seen)
{
    if (!c || !seen.insert(c))
        return STATE_CompNotFound;
    if (kindOf(c) & Component::KIND_Difficulty)
    {
        auto* x = static_cast<const ChallengeComponentDifficulty*>(c);
        // For a component set to 2, difficulty 1 is bad and 3 is good; with _explicitDifficulty
        // only 2 itself is good.
        bool bad = d < x->_difficulty || (x->_explicitDifficulty && d != x->_difficulty);
        return bad ? STATE_CompInvalid : STATE_CompValid;
    }
    const ChallengeComponentListBase* list = asList(c);
    if (!list)
        return STATE_CompNotFound;
    // One valid child settles the list at once. Otherwise a single invalid child outweighs those
    // where nothing was found.
    bool invalid = false;
    for (int32_t i = 0; i < list->getChildCount(); ++i)
    {
        ComponentCheckState s = difficultyState(list->getChild(i), d, seen);
        if (s == STATE_CompValid)
            return STATE_CompValid;
        invalid |= s == STATE_CompInvalid;
    }
    return invalid ? STATE_CompInvalid : STATE_CompNotFound;
}

// The owner is needed only for a negative tier, which stands for the owner's last completed one.
std::string iconIn(const ChallengeComponentBase* c, const ChallengeDesc* owner, int32_t variant, int32_t tier,
                   Seen& seen)
{
    if (!c || !seen.insert(c))
        return "";
    if (kindOf(c) & Component::KIND_Tiered)
    {
        kqObject* o = static_cast<const ChallengeComponentListAndSyncTiered*>(c)->_iconList.getObject();
        if (!o || !o->isOfType(TieredIconFileList::getClassMetaSafe()) || variant < 0 || variant > 1)
            return "";
        auto* names = static_cast<TieredIconFileList*>(o);
        int64_t index = 0; // a tier as large as the caller likes stays past the end
        // Each tier has two neighbouring names, one per variant: tier 3 with variant 1 is entry 7.
        // Widening before the doubling keeps a large tier from overflowing into a valid index.
        if (tier >= 0)
            index = variant + 2 * int64_t(tier);
        else if (int32_t last = getLastCompletedTier(owner); last >= 0)
            index = variant + 2 * int64_t(last);
        // With a negative tier and none completed the index is still 0, so the first entry is
        // used, provided the list has one.
        if (index < 0 || index >= names->size())
            return "";
        const char* name = names->data()[size_t(index)].c_str();
        return name ? name : "";
    }
    // An empty result does not end the search; the next child is tried.
    if (const ChallengeComponentListBase* list = asList(c))
        for (int32_t i = 0; i < list->getChildCount(); ++i)
            if (std::string n = iconIn(list->getChild(i), owner, variant, tier, seen); !n.empty())
                return n;
    return "";
}

} // namespace

// Never null, so the result can go straight into strcmp.
const char* songStringOf(const kqHandle& song)
{
    kqObject* o = song.getObject();
    if (!o || !o->isOfType(SongDefinition::getClassMetaSafe()))
        return "";
    const char* s = static_cast<SongDefinition*>(o)->_songString.c_str();
    return s ? s : "";
}

// A challenge without a component is never complete.
bool isComplete(const ChallengeDesc* c) { return c && c->_component && Component::isComplete(c->_component); }

const ChallengeComponentListAndSyncTiered* tieredList(const ChallengeDesc* c)
{
    Seen seen;
    return c ? findTiered(c->_component, seen) : nullptr;
}

// Adds to out without clearing it. An untiered challenge comes first in its own list, while a
// tiered one is left out and only the challenges it names are added.
void collectTierChallenges(const ChallengeDesc* c, std::vector<const ChallengeDesc*>& out)
{
    if (!c)
        return;
    Seen seen(c);
    if (!c->_isTieredChallenge)
        out.push_back(c);
    tierWalk(c->_component, out, seen);
}

int32_t getLastCompletedTier(const ChallengeDesc* c)
{
    // -1 stands both for a challenge without tiers and for one with no tier completed, so adding 1
    // gives the first tier.
    if (!c || !c->_isTieredChallenge)
        return -1;
    Seen seen;
    return lastTier(c->_component, seen);
}

int32_t getTierCount(const ChallengeDesc* c)
{
    const ChallengeComponentListAndSyncTiered* list = c && c->_isTieredChallenge ? tieredList(c) : nullptr;
    int32_t n = 0;
    for (int32_t i = 0; list && i < list->getChildCount(); ++i)
        n += list->getChild(i) != nullptr;
    return n;
}

int32_t getCurrentTier(const ChallengeDesc* c)
{
    int32_t count = getTierCount(c);
    if (count == 0)
        return -1;
    // With three tiers, none completed gives 0, a last completed tier of 1 gives 2, and 2 stays at
    // 2: a finished challenge keeps showing its last tier.
    return std::min(getLastCompletedTier(c) + 1, count - 1);
}

const ChallengeDesc* getTierChallenge(const ChallengeDesc* c, int32_t tier)
{
    if (!c)
        return nullptr;
    // An untiered challenge is its own tier for whatever index is asked.
    if (!c->_isTieredChallenge)
        return c;
    // The tier at its own place in the tier list, as the tier count and the last completed
    // tier count them: a tier naming no challenge answers none, where the walk over the
    // challenges named closed the list up and gave the following tier's.
    const ChallengeComponentListAndSyncTiered* list = tieredList(c);
    const int32_t count = getTierCount(c);
    // clamp needs its lower bound not above the upper one, which count - 1 would break for a count
    // of 0.
    if (!list || count == 0)
        return nullptr;
    // Out-of-range tiers go to the nearest end: of three tiers, -1 gives 0 and 7 gives 2.
    const int32_t wanted = std::clamp(tier, 0, count - 1);
    // index++ runs only for a non-null child, because the test of child comes first. For A, null,
    // B, tier 1 is therefore B.
    for (int32_t i = 0, index = 0; i < list->getChildCount(); ++i)
        if (const ChallengeComponentBase* child = list->getChild(i); child && index++ == wanted)
        {
            std::vector<const ChallengeDesc*> named;
            Seen seen(c);
            tierWalk(child, named, seen);
            // A tier that names several challenges is represented by the first one.
            return named.empty() ? nullptr : named.front();
        }
    return nullptr;
}

bool isNextTier(const ChallengeDesc* c, const ChallengeDesc* tier)
{
    if (!c || !c->_isTieredChallenge || !tier)
        return false;
    const int32_t next = getLastCompletedTier(c) + 1;
    // The comparison with the count has to come first. With three tiers all completed, next is 3,
    // which getTierChallenge would pull back to 2 and so report the finished last tier as next.
    return next < getTierCount(c) && getTierChallenge(c, next) == tier;
}

const char* getDescription(const ChallengeDesc* c)
{
    if (!c)
        return "";
    if (c->_isTieredChallenge)
        return getTierDescription(c, getCurrentTier(c));
    return textOf(c->_description);
}

// For a tiered challenge the text comes from the tier's own challenge; if there is none the answer
// is empty and not the description of c.
const char* getTierDescription(const ChallengeDesc* c, int32_t index)
{
    if (!c)
        return "";
    if (!c->_isTieredChallenge)
        return textOf(c->_description);
    const ChallengeDesc* t = getTierChallenge(c, index);
    return t ? textOf(t->_description) : "";
}

bool meetsDifficulty(const ChallengeDesc* c, int32_t difficulty)
{
    if (!c)
        return false;
    if (c->_isTieredChallenge)
    {
        const ChallengeDesc* t = getTierChallenge(c, getCurrentTier(c));
        Seen seen;
        // Only an invalid component refuses: a tree that says nothing about difficulty accepts
        // them all.
        return difficultyState((t ? t : c)->_component, difficulty, seen) != STATE_CompInvalid;
    }
    // One valid tree is enough, whatever the others say. Without a valid one, a single invalid
    // tree refuses, and if none mentions difficulty the answer stays true.
    bool ok = true;
    for (const ChallengeDesc* t : checkedTrees(c))
    {
        // A new Seen for each tree: a component shared by two trees must count in both.
        Seen seen;
        ComponentCheckState s = difficultyState(t->_component, difficulty, seen);
        if (s == STATE_CompValid)
            return true;
        if (s == STATE_CompInvalid)
            ok = false;
    }
    return ok;
}

// Trees without an instrument component answer false, the opposite of meetsDifficulty, where a
// missing component passes.
bool allowsInstrument(const ChallengeDesc* c, int32_t instrument)
{
    bool found = false;
    for (const ChallengeDesc* t : checkedTrees(c))
    {
        Seen seen;
        eachLeaf<ChallengeComponentInstrument>(t->_component, [&](auto* x) { found |= x->_instrument == instrument; }, seen);
    }
    return found;
}

// The shape holds plain pointers into the challenge data and must not outlive it. Instrument
// leaves are grouped by tree, and the grouping depends on the kind of challenge.
TreeShape shapeOf(const ChallengeDesc* c)
{
    TreeShape shape;
    if (!c)
        return shape;
    collectTierChallenges(c, shape.tiers);
    shape.tierCount = getTierCount(c);
    auto leavesOf = [](const ChallengeDesc* tree, std::vector<const ChallengeComponentInstrument*>& out) {
        Seen seen;
        eachLeaf<ChallengeComponentInstrument>(tree->_component, [&](auto* x) { out.push_back(x); }, seen);
    };
    // An untiered challenge puts the leaves of all its trees into one group, since any of them may
    // allow the instrument. A tiered one gets a group per challenge named, or a single group from
    // its own tree when it names none.
    if (!c->_isTieredChallenge)
    {
        shape.instrumentLeaves.emplace_back();
        for (const ChallengeDesc* t : shape.tiers)
            leavesOf(t, shape.instrumentLeaves.back());
    }
    else if (shape.tiers.empty())
        leavesOf(c, shape.instrumentLeaves.emplace_back());
    else
        for (const ChallengeDesc* t : shape.tiers)
            leavesOf(t, shape.instrumentLeaves.emplace_back());
    return shape;
}

bool allowsInstrument(const ChallengeDesc* c, int32_t instrument, const TreeShape& shape)
{
    if (!c || shape.instrumentLeaves.empty())
        return false;
    size_t tree = 0; // as checkedTrees picks it: the current tier's for a tiered challenge
    if (c->_isTieredChallenge && !shape.tiers.empty())
    {
        // The same rule as getCurrentTier, but with the count and the kept last tier from the
        // shape, which saves walking the tree again.
        const int32_t current = shape.tierCount == 0 ? -1 : std::min(getLastCompletedTier(c, shape) + 1, shape.tierCount - 1);
        // A current tier of -1 becomes 0 here, so the conversion to size_t cannot turn it into a
        // huge index.
        tree = size_t(std::clamp(current, 0, int32_t(shape.tiers.size()) - 1));
    }
    for (const ChallengeComponentInstrument* leaf : shape.instrumentLeaves[std::min(tree, shape.instrumentLeaves.size() - 1)])
        if (leaf->_instrument == instrument)
            return true;
    return false;
}

int32_t getLastCompletedTier(const ChallengeDesc* c, const TreeShape& shape)
{
    // The kept answer does not record which challenge it was worked out for, so the shape must be
    // the one built from c.
    return shape.lastTier.get([c] { return getLastCompletedTier(c); });
}

bool isComplete(const ChallengeDesc* c, const TreeShape& shape)
{
    // The answer is kept as 0 or 1, because KeptAnswer stores integers.
    return shape.complete.get([c] { return int32_t(isComplete(c)); }) != 0;
}

// Counted afresh on each call; no completion flag enters into it.
int32_t countHiddenTiers(const TreeShape& shape)
{
    return int32_t(std::count_if(shape.tiers.begin(), shape.tiers.end(), [](const ChallengeDesc* t) { return t->_isHidden; }));
}

int32_t countHiddenTiersDone(const TreeShape& shape)
{
    // Hidden tiers that are complete depend on completion flags, so the count is kept and worked
    // out again after a flag has changed.
    return shape.hiddenTiersDone.get([&shape] {
        return int32_t(std::count_if(shape.tiers.begin(), shape.tiers.end(),
                                     [](const ChallengeDesc* t) { return t->_isHidden && isComplete(t); }));
    });
}

bool hasSongComponentFor(const ChallengeDesc* c, const char* songString)
{
    bool found = false;
    for (const ChallengeDesc* t : checkedTrees(c))
    {
        Seen seen;
        // A null songString matches nothing, and testing it first keeps it away from strcmp.
        eachLeaf<ChallengeComponentSongCurrentlyPlaying>(
            t->_component, [&](auto* x) { found |= songString && std::strcmp(songStringOf(x->_song), songString) == 0; }, seen);
    }
    return found;
}

void collectSongComponents(const ChallengeDesc* c, std::vector<const ChallengeComponentSongCurrentlyPlaying*>& out)
{
    // An untiered challenge is searched in its own tree only, where hasSongComponentFor also goes
    // through the challenges it names. Results are added to out without clearing it.
    const ChallengeDesc* t = c && c->_isTieredChallenge ? getTierChallenge(c, getCurrentTier(c)) : c;
    if (!t)
        t = c; // tiers inside the tree
    Seen seen;
    if (t)
        eachLeaf<ChallengeComponentSongCurrentlyPlaying>(t->_component, [&](auto* x) { out.push_back(x); }, seen);
}

void collectInstrumentComponents(const ChallengeDesc* c, std::vector<const ChallengeComponentInstrument*>& out)
{
    // Picks its tree by the same rule as collectSongComponents.
    const ChallengeDesc* t = c && c->_isTieredChallenge ? getTierChallenge(c, getCurrentTier(c)) : c;
    if (!t)
        t = c; // tiers inside the tree
    Seen seen;
    if (t)
        eachLeaf<ChallengeComponentInstrument>(t->_component, [&](auto* x) { out.push_back(x); }, seen);
}

std::string getTierIcon(const ChallengeDesc* c, int32_t variant, int32_t tier)
{
    if (!c || !c->_isTieredChallenge)
        return "";
    Seen seen;
    // The challenge goes in twice: its tree is searched for the icons, and as owner it supplies
    // the last completed tier when tier is negative.
    return iconIn(c->_component, c, variant, tier, seen);
}

float getProgress(const ChallengeDesc* c)
{
    // Completion is asked before the weights, so a finished challenge shows 1.0 whatever they add
    // up to. A missing challenge or component also counts as full.
    if (!c || !c->_component || Component::isComplete(c->_component))
        return 1.0f;
    float total = c->_component->getTotalWeight();
    // A current weight of 1 out of 4 gives 0.25. A total of 0 gives 1.0 and avoids the division.
    return total > 0.0f ? c->_component->getCurrWeight() / total : 1.0f;
}

size_t getStateSize(const ChallengeDesc* c) { return c ? Component::stateSize(c->_component) : 0; }

std::vector<uint8_t> saveState(const ChallengeDesc* c)
{
    std::vector<uint8_t> bytes(getStateSize(c));
    // The size is 0 for a null challenge, so this test also keeps c from being dereferenced.
    if (!bytes.empty())
        Component::saveState(c->_component, bytes.data(), bytes.size());
    return bytes;
}

bool loadState(ChallengeDesc* c, const uint8_t* bytes, size_t size)
{
    // The size must match exactly, although the component walk would accept a longer input; a
    // mismatch is refused before any flag changes. Null bytes pass only with size 0, and a tree
    // without leaves then loads successfully.
    if (!c || !c->_component || size != getStateSize(c) || (size && !bytes))
        return false;
    return Component::loadState(c->_component, bytes, size) == size;
}

} // namespace Vyx::Game::Progress::Query
