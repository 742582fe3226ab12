/*
 * Stands in for the real kit in tests and prepares the engine core around it. A call is first
 * recorded, then checked for released objects, then answered with a planned failure if there is
 * one, and finally handled by the switch. Objects are blocks that move between the live and
 * released sets, which is how stale use and double release show up. The fixture installs the fake
 * before a context is made and removes it after the context is released, so start-up and shutdown
 * calls both land in the recording.
 */
#pragma once
// A recording stand-in for the audio kit: every call the library makes is kept with its
// argument words; the calls the context's start-up and creations need answer like the kit
// (objects are blocks taken through the memory callbacks the context gave, so pool
// statistics see them), and any call can be made to fail with a chosen code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <map>
#include <set>
#include <vector>

#include "engine/audio/context/kqAudioContext.h"
#include "engine/audio/context/kqSound.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/memory/kqMemoryPool.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Audio::Test
{

class kqRecordingKit : public kqAudioKit
{
public:
    struct Call
    {
        kqKitCall call;
        std::vector<kqKitArg> args;
    };
    std::vector<Call> calls;
    // A planned failure is returned before the switch, so the call is recorded but has no effect:
    // no object is made and no out-value is written.
    std::map<kqKitCall, int32_t> failures; // answer this code instead
    unsigned systemVersion = vxa::kVersion, eventVersion = vxa::kVersion;
    unsigned dspLength = 1024;
    int dspCount = 4;
    int openState = 0;
    int dspType = 0;
    bool giveSubSound = true;
    // The start values show whether a record arrived: they stay at 99 when eventSystemInit gets a
    // null record.
    uint32_t driverRecord[3] = {99, 99, 99}; // the extra driver data as eventSystemInit saw it
    std::set<void*> live;                    // kit objects alive
    std::set<void*> staleUses;               // released objects a call was made with

    int32_t call(kqKitCall id, const kqKitArg* args, int32_t count) override
    {
        // Copies the words, since the caller's array ends with the call. Addresses inside them may
        // point at stack variables that are gone later, so tests should compare them and not read
        // through them.
        calls.push_back({id, std::vector<kqKitArg>(args, args + count)});
        // Looks at pointer words alone, because a channel handle is an integer and cannot match a
        // block address.
        for (int32_t i = 0; i < count; ++i)
            if (args[i].kind == kqKitArg::kPointer && released.count(args[i].p))
                staleUses.insert(args[i].p);
        if (auto f = failures.find(id); f != failures.end())
            return f->second;
        switch (id)
        {
        case kqKitCall::memoryInitialize:
            // Kept for make and drop, so objects made from here on come from the context's
            // allocator.
            alloc = args[2].asFunction<vxa::MemoryAllocCallback>();
            freeFn = args[4].asFunction<vxa::MemoryFreeCallback>();
            return 0;
        case kqKitCall::eventSystemCreate:
            *args[0].as<void*>() = make();
            // Made along with the event system and handed out later by eventSystemGetSystemObject.
            system = make();
            return 0;
        case kqKitCall::eventSystemGetSystemObject:
            *args[1].as<void*>() = system;
            return 0;
        case kqKitCall::eventSystemRelease:
            // The event system takes its system and every object made under it.
            for (void* p : std::set<void*>(live))
                drop(p);
            system = nullptr;
            return 0;
        case kqKitCall::systemGetDSPBufferSize:
            *args[1].as<unsigned>() = dspLength;
            *args[2].as<int>() = dspCount;
            return 0;
        case kqKitCall::systemGetVersion:
            *args[1].as<unsigned>() = systemVersion;
            return 0;
        case kqKitCall::eventSystemGetVersion:
            *args[1].as<unsigned>() = eventVersion;
            return 0;
        case kqKitCall::systemGetSoftwareFormat:
            *args[1].as<int>() = 48000;
            *args[2].as<vxa::SoundFormat>() = vxa::SoundFormat::kPcmFloat;
            *args[3].as<int>() = 2;
            *args[4].as<int>() = 2;
            *args[5].as<vxa::DspResampler>() = vxa::DspResampler::kLinear;
            *args[6].as<int>() = 32;
            return 0;
        case kqKitCall::eventSystemInit:
            if (auto* record = args[3].as<uint32_t>())
                memcpy(driverRecord, record, sizeof(driverRecord));
            return 0;
        case kqKitCall::systemCreateSound:
            // Copied whole while the caller's record still exists.
            soundInfo = *args[3].as<vxa::CreateSoundExInfo>();
            *args[4].as<void*>() = make();
            return 0;
        case kqKitCall::soundGetSubSound:
            if (giveSubSound)
                *args[2].as<void*>() = make();
            return 0;
        case kqKitCall::systemCreateDSPByType:
            *args[2].as<void*>() = make();
            return 0;
        case kqKitCall::systemCreateDSP:
        {
            void* dsp = make();
            *args[2].as<void*>() = dsp;
            const auto* description = args[1].as<vxa::DspDescription>();
            dspDescription = *description;
            // Runs the create callback inside the call with a state that names the new object,
            // then keeps the plugin data the callback stored there.
            vxa::DspState state{static_cast<vxa::DSP*>(dsp), nullptr, 0};
            userData = description->userData;
            if (description->create)
                description->create(&state);
            createdPluginData = state.pluginData;
            return 0;
        }
        case kqKitCall::eventSetPropertyByIndex:
            propertyValue = *args[2].as<uint32_t>();
            return 0;
        case kqKitCall::eventSystemLoad:
            loadInfo = *args[2].as<vxa::EventLoadInfo>();
            // The load information is kept first, then the load fails, so no project handle is
            // ever written.
            return vxa::kErrFormat;
        case kqKitCall::dspGetUserData:
            *args[1].as<void*>() = userData;
            return 0;
        case kqKitCall::soundRelease:
        case kqKitCall::dspRelease:
            // A second release of the same object is answered as an invalid handle and does not
            // free the block again.
            if (!live.count(args[0].p))
                return kKitInvalidHandle;
            drop(args[0].p);
            return 0;
        case kqKitCall::soundGetOpenState:
            *args[1].as<int>() = openState;
            return 0;
        case kqKitCall::dspGetType:
            *args[1].as<int>() = dspType;
            return 0;
        case kqKitCall::systemPlaySound:
        case kqKitCall::systemPlayDSP:
            *args[4].as<uint32_t>() = 0x10001;
            return 0;
        default:
            return 0;
        }
    }

    int count(kqKitCall id) const
    {
        int n = 0;
        for (const Call& c : calls)
            n += c.call == id;
        return n;
    }
    // The pointer leads into calls and becomes invalid once another call is recorded. Null means
    // the call was not made.
    const Call* last(kqKitCall id) const
    {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->call == id)
                return &*it;
        return nullptr;
    }
    std::vector<kqKitCall> sequence() const
    {
        std::vector<kqKitCall> ids;
        for (const Call& c : calls)
            ids.push_back(c.call);
        return ids;
    }

    void* createdPluginData = nullptr;
    // Records the library builds on its stack, as the kit saw them.
    vxa::CreateSoundExInfo soundInfo{};
    vxa::DspDescription dspDescription{};
    vxa::EventLoadInfo loadInfo{};
    uint32_t propertyValue = 0;

private:
    void* make()
    {
        void* p = alloc ? alloc(48, 0) : ::operator new(48);
        live.insert(p);
        // An allocator may hand out an address that was freed before. Without this, the new object
        // would be reported as a stale use.
        released.erase(p);
        return p;
    }
    // The address stays in released after the block is freed. It serves purely for comparison and
    // is not read through.
    void drop(void* p)
    {
        live.erase(p);
        released.insert(p);
        if (freeFn)
            freeFn(p, 0);
        else
            ::operator delete(p);
    }
    vxa::MemoryAllocCallback alloc = nullptr;
    vxa::MemoryFreeCallback freeFn = nullptr;
    void* system = nullptr;
    void* userData = nullptr;
    std::set<void*> released;
};

