// vxg on the surfaceless display: configs by exact sizes and their fallback, both context
// kinds, the stand-in framebuffer, the holder of a context and the GL thread stack.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <thread>
#include <string>
#include <vector>

#include "platform/gfx/tests/support_vxg.h"
#include "platform/gfx/vxg.h"

using vxg::test::gNotes;
using vxg::test::gReports;
using Vxg = vxg::test::VxgTest;

// A row passes only when the six sizes come back equal, not merely large enough. EGL's own chooser
// treats colour sizes as minimums and sorts deeper colour first, so taking its first match could
// answer a 5-6-5 request with 8-8-8-8, and the red check would fail with 8 against 5.
TEST_F(Vxg, ColourSizesAreMatchedExactly)
{
    struct Case
    {
        vxg::ConfigRequest want;
        int clientVersion;
    };
    const Case cases[] = {
        {{5, 6, 5, 0, 16, 0}, 2}, {{8, 8, 8, 8, 16, 0}, 2}, {{5, 6, 5, 0, 16, 0}, 1}, {{8, 8, 8, 8, 24, 8}, 1}};
    for (const Case& c : cases)
    {
        vxg::ContextDesc desc;
        desc.clientVersion = c.clientVersion;
        desc.config = c.want;
        vxg::Context* context = nullptr;
        ASSERT_EQ(vxg::contextCreate(desc, &context), vxg::kOk);
        vxg::ConfigRequest got = vxg::contextConfig(context);
        EXPECT_EQ(got.red, c.want.red);
        EXPECT_EQ(got.green, c.want.green);
        EXPECT_EQ(got.blue, c.want.blue);
        EXPECT_EQ(got.alpha, c.want.alpha);
        EXPECT_EQ(got.depth, c.want.depth);
        EXPECT_EQ(got.stencil, c.want.stencil);
        EXPECT_FALSE(vxg::configFellBack(context));
        EXPECT_EQ(vxg::contextDestroy(context), vxg::kOk);
    }
    EXPECT_TRUE(gReports.empty());
}

// The fallback is what a window with a 24-bit visual expects: a note, no fault reported.
TEST_F(Vxg, AColourFormatWithoutAConfigFallsBackToRgba8WithANote)
{
    vxg::ContextDesc desc;
    desc.config = {4, 4, 4, 4, 16, 0};
    vxg::Context* context = nullptr;
    ASSERT_EQ(vxg::contextCreate(desc, &context), vxg::kOk);
    EXPECT_TRUE(vxg::configFellBack(context));
    EXPECT_EQ(vxg::contextConfig(context).red, 8);
    EXPECT_EQ(vxg::contextConfig(context).alpha, 8);
    // gtest evaluates the streamed message only when the check fails, so front() is not called on
    // an empty vector.
    EXPECT_TRUE(gReports.empty()) << gReports.front();
    // Fatal on a wrong count, because the next line indexes the first note.
    ASSERT_EQ(gNotes.size(), 1u);
    EXPECT_EQ(gNotes[0], "no config r4g4b4a4: RGBA8 instead");
    vxg::contextDestroy(context);
}

TEST_F(Vxg, Es2IsSurfacelessWithAStandInAndEs11HasAPbuffer)
{
    for (int version : {2, 1})
    {
        vxg::ContextDesc desc;
        desc.clientVersion = version;
        vxg::Context* context = nullptr;
        ASSERT_EQ(vxg::contextCreate(desc, &context), vxg::kOk);
        ASSERT_EQ(vxg::makeCurrent(context), vxg::kOk);
        EXPECT_EQ(vxg::currentContext(), context);
        EXPECT_EQ(vxg::contextIsES1(context), version == 1);
        if (version == 2)
        {
            EXPECT_GE(vxg::contextMajorVersion(context), 2);
            // Without a surface there is no window framebuffer 0 to draw to, so the ES 2 context
            // has a framebuffer object of its own, and makeCurrent must leave it bound. The ES 1.1
            // branch expects 0, its pbuffer being the default framebuffer.
            EXPECT_NE(vxg::defaultFramebuffer(context), 0u);
            GLint bound = 0;
            glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
            EXPECT_EQ(GLuint(bound), vxg::defaultFramebuffer(context));
        }
        else
        {
            EXPECT_EQ(vxg::contextMajorVersion(context), 1);
            EXPECT_EQ(vxg::defaultFramebuffer(context), 0u);
            // rfind with position 0 can match only at the start, so 0 means the string has this
            // prefix; found elsewhere or not at all it gives npos.
            EXPECT_EQ(std::string(vxg::glVersionString(context)).rfind("OpenGL ES-CM 1.", 0), 0u);
        }
        EXPECT_EQ(vxg::swap(context), vxg::kOk);
        EXPECT_EQ(vxg::release(context), vxg::kOk);
        EXPECT_EQ(vxg::currentContext(), nullptr);
        EXPECT_FALSE(vxg::isHeld(context));
        // After the release nothing is current here, so the swap must be refused. The context
        // still has to exist for this, hence the destroy comes last.
        EXPECT_EQ(vxg::swap(context), vxg::kErrNotCurrent);
        EXPECT_EQ(vxg::contextDestroy(context), vxg::kOk);
    }
}

