/*
 * Tests build their challenges here from pooled objects instead of a file, and can watch what a
 * tracker announces and grants. One reference to each object sits in a shared list that TearDown
 * releases; tree nodes carry a second one, which passes to the list or challenge they are put
 * into. Trees are therefore built from the leaves up, and a node goes to one parent only.
 */
#pragma once
// Challenge trees built in code, a recording environment and a game-class fixture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/object/kqObjectVector.h"
#include "game/data/ChallengeData.h"
#include "game/data/SongData.h"
#include "game/data/TextData.h"
#include "game/data/tests/support_data_folder.h"
#include "game/progress/ChallengeTracker.h"

namespace ProgressTest {

using namespace Vyx::Game::Data;
using namespace Vyx::Game::Progress;

// The statistics return whatever number the test put in the fields, whatever the arguments. The
// logs hold plain pointers without references, so read them while the objects are alive.
struct Recorder : TrackerEnvironment
{
    std::vector<ChallengeDesc*> announced;
    std::vector<std::pair<Reward*, ChallengeDesc*>> granted;
    int32_t stat = 0, starPowerUsed = 0, uniqueSongs = 0;
    int32_t notesHitStat(NoteRestriction, int32_t) const override { return stat; }
    int32_t starPowerUsedStat(int32_t) const override { return starPowerUsed; }
    int32_t countCompletedSongs(int32_t) const override { return uniqueSongs; }
    void announce(ChallengeDesc* c) override { announced.push_back(c); }
    // The grant is logged and then carried out, so the reward's own effects happen too.
    void grantReward(Reward* r, ChallengeDesc* c) override
    {
        granted.emplace_back(r, c);
        r->unlock(c);
    }
};

struct Trees : GameDataFolder
{
    // The reference that comes with the new object belongs to made, so callers must not release
    // it.
    template <class T> T* make()
    {
        T* object = T::instantiateFromPool(nullptr);
        made.push_back(object);
        return object;
    }
    // A fresh component owned by the caller's tree (one reference for the tree).
    template <class T> T* leaf()
    {
        T* object = make<T>();
        object->addRef();
        return object;
    }
    // Takes over the tree reference of each child. A leaf arrives with two, append makes it three
    // and the release brings it back to two: one for made, one for the list.
    template <class L> L* list(std::initializer_list<ChallengeComponentBase*> children)
    {
        L* l = leaf<L>();
        // A view on the list's own _children field, so the appended children stay after v is gone.
        Vyx::Core::kqObjectVector<ChallengeComponentBase> v{l, &l->_children, "_children"};
        for (ChallengeComponentBase* c : children)
        {
            EXPECT_EQ(v.append(c), Vyx::Core::kSuccess);
            c->release(); // the list holds it now
        }
        return l;
    }
    // The component's tree reference moves into the challenge without an addRef, so top must not
    // be released or reused by the caller. A null top gives a challenge without conditions.
    ChallengeDesc* challenge(ChallengeComponentBase* top, const char* type = nullptr)
    {
        auto* c = make<ChallengeDesc>();
        c->_component = top;
        if (type)
        {
            auto* text = make<LocalizedString>();
            text->_value = type;
            c->_type.setObject(text);
        }
        return c;
    }
    // The field is a plain pointer, so the reference it keeps is added by hand; the caller's hold
    // on other is unchanged.
    ChallengeComponentChallengeCompleted* needs(ChallengeDesc* other)
    {
        auto* c = leaf<ChallengeComponentChallengeCompleted>();
        other->addRef();
        c->_challengeToComplete = other;
        return c;
    }
    // The overloads of setTarget pick the field by component type, so a new kind of counter needs
    // its own overload.
    template <class T> T* counter(int32_t target)
    {
        T* c = leaf<T>();
        setTarget(c, target);
        return c;
    }
    static void setTarget(ChallengeComponentNoteStreak* c, int32_t t) { c->_targetStreak = t; }
    static void setTarget(ChallengeComponentPointCounter* c, int32_t t) { c->_targetPoints = t; }
    static void setTarget(ChallengeComponentSongNotesHit* c, int32_t t) { c->_targetCount = t; }
    static void setTarget(ChallengeComponentSongsCompleted* c, int32_t t) { c->_targetCompleted = t; }
    static void setTarget(ChallengeComponentStarsAchieved* c, int32_t t) { c->_numStars = t; }
    static void setTarget(ChallengeComponentMultiplier* c, int32_t t) { c->_multiplier = t; }

    void TearDown() override
    {
        // Newest first, so parents usually go before the children they hold, and all of it before
        // the base fixture takes the game classes down.
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            (*it)->release();
        GameDataFolder::TearDown();
    }
    std::vector<Vyx::Core::kqObject*> made;
};

} // namespace ProgressTest
