// The numbers the library hands the kit: mode words, DSP types, event properties, speakers,
// event modes, sound-group behaviours and the start values of getters.
#include "engine/audio/context/tests/support_recording_kit.h"

using namespace Vyx::Audio;
using namespace Vyx::Audio::Test;
using Vyx::Core::kFailure;
using Vyx::Core::kqResult;
using Vyx::Core::kSuccess;

namespace
{

using AudioTables = kqAudioFakeTest;

// Picks which of the three creation functions a row of the mode table goes through.
enum class Maker
{
    Sound,
    Memory,
    Stream
};

// Each row creates a sound, then checks the mode word and the creation record that reached the
// kit. The fields of the record that matter depend on the creation function, hence the second
// switch.
TEST_F(AudioTables, ModeWordsAndCreationRecords)
{
    kqAudioContext* c = makeContext();
    struct Case
    {
        Maker maker;
        int32_t flags;
        uint32_t mode;
    };
    // The words are built from bits. The plain word 0x08000028 gains 0x2 for looping, 0x80 for
    // streaming and 0x200 for a compressed sample, so streaming with looping ends in 0xAA.
    // Streaming beats compressed when both are asked for. 3D replaces 0x8 with 0x10, turning 0x28
    // into 0x30, and linear rolloff adds 0x200000. Memory sounds add 0x800, and `createStream`
    // adds 0x10000 only together with the streaming flag.
    const Case cases[] = {
        {Maker::Sound, kModeDefault, 0x08000028},
        {Maker::Sound, kModeStreaming | kModeLooping, 0x080000AA},
        {Maker::Sound, kModeCompressedSample | kModeLooping, 0x0800022A},
        {Maker::Sound, kModeStreaming | kModeCompressedSample, 0x080000A8},
        {Maker::Sound, kMode3D, 0x08000030},
        {Maker::Sound, kMode3D | kMode3DLinearRolloff, 0x08200030},
        {Maker::Sound, 0x40 | 0x100, 0x08000028}, // other bits have no effect
        {Maker::Stream, kModeStreaming, 0x080100A8},
        {Maker::Stream, kModeStreaming | kModeLooping, 0x080100AA},
        {Maker::Stream, kModeDefault, 0x08000028}, // a normal sample at the given stretch
        {Maker::Memory, kModeDefault, 0x08000828},
        {Maker::Memory, kModeStreaming, 0x080008A8},
    };
    const char data[64] = {};
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.mode);
        kqSound* s = nullptr;
        // Each function gets a different codec, so a suggested type that was fixed or mixed up
        // would show.
        switch (k.maker)
        {
        case Maker::Sound:
            s = kqAudioContext::createSound(c, "host:/a.wav", k.flags, kCodecOGGVORBIS);
            break;
        case Maker::Memory:
            s = kqAudioContext::createSoundFromMemory(c, data, sizeof(data), k.flags, kCodecWAV);
            break;
        case Maker::Stream:
            s = kqAudioContext::createStream(c, "host:/song.kqa", 4096, 100000, k.flags, kCodecAIFF);
            break;
        }
        ASSERT_NE(s, nullptr);
        const auto& args = kit.last(kqKitCall::systemCreateSound)->args;
        EXPECT_EQ(args[0].p, c->_system);
        EXPECT_EQ(args[2].asUint(), k.mode);
        const auto* info = &kit.soundInfo;
        EXPECT_EQ(info->cbSize, int(sizeof(vxa::CreateSoundExInfo)));
        switch (k.maker)
        {
        case Maker::Sound:
            EXPECT_EQ(info->suggestedSoundType, vxa::SoundType::kOggVorbis);
            // A sound from a plain file gives neither length nor offset; only a stream names a
            // stretch inside a larger file.
            EXPECT_EQ(info->length, 0u);
            EXPECT_EQ(info->fileOffset, 0u);
            break;
        case Maker::Memory:
            // For a memory sound the kit's name argument carries the data pointer itself, and the
            // length tells how far it may read.
            EXPECT_EQ(args[1].p, static_cast<const void*>(data));
            EXPECT_EQ(info->length, sizeof(data));
            EXPECT_EQ(info->suggestedSoundType, vxa::SoundType::kWAV);
            break;
        case Maker::Stream:
            EXPECT_EQ(info->length, 100000u);
            EXPECT_EQ(info->fileOffset, 4096u);
            EXPECT_EQ(info->suggestedSoundType, vxa::SoundType::kAIFF);
            break;
        }
        // Released in each round, so that the live count after the failed creation below can be
        // compared with 0.
        s->release();
    }
    // A kit failure leaves no sound.
    kit.failures[kqKitCall::systemCreateSound] = vxa::kErrFileNotFound;
    EXPECT_EQ(kqAudioContext::createSound(c, "host:/missing.wav", kModeDefault, kCodecUnknown), nullptr);
    EXPECT_EQ(kqSound::getLiveCount(), 0);
    EXPECT_EQ(kit.live.size(), 2u); // the event system and its system only
}