namespace
{
// Filled in by the started thread and read only after its join, so the fields need no atomics.
struct Probe
{
    vxg::Context* context;
    vxg::Result result = -1;
    size_t stack = 0;
};
// Tries one take on the calling thread and records the result and that thread's real stack size.
// If the attributes can't be read, stack stays 0.
void* tryTake(void* arg)
{
    auto* p = static_cast<Probe*>(arg);
    p->result = vxg::makeCurrent(p->context);
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0)
    {
        pthread_attr_getstacksize(&attr, &p->stack);
        // pthread_getattr_np fills an attribute object that may own memory, so it is destroyed in
        // the same branch that got it.
        pthread_attr_destroy(&attr);
    }
    vxg::release(p->context);
    return nullptr;
}
} // namespace

TEST_F(Vxg, AContextHeldByOneThreadIsRefusedToAnother)
{
    vxg::ContextDesc desc;
    vxg::Context* context = nullptr;
    ASSERT_EQ(vxg::contextCreate(desc, &context), vxg::kOk);
    ASSERT_EQ(vxg::makeCurrent(context), vxg::kOk);
    Probe probe{context};
    vxg::Thread t;
    ASSERT_EQ(vxg::threadStart(&t, &tryTake, &probe), vxg::kOk);
    vxg::threadJoin(&t);
    EXPECT_EQ(probe.result, vxg::kErrHeld);
    EXPECT_GE(probe.stack, vxg::kMinGlThreadStack);
    ASSERT_FALSE(gReports.empty());
    EXPECT_NE(gReports.back().find("another thread"), std::string::npos);
    // Released here, the other thread may take it.
    vxg::release(context);
    // Reset so that the first thread's refusal can't be read as the second thread's result.
    probe.result = -1;
    vxg::Thread t2;
    ASSERT_EQ(vxg::threadStart(&t2, &tryTake, &probe), vxg::kOk);
    vxg::threadJoin(&t2);
    EXPECT_EQ(probe.result, vxg::kOk);
    EXPECT_EQ(vxg::contextDestroy(context), vxg::kOk);
}

namespace
{
// A thread that keeps the context between turns: it takes it, parks it at its release, and lets
// it go only when asked (or, with no park request set, at once).
struct Keeper
{
    vxg::Context* context = nullptr;
    // The keeping thread stores 1 and 3, and the request, running on the taker's thread, stores 2.
    // The two plain flags below are written before the store of 1, so a thread that has seen a
    // stage other than 0 may read them.
    std::atomic<int> stage{0}; // 1 parked or released, 2 asked, 3 let go
    bool parkedAfterRelease = false;
    bool currentAfterRelease = false;
};

void* keep(void* arg)
{
    auto* k = static_cast<Keeper*>(arg);
    // Keeping is a setting of the calling thread: the test's main thread never sets it, and its
    // own release is real.
    vxg::keepOnRelease(true);
    if (vxg::makeCurrent(k->context) == vxg::kOk)
    {
        vxg::release(k->context);
        k->parkedAfterRelease = vxg::isParked(k->context);
        k->currentAfterRelease = vxg::currentContext() == k->context;
        // Taken again here, it takes nothing; parked once more.
        vxg::makeCurrent(k->context);
        vxg::release(k->context);
    }
    k->stage.store(1);
    // Waits only if the release really parked the context. With no park request the flag is false
    // and the thread runs on to its end, since nobody would ever store 2.
    while (k->parkedAfterRelease && k->stage.load() != 2)
        std::this_thread::yield();
    // A context is current per thread, so the parked one has to be let go here, on the thread that
    // parked it.
    vxg::releaseParked(k->context);
    vxg::keepOnRelease(false);
    k->stage.store(3);
    return nullptr;
}

// Runs inside the taker's makeCurrent. It returns only once the park has ended, so the take that
// follows finds the context free.
void askKeeper(vxg::Context* context, void* user)
{
    auto* k = static_cast<Keeper*>(user);
    k->stage.store(2);
    while (vxg::isParked(context))
        std::this_thread::yield();
}
} // namespace

