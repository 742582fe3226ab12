/*
 * Turns a kit call into an id plus an array of argument words and hands it to whichever kit is
 * installed. kqKit packs typed C++ arguments into kqKitArg words and passes them to
 * kqAudioKit::call, and the kit unpacks them by position with the as functions. Two pieces of
 * shared state steer this: the installed kit pointer and the live flag. kqKitLiveCall tests the
 * flag first, while kqKit goes straight through, so calls made before the flag is set must use
 * kqKit. The call list is an X-macro that the enum below is generated from.
 */
#pragma once
// The one door between the audio library and the audio kit. Every kit call the library makes
// is a kqKitCall with its arguments as words; the installed kit answers it: the binding over
// our audio-kit layer (engine/audio/layer), or in tests a recording fake.
#include <cstdint>
#include <type_traits>

#include "platform/audio/vxaKit.h"

namespace Vyx::Audio
{

// Kit objects are the layer's handles, opaque to the library; channels and events are the
// kit's 32-bit handles. Records are the layer's own, in this host's native layout.
using kqKitSystem = vxa::System;
using kqKitEventSystem = vxa::EventSystem;
using kqKitSound = vxa::Sound;
using kqKitDSP = vxa::DSP;
using kqKitDSPConnection = vxa::DSPConnection;
using kqKitChannelGroup = vxa::ChannelGroup;
using kqKitSoundGroup = vxa::SoundGroup;
using kqKitGeometry = vxa::Geometry;
using kqKitEventProject = vxa::EventProject;
using kqKitEventGroup = vxa::EventGroup;
using kqKitEventCategory = vxa::EventCategory;
using kqChannelHandle = vxa::Channel;
using kqEventHandle = vxa::Event;
using kqEventParameterHandle = vxa::EventParameter;
using kqKitVector = vxa::Vector;
using kqKitCreateSoundInfo = vxa::CreateSoundExInfo;
using kqKitEventInfo = vxa::EventInfo;
using kqKitEventLoadInfo = vxa::EventLoadInfo;
using kqKitDSPState = vxa::DspState;
using kqKitDSPDescription = vxa::DspDescription;
using kqKitDSPCreateCallback = vxa::DspCreateCallback;
using kqKitDSPReadCallback = vxa::DspReadCallback;
using kqKitEventCallback = vxa::EventCallback;

// The kit's result codes the library relies on.
enum kqKitResult : int32_t
{
    // The wrapper rows and kqSound read any other code as a failure. Some of them test the code
    // for nonzero instead of comparing with this name, so they count on this value being zero.
    kKitOk = vxa::kOk,
    kKitChannelStolen = vxa::kErrChannelStolen,
    kKitFileBad = vxa::kErrFileBad,
    kKitFileCouldNotSeek = vxa::kErrFileCouldNotSeek,
    kKitFileEof = vxa::kErrFileEof,
    kKitFileNotFound = vxa::kErrFileNotFound,
    kKitInvalidHandle = vxa::kErrInvalidHandle,
    kKitInvalidParam = vxa::kErrInvalidParam,
    kKitMemory = vxa::kErrMemory,
    kKitPluginMissing = vxa::kErrPluginMissing,
};

// Every kit call, named as the layer names it.
#define KQ_AUDIO_KIT_CALLS(X)                                                                                \
    X(memoryInitialize) X(memoryGetStats) X(debugSetLevel) X(fileSetDiskBusy) X(eventSystemCreate)      \
    X(eventSystemInit) X(eventSystemRelease) X(eventSystemUpdate) X(eventSystemSetPluginPath)             \
    X(eventSystemGetSystemObject) X(eventSystemGetVersion) X(eventSystemPreloadFSB)                       \
    X(eventSystemUnloadFSB) X(eventSystemGetPreloadedFSB) X(eventSystemLoad) X(eventSystemUnload)        \
    X(eventSystemGetProject) X(eventSystemGetProjectByIndex) X(eventSystemGetNumProjects)                 \
    X(eventSystemGetCategory) X(eventSystemGetCategoryByIndex) X(eventSystemGetNumCategories)             \
    X(eventSystemGetGroup) X(eventSystemGetEvent) X(eventSystemGetEventBySystemID)                        \
    X(eventSystemGetNumEvents)                                                                              \
    X(systemSetFileSystem) X(systemSetSoftwareChannels) X(systemSetStreamBufferSize)                      \
    X(systemGetDSPBufferSize) X(systemSetDSPBufferSize) X(systemSetSpeakerMode) X(systemGetVersion)      \
    X(systemGetSoftwareFormat) X(systemSetSoftwareFormat) X(systemGetDriverInfo) X(systemCreateSound)    \
    X(systemPlaySound) X(systemCreateDSPByType) X(systemCreateDSP) X(systemPlayDSP)                      \
    X(systemCreateChannelGroup) X(systemCreateSoundGroup) X(systemGetMasterChannelGroup)                  \
    X(systemGetMasterSoundGroup) X(systemGetCPUUsage) X(systemGetSoundRAM) X(systemGetChannelsPlaying)   \
    X(systemSet3DSettings) X(systemGet3DSettings) X(systemSet3DNumListeners)                              \
    X(systemGet3DNumListeners) X(systemSet3DListenerAttributes) X(systemGet3DListenerAttributes)          \
    X(systemGetOutputHandle) X(systemGetDSPHead) X(systemAddDSP) X(systemLockDSP) X(systemUnlockDSP)    \
    X(systemCreateGeometry) X(systemSetGeometrySettings) X(systemGetGeometrySettings)                     \
    X(systemLoadGeometry) X(systemGetGeometryOcclusion)                                                    \
    X(soundRelease) X(soundGetSubSound) X(soundGetMode) X(soundSetMode) X(soundGetOpenState)            \
    X(soundGetLength) X(soundSetDefaults) X(soundGetDefaults) X(soundSetVariations)                      \
    X(soundGetVariations) X(soundSet3DMinMaxDistance) X(soundGet3DMinMaxDistance)                         \
    X(soundSet3DConeSettings) X(soundGet3DConeSettings) X(soundSetSubSound) X(soundGetNumSubSounds)      \
    X(soundSetSoundGroup) X(soundGetSoundGroup) X(soundSetLoopCount) X(soundGetLoopCount)                \
    X(soundSetLoopPoints) X(soundGetLoopPoints)                                                            \
    X(dspGetType) X(dspGetUserData) X(dspRelease) X(dspAddInput) X(dspDisconnectFrom)                   \
    X(dspDisconnectAll) X(dspRemove) X(dspGetNumInputs) X(dspGetNumOutputs) X(dspGetInput)              \
    X(dspGetOutput) X(dspSetActive) X(dspGetActive) X(dspSetBypass) X(dspGetBypass) X(dspReset)        \
    X(dspSetParameter) X(dspGetParameter) X(dspGetNumParameters) X(dspGetParameterInfo)                  \
    X(dspSetDefaults) X(dspGetDefaults) X(dspSetUserData)                                                 \
    X(connectionGetInput) X(connectionGetOutput) X(connectionSetMix) X(connectionGetMix)     \
    X(eventStart) X(eventStop) X(eventGetInfo) X(eventSetCallback) X(eventGetState)                     \
    X(eventGetParentGroup) X(eventGetChannelGroup) X(eventGetParameter) X(eventGetParameterByIndex)      \
    X(eventGetNumParameters) X(eventGetPropertyByIndex) X(eventGetProperty) X(eventSetPropertyByIndex)   \
    X(eventGetNumProperties) X(eventGetCategory) X(eventSetVolume) X(eventGetVolume) X(eventSetPitch)   \
    X(eventGetPitch) X(eventSetPaused) X(eventGetPaused) X(eventSetMute) X(eventGetMute)                \
    X(eventSet3DAttributes) X(eventGet3DAttributes)                                                        \
    X(categoryGetInfo) X(categoryGetCategory) X(categoryGetCategoryByIndex)                \
    X(categoryGetNumCategories) X(categoryStopAllEvents) X(categorySetVolume)              \
    X(categoryGetVolume) X(categorySetPitch) X(categoryGetPitch)                           \
    X(categorySetPaused) X(categoryGetPaused) X(categorySetMute)                           \
    X(categoryGetMute) X(categoryGetChannelGroup)                                                \
    X(groupGetInfo) X(groupLoadEventData) X(groupFreeEventData) X(groupGetGroup)     \
    X(groupGetGroupByIndex) X(groupGetParentGroup) X(groupGetParentProject)                \
    X(groupGetNumGroups) X(groupGetEvent) X(groupGetEventByIndex)                          \
    X(groupGetNumEvents)                                                                               \
    X(parameterGetInfo) X(parameterGetRange) X(parameterSetValue)                          \
    X(parameterGetValue) X(parameterSetVelocity) X(parameterGetVelocity)                   \
    X(parameterSetSeekSpeed) X(parameterGetSeekSpeed) X(parameterKeyOff)                   \
    X(projectRelease) X(projectStopAllEvents) X(projectGetInfo) X(projectGetGroup)   \
    X(projectGetGroupByIndex) X(projectGetNumGroups) X(projectGetEvent)                    \
    X(projectGetEventByProjectID) X(projectGetNumEvents)                                         \
    X(geometryRelease) X(geometryAddPolygon) X(geometryGetNumPolygons) X(geometryGetMaxPolygons)         \
    X(geometryGetPolygonNumVertices) X(geometrySetPolygonVertex) X(geometryGetPolygonVertex)              \
    X(geometrySetPolygonAttributes) X(geometryGetPolygonAttributes) X(geometrySetActive)                  \
    X(geometryGetActive) X(geometrySetRotation) X(geometryGetRotation) X(geometrySetPosition)            \
    X(geometryGetPosition) X(geometrySetScale) X(geometryGetScale) X(geometrySave)                       \
    X(channelStop) X(channelSetPaused) X(channelGetPaused) X(channelSetVolume) X(channelGetVolume)      \
    X(channelSetFrequency) X(channelGetFrequency) X(channelSetPan) X(channelGetPan)                      \
    X(channelSetSpeakerMix) X(channelSetSpeakerLevels) X(channelGetSpeakerLevels)                         \
    X(channelSetInputChannelMix) X(channelGetInputChannelMix) X(channelSetMute) X(channelGetMute)        \
    X(channelSetPriority) X(channelGetPriority) X(channelSetPosition) X(channelGetPosition)              \
    X(channelSetLowPassGain) X(channelGetLowPassGain) X(channelSetChannelGroup)                           \
    X(channelGetChannelGroup) X(channelSet3DAttributes) X(channelGet3DAttributes)                         \
    X(channelSet3DMinMaxDistance) X(channelGet3DMinMaxDistance) X(channelSet3DOcclusion)                  \
    X(channelGet3DOcclusion) X(channelSet3DSpread) X(channelGet3DSpread) X(channelSet3DPanLevel)         \
    X(channelGet3DPanLevel) X(channelGetDSPHead) X(channelAddDSP) X(channelIsPlaying)                    \
    X(channelIsVirtual) X(channelGetAudibility) X(channelGetWaveData) X(channelGetIndex)                 \
    X(channelGetMode) X(channelSetLoopCount) X(channelGetLoopCount) X(channelSetLoopPoints)              \
    X(channelGetLoopPoints)                                                                                 \
    X(channelGroupRelease) X(channelGroupSetVolume) X(channelGroupGetVolume) X(channelGroupSetPitch)     \
    X(channelGroupGetPitch) X(channelGroupSetPaused) X(channelGroupGetPaused) X(channelGroupSetMute)     \
    X(channelGroupGetMute) X(channelGroupStop) X(channelGroupOverrideVolume)                              \
    X(channelGroupOverrideFrequency) X(channelGroupOverridePan) X(channelGroupAddGroup)                   \
    X(channelGroupGetNumGroups) X(channelGroupGetGroup) X(channelGroupGetParentGroup)                     \
    X(channelGroupGetDSPHead) X(channelGroupAddDSP) X(channelGroupGetNumChannels)                         \
    X(channelGroupGetChannel)                                                                               \
    X(soundGroupRelease) X(soundGroupSetMaxAudible) X(soundGroupGetMaxAudible)                            \
    X(soundGroupSetMaxAudibleBehavior) X(soundGroupGetMaxAudibleBehavior) X(soundGroupSetMuteFadeSpeed)   \
    X(soundGroupGetMuteFadeSpeed) X(soundGroupSetVolume) X(soundGroupGetVolume) X(soundGroupStop)        \
    X(soundGroupGetNumSounds) X(soundGroupGetNumPlaying)

// The values follow the order of the list, starting at zero: memoryInitialize is 0 and
// memoryGetStats is 1. Inserting or moving a name shifts the numbers after it, so use the names
// and do not store the numbers.
enum class kqKitCall : int32_t
{
// Gives one enumerator with a trailing comma per list entry. Count comes after the last of them,
// so it equals the number of calls and is not a call itself.
#define KQ_KIT_CALL_ENUM(name) name,
    KQ_AUDIO_KIT_CALLS(KQ_KIT_CALL_ENUM)
#undef KQ_KIT_CALL_ENUM
    Count
};

// The call's name as the list spells it ("channelSetVolume"), null out of range.
const char* kqGetKitCallName(kqKitCall call);

// One argument word: an integer (bools and handles too), a float, or an address.
struct kqKitArg
{
    // Tells the kit which of the three value members was filled. The accessors do not check it, so
    // a reader that does not know the call's signature has to look here before it uses a word.
    enum Kind : uint8_t
    {
        kInt,
        kFloat,
        kPointer,
    };
    Kind kind = kInt;
    // The three values lie side by side and do not share storage, so the ones that were not filled
    // keep their zero. Reading an integer word as a pointer therefore gives null, not the
    // integer's bits.
    int64_t i = 0;
    // Floats are widened to double here. Each float value fits a double exactly, so asFloat gives
    // back the same number.
    double f = 0;
    // Holds data addresses and function addresses alike. The word does not own what it points to.
    void* p = nullptr;