TEST_F(AudioTables, SoundModeChangesAndOpenState)
{
    kqAudioContext* c = makeContext();
    kqSound* s = kqAudioContext::createSound(c, "host:/a.wav", kModeDefault, kCodecUnknown);
    ASSERT_NE(s, nullptr);
    // The fake answers mode 0 to every read: the written word shows what was changed.
    EXPECT_EQ(s->set3D(true), 0);
    EXPECT_EQ(kit.last(kqKitCall::soundSetMode)->args[1].asUint(), 0x10u);
    EXPECT_EQ(s->set3D(false), 0);
    EXPECT_EQ(kit.last(kqKitCall::soundSetMode)->args[1].asUint(), 0x8u);
    EXPECT_EQ(s->setLinearRolloff(), 0);
    EXPECT_EQ(kit.last(kqKitCall::soundSetMode)->args[1].asUint(), 0x200000u);
    // Kit states 0, 1 and 6 have engine states here. The rows for 9 and -1 show that numbers
    // outside the kit's range become the error state.
    const std::pair<int, OpenState> states[] = {{0, kOpenStateReady},     {1, kOpenStateLoading},
                                                {6, kOpenStateStreaming}, {9, kOpenStateError},
                                                {-1, kOpenStateError}};
    for (auto [kitState, state] : states)
    {
        kit.openState = kitState;
        EXPECT_EQ(s->getOpenState(), state) << kitState;
    }
    EXPECT_EQ(s->getLengthMs(), 0u);
    // Unit 1 is milliseconds. The loop points below need it twice, once for the start and once for
    // the end.
    EXPECT_EQ(kit.last(kqKitCall::soundGetLength)->args[2].asUint(), 1u);
    EXPECT_EQ(s->setLoopPointsMs(10, 20), 0);
    const auto& loop = kit.last(kqKitCall::soundSetLoopPoints)->args;
    EXPECT_EQ(loop[2].asUint(), 1u);
    EXPECT_EQ(loop[4].asUint(), 1u);
    ASSERT_EQ(s->play(true), kSuccess);
    // Playing stores the channel handle the kit gave, and later channel calls go through it.
    EXPECT_EQ(s->_channel, 0x10001u);
    const auto& play = kit.last(kqKitCall::systemPlaySound)->args;
    EXPECT_EQ(play[1].asInt(), -1);
    EXPECT_EQ(play[3].i, 1);
    kit.failures[kqKitCall::systemPlaySound] = vxa::kErrChannelAlloc;
    kqResult r = kSuccess;
    // This overload reports the failure twice, in the return value and through the pointer; `r`
    // starts as success so that the write is visible.
    EXPECT_EQ(s->play(&r, false), kFailure);
    EXPECT_EQ(r, kFailure);
    s->release();
}