// The Core started, the fake installed, and no context left at the end.
class kqAudioFakeTest : public ::testing::Test
{
protected:
    // The folder is set before the core is registered, and the fake is in place before a test can
    // make a context.
    void SetUp() override
    {
        char folder[] = "/tmp/kq-audio-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        appFolder = folder;
        Core::kqSetFileAppFolder(appFolder.c_str());
        Core::kqSetFileWriteFolder(nullptr);
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        kqSetAudioKit(&kit);
    }
    // The context goes first, while the fake is still installed and the core still registered,
    // because its shutdown needs both.
    void TearDown() override
    {
        if (kqAudioContext* c = Core::kqTSingleton<kqAudioContext>::getInstanceIfCreated())
            c->release();
        kqSetAudioKit(nullptr);
        Core::kqReportHandler::setOutputFunction(Core::kqReportHandler::getDefaultOutputFunction());
        Core::kqCoreUnregister();
        Core::kqSetFileAppFolder(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(appFolder, ignored);
    }
    // A context as the game makes it: its two buffer settings, then initialize.
    kqAudioContext* makeContext(bool initialise = true)
    {
        kqAudioContext* c = kqAudioContext::instantiateFromPool(nullptr);
        c->_dspBufferSize = 512;
        c->_dspBufferCount = 4;
        if (initialise)
        {
            EXPECT_EQ(c->initialize(), Core::kSuccess);
        }
        return c;
    }
    // A member, so it outlives TearDown, where the pointer to it is taken out of the library.
    kqRecordingKit kit;
    std::string appFolder; // "host:/" while the test runs
};

} // namespace Vyx::Audio::Test
