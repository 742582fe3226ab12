/*
 * Tests the object containers, the message hub and the notification centre by letting recording
 * objects append to a shared Trace and comparing the whole list, so both the calls and their order
 * are checked. ActingObject adds a callback to update and receive, which lets a test change a
 * container or the hub in the middle of a pass. The messenger and the game services outlive a
 * single test, so the tests that use them take out their own subscribers and reset the services
 * before their locals die.
 */
#include <gtest/gtest.h>

#include <functional>

#include "game/core/GameLog.h"
#include "game/core/GameServices.h"
#include "game/core/ObjectMessenger.h"
#include "game/core/tests/support_trace.h"

using namespace Vyx::Game;
using namespace Vyx::Game::Testing;

namespace {

// Runs an action inside its update or receive.
class ActingObject : public TraceObject
{
public:
    using TraceObject::TraceObject;
    // The base call records the update first, so whatever the callback causes appears after
    // "x.update" in the trace.
    void update() override
    {
        TraceObject::update();
        if (onUpdate)
            onUpdate();
    }
    void receive(const ObjectMessage& m) override
    {
        TraceObject::receive(m);
        if (onReceive)
            onReceive(m);
    }
    // Both callbacks start empty, and an empty one is skipped, so an object without them behaves
    // like a plain TraceObject.
    std::function<void()> onUpdate;
    std::function<void(const ObjectMessage&)> onReceive;
};

// Collects log lines for as long as it lives and hands the log back to the earlier sink in its
// destructor. The installed lambda holds this object's address, so a LogCapture must stay where it
// was made.
struct LogCapture
{
    LogCapture() { previous = setGameLogSink([this](const std::string& l) { lines.push_back(l); }); }
    ~LogCapture() { setGameLogSink(previous); }
    GameLogSink previous;
    std::vector<std::string> lines;
};

} // namespace

// The manager keeps its order when a member goes: after a's step the list is a, c, d, b2. c then
// takes out d before d's turn, and b2, added during the pass, still gets its update in that same
// pass.
TEST(ObjectManager, MembersMayRemoveThemselvesOrOthersDuringUpdate)
{
    // The trace is declared before the manager because the members write to it when they are
    // destroyed; locals die in reverse order.
    Trace trace;
    ObjectManager manager;
    auto* a = new ActingObject(trace, "a");
    auto* b = new ActingObject(trace, "b");
    auto* c = new ActingObject(trace, "c");
    auto* d = new ActingObject(trace, "d");
    manager.add(a, true);
    manager.add(b, true);
    manager.add(c, true);
    manager.add(d, true);
    b->onUpdate = [&] { manager.remove(b); };  // itself
    bool replaced = false;
    a->onUpdate = [&] {
        if (replaced)
            return;
        replaced = true;
        manager.remove(b);
        // The lambda holds b by reference, so this also points the outer b at the replacement. The
        // replaced flag keeps a second update of a from doing it again.
        manager.add(b = new ActingObject(trace, "b2"), true);
    };
    c->onUpdate = [&] { manager.remove(d); }; // the next member
    manager.update();
    EXPECT_EQ(trace, (Trace{"a.update", "b.destroyed", "c.update", "d.destroyed", "b2.update"}));
    EXPECT_EQ(manager.getCount(), 3);
    trace.clear();
    manager.removeAll();
    // removeAll works from the back: the list a, c, b2 is destroyed as b2, c, a.
    EXPECT_EQ(trace, (Trace{"b2.destroyed", "c.destroyed", "a.destroyed"}));
}

// The flag given to add decides who deletes a member. At the end of the inner block stranger dies
// first, being the later local, then the manager deletes "owned" and leaves "kept" alone. The null
// is not counted, hence 2.
TEST(ObjectManager, OwnedAndNotOwned)
{
    Trace trace;
    TraceObject kept(trace, "kept");
    {
        ObjectManager manager(true);
        manager.add(&kept, false);
        manager.add(new TraceObject(trace, "owned"), true);
        manager.add(nullptr, true);
        EXPECT_EQ(manager.getCount(), 2);
        TraceObject stranger(trace, "stranger");
        manager.remove(&stranger); // absent: nothing
        EXPECT_EQ(manager.getCount(), 2);
    }
    EXPECT_EQ(trace, (Trace{"stranger.destroyed", "owned.destroyed"}));
}