TEST_F(AudioTables, SubSounds)
{
    kqAudioContext* c = makeContext();
    kqSound* parent = kqAudioContext::createSound(c, "host:/bank.wav", kModeDefault, kCodecUnknown);
    ASSERT_NE(parent, nullptr);
    // Two ways to get no sub-sound: the kit call succeeds but gives none, or it fails outright.
    // Both must answer null and leave no wrapper, so the live count stays at the parent alone.
    kit.giveSubSound = false;
    EXPECT_EQ(parent->getSubSound(3), nullptr);
    kit.failures[kqKitCall::soundGetSubSound] = kKitInvalidParam;
    EXPECT_EQ(parent->getSubSound(99), nullptr);
    EXPECT_EQ(kqSound::getLiveCount(), 1);
    kit.failures.clear();
    kit.giveSubSound = true;
    kqSound* sub = nullptr;
    // This overload fills the pointer and also returns it.
    ASSERT_NE(parent->getSubSound(&sub, 0), nullptr);
    EXPECT_EQ(sub->_parent, parent);
    EXPECT_EQ(sub->getMemoryPool(), parent->getMemoryPool());
    // The kit handles are copied now because both wrappers are gone by the time the release order
    // is checked.
    void* kitSub = sub->_sound;
    void* kitParent = parent->_sound;
    parent->release(); // held by its sub-sound
    EXPECT_EQ(kit.count(kqKitCall::soundRelease), 0);
    sub->release();
    // Releasing the sub-sound frees it and then drops its hold on the parent, so one release
    // produces both kit calls. The order matters because the parent's kit object must outlive its
    // sub-sound.
    ASSERT_EQ(kit.count(kqKitCall::soundRelease), 2);
    EXPECT_EQ(kit.calls[kit.calls.size() - 2].args[0].p, kitSub); // the sub-sound first
    EXPECT_EQ(kit.calls.back().args[0].p, kitParent);
    EXPECT_EQ(kit.live.size(), 2u);
}

TEST_F(AudioTables, DSPTypesBothWays)
{
    kqAudioContext* c = makeContext();
    // Indexed by engine type. The kit numbers skip 4 and 14 to 16, so engine 4 becomes kit 5 and
    // engine 13 becomes kit 17.
    const int32_t kitTypes[] = {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 17, 18, 19};
    // Runs from one below the table to two above its last index, 15. Those outside become kit type
    // 0, and a DSP is still created.
    for (int32_t engine = -1; engine <= 17; ++engine)
    {
        kqKitDSP* dsp = kqAudioContext::createDSPByType(c, engine);
        ASSERT_NE(dsp, nullptr);
        const int32_t expected = engine >= 0 && engine < 16 ? kitTypes[engine] : 0;
        EXPECT_EQ(kit.last(kqKitCall::systemCreateDSPByType)->args[1].asInt(), expected) << engine;
        EXPECT_EQ(kqAudioContext::releaseDSP(dsp), 0);
    }
    // The reverse map closes the same gaps: kit 5 is engine 4 and kit 17 is engine 13. Kit types
    // without an engine number answer 0, so a 0 does not tell an unknown type from type 0.
    const std::pair<int, int> back[] = {{0, 0},  {3, 3},   {4, 0},   {5, 4},   {13, 12}, {14, 0},
                                        {15, 0}, {16, 0},  {17, 13}, {18, 14}, {19, 15}, {20, 0}};
    for (auto [kitType, engine] : back)
    {
        kit.dspType = kitType;
        // The context pointer serves as the handle, since the answer comes from `kit.dspType`.
        EXPECT_EQ(kqAudioContext::getDSPType(reinterpret_cast<kqKitDSP*>(c)), engine) << kitType;
    }
    kit.failures[kqKitCall::systemCreateDSPByType] = vxa::kErrPluginMissing;
    EXPECT_EQ(kqAudioContext::createDSPByType(c, 6), nullptr);
}

// Its address is what the test compares with the description the kit received.
int32_t readNothing(kqKitDSPState*, float*, float*, uint32_t, int32_t, int32_t)
{
    return 0;
}