    kqKitArg() = default;
    // T is taken by value, so arrays and functions decay to pointers before the tests below. The
    // branches are chosen at compile time from the argument's exact type: 1 makes an integer word
    // and 1.0f a float word, and the caller must pass the one that the kit reads at that position.
    template <class T> kqKitArg(T value) // NOLINT: every argument converts implicitly
    {
        // Function pointers have to be picked out before the general pointer branch, because
        // static_cast cannot turn a function pointer into a void pointer. The nullptr literal is
        // not a pointer type either, which is why it has a branch of its own that leaves p null.
        if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>)
            kind = kPointer, p = reinterpret_cast<void*>(value);
        else if constexpr (std::is_pointer_v<T>)
            kind = kPointer, p = const_cast<void*>(static_cast<const volatile void*>(value));
        else if constexpr (std::is_null_pointer_v<T>)
            kind = kPointer;
        else if constexpr (std::is_floating_point_v<T>)
            kind = kFloat, f = double(value);
        else if constexpr (std::is_enum_v<T>)
            i = int64_t(value);
        else
        {
            // Stops a record passed by value at compile time. Records travel by address, and the
            // kit reads or fills them through it.
            static_assert(std::is_integral_v<T>, "kit arguments are integers, floats or addresses");
            // The 64-bit member keeps the value of signed and unsigned 32-bit arguments alike. An
            // unsigned 0xFFFFFFFF is held as 4294967295, which asUint returns unchanged and asInt
            // returns as -1. A bool becomes 0 or 1.
            i = int64_t(value);
        }
    }
    // The type is not verified, so T must be the pointee type that the caller passed. The
    // constructor drops const from the address, so the kit must know from the call itself whether
    // it may write there.
    template <class T> T* as() const { return static_cast<T*>(p); }
    // F is the full function pointer type, such as vxa::MemoryAllocCallback, and must match the
    // type that was passed in. Calling through a different type is undefined.
    template <class F> F asFunction() const { return reinterpret_cast<F>(p); }
    // Keeps the low 32 bits. A word of another kind reads as 0.
    int32_t asInt() const { return int32_t(i); }
    uint32_t asUint() const { return uint32_t(i); }
    // Reads the float member alone. A volume passed as the integer 1 would read as 0 here, since
    // nothing converts between the members.
    float asFloat() const { return float(f); }
};

