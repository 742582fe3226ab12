// The online task queue and its runner on an injected game clock: spacing of 0.1 s across
// the clock's wrap, silent deaths, aborts and time-outs, going offline with a queue, and task
// IDs that are never 0 nor shared.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/system/tests/support_fake_time.h"
#include "game/core/GameClock.h"
#include "game/core/GameServices.h"
#include "game/online/OrbweaveManager.h"
#include "game/online/OrbweaveTask.h"
#include "game/online/OrbweaveTaskManager.h"
#include "online/zqtest/zqTestLog.h"

using namespace Vyx::Game;

namespace {

int gDestroyed = 0;

// Starts with the answer given; done (or failed) after the given number of updates.
struct FakeTask : OrbweaveTask
{
    FakeTask(const char* name, int startAnswer = 1, int updatesToEnd = 1, bool fails = false)
        : name(name), startAnswer(startAnswer), updatesToEnd(updatesToEnd), fails(fails)
    {
    }
    ~FakeTask() override { ++gDestroyed; }
    int start() override
    {
        setName(name.c_str());
        return startAnswer;
    }
    void update() override
    {
        if (mDone || --updatesToEnd > 0)
            return;
        if (fails)
            finishFailed();
        else
            finishDone();
    }
    std::string name;
    int startAnswer;
    int updatesToEnd;
    bool fails;
};

struct TaskTest : ::testing::Test
{
    void SetUp() override
    {
        gDestroyed = 0;
        previousClock = setGameClockSource([this] { return now; });
        gameServices().notifications = &centre;
        tasks = OrbweaveTaskManager::create();
        manager = OrbweaveManager::create();
    }
    void TearDown() override
    {
        OrbweaveManager::destroy();
        OrbweaveTaskManager::destroy();
        for (int id : observers)
            centre.removeObserver(id);
        resetGameServices();
        setGameClockSource(previousClock);
    }
    // Every Started, Done and Failed of these task names, with the clock at delivery.
    void watch(std::initializer_list<const char*> names)
    {
        for (const char* n : names)
            for (const char* end : {"Started", "Done", "Failed"})
            {
                const std::string full = std::string("Orbweave") + n + end;
                observers.push_back(centre.addInfoObserver(full, [this, full](const NotificationInfo& info) {
                    const NotificationValue* id = findNotificationValue(info, "taskId");
                    const NotificationValue* task = findNotificationValue(info, "taskPointer");
                    ASSERT_TRUE(id && task && task->pointer);
                    EXPECT_EQ(uint32_t(id->number), static_cast<OrbweaveTask*>(task->pointer)->mTaskId);
                    seen.push_back(full);
                    seenAt.push_back(now);
                    errors.push_back(static_cast<OrbweaveTask*>(task->pointer)->mError);
                }));
            }
    }
    void frame(double seconds = 0.0)
    {
        now += secondsToTicks(seconds);
        gameServices().connection->update();
    }

    GameTicks now = secondsToTicks(100.0);
    GameClockSource previousClock;
    LocalNotificationCentre centre;
    std::vector<int> observers;
    std::vector<std::string> seen;
    std::vector<GameTicks> seenAt;
    std::vector<int32_t> errors;
    OrbweaveTaskManager* tasks = nullptr;
    OrbweaveManager* manager = nullptr;
};

} // namespace

TEST_F(TaskTest, TheManagersAreTheServicesInForce)
{
    EXPECT_EQ(gameServices().onlineTasks, tasks);
    gameServices().connection = manager;
    EXPECT_EQ(tasks->addTask(nullptr), 0u);
    EXPECT_EQ(tasks->queuedCount(), 0u);
}

TEST_F(TaskTest, TwoTasksQueuedInOneFrameStartAtLeastATenthOfASecondApart)
{
    gameServices().connection = manager;
    watch({"A", "B"});
    const uint32_t a = tasks->addTask(new FakeTask("A"));
    const uint32_t b = tasks->addTask(new FakeTask("B"));
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    for (int i = 0; i < 20; ++i)
        frame(0.02);
    const std::vector<std::string> order{"OrbweaveAStarted", "OrbweaveADone", "OrbweaveBStarted", "OrbweaveBDone"};
    ASSERT_EQ(seen, order);
    EXPECT_GE(seenAt[2] - seenAt[0], OrbweaveTaskManager::kStartSpacingTicks);
    EXPECT_LT(seenAt[2] - seenAt[0], secondsToTicks(0.1 + 0.02 + 1e-3));
    EXPECT_EQ(gDestroyed, 2);
    EXPECT_FALSE(manager->currentTask());
}