TEST_F(Vxg, AParkedContextIsLetGoOnRequestAndWithoutARequestReleaseIsReal)
{
    vxg::ContextDesc desc;
    vxg::Context* context = nullptr;
    ASSERT_EQ(vxg::contextCreate(desc, &context), vxg::kOk);
    Keeper keeper;
    keeper.context = context;
    vxg::setParkRequest(context, &askKeeper, &keeper);
    vxg::Thread t;
    ASSERT_EQ(vxg::threadStart(&t, &keep, &keeper), vxg::kOk);
    // Stage 1 must be stored before the take below. An earlier request could have its 2
    // overwritten by the keeper's 1, and then both threads would wait for ever.
    while (keeper.stage.load() == 0)
        std::this_thread::yield();
    EXPECT_TRUE(keeper.parkedAfterRelease);
    EXPECT_TRUE(keeper.currentAfterRelease) << "parked: still current on the keeper";
    EXPECT_TRUE(vxg::isHeld(context));
    // Taking it here asks the keeper, which lets it go; then it is this thread's.
    gReports.clear();
    EXPECT_EQ(vxg::makeCurrent(context), vxg::kOk);
    EXPECT_EQ(vxg::currentContext(), context);
    EXPECT_FALSE(vxg::isParked(context));
    EXPECT_TRUE(gReports.empty()) << "a parked context is no second holder";
    vxg::threadJoin(&t);
    EXPECT_EQ(keeper.stage.load(), 3);
    // This thread does not keep: its release is real.
    EXPECT_EQ(vxg::release(context), vxg::kOk);
    EXPECT_FALSE(vxg::isHeld(context));

    // With no park request, a keeping thread's release lets the context go at once.
    vxg::setParkRequest(context, nullptr, nullptr);
    Keeper plain;
    plain.context = context;
    vxg::Thread t2;
    ASSERT_EQ(vxg::threadStart(&t2, &keep, &plain), vxg::kOk);
    vxg::threadJoin(&t2);
    EXPECT_FALSE(plain.parkedAfterRelease);
    EXPECT_FALSE(plain.currentAfterRelease);
    EXPECT_FALSE(vxg::isHeld(context));
    EXPECT_EQ(vxg::makeCurrent(context), vxg::kOk);
    // Destroyed while still current on this thread: the holder itself may do so without a release
    // first.
    EXPECT_EQ(vxg::contextDestroy(context), vxg::kOk);
}

namespace
{
// Turns between a keeping thread and a taker; the taker's request waits only for the park to end.
struct Turns
{
    vxg::Context* context = nullptr;
    // Even values are the keeper's move and odd ones the taker's: in round r the keeper waits for
    // 2r and sets 2r + 1, and the taker answers with 2r + 2. Round 0 goes 0, 1, 2.
    std::atomic<int> turn{0};
    std::atomic<bool> asked{false};
    int rounds = 0;
};

void* keepInTurns(void* arg)
{
    auto* t = static_cast<Turns*>(arg);
    vxg::keepOnRelease(true);
    for (int r = 0; r < t->rounds; ++r)
    {
        while (t->turn.load() != 2 * r)
            std::this_thread::yield();
        vxg::makeCurrent(t->context);
        vxg::release(t->context);
        t->turn.store(2 * r + 1);
        // The exchange uses the flag up, so each round needs a fresh request. Neither this loop
        // nor the one in askUntilLetGo yields, which keeps the time between the park's end and the
        // take very short.
        while (!t->asked.exchange(false))
        {
        }
        vxg::releaseParked(t->context);
    }
    vxg::keepOnRelease(false);
    return nullptr;
}

void askUntilLetGo(vxg::Context* context, void* user)
{
    // Set before the wait, because the keeper ends the park only after seeing it.
    static_cast<Turns*>(user)->asked.store(true);
    while (vxg::isParked(context))
    {
    }
}
} // namespace

