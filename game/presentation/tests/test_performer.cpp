// The performer over the rig and a catalogue of its own: its states through a song, the
// note cues, the hidden scene, the song's end, and the entity factory's file name and flags.
#include <gtest/gtest.h>

#include <vector>

#include "game/core/ModeManager.h"
#include "game/core/ObjectMessenger.h"
#include "game/data/ChartData.h"
#include "game/data/SongData.h"
#include "game/data/SystemData.h"
#include "game/play/ChartMessages.h"
#include "game/play/PlayerState.h"
#include "game/play/Scoring.h"
#include "game/play/SongSections.h"
#include "game/presentation/PerformerEntity.h"
#include "game/presentation/SceneEntity.h"
#include "game/presentation/SceneEntityFactory.h"
#include "game/presentation/VenueServices.h"
#include "support_animation_library.h"

using namespace Vyx;
using Game::AnimatedModel;
using Game::ObjectMessage;
using Game::PerformerEntity;

namespace {

// SetUp writes one animation file for each of these names. A datum that a test builds by hand can
// also borrow a name from here, as the ring datum does with rocking for its male file.
const char* const kFiles[] = {"idle",  "idle_fast", "idle_medium", "intro",    "sp_intro", "sp_slide0", "sp_slide1",
                              "face_okay", "face_good", "neck",    "finger_g", "strum",    "bass_strum", "rocking",
                              "over0", "over5"};

// Records the type-13 messages the performer broadcasts.
struct Listener : Game::Object
{
    // Holds the values in order of arrival. Type and data are dropped, which is enough because the
    // listener is subscribed to type 13 alone.
    std::vector<int32_t> values;
    void receive(const ObjectMessage& m) override { values.push_back(m.mValue); }
};

struct Performer : Game::Test::LibraryFolder
{
    // The catalogue, the animation files and the avatar's rig are all written before a test calls
    // make(), so the performer's constructor finds them in place.
    void SetUp() override
    {
        LibraryFolder::SetUp();
        Game::EntityPool::init();
        writeCatalogue();
        for (const char* f : kFiles)
            writeAnimation(f);
        write("Avatars/DefaultAvatar.kqx", Game::Test::rigFile());
    }
    // Gender 0 gives a male performer and 1 a female one. The caller owns the returned pointer and
    // deletes it at the end of the test, while the fixture's rock, whose address the performer
    // receives, still exists.
    PerformerEntity* make(int32_t gender = 0, int32_t tempo = 0)
    {
        const int32_t at[3] = {0, 0, 0};
        return new PerformerEntity(0, gender, tempo, at, Game::defaultAvatarModelInfo(), &rock, nullptr,
                                   "song_anims_3GS_guitar.kqz", 2, "player", nullptr);
    }
    // Marks a channel's animation as finished without running any time. The tests call update()
    // next, since that is where they expect the performer to move on. The assertion returns from
    // this helper alone: on a missing controller the test is marked failed but carries on after
    // the call.
    static void endChannel(PerformerEntity& p, int32_t channel)
    {
        ASSERT_NE(p.model()->getChannelController(channel), nullptr);
        p.model()->getChannelController(channel)->_done = true;
    }
    // Calls receive() directly, past the messenger, so a subscribed Listener doesn't see these
    // messages. The data is either a pointer cast to a number (a datum, a beat) or a plain number
    // (a slide index, a zone), depending on type and value.
    static void send(PerformerEntity& p, int32_t type, int32_t value, intptr_t data = 0)
    {
        p.receive(ObjectMessage::withNumber(type, value, data));
    }
    // EXPECT_STREQ needs a string on both sides, so a missing datum becomes readable text in the
    // failure message instead of a null dereference.
    static const char* keyOf(const Game::Data::AnimationDatum* d) { return d ? d->_key.c_str() : "(null)"; }