TEST_F(AudioTables, CustomDSPAndPlayingADSP)
{
    kqAudioContext* c = makeContext();
    // Only the address of `marker` is used, to follow the user data from the call to the
    // description and on to the created plug-in.
    int marker = 0;
    kqKitDSP* dsp = kqAudioContext::createDSP(c, &readNothing, &marker);
    ASSERT_NE(dsp, nullptr);
    const auto* description = &kit.dspDescription;
    EXPECT_STREQ(description->name, "kqAudioContext");
    EXPECT_EQ(description->version, 0x60200u);
    EXPECT_EQ(description->channels, 0);
    EXPECT_EQ(description->read, &readNothing);
    EXPECT_EQ(description->userData, &marker);
    EXPECT_EQ(description->release, nullptr);
    EXPECT_EQ(kit.createdPluginData, &marker); // the create callback copied the user data
    kqResult r = kFailure;
    // The channel pointer may be null when the caller does not want the handle.
    EXPECT_EQ(kqAudioContext::playDSP(&r, dsp, false, nullptr), kSuccess);
    EXPECT_EQ(r, kSuccess);
    EXPECT_EQ(kit.last(kqKitCall::systemPlayDSP)->args[1].asInt(), -1);
    // Starts at 7 so that the reset to 0 on failure shows; a caller must not keep an old handle
    // after a failed play.
    kqChannelHandle channel = 7;
    kit.failures[kqKitCall::systemPlayDSP] = vxa::kErrChannelAlloc;
    EXPECT_EQ(kqAudioContext::playDSP(&r, dsp, true, &channel), kFailure);
    EXPECT_EQ(r, kFailure);
    EXPECT_EQ(channel, 0u);
}

TEST_F(AudioTables, EventPropertiesSpeakersModesAndBehaviours)
{
    makeContext();
    // Indexed by engine property, 0 to 25. The kit's numbers have gaps, so engine 4 is kit 7 and
    // engine 25 is kit 42.
    const int32_t kitProperties[] = {0,  1,  2,  3,  7,  11, 12, 13, 14, 16, 17, 18, 19,
                                     20, 21, 22, 23, 24, 25, 34, 35, 36, 37, 38, 39, 42};
    for (int32_t engine = 0; engine <= 30; ++engine)
    {
        // Numbers past the table all become 48, checked here for 26 to 30.
        const int32_t expected = engine <= 25 ? kitProperties[engine] : 48;
        // Starts at 5 to show that the getter overwrites what the caller had there.
        uint32_t value = 5;
        kqAudioContext::getEventPropertyByIndex(&value, 9, engine, true);
        EXPECT_EQ(value, 0u);
        EXPECT_EQ(kit.last(kqKitCall::eventGetPropertyByIndex)->args[1].asInt(), expected) << engine;
        kqAudioContext::setEventPropertyByIndex(9, engine, 77, false);
        const auto& set = kit.last(kqKitCall::eventSetPropertyByIndex)->args;
        EXPECT_EQ(set[1].asInt(), expected);
        EXPECT_EQ(kit.propertyValue, 77u);
        EXPECT_EQ(set[3].i, 0);
    }
    // The rows up to 8 keep their number, 10 to 12 are remapped to 8, 6 and 7, and the rest become
    // speaker 0. Setter and getter must agree, or levels would be read from another speaker than
    // they were written to.
    const std::pair<int, int> speakers[] = {{0, 0}, {5, 5}, {8, 8}, {9, 0}, {10, 8}, {11, 6}, {12, 7}, {13, 0}, {-2, 0}};
    float levels[2] = {};
    for (auto [engine, kitSpeaker] : speakers)
    {
        kqAudioContext::setChannelSpeakerLevels(1, engine, levels, 2);
        EXPECT_EQ(kit.last(kqKitCall::channelSetSpeakerLevels)->args[1].asInt(), kitSpeaker) << engine;
        kqAudioContext::getChannelSpeakerLevels(1, engine, levels, 2);
        EXPECT_EQ(kit.last(kqKitCall::channelGetSpeakerLevels)->args[1].asInt(), kitSpeaker) << engine;
    }
    // The context made above was not kept, and `getEvent` needs it.
    kqAudioContext* c = Vyx::Core::kqTSingleton<kqAudioContext>::getInstanceIfCreated();
    // The two choices are separate bits: non-blocking gives 3 and info-only gives 4, so both
    // together give 7.
    const struct
    {
        bool infoOnly, nonBlocking;
        uint32_t mode;
    } modes[] = {{false, false, 0}, {false, true, 3}, {true, false, 4}, {true, true, 7}};
    for (const auto& m : modes)
    {
        kqAudioContext::getEvent(c, "music/intro", m.infoOnly, m.nonBlocking);
        EXPECT_EQ(kit.last(kqKitCall::eventSystemGetEvent)->args[2].asUint(), m.mode);
        kqAudioContext::getEventGroupEventByIndex(nullptr, 2, m.infoOnly, m.nonBlocking);
        EXPECT_EQ(kit.last(kqKitCall::groupGetEventByIndex)->args[2].asUint(), m.mode);
    }
    // 0 to 2 pass unchanged; other numbers, negative ones included, fall back to 0.
    const std::pair<int, int> behaviours[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {5, 0}, {-1, 0}};
    for (auto [engine, kitBehaviour] : behaviours)
    {
        kqAudioContext::setSoundGroupMaxAudibleBehavior(nullptr, engine);
        EXPECT_EQ(kit.last(kqKitCall::soundGroupSetMaxAudibleBehavior)->args[1].asInt(), kitBehaviour);
    }
}