TEST(ObjectArray, AddRemoveSortAndFull)
{
    Trace trace;
    TraceObject o[4] = {{trace, "0"}, {trace, "1"}, {trace, "2"}, {trace, "3"}};
    ObjectArray array(3);
    EXPECT_TRUE(array.add(&o[0]));
    EXPECT_TRUE(array.add(&o[1]));
    EXPECT_TRUE(array.add(&o[2]));
    EXPECT_FALSE(array.add(&o[3])); // full: dropped
    EXPECT_FALSE(array.add(nullptr));
    // Unlike the manager, the array does not keep its order on removal: 0, 1, 2 becomes 2, 1. The
    // sort by name below then makes it 1, 2, the order in which update visits them.
    array.remove(&o[0]); // the last moves into the hole
    EXPECT_EQ(array.at(0), &o[2]);
    EXPECT_EQ(array.indexOf(&o[1]), 1);
    EXPECT_EQ(array.indexOf(&o[3]), -1);
    array.sort([](const Object* a, const Object* b) {
        return static_cast<const TraceObject*>(a)->_name.compare(static_cast<const TraceObject*>(b)->_name);
    });
    EXPECT_EQ(array.at(0), &o[1]);
    // The copy takes over the capacity of 3 as well as the 2 members.
    ObjectArray copy(array);
    EXPECT_EQ(copy.getCount(), 2);
    EXPECT_EQ(copy.getCapacity(), 3);
    array.update();
    EXPECT_EQ(trace, (Trace{"1.update", "2.update"}));

    UpdateSyncList sync;
    EXPECT_TRUE(sync.addUnique(&o[0]));
    EXPECT_FALSE(sync.addUnique(&o[0]));
    trace.clear();
    // The pass empties the list, so an object has to be added again for its next updateSync.
    // addUnique refuses an object that is already waiting.
    sync.updateSync();
    EXPECT_EQ(trace, (Trace{"0.updateSync"}));
    EXPECT_EQ(sync.getCount(), 0);

    ObjectArray owning(2);
    owning.add(new TraceObject(trace, "x"));
    owning.add(new TraceObject(trace, "y"));
    trace.clear();
    // destroyAll deletes from the front, x before y, where the manager's removeAll goes from the
    // back. It is called here on members made with new; the array above points at locals and must
    // not be destroyed this way.
    owning.destroyAll();
    EXPECT_EQ(trace, (Trace{"x.destroyed", "y.destroyed"}));
}

// Subscribers are called in the order they subscribed, here a, b, a. The nested broadcast of type
// 12 finishes inside a's first receive, so b sees 12/0 before 11/1.
TEST(ObjectMessenger, BroadcastSubscriptionsAndNesting)
{
    ObjectMessenger& messenger = ObjectMessenger::getInstance();
    Trace trace;
    ActingObject a(trace, "a"), b(trace, "b");
    // Without this flag a's second delivery of 11/1 would send the nested message again.
    bool nested = false;
    messenger.subscribe(&a, 11);
    messenger.subscribe(&b, 11);
    messenger.subscribe(&a, 11); // twice: delivered twice
    a.onReceive = [&](const ObjectMessage& m) {
        if (m.mType == 11 && m.mValue == 1 && !nested)
        {
            nested = true;
            messenger.broadcast({12, 0}); // nested: delivered at once
        }
    };
    messenger.subscribe(&b, 12);
    messenger.broadcast({11, 1});
    EXPECT_EQ(trace, (Trace{"a.receive 11/1", "b.receive 12/0", "b.receive 11/1", "a.receive 11/1"}));
    trace.clear();
    messenger.unsubscribe(&a, 11); // removes the first subscription only
    messenger.broadcast({11, 2});
    EXPECT_EQ(trace, (Trace{"b.receive 11/2", "a.receive 11/2"}));
    // The messenger outlives this test while a and b are locals, so a subscription left behind
    // would point at a dead object.
    messenger.unsubscribeAll(&a);
    messenger.unsubscribeAll(&b);
    EXPECT_EQ(messenger.getSubscriberCount(11), 0);
    EXPECT_EQ(messenger.getSubscriberCount(12), 0);
}