TEST_F(TaskTest, AFinishedTaskLetsTheNextStartInTheSameFrameWhenDue)
{
    gameServices().connection = manager;
    watch({"A", "B"});
    tasks->addTask(new FakeTask("A", 1, 2));
    tasks->addTask(new FakeTask("B"));
    frame(1.0);
    frame(0.2);  // A's first update: still running
    frame(0.01); // A ends, and B (0.21 s after A) starts in the same frame
    const std::vector<std::string> order{"OrbweaveAStarted", "OrbweaveADone", "OrbweaveBStarted"};
    EXPECT_EQ(seen, order);
    EXPECT_EQ(seenAt[1], seenAt[2]);
    EXPECT_EQ(manager->taskTimerStart(), seenAt[2]); // restarted when B started
}

TEST_F(TaskTest, AReleaseJustBeforeTheWrapIsReadyFromFiveHundredthsOn)
{
    // Releases at 8000 s and 16000 s (each less than half the wrap after the last), then 16383.95 s.
    for (double at : {8000.0, 16000.0, 16383.95})
    {
        now = secondsToTicks(at);
        tasks->addTask(new FakeTask("A"));
        OrbweaveTask* released = tasks->popNextTask();
        ASSERT_TRUE(released) << at;
        delete released;
        tasks->currentTaskEnded();
    }
    tasks->addTask(new FakeTask("B"));
    struct Case
    {
        double at;
        bool ready;
    };
    for (const Case& c : {Case{16383.99, false}, Case{0.0, false}, Case{0.04, false}, Case{0.0501, true}})
    {
        SCOPED_TRACE(c.at);
        now = secondsToTicks(c.at);
        OrbweaveTask* t = tasks->popNextTask();
        EXPECT_EQ(t != nullptr, c.ready);
        delete t;
    }
}

// The 0.1 s test reads the wrapping clock; a quiet spell of more than half its wrap (8192 s)
// must not read as "too soon" and hold the next task back until the clock comes round.
TEST_F(TaskTest, ATaskQueuedAfterAQuietSpellOfHoursStartsAtOnce)
{
    gameServices().connection = manager;
    watch({"A", "B"});
    tasks->addTask(new FakeTask("A"));
    frame(0.0);
    frame(0.0);
    ASSERT_EQ(seen, (std::vector<std::string>{"OrbweaveAStarted", "OrbweaveADone"}));
    for (double quiet : {0.5, 9000.0})
        frame(quiet); // idle frames, nothing queued
    tasks->addTask(new FakeTask("B"));
    frame(0.02);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen.back(), "OrbweaveBStarted");
}

// No task has started yet, so the first is due whatever the clock reads when the manager is
// made: one made more than half the wrap past 0 held it until the clock came round.
TEST_F(TaskTest, AManagerMadeLateInTheClocksRoundStartsItsFirstTaskAtOnce)
{
    for (double at : {0.0, 8191.0, 8192.2, 12000.0, 16383.9})
    {
        OrbweaveTaskManager::destroy();
        now = secondsToTicks(at);
        tasks = OrbweaveTaskManager::create();
        tasks->addTask(new FakeTask("A"));
        OrbweaveTask* first = tasks->popNextTask();
        EXPECT_TRUE(first) << at;
        delete first;
    }
}

TEST_F(TaskTest, AStartOfZeroDiesSilentlyAndTakesNoOtherThatFrame)
{
    gameServices().connection = manager;
    watch({"Zero", "B"});
    tasks->addTask(new FakeTask("Zero", 0));
    tasks->addTask(new FakeTask("B"));
    frame(1.0);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(gDestroyed, 1);
    EXPECT_EQ(tasks->queuedCount(), 1u);
    frame(0.2);
    EXPECT_EQ(seen, std::vector<std::string>{"OrbweaveBStarted"});
}

TEST_F(TaskTest, AnAbortRequestEndsFailedWithItsErrorKept)
{
    gameServices().connection = manager;
    watch({"A"});
    auto* task = new FakeTask("A", 1, 1000);
    task->mError = 42;
    tasks->addTask(task);
    frame(1.0);
    frame(0.1);
    task->mAbortRequested = true;
    frame(0.1);
    const std::vector<std::string> order{"OrbweaveAStarted", "OrbweaveAFailed"};
    EXPECT_EQ(seen, order);
    EXPECT_EQ(errors.back(), 42);
    EXPECT_EQ(gDestroyed, 1);
}

// A remote task whose request times out: Failed, with what the remote task held.
TEST_F(TaskTest, ARemoteTimeOutEndsFailedWithTheRemoteTasksCode)
{
    FakeTime::Scope clock;
    zqtest::SdkScope sdk;
    struct Remote : OrbweaveRemoteTask
    {
        int start() override
        {
            setName("Remote");
            zqReference<zqRemoteTask> t = new zqRemoteTask();
            t->start(2.0f);
            return keepRemoteTask(t);
        }
    };
    gameServices().connection = manager;
    watch({"Remote"});
    tasks->addTask(new Remote());
    frame(1.0);
    frame(0.1);
    EXPECT_EQ(seen, std::vector<std::string>{"OrbweaveRemoteStarted"});
    FakeTime::gNanoseconds += 3'000'000'000ull;
    frame(0.1);
    const std::vector<std::string> order{"OrbweaveRemoteStarted", "OrbweaveRemoteFailed"};
    EXPECT_EQ(seen, order);
    EXPECT_EQ(errors.back(), 0); // a time-out sets no code of its own
    EXPECT_FALSE(manager->currentTask());
}