// The installed kit answers every call. The arguments are the call's own, in the kit's order;
// out-values are addresses the kit writes through.
class kqAudioKit
{
public:
    // Lets a kit be destroyed through this base. Setting a kit takes a raw pointer, and the test
    // fixture passes the address of its own member, so the installer has to keep the object alive
    // for as long as it is installed.
    virtual ~kqAudioKit() = default;
    // Returns a kit result code, with kKitOk for success. The args array lies on the caller's
    // stack and is gone after the return, so a kit that wants the words later must copy them, as
    // the recording kit does. count is the number of real arguments.
    virtual int32_t call(kqKitCall call, const kqKitArg* args, int32_t count) = 0;
};

// The kit calls go to (kqUseLayerAudioKit installs our layer); without one every call answers
// the kit's not-initialised code. Swapped only while no context runs.
kqAudioKit* kqGetAudioKit();
// Null takes the installed kit away again, as the test fixture does once its context has been
// released.
void kqSetAudioKit(kqAudioKit* kit);

// Whether a context has the kit running (set by a successful initialize, cleared by its
// shutdown): without one every object call answers kKitInvalidHandle without reaching the kit.
bool kqIsAudioKitLive();
// Separate from the installed kit: a kit can be installed while this is false. The flag must be
// cleared when the kit frees its objects, because kqSound::userRelease relies on it to decide
// whether a handle may still be given back.
void kqSetAudioKitLive(bool live);

// The arguments must be in the kit's order, because the compiler checks neither their number nor
// their types against the call. Their kinds follow from how they are written at the call site.
template <class... A> int32_t kqKit(kqKitCall call, A... args)
{
    // The extra element keeps the array from having zero length when a call takes no arguments,
    // which C++ does not allow. It is not counted: a call with one argument builds two words and
    // passes a count of 1.
    const kqKitArg words[sizeof...(A) + 1] = {kqKitArg(args)...};
    return kqGetAudioKit()->call(call, words, int32_t(sizeof...(A)));
}

// For calls on objects that exist while a context runs. The arguments are evaluated before the
// flag is looked at, so expressions in them run even when the call is refused.
template <class... A> int32_t kqKitLiveCall(kqKitCall call, A... args)
{
    // When the call is refused, out-values are not written, so callers give their locals a start
    // value first. getOpenState, for instance, starts from its error state and reports that.
    return kqIsAudioKitLive() ? kqKit(call, args...) : int32_t(kKitInvalidHandle);
}

} // namespace Vyx::Audio