    Game::RockMeterState rock;
};

// One performer goes through a whole song, and each step starts from the state the step before it
// left. Moving or removing a step changes what the later ones expect.
TEST_F(Performer, IntroPlayingStarPowerAndTheSongsEnd)
{
    PerformerEntity* p = make();
    ASSERT_NE(p->model(), nullptr);
    ASSERT_NE(p->model()->getActor(), nullptr);
    EXPECT_TRUE(p->isMale());
    EXPECT_EQ(p->state(), PerformerEntity::kIntro);
    EXPECT_EQ(p->fretKey(), PerformerEntity::kNoFretKey);
    EXPECT_STREQ(keyOf(p->currentBase()), "intro");
    EXPECT_STREQ(keyOf(p->currentFace()), "face_okay");
    EXPECT_STREQ(p->channel1Animation, "intro");
    ASSERT_NE(p->track(), nullptr);

    // The intro's end starts the song's default animation.
    endChannel(*p, 1);
    p->update();
    EXPECT_EQ(p->state(), PerformerEntity::kPlaying);
    EXPECT_STREQ(keyOf(p->currentBase()), "idle_medium");

    // A timed event plays at once while playing.
    Game::AnimationLibrary* lib = Game::AnimationLibrary::getInstance();
    // The value of a type 25 message selects the cue: 0 carries a datum for the base animation, as
    // here, while 1, 2 and 3 carry a beat for the arm, the fingers and the strum.
    send(*p, 25, 0, intptr_t(lib->makeEventDatum("rocking", 900)));
    EXPECT_STREQ(keyOf(p->currentBase()), "rocking");
    EXPECT_EQ(p->currentBase()->_scaledDuration, 900);

    // Star power: the intro, then {25, 0} waits as the pending base.
    Listener listener;
    Game::ObjectMessenger::getInstance().subscribe(&listener, 13);
    // Broadcast, not send(), so that the listener and the performer both receive it; the 8 is then
    // the first value the listener records.
    Game::ObjectMessenger::getInstance().broadcast({13, 8, nullptr});
    EXPECT_EQ(p->state(), PerformerEntity::kStarPowerIntro);
    EXPECT_STREQ(keyOf(p->currentBase()), "sp_intro");
    // The animation that star power interrupted is not lost: it becomes the pending base, ready to
    // resume.
    EXPECT_STREQ(keyOf(p->pendingBase()), "rocking");
    send(*p, 25, 0, intptr_t(lib->makeEventDatum("idle", 500)));
    EXPECT_STREQ(keyOf(p->currentBase()), "sp_intro");
    // There is room for one pending base, so the newer event replaces rocking instead of queueing
    // behind it.
    EXPECT_STREQ(keyOf(p->pendingBase()), "idle");
    endChannel(*p, 1);
    p->update();
    EXPECT_EQ(p->state(), PerformerEntity::kStarPower);
    // The 8 is the test's own broadcast. The 10 comes from the performer itself, sent when the end
    // of its star power intro takes it to kStarPower.
    EXPECT_EQ(listener.values, std::vector<int32_t>({8, 10}));
    // The data is the slide's index from 0: 1 gives sp_slide1, and 2 is already one past the two
    // slides.
    send(*p, 13, 11, 1);
    EXPECT_STREQ(keyOf(p->currentBase()), "sp_slide1");
    send(*p, 13, 11, 2); // past the list: nothing
    EXPECT_STREQ(keyOf(p->currentBase()), "sp_slide1");
    // The slide show's end plays the waiting event.
    send(*p, 13, 12);
    EXPECT_EQ(p->state(), PerformerEntity::kPlaying);
    EXPECT_STREQ(keyOf(p->currentBase()), "idle");
    // The duration of 500 shows that the event's own datum was kept while waiting, not just its
    // key.
    EXPECT_EQ(p->currentBase()->_scaledDuration, 500);

    // In the last 5.5 s star power starts nothing.
    Game::StarPowerState power;
    {
        // The meter writes to power, which is declared outside the block and so outlives it. The
        // block ends the meter before the result and the song's end are sent.
        Game::StarPowerMeter meter(&power);
        meter.setEndOfSongReached(true);
        send(*p, 13, 8);
        EXPECT_EQ(p->state(), PerformerEntity::kPlaying);
    }

    // A result of 6 plays the row's entry 5 once, at the song's end.
    Game::ObjectMessenger::getInstance().broadcast({17, 1, reinterpret_cast<void*>(intptr_t(6))});
    // The result is only stored at this point; the closing animation waits for message 21.
    EXPECT_EQ(p->state(), PerformerEntity::kResultKnown);
    EXPECT_EQ(p->result(), 6);
    Game::ObjectMessenger::getInstance().broadcast({21, 0, nullptr});
    EXPECT_EQ(p->state(), PerformerEntity::kSongOver);
    EXPECT_STREQ(keyOf(p->currentBase()), "over5");
    EXPECT_EQ(p->pendingBase(), nullptr);
    // With looping off and no pending base, nothing repeats or follows the closing animation.
    EXPECT_FALSE(p->model()->getChannelController(1)->_loop);
    // The listener is a local whose address the messenger was given, so it is taken out before it
    // goes out of scope.
    Game::ObjectMessenger::getInstance().unsubscribe(&listener, 13);
    delete p;
}

TEST_F(Performer, TheSameLanesTwiceAnimateTheFingersOnce)
{
    PerformerEntity* p = make();
    Game::Data::Beat* beat = Game::Data::Beat::instantiateFromPool(nullptr);
    beat->mGems = 1;
    send(*p, 25, 1, intptr_t(beat));
    // No lanes have been fingered yet, so the arm cue moves channel 3 to its target for these
    // lanes, 0.25.
    EXPECT_FLOAT_EQ(p->model()->getChannel(3)->targetFraction, 0.25f);
    send(*p, 25, 2, intptr_t(beat));
    // The finger cue records the beat's lanes, here 1, as the fret key; the next cues are compared
    // with it.
    EXPECT_EQ(p->fretKey(), 1);
    Game::Data::AnimationController* hand = p->model()->getChannelController(5);
    ASSERT_NE(hand, nullptr);
    // The time serves as a mark: an animation started again would lose the 500.
    hand->_currentTime = 500.0f;
    send(*p, 25, 2, intptr_t(beat));
    EXPECT_FLOAT_EQ(hand->_currentTime, 500.0f); // not started again
    // The arm moves only for other lanes than the last fingered ones.
    p->model()->setChannelFractionTarget(0.9f, 1.0f, 3);
    send(*p, 25, 1, intptr_t(beat));
    EXPECT_FLOAT_EQ(p->model()->getChannel(3)->targetFraction, 0.9f);
    // A strum plays the instrument's strum on the right hand.
    send(*p, 25, 3, intptr_t(beat));
    EXPECT_STREQ(p->channel6Animation, "strum");
    // A zone's face waits for the current face; a zone outside 0-3 changes nothing.
    send(*p, 14, 0, 3);
    EXPECT_STREQ(keyOf(p->pendingFace()), "face_good");
    send(*p, 14, 0, 7);
    EXPECT_STREQ(keyOf(p->pendingFace()), "face_good");
    // The messages carried the beat as a bare pointer, so the test gives up its reference after
    // the last send.
    beat->release();
    delete p;
}

TEST_F(Performer, AHiddenSceneHasNoTrackAndPlaysOnlyTheDefaultAndTheEnd)
{
    // Set before make(), because the performer already lacks its track when the constructor
    // returns. The render service is shared, so the flag is put back at the end for the tests that
    // follow.
    Game::gameServices().render->setSceneHidden(true);
    PerformerEntity* p = make(1);
    EXPECT_FALSE(p->isMale());
    EXPECT_EQ(p->track(), nullptr);
    EXPECT_STREQ(keyOf(p->currentBase()), "idle_fast"); // default entry 1
    // Sent through the messenger, since receive() called directly would bypass the subscriptions.
    // The 13/8 pair is the one that starts star power in a visible scene.
    for (const ObjectMessage& m : {ObjectMessage(13, 8), ObjectMessage(14, 0), ObjectMessage(28, 0)})
        Game::ObjectMessenger::getInstance().broadcast(m);
    EXPECT_EQ(p->state(), PerformerEntity::kIntro);
    EXPECT_STREQ(keyOf(p->currentBase()), "idle_fast");
    // States 0 to 3 are only recorded.
    p->setState(PerformerEntity::kStarPowerIntro);
    EXPECT_EQ(p->state(), PerformerEntity::kStarPowerIntro);
    // In a visible scene entering this state moved the current base to pending; here nothing is
    // moved.
    EXPECT_EQ(p->pendingBase(), nullptr);
    Game::ObjectMessenger::getInstance().broadcast({21, 0, nullptr});
    EXPECT_EQ(p->state(), PerformerEntity::kSongOver);
    // No result was sent in this test, and the song then ends on entry 0.
    EXPECT_STREQ(keyOf(p->currentBase()), "over0");
    delete p;
    Game::gameServices().render->setSceneHidden(false);
}

// Following the links of such a datum never reaches an end by itself. The test passes when
// playDatum() returns at all, with the datum as the current base.
TEST_F(Performer, ADatumLinkedToItselfStopsAtTheDepth)
{
    PerformerEntity* p = make();
    Game::Data::AnimationDatum* ring = Game::Data::AnimationDatum::instantiateFromPool(nullptr);
    ring->_key = "ring";
    // make() builds a male performer by default, so this is the file name that counts.
    ring->_maleFilename = "rocking";
    ring->_linkedAnimations = Game::Data::AnimationDatumList::instantiateFromPool(nullptr);
    ring->_linkedAnimations->append(ring);
    p->playDatum(ring, false);
    EXPECT_STREQ(keyOf(p->currentBase()), "ring");
    // The list holds the datum that holds the list: break the ring before releasing.
    ring->_linkedAnimations->clear();
    ring->release();
    delete p;
}

TEST_F(Performer, TheWorldTablesHandTheSongsTimedEventsToItsTrack)
{
    Game::Data::SystemDataManager::get()->getData()->_totalIntroTimeMs = 0;
    // The path ends in the file name that make() passes to the performer. Of the two events, both
    // at time 0, the first names a known animation with a duration of 1234 and the second names
    // one that doesn't exist.
    writeKqz("Audio/KQZ/song_anims_3GS_guitar.kqz",
             "\t<object refname=\"events\" type=\"TimedEventList\" root=\"true\" count=\"2\"><listitem ref=\"this.a\"/>"
             "<listitem ref=\"this.b\"/></object>\n"
             "\t<object refname=\"a\" type=\"TimedEvent\"><var name=\"mTimestamp\" value=\"0\"/>"
             "<var name=\"mEvent\" value=\"rocking\"/><var name=\"mScaledDuration\" value=\"1234\"/></object>\n"
             "\t<object refname=\"b\" type=\"TimedEvent\"><var name=\"mTimestamp\" value=\"0\"/>"
             "<var name=\"mEvent\" value=\"no such datum\"/></object>\n");
    Game::GamePresentation presentation;
    // The tables must exist before the performer is made, because its track takes the song's
    // events from them.
    presentation.createWorldTables();
    PerformerEntity* p = make();
    // In the intro the event waits; the intro's end plays it with the event's duration.
    endChannel(*p, 1);
    p->update();
    EXPECT_EQ(p->state(), PerformerEntity::kPlaying);
    EXPECT_STREQ(keyOf(p->currentBase()), "rocking");
    EXPECT_EQ(p->currentBase()->_scaledDuration, 1234);
    // Both events have been passed: the unknown name plays nothing, yet it doesn't hold up the
    // track.
    EXPECT_EQ(p->track()->getCursor(), 2);
    // The performer plays datums of the animation library, which goes away with the tables, so it
    // is deleted first.
    delete p;
    presentation.releaseWorldTables();
    EXPECT_EQ(Game::AnimationLibrary::peekInstance(), nullptr);
}

TEST_F(Performer, TheFactoryNamesTheSongFileAndAppliesTheFlagRule)
{
    EXPECT_EQ(Game::performerAnimationFile("lvl"), "lvl_anims_3GS_guitar.kqz");
    Game::Data::SystemData* data = Game::Data::SystemDataManager::get()->getData();
    ASSERT_NE(data, nullptr);
    data->_forceSlideShowEnable = true;
    EXPECT_EQ(Game::performerAnimationFile("lvl"), "lvl_anims_guitar.kqz");
    // Cleared again so that the next shorter name can come from the render system alone.
    data->_forceSlideShowEnable = false;
    Game::Test::FixedFunctionRender fixed;
    Game::RenderSystem* previous = Game::gameServices().render;
    // The services now point to a local object. The previous renderer is restored before any
    // entity is made and before the local one is destroyed.
    Game::gameServices().render = &fixed;
    EXPECT_EQ(Game::performerAnimationFile("lvl"), "lvl_anims_guitar.kqz");
    Game::gameServices().render = previous;

    const int32_t at[3] = {4096, 0, 0};
    struct Row
    {
        int32_t flags;
        uint32_t bits;
    };
    // The low two bits are kept when either is set, and become 2 when both are clear: 0 gives 2,
    // while 1, 2 and 3 stay as they are.
    for (const Row r : {Row{0, 2u}, Row{1, 1u}, Row{2, 2u}, Row{3, 3u}})
    {
        Game::SceneEntity* e = Game::createSceneEntity(2, nullptr, r.flags, at, "player", nullptr, nullptr);
        ASSERT_NE(e, nullptr) << r.flags;
        EXPECT_EQ(e->flags & 3u, r.bits) << r.flags;
        // The cast is unchecked and relies on type 2 making a PerformerEntity.
        EXPECT_EQ(static_cast<PerformerEntity*>(e)->model()->getLayer(), 2);
        delete e;
    }
    // Other types make nothing; the avatar and cones wait for their makers.
    for (int32_t type : {0, 1, 3, 4, -1})
        EXPECT_EQ(Game::createSceneEntity(type, nullptr, 0, at, "cone", nullptr, nullptr), nullptr) << type;
}

} // namespace
