// The event-system front: it owns one System, answers the version, keeps the sound banks
// callers preload, and has its one "master" category over the master channel group.
// Event projects are not read: eventSystemLoad checks what it is given and refuses it,
// so project, group, event and parameter handles never exist.
#include "platform/audio/vxaInternal.h"

#include <cstdio>

namespace vxa
{
namespace detail
{

// One remembered bank. Name and instance together form the key, so the same file may be kept once
// per stream instance. The Sound is only a handle; dropping the entry does not release it.
struct PreloadedBank
{
    char name[256];
    int instance;
    Sound* sound;
};

// State behind an EventSystem handle. It owns the System and the master category, but reaches the
// category through its handle, so eventSystemRelease has to look that up to free it.
struct EventSystemImpl
{
    std::uintptr_t handle = 0;
    System* system = nullptr;
    std::uintptr_t masterCategory = 0;
    KitVector<PreloadedBank> banks;
};

// The category keeps no volume or pitch of its own; masterGroupOf follows owner to the System and
// its master channel group.
struct CategoryImpl
{
    EventSystemImpl* owner = nullptr;
};

} // namespace detail

using namespace detail;

#define VXA_EVENTSYSTEM(h) VXA_LOOKUP(EventSystemImpl, es, kEventSystem, h)

namespace
{
// Looking up what this kit never holds (projects, groups, events, sub-categories): the name
// and the out checked, the out cleared.
template <class T> Result findNone(const char* name, T* out)
{
    if (!name || !out)
        return kErrInvalidParam;
    *out = T{};
    return kErrEventNotFound;
}
// The same for lookups by index: with nothing in the list every index is out of range, hence
// kErrInvalidParam and not kErrEventNotFound.
template <class T> Result noneAt(T* out)
{
    VXA_OUT(out);
    *out = T{};
    return kErrInvalidParam;
}
} // namespace

// Creates the System first, then the category and the two handles, and undoes all of it if any
// part fails. *eventSystem is set only at the very end, so a failed call leaves it null.
Result eventSystemCreate(EventSystem** eventSystem)
{
    VXA_OUT(eventSystem);
    std::lock_guard<std::recursive_mutex> lock(kitLock());
    *eventSystem = nullptr;
    auto* es = kitNew<EventSystemImpl>(kMemoryPersistent);
    if (!es)
        return kErrMemory;
    Result r = systemCreate(&es->system);
    if (r != kOk)
    {
        kitDelete(es);
        return r;
    }
    // The results are collected and tested together, so a single failure path covers each
    // combination of missing pieces.
    auto* cat = kitNew<CategoryImpl>(kMemoryPersistent);
    es->handle = handleCreate(Kind::kEventSystem, es);
    es->masterCategory = cat ? handleCreate(Kind::kEventCategory, cat) : 0;
    if (!cat || !es->handle || !es->masterCategory)
    {
        handleDestroy(es->masterCategory);
        handleDestroy(es->handle);
        kitDelete(cat);
        systemRelease(es->system);
        kitDelete(es);
        return kErrMemory;
    }
    // The owner is filled in while the lock is still held, so no thread taking the lock can find a
    // category without one.
    cat->owner = es;
    *eventSystem = toHandle<EventSystem>(es->handle);
    return kOk;
}

Result eventSystemInit(EventSystem* eventSystem, int maxChannels, InitFlags flags, void* extraDriverData,
                       unsigned eventFlags)
{
    System* system;
    {
        // The inner block ends the lock before systemInit runs; only the System handle is carried
        // out of it.
        VXA_EVENTSYSTEM(eventSystem);
        // Only the low four bits are accepted, so 0x10 is refused. The accepted bits are checked
        // and then not used further.
        if (eventFlags & ~0xFu)
            return kErrInvalidParam;
        system = es->system;
    }
    return systemInit(system, maxChannels, flags, extraDriverData);
}

// Works in three steps: withdraw the handles under the lock, release the System without it, then
// free the object under the lock again.
Result eventSystemRelease(EventSystem* eventSystem)
{
    EventSystemImpl* es;
    {
        std::lock_guard<std::recursive_mutex> lock(kitLock());
        es = lookup<EventSystemImpl>(eventSystem, Kind::kEventSystem);
        if (!es)
            return kErrInvalidHandle;
        // With its handle gone, no other thread can look this object up during the stretch without
        // the lock, and a second release gets kErrInvalidHandle.
        handleDestroy(es->handle);
        // The category must be looked up before its handle is destroyed, since the handle is the
        // only way to the object.
        auto* cat = lookup<CategoryImpl>(toHandle<EventCategory>(es->masterCategory), Kind::kEventCategory);
        handleDestroy(es->masterCategory);
        kitDelete(cat);
    }
    Result r = systemRelease(es->system); // not under the lock: it joins the kit's threads
    std::lock_guard<std::recursive_mutex> lock(kitLock());
    // The bank list is emptied while the lock is held; the sounds it names are not released here.
    es->banks = KitVector<PreloadedBank>();
    kitDelete(es);
    // The object is freed whatever systemRelease returned, so a caller that gets an error has no
    // handle left to try again with.
    return r;
}

// Takes the System handle under the lock and updates after letting go of it, as eventSystemInit
// does.
Result eventSystemUpdate(EventSystem* eventSystem)
{
    System* system;
    {
        VXA_EVENTSYSTEM(eventSystem);
        system = es->system;
    }
    return systemUpdate(system);
}

// The System stays owned by the event system, which releases it in eventSystemRelease.
VXA_GETTER(eventSystemGetSystemObject, EventSystem*, VXA_EVENTSYSTEM, System*, es->system)

VXA_GETTER(eventSystemGetVersion, EventSystem*, VXA_EVENTSYSTEM, unsigned, kVersion)

Result eventSystemSetPluginPath(EventSystem* eventSystem, const char* path)
{
    VXA_EVENTSYSTEM(eventSystem);
    // No plug-ins are loaded by this kit; a null path (clear) and any folder are accepted.
    (void)path;
    return kOk;
}

Result eventSystemLoad(EventSystem* eventSystem, const char* nameOrData, EventLoadInfo* info,
                       EventProject** project)
{
    VXA_EVENTSYSTEM(eventSystem);
    // The out is cleared before any argument check, so every failure past the handle check leaves
    // no stale project pointer.
    putIf(project, nullptr);
    if (!nameOrData)
        return kErrInvalidParam;
    // A null info is fine and means nameOrData is a file name. A given one must carry its own
    // exact size.
    if (info && info->size != sizeof(EventLoadInfo))
        return kErrInvalidParam;
    unsigned char header[8] = {};
    std::size_t got = 0;
    // A non-zero length means nameOrData is the project data itself. At most 8 bytes are copied: a
    // length of 5 gives got = 5 and leaves the last three header bytes zero.
    if (info && info->loadFromMemoryLength)
    {
        got = std::min<std::size_t>(info->loadFromMemoryLength, sizeof(header));
        std::memcpy(header, nameOrData, got);
    }
    else
    {
        SystemImpl* sys = systemOf(es->system);
        if (!sys)
            return kErrInvalidHandle;
        // Read without the kit lock (the mixer plays on); nothing of the system is used after.
        const FileIo io = sys->io;
        // This undoes the lock taken by VXA_EVENTSYSTEM by hand. Every path must lock again before
        // leaving, because the guard unlocks at the end of the function. The mutex is recursive,
        // so a caller that already holds it keeps it held during the read.
        kitLock().unlock();
        KitFile f;
        // Opening the file lets a missing or unreadable one report its own error instead of the
        // general kErrFormat.
        Result r = fileOpen(f, io, nameOrData, nullptr, 0, 0, 0);
        if (r == kOk)
        {
            got = fileRead(f, header, sizeof(header));
            // The error flag is read before the file is closed. A file shorter than 8 bytes that
            // reads without an error goes on to kErrFormat.
            if (f.error)
                r = kErrFileBad;
            fileClose(f);
        }
        kitLock().lock();
        if (r != kOk)
            return r;
    }
    // No project layout is read by this kit: whatever the block holds, it is refused
    // before any of its counts or offsets is used.
    debugLine("event project refused (%zu header bytes read)", got);
    return kErrFormat;
}

Result eventSystemUnload(EventSystem* eventSystem)
{
    // Since no project can be loaded, there is nothing to unload, and any valid event system gets
    // success.
    VXA_EVENTSYSTEM(eventSystem);
    return kOk;
}

Result eventSystemGetProject(EventSystem* eventSystem, const char* name, EventProject** project)
{
    VXA_EVENTSYSTEM(eventSystem);
    return findNone(name, project);
}

Result eventSystemGetProjectByIndex(EventSystem* eventSystem, int, EventProject** project)
{
    VXA_EVENTSYSTEM(eventSystem);
    return noneAt(project);
}

VXA_GETTER(eventSystemGetNumProjects, EventSystem*, VXA_EVENTSYSTEM, int, 0)

Result eventSystemGetCategory(EventSystem* eventSystem, const char* name, EventCategory** category)
{
    VXA_EVENTSYSTEM(eventSystem);
    if (!name || !category)
        return kErrInvalidParam;
    *category = nullptr;
    // The match is exact and case-sensitive, so "Master" is not found. *category is null by then.
    if (std::strcmp(name, "master") != 0)
        return kErrEventNotFound;
    *category = toHandle<EventCategory>(es->masterCategory);
    return kOk;
}

Result eventSystemGetCategoryByIndex(EventSystem* eventSystem, int index, EventCategory** category)
{
    VXA_EVENTSYSTEM(eventSystem);
    VXA_OUT(category);
    *category = nullptr;
    // Both indexes lead to the same category: 0 as the first of the one that is counted, -1 as the
    // index categoryGetInfo reports for it.
    if (index != 0 && index != -1) // -1: the master category
        return kErrInvalidParam;
    *category = toHandle<EventCategory>(es->masterCategory);
    return kOk;
}

// The master category is counted, in line with index 0 being valid above.
VXA_GETTER(eventSystemGetNumCategories, EventSystem*, VXA_EVENTSYSTEM, int, 1)

Result eventSystemGetGroup(EventSystem* eventSystem, const char* name, bool, EventGroup** group)
{
    VXA_EVENTSYSTEM(eventSystem);
    return findNone(name, group);
}

Result eventSystemGetEvent(EventSystem* eventSystem, const char* name, EventMode, Event* event)
{
    VXA_EVENTSYSTEM(eventSystem);
    return findNone(name, event);
}

Result eventSystemGetEventBySystemID(EventSystem* eventSystem, unsigned, EventMode, Event* event)
{
    VXA_EVENTSYSTEM(eventSystem);
    VXA_OUT(event);
    *event = 0;
    return kErrEventNotFound;
}

VXA_GETTER(eventSystemGetNumEvents, EventSystem*, VXA_EVENTSYSTEM, int, 0)

Result eventSystemPreloadFSB(EventSystem* eventSystem, const char* fileName, int streamInstance, Sound* sound)
{
    VXA_EVENTSYSTEM(eventSystem);
    // The name must fit with its terminator, so 255 characters is the longest. Longer ones are
    // refused, as cutting them could make two different files share a key.
    if (!fileName || std::strlen(fileName) >= sizeof(PreloadedBank::name) || streamInstance < 0)
        return kErrInvalidParam;
    // The sound is checked here, at the time of the call; later lookups return the handle as it
    // was stored.
    if (!lookup<SoundImpl>(sound, Kind::kSound))
        return kErrInvalidHandle;
    // Preloading the same name and instance again replaces the sound in place, so there is never
    // more than one entry per key and unloading once is enough.
    for (PreloadedBank& b : es->banks)
        if (b.instance == streamInstance && std::strcmp(b.name, fileName) == 0)
        {
            b.sound = sound;
            return kOk;
        }
    PreloadedBank bank{};
    std::snprintf(bank.name, sizeof(bank.name), "%s", fileName);
    bank.instance = streamInstance;
    bank.sound = sound;
    // The list can grow only here, and a lack of memory leaves it as it was. The exception is
    // turned into a result code and does not reach the caller.
    try
    {
        es->banks.push_back(bank);
    }
    catch (const std::bad_alloc&)
    {
        return kErrMemory;
    }
    return kOk;
}

Result eventSystemUnloadFSB(EventSystem* eventSystem, const char* fileName, int streamInstance)
{
    VXA_EVENTSYSTEM(eventSystem);
    if (!fileName)
        return kErrInvalidParam;
    // Name and instance must both match; the same file under another instance stays. The caller
    // still has to release the Sound itself.
    for (std::size_t i = 0; i < es->banks.size(); ++i)
        if (es->banks[i].instance == streamInstance && std::strcmp(es->banks[i].name, fileName) == 0)
        {
            es->banks.erase(es->banks.begin() + static_cast<long>(i));
            return kOk;
        }
    return kErrFileNotFound;
}

Result eventSystemGetPreloadedFSB(EventSystem* eventSystem, const char* fileName, int streamInstance,
                                  Sound** sound)
{
    VXA_EVENTSYSTEM(eventSystem);
    if (!fileName)
        return kErrInvalidParam;
    // A negative instance is not refused here, but cannot match, since eventSystemPreloadFSB never
    // stores one.
    for (const PreloadedBank& b : es->banks)
        if (b.instance == streamInstance && std::strcmp(b.name, fileName) == 0)
        {
            putIf(sound, b.sound);
            return kOk;
        }
    return kErrFileNotFound;
}

// ---- the master category: the master channel group's volume, pitch, pause and mute ----
namespace
{
// Resolves a category handle to the channel group its calls act on. The caller must hold the kit
// lock, because cat is used after the lookup and eventSystemRelease may free it once the lock is
// free.
Result masterGroupOf(EventCategory* category, ChannelGroup** group)
{
    auto* cat = lookup<CategoryImpl>(category, Kind::kEventCategory);
    if (!cat)
        return kErrInvalidHandle;
    return systemGetMasterChannelGroup(cat->owner->system, group);
}
} // namespace

// Opens a category call: it leaves lock and group as locals of the calling function, so neither
// name can be declared there again. The group stays usable until the function ends because the
// lock is held that long. The last return has no semicolon; the one after the macro call completes
// it.
#define VXA_CATEGORY(h)                                                                                      \
    std::lock_guard<std::recursive_mutex> lock(kitLock());                                                   \
    ChannelGroup* group = nullptr;                                                                           \
    if (Result r_ = masterGroupOf(h, &group); r_ != kOk)                                                     \
    return r_

// The master category's calls are its channel group's.
#define VXA_CATEGORY_FORWARD(name, Type, target)                                                             \
    Result name(EventCategory* category, Type value)                                                         \
    {                                                                                                        \
        VXA_CATEGORY(category);                                                                              \
        return target(group, value);                                                                         \
    }

Result categoryGetInfo(EventCategory* category, int* index, char** name)
{
    VXA_CATEGORY(category);
    // The out is a char**, so the text sits in a writable array. It is static, so the pointer
    // stays valid after the call, but all callers share the one copy and must not write to it.
    static char masterName[] = "master";
    putIf(index, -1);
    putIf(name, masterName);
    return kOk;
}

Result categoryGetCategory(EventCategory* category, const char* name, EventCategory** child)
{
    VXA_CATEGORY(category);
    // The master category has no children, and asking it for "master" does not give itself back
    // either.
    return findNone(name, child);
}

Result categoryGetCategoryByIndex(EventCategory* category, int, EventCategory** child)
{
    VXA_CATEGORY(category);
    // As there are no children, both 0 and -1 are refused here, unlike in
    // eventSystemGetCategoryByIndex.
    return noneAt(child);
}

VXA_GETTER(categoryGetNumCategories, EventCategory*, VXA_CATEGORY, int, 0)

Result categoryStopAllEvents(EventCategory* category)
{
    // The category handle still has to be valid. The channel group is not touched, so channels
    // playing in it carry on.
    VXA_CATEGORY(category);
    return kOk; // no events exist
}

// In the Get forms Type is a pointer and is handed on as it is, so the check of the out is left to
// the channel group call. Target results are returned unchanged.
VXA_CATEGORY_FORWARD(categorySetVolume, float, channelGroupSetVolume)

VXA_CATEGORY_FORWARD(categoryGetVolume, float*, channelGroupGetVolume)

Result categorySetPitch(EventCategory* category, float pitch, int units)
{
    VXA_CATEGORY(category);
    // The units are checked before anything is set, so an unsupported call leaves the pitch as it
    // was.
    if (units != 0)
        return kErrUnsupported; // only the raw pitch factor
    return channelGroupSetPitch(group, pitch);
}

Result categoryGetPitch(EventCategory* category, float* pitch, int units)
{
    VXA_CATEGORY(category);
    // The same restriction as in categorySetPitch, so a value read here can be handed back there.
    // *pitch is not written on refusal.
    if (units != 0)
        return kErrUnsupported;
    return channelGroupGetPitch(group, pitch);
}

// Pause and mute act on the whole master channel group, so they also reach channels started
// directly through the System.
VXA_CATEGORY_FORWARD(categorySetPaused, bool, channelGroupSetPaused)

VXA_CATEGORY_FORWARD(categoryGetPaused, bool*, channelGroupGetPaused)

VXA_CATEGORY_FORWARD(categorySetMute, bool, channelGroupSetMute)

VXA_CATEGORY_FORWARD(categoryGetMute, bool*, channelGroupGetMute)

VXA_GETTER(categoryGetChannelGroup, EventCategory*, VXA_CATEGORY, ChannelGroup*, group)

// ---- events, groups, parameters and projects: none can exist (see eventSystemLoad) ----
#define VXA_NONE return kErrInvalidHandle

Result eventStart(Event)
{
    // The handle is not looked up and the lock is not taken: any Event value, 0 included, gets the
    // same answer.
    VXA_NONE;
}
Result eventStop(Event, bool)
{
    VXA_NONE;
}
// The outs are left unwritten, unlike in findNone, which clears its out. Callers must test the
// result before reading them.
Result eventGetInfo(Event, int*, char**, EventInfo*)
{
    VXA_NONE;
}
// The callback is not stored, so it is never called.
Result eventSetCallback(Event, EventCallback, void*)
{
    VXA_NONE;
}
Result eventGetState(Event, unsigned*)
{
    VXA_NONE;
}
Result eventGetParentGroup(Event, EventGroup**)
{
    VXA_NONE;
}
Result eventGetChannelGroup(Event, ChannelGroup**)
{
    VXA_NONE;
}
Result eventGetParameter(Event, const char*, EventParameter*)
{
    VXA_NONE;
}
Result eventGetParameterByIndex(Event, int, EventParameter*)
{
    VXA_NONE;
}
// Counts on an event fail and write nothing, whereas eventSystemGetNumEvents succeeds with 0.
Result eventGetNumParameters(Event, int*)
{
    VXA_NONE;
}
Result eventGetPropertyByIndex(Event, int, void*, bool)
{
    VXA_NONE;
}
Result eventGetProperty(Event, const char*, void*, bool)
{
    VXA_NONE;
}
Result eventSetPropertyByIndex(Event, int, void*, bool)
{
    VXA_NONE;
}
Result eventGetNumProperties(Event, int*)
{
    VXA_NONE;
}
Result eventGetCategory(Event, EventCategory**)
{
    VXA_NONE;
}
// The setters from here on keep nothing; volume, pitch, pause and mute can be set through the
// master category instead.
Result eventSetVolume(Event, float)
{
    VXA_NONE;
}
Result eventGetVolume(Event, float*)
{
    VXA_NONE;
}
Result eventSetPitch(Event, float, int)
{
    VXA_NONE;
}
Result eventGetPitch(Event, float*, int)
{
    VXA_NONE;
}
Result eventSetPaused(Event, bool)
{
    VXA_NONE;
}
Result eventGetPaused(Event, bool*)
{
    VXA_NONE;
}
Result eventSetMute(Event, bool)
{
    VXA_NONE;
}
Result eventGetMute(Event, bool*)
{
    VXA_NONE;
}
Result eventSet3DAttributes(Event, const Vector*, const Vector*, const Vector*)
{
    VXA_NONE;
}
Result eventGet3DAttributes(Event, Vector*, Vector*, Vector*)
{
    VXA_NONE;
}

// The group pointer is never dereferenced, so a null one ends in the same result as any other.
Result groupGetInfo(EventGroup*, int*, char**)
{
    VXA_NONE;
}
// No event data is read from disk or kept, whichever resource or mode is asked for.
Result groupLoadEventData(EventGroup*, EventResource, EventMode)
{
    VXA_NONE;
}
Result groupFreeEventData(EventGroup*, Event, bool)
{
    VXA_NONE;
}
Result groupGetGroup(EventGroup*, const char*, bool, EventGroup**)
{
    VXA_NONE;
}
Result groupGetGroupByIndex(EventGroup*, int, bool, EventGroup**)
{
    VXA_NONE;
}
Result groupGetParentGroup(EventGroup*, EventGroup**)
{
    VXA_NONE;
}
Result groupGetParentProject(EventGroup*, EventProject**)
{
    VXA_NONE;
}
Result groupGetNumGroups(EventGroup*, int*)
{
    VXA_NONE;
}
Result groupGetEvent(EventGroup*, const char*, EventMode, Event*)
{
    VXA_NONE;
}
Result groupGetEventByIndex(EventGroup*, int, EventMode, Event*)
{
    VXA_NONE;
}
Result groupGetNumEvents(EventGroup*, int*)
{
    VXA_NONE;
}

// EventParameter values get the same treatment as events: the argument is ignored and no out is
// written.
Result parameterGetInfo(EventParameter, int*, char**)
{
    VXA_NONE;
}
Result parameterGetRange(EventParameter, float*, float*)
{
    VXA_NONE;
}
// The value is not range-checked or remembered, so even a NaN gives kErrInvalidHandle and not
// kErrInvalidParam.
Result parameterSetValue(EventParameter, float)
{
    VXA_NONE;
}
Result parameterGetValue(EventParameter, float*)
{
    VXA_NONE;
}
Result parameterSetVelocity(EventParameter, float)
{
    VXA_NONE;
}
Result parameterGetVelocity(EventParameter, float*)
{
    VXA_NONE;
}
Result parameterSetSeekSpeed(EventParameter, float)
{
    VXA_NONE;
}
Result parameterGetSeekSpeed(EventParameter, float*)
{
    VXA_NONE;
}
Result parameterKeyOff(EventParameter)
{
    VXA_NONE;
}

// Releasing a project fails, while eventSystemUnload succeeds; cleanup code that treats every
// error as fatal has to allow for this.
Result projectRelease(EventProject*)
{
    VXA_NONE;
}
// This too differs from its category counterpart: categoryStopAllEvents returns kOk for a valid
// category.
Result projectStopAllEvents(EventProject*, bool)
{
    VXA_NONE;
}
Result projectGetInfo(EventProject*, int*, char**)
{
    VXA_NONE;
}
Result projectGetGroup(EventProject*, const char*, bool, EventGroup**)
{
    VXA_NONE;
}
Result projectGetGroupByIndex(EventProject*, int, bool, EventGroup**)
{
    VXA_NONE;
}
Result projectGetNumGroups(EventProject*, int*)
{
    VXA_NONE;
}
// Even a null name gives kErrInvalidHandle here, whereas eventSystemGetEvent checks the name first
// and answers kErrInvalidParam.
Result projectGetEvent(EventProject*, const char*, EventMode, Event*)
{
    VXA_NONE;
}
Result projectGetEventByProjectID(EventProject*, unsigned, EventMode, Event*)
{
    VXA_NONE;
}
Result projectGetNumEvents(EventProject*, int*)
{
    VXA_NONE;
}

} // namespace vxa