// a takes out b and itself while the list a, b, c is being delivered. b, not reached yet, gets
// nothing, and c is neither skipped nor called twice although two entries before it went.
TEST(ObjectMessenger, ASubscriberMayUnsubscribeAnotherDuringDelivery)
{
    ObjectMessenger& messenger = ObjectMessenger::getInstance();
    Trace trace;
    ActingObject a(trace, "a"), b(trace, "b"), c(trace, "c");
    for (Object* o : {(Object*)&a, (Object*)&b, (Object*)&c})
        messenger.subscribe(o, 13);
    a.onReceive = [&](const ObjectMessage&) { messenger.unsubscribe(&b, 13); messenger.unsubscribe(&a, 13); };
    messenger.broadcast({13, 0});
    EXPECT_EQ(trace, (Trace{"a.receive 13/0", "c.receive 13/0"}));
    messenger.unsubscribeAll(&c);
}

// Types 0 to 34 are accepted. Each of the three bad types is refused by four calls with one log
// line apiece, which gives the 12 lines.
TEST(ObjectMessenger, TypesOutsideTheListsAreRefused)
{
    ObjectMessenger& messenger = ObjectMessenger::getInstance();
    LogCapture log;
    Trace trace;
    TraceObject a(trace, "a");
    struct Case { int32_t type; bool ok; } cases[] = {{-1, false}, {35, false}, {1000, false}, {0, true}, {34, true}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(messenger.subscribe(&a, c.type), c.ok) << c.type;
        EXPECT_EQ(messenger.broadcast({c.type, 0}), c.ok) << c.type;
        EXPECT_EQ(messenger.post({c.type, 0}), c.ok) << c.type;
        EXPECT_EQ(messenger.unsubscribe(&a, c.type), c.ok) << c.type;
    }
    EXPECT_EQ(log.lines.size(), 12u);
    EXPECT_NE(log.lines[0].find("ERROR(ObjectMessenger): ObjectMessenger.cpp : "), std::string::npos) << log.lines[0];
    EXPECT_NE(log.lines[0].find(" : subscribe: message type -1 is not one of the 35 types\n"), std::string::npos);
    messenger.drainPosted(); // the posts of 0 and 34 find no subscriber left
    EXPECT_EQ(trace, (Trace{"a.receive 0/0", "a.receive 34/0"}));
}

// A drain delivers what was waiting when it began. The message 3, posted while 1 is being
// delivered, stays for the next drain even though a drain is called right after the post.
TEST(ObjectMessenger, PostsWaitForTheDrainAndLateOnesForTheNext)
{
    ObjectMessenger& messenger = ObjectMessenger::getInstance();
    Trace trace;
    ActingObject a(trace, "a");
    messenger.subscribe(&a, 24);
    a.onReceive = [&](const ObjectMessage& m) {
        if (m.mValue == 1)
        {
            messenger.post({24, 3});
            messenger.drainPosted(); // nested: delivers nothing now
        }
    };
    messenger.post({24, 1});
    messenger.post({24, 2});
    EXPECT_EQ(trace, (Trace{}));
    messenger.drainPosted();
    EXPECT_EQ(trace, (Trace{"a.receive 24/1", "a.receive 24/2"}));
    messenger.drainPosted();
    EXPECT_EQ(trace, (Trace{"a.receive 24/1", "a.receive 24/2", "a.receive 24/3"}));

    messenger.post({24, 9});
    // Shutting down empties the queue and makes post return false until initialise. The messenger
    // is shared, so it has to be initialised again before the test ends or later posts would be
    // refused.
    messenger.shutdown();
    EXPECT_FALSE(messenger.post({24, 4}));
    messenger.drainPosted();
    EXPECT_EQ(trace.size(), 3u); // the queued one went with the shut-down
    EXPECT_TRUE(messenger.broadcast({24, 5})); // broadcasts still reach subscribers
    EXPECT_EQ(trace.back(), "a.receive 24/5");
    messenger.initialise();
    EXPECT_TRUE(messenger.post({24, 6}));
    messenger.drainPosted();
    EXPECT_EQ(trace.back(), "a.receive 24/6");
    messenger.unsubscribe(&a, 24);
}