TEST_F(AudioTables, GettersFoldTheKitsAnswer)
{
    kqAudioContext* c = makeContext();
    // A stale channel: the kit answers invalid-handle and leaves the out-value alone.
    kit.failures[kqKitCall::channelGetVolume] = kKitInvalidHandle;
    EXPECT_EQ(kqAudioContext::getChannelVolume(0x20002), 0.0f);
    // Unlike the getters, a setter hands the kit's code back unchanged, so a caller can tell a
    // stolen channel from an invalid handle.
    kit.failures[kqKitCall::channelSetVolume] = kKitChannelStolen;
    EXPECT_EQ(kqAudioContext::setChannelVolume(0x20002, 0.5f), kKitChannelStolen);
    kit.failures[kqKitCall::eventGetInfo] = kKitInvalidHandle;
    // One failing kit call serves two getters with different start values: -1 for an index, since
    // 0 would be a real one, and null for a name.
    EXPECT_EQ(kqAudioContext::getEventIndex(0), -1);
    EXPECT_EQ(kqAudioContext::getEventName(0), nullptr);
    EXPECT_EQ(kqAudioContext::getEventCategoryIndex(nullptr), -1);
    EXPECT_EQ(kqAudioContext::getChannelIndex(0), -1);
    // `startEvent` folds the kit's error into `kFailure`, both returned and written through the
    // pointer.
    kit.failures[kqKitCall::eventStart] = vxa::kErrEventFailed;
    kqResult r = kSuccess;
    EXPECT_EQ(kqAudioContext::startEvent(&r, 4), kFailure);
    EXPECT_EQ(r, kFailure);
    // Positions in their units; loop points in milliseconds.
    kqAudioContext::getChannelPositionMs(1);
    EXPECT_EQ(kit.last(kqKitCall::channelGetPosition)->args[2].asUint(), 1u);
    kqAudioContext::getChannelPositionUnit1024(1);
    EXPECT_EQ(kit.last(kqKitCall::channelGetPosition)->args[2].asUint(), 1024u);
    kqAudioContext::getChannelPositionUnit256(1);
    EXPECT_EQ(kit.last(kqKitCall::channelGetPosition)->args[2].asUint(), 256u);
    kqAudioContext::getChannelPositionUnit512(1);
    EXPECT_EQ(kit.last(kqKitCall::channelGetPosition)->args[2].asUint(), 512u);
    kqAudioContext::setEventPitch(1, 2.0f);
    EXPECT_EQ(kit.last(kqKitCall::eventSetPitch)->args[2].asInt(), 0);
    kqAudioContext::freeEventGroupData(nullptr);
    // The caller names neither a resource nor the last flag; the kit gets 0 and 1 for them.
    const auto& free = kit.last(kqKitCall::groupFreeEventData)->args;
    EXPECT_EQ(free[1].asUint(), 0u);
    EXPECT_EQ(free[2].i, 1);
    // Two different numbers, 3 and 1, so that swapped arguments would be noticed.
    kqAudioContext::loadEventGroupData(&r, nullptr, 3, 1);
    const auto& load = kit.last(kqKitCall::groupLoadEventData)->args;
    EXPECT_EQ(load[1].asInt(), 1); // the resource first, then the mode
    EXPECT_EQ(load[2].asInt(), 3);
    int32_t current = 0, most = 0;
    kqAudioContext::getMemoryStats(c, &current, &most);
    EXPECT_EQ(kit.last(kqKitCall::memoryGetStats)->args[2].i, 1);
    // The caller passes null for both, yet the fifth kit argument is a real address: the function
    // gives the kit a place to write the reverb value and leaves the fourth argument null.
    kqAudioContext::getGeometryReverbOcclusion(c, nullptr, nullptr);
    const auto& occlusion = kit.last(kqKitCall::systemGetGeometryOcclusion)->args;
    EXPECT_EQ(occlusion[3].p, nullptr);
    EXPECT_NE(occlusion[4].p, nullptr);
}