// A remote task's start that got no remote task shows Started, then Failed.
TEST_F(TaskTest, ARefusedServiceOperationShowsStartedThenFailed)
{
    struct Refused : OrbweaveRemoteTask
    {
        int start() override
        {
            setName("Refused");
            return keepRemoteTask(zqReference<zqRemoteTask>());
        }
    };
    gameServices().connection = manager;
    watch({"Refused"});
    tasks->addTask(new Refused());
    frame(1.0);
    frame(0.1);
    const std::vector<std::string> order{"OrbweaveRefusedStarted", "OrbweaveRefusedFailed"};
    EXPECT_EQ(seen, order);
}

TEST_F(TaskTest, GoingOfflineWithThreeQueuedPostsOneFailed)
{
    gameServices().connection = manager;
    watch({"A", "B", "C", "D"});
    tasks->addTask(new FakeTask("A", 1, 1000));
    tasks->addTask(new FakeTask("B"));
    tasks->addTask(new FakeTask("C"));
    tasks->addTask(new FakeTask("D"));
    frame(1.0);
    ASSERT_EQ(tasks->queuedCount(), 3u);
    manager->goOffline();
    const std::vector<std::string> order{"OrbweaveAStarted", "OrbweaveAFailed"};
    EXPECT_EQ(seen, order);
    EXPECT_EQ(tasks->queuedCount(), 0u);
    EXPECT_EQ(gDestroyed, 4);
    EXPECT_FALSE(manager->currentTask());
    frame(1.0);
    EXPECT_EQ(seen, order);
}

// A handler that sends the game offline while a task's Started is delivered: the task is
// aborted, yet every later observer of that notification still reads a live task.
TEST_F(TaskTest, ATaskAbortedByAHandlerOutlivesTheNotificationBeingDelivered)
{
    gameServices().connection = manager;
    watch({"A"});
    std::vector<int> destroyedWhenSeen;
    observers.push_back(centre.addInfoObserver("OrbweaveAStarted", [&](const NotificationInfo&) { manager->goOffline(); }));
    observers.push_back(centre.addInfoObserver("OrbweaveAStarted", [&](const NotificationInfo& info) {
        const NotificationValue* task = findNotificationValue(info, "taskPointer");
        ASSERT_TRUE(task && task->pointer);
        destroyedWhenSeen.push_back(gDestroyed);
    }));
    tasks->addTask(new FakeTask("A", 1, 1000));
    frame(1.0);
    EXPECT_EQ(destroyedWhenSeen, std::vector<int>{0});
    EXPECT_EQ(seen, (std::vector<std::string>{"OrbweaveAStarted", "OrbweaveAFailed"}));
    EXPECT_EQ(gDestroyed, 1);
    EXPECT_FALSE(manager->currentTask());
}

TEST_F(TaskTest, TaskIdsAreNeverZeroNorShared)
{
    std::vector<uint32_t> draws{0, 7, 7, 7, 0, 9, 7, 9, 11};
    size_t next = 0;
    tasks->setIdSource([&] { return draws[next++ % draws.size()]; });
    EXPECT_EQ(tasks->addTask(new FakeTask("A")), 7u);
    EXPECT_EQ(tasks->addTask(new FakeTask("B")), 9u);
    // The current task's ID is in use as well.
    OrbweaveTask* current = tasks->popNextTask();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->mTaskId, 7u);
    EXPECT_EQ(tasks->addTask(new FakeTask("C")), 11u);
    delete current;
    tasks->currentTaskEnded();
    tasks->setIdSource({});
    for (int i = 0; i < 200; ++i)
        EXPECT_NE(tasks->addTask(new FakeTask("More")), 0u);
}

TEST(TaskNames, ATaskThatNeverStartedKeepsTheUnknownNames)
{
    FakeTask t("Named");
    EXPECT_STREQ(t.mDoneName, "unknown task done");
    EXPECT_STREQ(t.mTaskName, "unknown task");
    t.start();
    EXPECT_STREQ(t.mDoneName, "OrbweaveNamedDone");
    EXPECT_STREQ(t.mFailedName, "OrbweaveNamedFailed");
    EXPECT_STREQ(t.mStartedName, "OrbweaveNamedStarted");
    EXPECT_STREQ(t.mTaskName, "Named");
    EXPECT_EQ(t.mTaskId, 0u);
}