// The message is 8 bytes plus one pointer-sized word, 16 bytes where a pointer takes 8. withNumber
// keeps its number in the message, and a negative one such as -33 comes back with its sign.
TEST(ObjectMessage, DataWord)
{
    EXPECT_EQ(sizeof(ObjectMessage), 8 + sizeof(void*));
    EXPECT_EQ(ObjectMessage::withNumber(30, 8, -33).number(), -33);
}

TEST(ObjectMessenger, AnObjectMayUnsubscribeItselfInItsUpdate)
{
    ObjectMessenger& messenger = ObjectMessenger::getInstance();
    Trace trace;
    ObjectManager root;
    auto* a = new ActingObject(trace, "a");
    auto* b = new ActingObject(trace, "b");
    root.add(a, true);
    root.add(b, true);
    messenger.subscribe(a, 15);
    messenger.subscribe(b, 15);
    a->onUpdate = [&] { messenger.unsubscribe(a, 15); };
    root.update();
    messenger.broadcast({15, 1});
    EXPECT_EQ(trace, (Trace{"a.update", "b.update", "b.receive 15/1"}));
    // b is deleted by root at the end of the test, so its subscription has to go first.
    messenger.unsubscribe(b, 15);
}

// The message text travels as the value under the key VQgame_message. The second post comes after
// removeObserver and leaves no entry, and the observer of "other" must not run for either.
TEST(Notifications, TheLocalCentreCarriesTheGameMessage)
{
    LocalNotificationCentre centre;
    std::vector<std::string> seen;
    int id = centre.addObserver("gameNotifyXcode", [&](const std::string& k, const std::string& v) { seen.push_back(k + "=" + v); });
    centre.addObserver("other", [&](const std::string&, const std::string&) { seen.push_back("wrong"); });
    resetGameServices();
    gameServices().notifications = &centre;
    postGameNotification("stopGame");
    centre.removeObserver(id);
    postGameNotification("newGameModeLoaded");
    EXPECT_EQ(seen, (std::vector<std::string>{"VQgame_message=stopGame"}));
    // The services still point at the local centre, so they are reset before it goes out of scope.
    resetGameServices();
}

// One observer sits on the kit's centre and one on the wrapper around it. A post through the
// wrapper reaches both, and a post made on the kit's centre reaches the wrapper's observer too.
TEST(Notifications, TheLocalCentreIsTheKitsCentreSeenThroughOneKey)
{
    Vyx::Kit::NotificationCentre shared;
    LocalNotificationCentre centre(shared);
    std::vector<std::string> seen;
    shared.addObserver("gameNotifyXcode",
                       [&](const Vyx::Kit::Notification& n) { seen.push_back("kit:" + n.userInfo.text("VQgame_message")); });
    centre.addObserver("", [&](const std::string& k, const std::string& v) { seen.push_back("any:" + k + "=" + v); });
    centre.post("gameNotifyXcode", "VQgame_message", "songOver");
    // A typed post reaches a text observer as its first entry in text form.
    shared.post("OrbweaveConnected", nullptr, {{"messageData", int64_t(1)}});
    EXPECT_EQ(seen, (std::vector<std::string>{"kit:songOver", "any:VQgame_message=songOver", "any:messageData=1"}));
}

// Headless, nothing is drawn, but the photo screen still waits for the answer.
TEST(Notifications, AScreenshotWithoutGraphicsIsStillAnswered)
{
    LocalNotificationCentre centre;
    std::vector<std::string> seen;
    centre.addObserver("gameNotifyXcode", [&](const std::string&, const std::string& v) { seen.push_back(v); });
    resetGameServices();
    gameServices().notifications = &centre;
    gameServices().render->captureScreenshot(nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"ScreenShotCaptured"}));
    resetGameServices();
}
