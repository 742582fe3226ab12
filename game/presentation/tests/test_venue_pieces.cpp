// Model entities and the venue's pieces: pieces built from a venue file written here, their
// event animations queued and started on channel 1, a repeated piece key, a missing piece.
#include <gtest/gtest.h>

#include "engine/anim/pools/kqAnimPools.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "game/core/ObjectMessenger.h"
#include "game/data/VenueData.h"
#include "game/presentation/AnimatedModel.h"
#include "game/presentation/ModelEntity.h"
#include "game/presentation/VenuePieceEntity.h"
#include "game/presentation/VenueServices.h"
#include "support_venue_folder.h"

using namespace Vyx;
using namespace Vyx::Game;
using namespace Vyx::Game::Test;

namespace {

// The sixteen `_transform` values run row by row with the translation in the last row, so x = 5 is
// read back at `at(3, 0)`. The ref is both the object's refname and the key that `findPiece` looks
// up.
std::string piece(const char* ref, const char* file, float x = 0)
{
    return std::string("\t<object refname=\"") + ref + "\" type=\"VenuePiece\" root=\"true\">\n\t\t<var name=\"_filename\" value=\"" +
           file + "\"/>\n\t\t<var name=\"_transform\" value=\"1,0,0,0, 0,1,0,0, 0,0,1,0, " + std::to_string(x) +
           ",0,0,1\"/>\n\t</object>\n";
}

// Frames convert at 30 a second: start 30, end 60 covers 1000 to 2000 ms. The model argument must
// match a piece's refname, or that piece does not get the animation.
std::string animation(const char* ref, const char* model, const char* name, int start, int end, bool loop,
                      bool reverse = false)
{
    return std::string("\t<object refname=\"") + ref + "\" type=\"ModelAnimation\" root=\"true\">\n" +
           "\t\t<var name=\"_modelName\" value=\"" + model + "\"/><var name=\"_animName\" value=\"" + name +
           "\"/>\n\t\t<var name=\"_startFrame\" value=\"" + std::to_string(start) +
           "\"/><var name=\"_endFrame\" value=\"" + std::to_string(end) + "\"/>\n\t\t<var name=\"_loop\" value=\"" +
           (loop ? "true" : "false") + "\"/><var name=\"_reverse\" value=\"" + (reverse ? "true" : "false") +
           "\"/>\n\t</object>\n";
}

// The `count` attribute comes from the items themselves, so it always agrees with the number of
// `listitem` lines. Each item must be the refname of an object in the same file, because it is
// written as `this.<item>`.
std::string list(const char* ref, std::initializer_list<const char*> items)
{
    std::string s = std::string("\t<object refname=\"") + ref + "\" type=\"ModelAnimationList\" count=\"" +
                    std::to_string(items.size()) + "\">\n";
    for (const char* item : items)
        s += std::string("\t\t<listitem ref=\"this.") + item + "\"/>\n";
    return s + "\t</object>\n";
}

// Shared ground for the tests: `SetUp` writes one model and one animation file, `venue()` writes
// and loads a venue that uses them, and `base()` and `frame()` watch and move channel 1.
struct VenuePieces : VenueFolder
{
    void SetUp() override
    {
        VenueFolder::SetUp();
        AnimatedModel::startUp();
        // A fatal failure here makes gtest skip the test body, but `TearDown` still runs.
        ASSERT_EQ(Anim::kqAnimPools::createPools(), Core::kSuccess);
        // The scene holds nothing but an empty group, so the tests look at controllers, queues and
        // matrices and need no geometry.
        writeKqz("Venues/floor.kqz", "\t<object refname=\"scene\" type=\"kqSceneInfo\" root=\"true\">\n"
                                     "\t\t<var name=\"_name\" value=\"start=0 end=4000000000\"/>\n"
                                     "\t\t<var name=\"_sceneGraph\" ref=\"this.g\"/>\n\t</object>\n"
                                     "\t<object refname=\"g\" type=\"kqGroup\"/>\n");
        // floor: Intro (0-1 s) then a looping Idle; Hit and Star one-shots.
        writeKqz("Venues/stage_anims.kqz",
                 animation("fi", "floor", "floorIntro", 0, 30, false) +
                     animation("fl", "floor", "floorIdle", 30, 60, true) +
                     animation("fh", "floor", "floorHit", 60, 90, false) +
                     animation("fs", "floor", "floorStar", 90, 120, false) +
                     animation("ghost", "nowhere", "ghostIdle", 0, 30, true) +
                     list("intro", {"fi"}) + list("idle", {"fl", "ghost"}) + list("hit", {"fh"}) +
                     list("star", {"fs"}) +
                     "\t<object refname=\"events\" type=\"ModelAnimationEventHashTable\" root=\"true\">\n"
                     "\t\t<dictitem key=\"Intro\" ref=\"this.intro\"/><dictitem key=\"Idle\" ref=\"this.idle\"/>\n"
                     "\t\t<dictitem key=\"Hit\" ref=\"this.hit\"/><dictitem key=\"StarRankGain\" ref=\"this.star\"/>\n"
                     "\t</object>\n");
    }
    void TearDown() override
    {
        // Only tests that went through `venue()` have this file loaded. Objects local to a test
        // body are already destroyed here, so no entity still points into the venue when it is
        // unloaded.
        if (_venueFile)
            FileSystem::getInstance().unloadFile("Venues/stage.kqx");
        // The pools go after the test body's models, which have ended with that body's scope.
        Anim::kqAnimPools::releasePools();
        VenueFolder::TearDown();
    }
    // A venue over the pieces given (objects named by refname) and the animation file.
    Data::Venue* venue(const std::string& pieces, std::initializer_list<const char*> names)
    {
        // The names decide which pieces are listed and in what order; `pieces` holds the objects
        // they refer to. A name without a matching object would leave a reference with no target.
        std::string items;
        for (const char* name : names)
            items += std::string("<listitem ref=\"this.") + name + "\"/>";
        writeKqx("Venues/stage.kqx", "\t<object refname=\"stage\" type=\"Venue\" root=\"true\">\n"
                                     "\t\t<var name=\"_name\" value=\"Stage\"/>\n"
                                     "\t\t<var name=\"_venuePieceList\" ref=\"this.pieces\"/>\n"
                                     "\t\t<var name=\"_animationFilename\" value=\"Venues/stage_anims.kqz\"/>\n"
                                     "\t</object>\n\t<object refname=\"pieces\" type=\"VenuePieceList\" count=\"" +
                                         std::to_string(names.size()) + "\">" + items + "</object>\n" + pieces);
        Core::kqObjectDirectory* d =
            FileSystem::getInstance().loadFile("Venues/stage.kqx", nullptr, FileSystem::kPlain);
        // The ASSERT macros need a function returning void, so this one records the failure and
        // returns null; callers then assert on the result.
        EXPECT_NE(d, nullptr);
        if (!d)
            return nullptr;
        // Set only once the load has worked, so `TearDown` never unloads a file that was not
        // loaded here.
        _venueFile = true;
        auto* v = static_cast<Data::Venue*>(d->getObjectOfType(Data::Venue::getClassMetaSafe(), 0));
        // Tests hand this to `VenuePieceEntity` beside the venue, so `venue()` has to run before
        // the entity is built.
        directory = d;
        d->release(); // the file system keeps it until the tear-down
        return v;
    }
    // Matches a part of a line, so a test need not repeat the whole message.
    bool logged(const std::string& text) const
    {
        for (const std::string& line : log)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    // Events play on channel 1, so its controller shows which animation a piece is in.
    static const Data::AnimationController* base(AnimatedModel* m) { return m->getChannelController(1); }
    // One frame of the pieces with the channel clocks moved by ms first.
    static void frame(VenuePieceEntity& pieces, AnimatedModel* m, int32_t ms)
    {
        // The same step is given in milliseconds and in seconds, 500 and 0.5. The clock moves
        // first so that `update` sees an animation that has just ended and can start the next one
        // in the same frame.
        m->updateChannels(ms, float(ms) / 1000.0f);
        pieces.update();
    }
    bool _venueFile = false;
    // Borrowed: it stays usable until `TearDown` unloads the venue file.
    const Core::kqObjectDirectory* directory = nullptr;
};

} // namespace

TEST_F(VenuePieces, EventsQueueBehindAOneShotOneAFrameAndReplaceAnIdleAtOnce)
{
    Data::Venue* v = venue(piece("floor", "Venues/floor.kqz"), {"floor"});
    ASSERT_NE(v, nullptr);
    VenuePieceEntity pieces(v, directory);
    ASSERT_TRUE(pieces.hasEvents());
    AnimatedModel* floor = pieces.findPiece("FLOOR"); // the key ignores case
    ASSERT_NE(floor, nullptr);
    ASSERT_NE(floor->getScene(), nullptr);
    EXPECT_TRUE(floor->hasAnimation("floorIdle"));
    // The idle list also names an animation for the model "nowhere"; it is not given to this piece
    // and adds nothing to its queue.
    EXPECT_FALSE(floor->hasAnimation("ghostIdle"));
    // Built: a new controller is done, so Intro and Idle both wait.
    EXPECT_EQ(pieces.queuedCount("floor"), 2);

    pieces.update(); // the intro starts
    EXPECT_EQ(base(floor)->_startTime, 0);
    EXPECT_EQ(base(floor)->_endTime, 999); // a one-shot ends a millisecond early
    EXPECT_EQ(pieces.queuedCount("floor"), 1);
    // Two events while the intro plays: both queue behind the idle.
    ObjectMessenger::getInstance().broadcast({VenuePieceEntity::kVenueEvent, 0, const_cast<char*>("Hit")});
    // The star rating message carries no name; it leads to the "StarRankGain" entry, whose
    // animation starts at frame 90.
    ObjectMessenger::getInstance().broadcast({VenuePieceEntity::kScore, VenuePieceEntity::kStarRatingChanged, nullptr});
    // The same name with 1 in the second field queues nothing, and neither does the unknown name
    // after it.
    ObjectMessenger::getInstance().broadcast({VenuePieceEntity::kVenueEvent, 1, const_cast<char*>("Hit")});
    ObjectMessenger::getInstance().broadcast({VenuePieceEntity::kVenueEvent, 0, const_cast<char*>("Unknown")});
    // Idle, hit and star: the one left from building plus the two events that counted.
    EXPECT_EQ(pieces.queuedCount("floor"), 3);
    frame(pieces, floor, 500);
    EXPECT_EQ(base(floor)->_endTime, 999); // a one-shot ends a millisecond early // still the intro
    // The clock would stand at 1100, past the intro's end at 999.
    frame(pieces, floor, 600);              // done: the idle starts, one animation this frame
    EXPECT_EQ(base(floor)->_startTime, 1000);
    EXPECT_TRUE(base(floor)->_loop);
    EXPECT_EQ(pieces.queuedCount("floor"), 2);
    frame(pieces, floor, 16); // a looping idle is never done: the rest wait
    EXPECT_EQ(pieces.queuedCount("floor"), 2);

    // An event aimed at the looping idle replaces it at once.
    pieces.playEvent("Hit");
    // Frame 60 at 30 a second is 2000 ms, the start of the hit.
    EXPECT_EQ(base(floor)->_startTime, 2000);
    EXPECT_FALSE(base(floor)->_loop);
    // The direct hit took the channel without joining the queue or clearing it; the earlier hit
    // and star still wait.
    EXPECT_EQ(pieces.queuedCount("floor"), 2);
    frame(pieces, floor, 1100); // the hit is done: the queued hit, then the star, a frame each
    // The start is 2000 again because the queued hit follows the direct one; the count falling
    // from 2 to 1 shows that it is a new start.
    EXPECT_EQ(base(floor)->_startTime, 2000);
    EXPECT_EQ(pieces.queuedCount("floor"), 1);
    frame(pieces, floor, 1100);
    EXPECT_EQ(base(floor)->_startTime, 3000);
    EXPECT_EQ(pieces.queuedCount("floor"), 0);
}

TEST_F(VenuePieces, ARepeatedPieceKeyDropsTheEarlierModelAndAMissingFileLeavesAnEmptyPiece)
{
    // Two objects of one name in two namespaces cannot be had in one file: the same file
    // named twice under names whose hashes agree ignoring case.
    Data::Venue* v = venue(piece("wall", "Venues/floor.kqz", 1) + piece("WALL", "Venues/floor.kqz", 2) +
                               piece("speaker", "Venues/missing.kqz") + piece("escape", "../floor.kqz"),
                           {"wall", "WALL", "speaker", "escape"});
    ASSERT_NE(v, nullptr);
    {
        // The inner block destroys the entity before the unload checks below, which need its
        // models gone.
        VenuePieceEntity pieces(v, directory);
        EXPECT_TRUE(logged("repeats the key"));
        AnimatedModel* wall = pieces.findPiece("wall");
        ASSERT_NE(wall, nullptr);
        EXPECT_FLOAT_EQ(wall->getWorldMatrix().at(3, 0), 2.0f); // the later piece
        // Four pieces are listed, but "wall" and "WALL" share one key, which leaves three.
        EXPECT_EQ(pieces.pieces()->getCount(), 3);
        // A missing or refused file: the piece stays, with an empty model whose channel plays.
        for (const char* name : {"speaker", "escape"})
        {
            AnimatedModel* empty = pieces.findPiece(name);
            ASSERT_NE(empty, nullptr) << name;
            EXPECT_EQ(empty->getScene(), nullptr) << name;
            EXPECT_NE(base(empty), nullptr) << name;
        }
        EXPECT_TRUE(logged("refused file name '../floor.kqz'"));
    }
    // Every model went, and the files with them.
    EXPECT_FALSE(FileSystem::getInstance().unloadFile("Venues/floor.kqz"));
    // False means there was nothing left to unload, so the entity gave up the animation file as
    // well.
    EXPECT_FALSE(FileSystem::getInstance().unloadFile("Venues/stage_anims.kqz"));
}

TEST_F(VenuePieces, AModelEntityScalesItsRowsAndAPlayOnceEntityStopsWhenDone)
{
    // The text file shares the model's base name and defines "Once" as frames 0 to 30, one second
    // long.
    write("Venues/floor.txt", "Once 0 30\n");
    AnimatedModel::ModelInfo info;
    info.modelPath = "Venues/floor.kqz";
    // Positions and scales are fixed point with 4096 as one unit: 4096 * 3 becomes 3.0, and the
    // 8192 set below becomes 2.0.
    ModelEntity entity(4096 * 3, 0, 0, info, 2);
    // The last constructor argument ends up in the low two bits of the flags.
    EXPECT_EQ(entity.flags & 3u, 2u);
    entity.scale[0] = 8192;
    // The matrix is checked only after `update`, which brings the new scale into it.
    entity.update();
    const Math::kqMatrix44f& m = entity.model()->getWorldMatrix();
    EXPECT_FLOAT_EQ(m.at(0, 0), 2.0f);
    EXPECT_FLOAT_EQ(m.at(1, 1), 1.0f);
    // Scaling the translation row too would give 6.
    EXPECT_FLOAT_EQ(m.at(3, 0), 3.0f); // the position stays

    PlayOnceEntity once(0, 0, 0, info, 7);
    EXPECT_EQ(once.identifier(), 7);
    once.model()->play("Once", 0, false, 1, -1, -1);
    // No time has passed yet, so the entity must still count as playing.
    once.update();
    EXPECT_TRUE(once.isPlaying());
    // 1100 ms passes the end of the one-second animation; the `update` that follows notices it.
    once.model()->updateChannels(1100, 1.1f);
    once.update();
    EXPECT_FALSE(once.isPlaying());
}

TEST_F(VenuePieces, TheVenueWorldIsBuiltForACatalogueVenueOnly)
{
    writeKqx("Kqx/Venues.kqx", "\t<object refname=\"stage\" type=\"Venue\" root=\"true\">\n"
                               "\t\t<var name=\"_name\" value=\"Stage\"/>\n"
                               "\t\t<var name=\"_venuePieceList\" ref=\"this.pieces\"/>\n"
                               "\t\t<var name=\"_animationFilename\" value=\"Venues/stage_anims.kqz\"/>\n"
                               "\t</object>\n\t<object refname=\"pieces\" type=\"VenuePieceList\" count=\"1\">"
                               "<listitem ref=\"this.floor\"/></object>\n" +
                                   piece("floor", "Venues/floor.kqz"));
    ScopedGameVenueServices services;
    // The index picks a venue from the catalogue written above, which holds just one, so 0 is
    // valid and 1 gives null.
    Object* world = gameServices().venue->createVenueWorld(0);
    ASSERT_NE(world, nullptr);
    auto* pieces = dynamic_cast<VenuePieceEntity*>(world);
    ASSERT_NE(pieces, nullptr);
    EXPECT_NE(pieces->findPiece("floor"), nullptr);
    // The caller owns the world and deletes it while the services are still in scope.
    delete world;
    EXPECT_EQ(gameServices().venue->createVenueWorld(1), nullptr);
}

TEST_F(VenuePieces, WithTheDrawingSwitchOffPiecesAnimateButAreNotDrawn)
{
    Data::Venue* v = venue(piece("floor", "Venues/floor.kqz", 5.0f), {"floor"});
    ASSERT_NE(v, nullptr);
    VenuePieceEntity pieces(v, directory);
    AnimatedModel* floor = pieces.findPiece("floor");
    ASSERT_NE(floor, nullptr);
    ASSERT_TRUE(VenuePieceEntity::isDrawVenue()); // on at program start
    // The switch is static and outlives the entity, so it is turned on again below; otherwise
    // later tests in the same process would start with drawing off.
    VenuePieceEntity::setDrawVenue(false);
    pieces.update(); // the intro starts
    frame(pieces, floor, 400);
    // The full 400 ms were counted, so animation does not depend on drawing.
    EXPECT_FLOAT_EQ(base(floor)->_currentTime, 400.0f);
    pieces.draw(); // not drawn: the model's transform never takes the piece's place
    EXPECT_FLOAT_EQ(floor->getTransform()->_m.at(3, 0), 0.0f);
    VenuePieceEntity::setDrawVenue(true);
    pieces.draw();
    EXPECT_FLOAT_EQ(floor->getTransform()->_m.at(3, 0), 5.0f);
}

TEST_F(VenuePieces, WithoutAnIdleThePiecesHoldTheIntrosLastFrame)
{
    // Replaces the animation file from `SetUp` and must come before the entity is built, so that
    // the event table has an intro and nothing else.
    writeKqz("Venues/stage_anims.kqz",
             animation("fi", "floor", "floorIntro", 0, 30, false) + list("intro", {"fi"}) +
                 "\t<object refname=\"events\" type=\"ModelAnimationEventHashTable\" root=\"true\">\n"
                 "\t\t<dictitem key=\"Intro\" ref=\"this.intro\"/>\n\t</object>\n");
    Data::Venue* v = venue(piece("floor", "Venues/floor.kqz"), {"floor"});
    ASSERT_NE(v, nullptr);
    VenuePieceEntity pieces(v, directory);
    AnimatedModel* floor = pieces.findPiece("floor");
    ASSERT_NE(floor, nullptr);
    // Only the intro waits, as there is no "Idle" entry to queue behind it.
    EXPECT_EQ(pieces.queuedCount("floor"), 1);
    pieces.update();
    for (int i = 0; i < 3; ++i)
        frame(pieces, floor, 600);
    // Three frames of 600 ms make 1800, well past the end. With an empty queue nothing replaces
    // the finished controller, and its time stays at 999 and does not run on.
    EXPECT_TRUE(base(floor)->_done);
    EXPECT_FLOAT_EQ(base(floor)->_currentTime, 999.0f);
    EXPECT_EQ(pieces.queuedCount("floor"), 0);
}