TEST_F(AudioTables, BlobsFromContentGoWithTheirSize)
{
    kqAudioContext* c = makeContext();
    const char blob[40] = {};
    // Null data, a zero size and a negative size are refused before the kit is called. Passed on,
    // -4 read as an unsigned length would be enormous.
    EXPECT_EQ(kqAudioContext::loadGeometry(c, nullptr, 40), nullptr);
    EXPECT_EQ(kqAudioContext::loadGeometry(c, blob, 0), nullptr);
    EXPECT_EQ(kqAudioContext::loadGeometry(c, blob, -4), nullptr);
    EXPECT_EQ(kit.count(kqKitCall::systemLoadGeometry), 0);
    kqAudioContext::loadGeometry(c, blob, 40);
    EXPECT_EQ(kit.last(kqKitCall::systemLoadGeometry)->args[2].asInt(), 40);
    // Starts as a non-null pointer so that the refused load can be seen to clear it.
    kqKitEventProject* project = reinterpret_cast<kqKitEventProject*>(c);
    EXPECT_EQ(kqAudioContext::loadEventProjectFromMemory(c, blob, 0, &project), nullptr);
    EXPECT_EQ(project, nullptr);
    EXPECT_EQ(kit.count(kqKitCall::eventSystemLoad), 0);
    kqAudioContext::loadEventProjectFromMemory(c, blob, 40, &project);
    const auto& load = kit.last(kqKitCall::eventSystemLoad)->args;
    const auto* info = &kit.loadInfo;
    // The record states its own size, and the length must travel with the blob because a bare
    // pointer does not tell the kit where the data ends.
    EXPECT_EQ(info->size, unsigned(sizeof(vxa::EventLoadInfo)));
    EXPECT_EQ(info->loadFromMemoryLength, 40u);
    EXPECT_EQ(load[3].p, &project); // the caller's last argument is the kit's
}

// The callback is a plain function without captures, so what it saw has to be kept outside the
// test body.
int32_t gSeenType = 0;
int32_t onEvent(kqEventHandle, int32_t type, void*, void*)
{
    gSeenType = type;
    // A value other than 0, so that the result of the trampoline can be told from that of the
    // callback.
    return 5;
}

TEST_F(AudioTables, EventCallbackThroughTheTrampoline)
{
    makeContext();
    EXPECT_EQ(kqAudioContext::setEventCallback(3, &onEvent), 0);
    // The kit does not receive `onEvent` itself but a function with the kit's signature, and a
    // user pointer to go with it.
    const auto& set = kit.last(kqKitCall::eventSetCallback)->args;
    auto trampoline = set[1].asFunction<vxa::EventCallback>();
    ASSERT_NE(trampoline, nullptr);
    // Called by hand as the kit would call it, with the registered user pointer handed back. The
    // kit gets 0 although `onEvent` returned 5, while the event type 12 arrives unchanged.
    EXPECT_EQ(trampoline(3, 12, nullptr, nullptr, set[2].p), 0);
    EXPECT_EQ(gSeenType, 12);
}

} // namespace