// A park seen ended means the context is free: the taker's request may return the moment the
// park ends, and its take must never find the holder still there.
TEST_F(Vxg, AParkSeenEndedLeavesTheContextFree)
{
    vxg::ContextDesc desc;
    vxg::Context* context = nullptr;
    ASSERT_EQ(vxg::contextCreate(desc, &context), vxg::kOk);
    Turns turns;
    turns.context = context;
    turns.rounds = 3000;
    vxg::setParkRequest(context, &askUntilLetGo, &turns);
    vxg::Thread t;
    ASSERT_EQ(vxg::threadStart(&t, &keepInTurns, &turns), vxg::kOk);
    int refused = 0;
    for (int r = 0; r < turns.rounds; ++r)
    {
        while (turns.turn.load() != 2 * r + 1)
            std::this_thread::yield();
        if (vxg::makeCurrent(context) != vxg::kOk)
        {
            ++refused;
            // After a refusal, waits until no other thread holds the context, then still passes
            // the turn on, so a failure is counted and the keeper isn't left waiting.
            while (vxg::isHeld(context) && vxg::currentContext() != context)
                std::this_thread::yield();
        }
        vxg::release(context);
        turns.turn.store(2 * r + 2);
    }
    vxg::threadJoin(&t);
    EXPECT_EQ(refused, 0) << "of " << turns.rounds << " takes";
    EXPECT_TRUE(gReports.empty());
    // The request points at the local turns, so it is cleared before that goes out of scope.
    vxg::setParkRequest(context, nullptr, nullptr);
    EXPECT_EQ(vxg::contextDestroy(context), vxg::kOk);
}

TEST_F(Vxg, BadDescriptionsAreRefused)
{
    vxg::Context* context = nullptr;
    vxg::ContextDesc desc;
    desc.clientVersion = 3;
    EXPECT_EQ(vxg::contextCreate(desc, &context), vxg::kErrInvalidParam);
    // Each bad value is put right before the next is tried, so every refusal has a single cause.
    desc.clientVersion = 2;
    desc.width = 0;
    EXPECT_EQ(vxg::contextCreate(desc, &context), vxg::kErrInvalidParam);
    desc.width = 320;
    EXPECT_EQ(vxg::contextCreate(desc, nullptr), vxg::kErrInvalidParam);
    // The refused creations must leave the caller's pointer as it was.
    EXPECT_EQ(context, nullptr);
    EXPECT_EQ(vxg::makeCurrent(nullptr), vxg::kErrInvalidHandle);
    EXPECT_EQ(vxg::contextDestroy(nullptr), vxg::kErrInvalidHandle);
}

TEST_F(Vxg, AThreadWithASmallStackIsRefusedTheContext)
{
    vxg::ContextDesc desc;
    vxg::Context* context = nullptr;
    ASSERT_EQ(vxg::contextCreate(desc, &context), vxg::kOk);
    Probe probe{context};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 128 * 1024); // too small for a cached 1 MB stack to be reused
    pthread_t t;
    // Started with pthread_create because threadStart gives at least kMinGlThreadStack, as the
    // held-context test checks.
    ASSERT_EQ(pthread_create(&t, &attr, &tryTake, &probe), 0);
    pthread_attr_destroy(&attr);
    pthread_join(t, nullptr);
    // Nobody holds the context here, so the refusal can come only from the stack, and it must
    // leave the context unheld.
    EXPECT_EQ(probe.result, vxg::kErrStack);
    ASSERT_FALSE(gReports.empty());
    EXPECT_NE(gReports.back().find("stack"), std::string::npos);
    EXPECT_FALSE(vxg::isHeld(context));
    EXPECT_EQ(vxg::contextDestroy(context), vxg::kOk);
}
