#pragma once
// vxa: the audio kit the engine's audio context drives. A small kit of our own: a
// software mixer (stereo float, 48 kHz, blocks of the DSP buffer length), sample and
// stream decoding (WAV/AIFF through libsndfile, Ogg Vorbis through libvorbisfile, both
// reading through the file callbacks given to the system), DSP units and chains, channel
// and sound groups, geometry and an event-system front, over three sinks: SDL2 audio,
// a null sink (real time, or pumped by hand for deterministic tests) and a WAV file.
//
// Every kit object is a handle carrying a generation and a kind; no handle is ever
// dereferenced by the caller. A released object, or any object of a released system,
// answers kErrInvalidHandle; a channel taken for another sound answers kErrChannelStolen.
// Every call returns a Result (0 success). Out-pointers are left untouched on failure
// unless stated.
//
// Wrapper row -> layer call (the engine's audio library calls exactly these):
//   context start-up           memoryInitialize, eventSystemCreate, debugSetLevel,
//                              eventSystemSetPluginPath, eventSystemGetSystemObject,
//                              systemSetFileSystem, systemSetSoftwareChannels,
//                              systemSetStreamBufferSize, systemGetDSPBufferSize,
//                              systemSetDSPBufferSize, systemSetSpeakerMode, systemGetVersion,
//                              eventSystemGetVersion, systemGetSoftwareFormat,
//                              systemSetSoftwareFormat, eventSystemInit, systemGetDriverInfo
//   update / shutdown          eventSystemUpdate / eventSystemRelease
//   setDebugLevel / setLocked  debugSetLevel / fileSetDiskBusy
//   getMemoryStats             memoryGetStats (blocking true)
//   createSound, createSoundFromMemory, createStream   systemCreateSound
//   kqSound::play              systemPlaySound (kChannelFree)
//   playDSP                    systemPlayDSP (kChannelFree)
//   createDSPByType / createDSP / getDSPType   systemCreateDSPByType / systemCreateDSP / dspGetType
//   set3DSettings, get3DSettings          systemSet3DSettings, systemGet3DSettings
//   set3DNumListeners, get3DNumListeners  systemSet3DNumListeners, systemGet3DNumListeners
//   set3DListenerAttributes, get3D...     systemSet3DListenerAttributes, systemGet3DListenerAttributes
//   getOutputHandle            systemGetOutputHandle
//   getChannelsPlaying         systemGetChannelsPlaying
//   getCPUUsage / getSoundRAM  systemGetCPUUsage / systemGetSoundRAM
//   getDSPHead / addDSP        systemGetDSPHead / systemAddDSP
//   lockDSP / unlockDSP        systemLockDSP / systemUnlockDSP
//   createChannelGroup, getMasterChannelGroup   systemCreateChannelGroup, systemGetMasterChannelGroup
//   createSoundGroup, getMasterSoundGroup       systemCreateSoundGroup, systemGetMasterSoundGroup
//   createGeometry, setGeometrySettings, getGeometrySettings, loadGeometry
//                              systemCreateGeometry, systemSetGeometrySettings,
//                              systemGetGeometrySettings, systemLoadGeometry
//   getGeometryDirectOcclusion, getGeometryReverbOcclusion   systemGetGeometryOcclusion
//   preloadFSB, unloadFSB, isFSBPreloaded      eventSystemPreloadFSB, eventSystemUnloadFSB,
//                                              eventSystemGetPreloadedFSB
//   loadEventProject(FromMemory), unloadEventProjects   eventSystemLoad, eventSystemUnload
//   getEventProject(ByIndex), getNumEventProjects
//                              eventSystemGetProject(ByIndex), eventSystemGetNumProjects
//   getEventCategory(ByIndex), getNumEventCategories
//                              eventSystemGetCategory(ByIndex), eventSystemGetNumCategories
//   getEventGroup, getEvent, getEventBySystemID, getNumEvents
//                              eventSystemGetGroup, eventSystemGetEvent,
//                              eventSystemGetEventBySystemID, eventSystemGetNumEvents
//   DSP rows                   dspRelease, dspAddInput, dspDisconnectFrom, dspDisconnectAll,
//                              dspRemove, dspGetNumInputs, dspGetNumOutputs, dspGetInput
//                              (input and connection), dspGetOutput (output and connection),
//                              dspSetActive, dspGetActive, dspSetBypass, dspGetBypass, dspReset,
//                              dspSetParameter, dspGetParameter, dspGetNumParameters,
//                              dspGetParameterInfo (min, max), dspGetType, dspSetDefaults,
//                              dspGetDefaults, dspSetUserData, dspGetUserData
//   DSP connection rows        connectionGetInput, connectionGetOutput, connectionSetMix, connectionGetMix
//   event rows                 eventStart, eventStop, eventGetInfo (index, name, record words),
//                              eventSetCallback, eventGetState, eventGetParentGroup,
//                              eventGetChannelGroup, eventGetParameter(ByIndex),
//                              eventGetNumParameters, eventGetPropertyByIndex, eventGetProperty,
//                              eventSetPropertyByIndex, eventGetNumProperties, eventGetCategory,
//                              eventSet/GetVolume, eventSet/GetPitch, eventSet/GetPaused,
//                              eventSet/GetMute, eventSet/Get3DAttributes
//   event category rows        categoryGetInfo, categoryGetCategory(ByIndex),
//                              categoryGetNumCategories, categoryStopAllEvents,
//                              categorySet/GetVolume, categorySet/GetPitch,
//                              categorySet/GetPaused, categorySet/GetMute, categoryGetChannelGroup
//   event group rows           groupGetInfo, groupLoadEventData, groupFreeEventData,
//                              groupGetGroup(ByIndex), groupGetParentGroup, groupGetParentProject,
//                              groupGetNumGroups, groupGetEvent(ByIndex), groupGetNumEvents
//   event parameter rows       parameterGetInfo, parameterGetRange, parameterSet/GetValue,
//                              parameterSet/GetVelocity, parameterSet/GetSeekSpeed, parameterKeyOff
//   event project rows         projectRelease, projectStopAllEvents, projectGetInfo,
//                              projectGetGroup(ByIndex), projectGetNumGroups, projectGetEvent,
//                              projectGetEventByProjectID, projectGetNumEvents
//   geometry rows              geometryRelease, geometryAddPolygon, geometryGetNumPolygons,
//                              geometryGetMaxPolygons (both counts), geometryGetPolygonNumVertices,
//                              geometrySet/GetPolygonVertex, geometrySet/GetPolygonAttributes,
//                              geometrySet/GetActive, geometrySet/GetRotation,
//                              geometrySet/GetPosition, geometrySet/GetScale, geometrySave
//   channel rows               channelStop, channelSet/GetPaused, channelSet/GetVolume,
//                              channelSet/GetFrequency, channelSet/GetPan, channelSetSpeakerMix,
//                              channelSet/GetSpeakerLevels, channelSet/GetInputChannelMix,
//                              channelSet/GetMute, channelSet/GetPriority,
//                              channelSet/GetPosition (TimeUnit kMs, kUnit256/512/1024),
//                              channelSet/GetLowPassGain, channelSet/GetChannelGroup,
//                              channelSet/Get3DAttributes, channelSet/Get3DMinMaxDistance,
//                              channelSet/Get3DOcclusion, channelSet/Get3DSpread,
//                              channelSet/Get3DPanLevel, channelGetDSPHead, channelAddDSP,
//                              channelIsPlaying, channelIsVirtual, channelGetAudibility,
//                              channelGetWaveData, channelGetIndex, channelGetMode,
//                              channelSet/GetLoopCount, channelSet/GetLoopPoints
//   channel group rows         channelGroupRelease, channelGroupSet/GetVolume,
//                              channelGroupSet/GetPitch, channelGroupSet/GetPaused,
//                              channelGroupSet/GetMute, channelGroupStop,
//                              channelGroupOverrideVolume, channelGroupOverrideFrequency,
//                              channelGroupOverridePan, channelGroupAddGroup,
//                              channelGroupGetNumGroups, channelGroupGetGroup,
//                              channelGroupGetParentGroup, channelGroupGetDSPHead,
//                              channelGroupAddDSP, channelGroupGetNumChannels, channelGroupGetChannel
//   kqSound rows               soundRelease, systemPlaySound, soundSet/GetDefaults,
//                              soundSet/GetVariations, soundSet/Get3DMinMaxDistance,
//                              soundSet/Get3DConeSettings, soundSetSubSound, soundGetSubSound,
//                              soundGetLength (TimeUnit::kMs), soundGetNumSubSounds,
//                              soundGetOpenState, soundSet/GetSoundGroup, soundGetMode +
//                              soundSetMode (set3D, setLinearRolloff, is3D),
//                              soundSet/GetLoopCount, soundSet/GetLoopPoints
//   sound group rows           soundGroupRelease, soundGroupSet/GetMaxAudible,
//                              soundGroupSet/GetMaxAudibleBehavior, soundGroupSet/GetMuteFadeSpeed,
//                              soundGroupSet/GetVolume, soundGroupStop, soundGroupGetNumSounds,
//                              soundGroupGetNumPlaying
// Beyond the rows (tests, tools, the engine's own set-up): systemCreate, systemInit,
// systemRelease, systemUpdate, systemSetOutput, systemGetOutput, systemSetOutputFile,
// systemSetOutputFileLimit, systemPumpBlocks, systemGetFramesMixed, systemGetOutputLatency, systemGetSpeakerMode,
// debugGetLevel, fileGetDiskBusy, soundGetFormat, soundSetUserData, soundGetUserData.
#include <cstddef>
#include <cstdint>

namespace vxa
{

// ---- results --------------------------------------------------------------------------
using Result = int;
inline constexpr Result kOk = 0;
inline constexpr Result kErrChannelAlloc = 3;   // no free channel and none could be stolen
inline constexpr Result kErrChannelStolen = 11; // the channel was taken for another sound
inline constexpr Result kErrDspConnection = 12; // a connection would form a loop
inline constexpr Result kErrDspFormat = 13;
inline constexpr Result kErrDspNotFound = 14;
inline constexpr Result kErrDspRunning = 15; // the unit is connected; remove it first
inline constexpr Result kErrFileBad = 19;    // a read or seek failed (not the end of the file)
inline constexpr Result kErrFileCouldNotSeek = 20;
inline constexpr Result kErrFileEof = 22; // fewer bytes than asked: the end of the file
inline constexpr Result kErrFileNotFound = 23;
inline constexpr Result kErrFormat = 25; // unsupported or corrupt data
inline constexpr Result kErrInitialization = 28;
inline constexpr Result kErrInitialized = 29; // the call must come before systemInit
inline constexpr Result kErrInternal = 30;
inline constexpr Result kErrInvalidHandle = 36; // null, stale, released or of another kind
inline constexpr Result kErrInvalidParam = 37;
inline constexpr Result kErrInvalidPosition = 38;
inline constexpr Result kErrMemory = 43; // a memory callback returned null
inline constexpr Result kErrNeedsSoftware = 49;
inline constexpr Result kErrNotReady = 46;      // a non-blocking sound still opening
inline constexpr Result kErrOutputInit = 60;    // the sink could not start
inline constexpr Result kErrPluginMissing = 68; // a DSP type this kit does not have
inline constexpr Result kErrUninitialized = 81; // the call needs systemInit first
inline constexpr Result kErrUnsupported = 82;
inline constexpr Result kErrEventNotFound = 74;
inline constexpr Result kErrEventFailed = 73; // the event cannot start

// Version of this kit; the engine requires at least 0x42907.
inline constexpr unsigned kVersion = 0x00042907u;

// ---- opaque kit objects (handles; never dereferenced) -----------------------------------
struct System;
struct Sound;
struct ChannelGroup;
struct SoundGroup;
struct DSP;
struct DSPConnection;
struct Geometry;
struct EventSystem;
struct EventProject;
struct EventGroup;
struct EventCategory;
// Channels, events and event parameters are 32-bit handles passed by value; 0 is none.
using Channel = std::uint32_t;
using Event = std::uint32_t;
using EventParameter = std::uint32_t;

struct Vector
{
    float x, y, z;
};

struct Guid
{
    std::uint32_t data1;
    std::uint16_t data2, data3;
    std::uint8_t data4[8];
};

// ---- memory ---------------------------------------------------------------------------
// Type bits of each allocation the kit asks for; the engine picks its pool from them.
using MemoryType = std::uint32_t;
inline constexpr MemoryType kMemoryNormal = 0x00000000;
inline constexpr MemoryType kMemoryStreamFile = 0x00000001;   // a stream's file buffer
inline constexpr MemoryType kMemoryStreamDecode = 0x00000002; // a stream's decoded ring
inline constexpr MemoryType kMemorySampleData = 0x00000004;   // decoded samples of a sound
inline constexpr MemoryType kMemoryDspBuffer = 0x00000008;    // mixer and DSP buffers
inline constexpr MemoryType kMemoryPlugin = 0x00000010;       // custom DSP state
inline constexpr MemoryType kMemoryAuxiliary = 0x00100000;
inline constexpr MemoryType kMemoryPersistent = 0x00200000; // lives as long as the system
inline constexpr MemoryType kMemorySecondary = 0x00400000;
inline constexpr MemoryType kMemoryScratch = 0x00800000; // short-lived work blocks
inline constexpr MemoryType kMemoryAll = 0xFFFFFFFFu;

using MemoryAllocCallback = void* (*)(unsigned size, MemoryType type);
using MemoryReallocCallback = void* (*)(void* ptr, unsigned size, MemoryType type);
using MemoryFreeCallback = void (*)(void* ptr, MemoryType type);

// Installs the three callbacks (all null: the C heap). Only when no system exists
// (else kErrInitialized). A fixed pool (poolMemory) is not supported: it must be null
// and poolLength 0 (else kErrUnsupported). Allocations whose type has no bit of typeMask
// set go to the C heap (typeMask 0xFFFFFFFF: every allocation through the callbacks).
Result memoryInitialize(void* poolMemory, int poolLength, MemoryAllocCallback alloc,
                        MemoryReallocCallback realloc, MemoryFreeCallback free, MemoryType typeMask);
// Bytes currently allocated by the kit and the high-water mark. blocking: first lets
// every system finish its pending releases (streams closing on their threads).
Result memoryGetStats(int* currentAllocated, int* maxAllocated, bool blocking);

// ---- files ----------------------------------------------------------------------------
// The file callbacks given at system creation; every read of every sound goes through
// them. Seek is absolute only; the kit keeps each file's position and size itself.
// read: stores the count read; kOk when all came, kErrFileEof when fewer came at the end
// of the file, any other code (kErrFileBad) for an error: the kit then stops the sound
// (a stream goes to kOpenStateError).
using FileOpenCallback = Result (*)(const char* name, int unicode, unsigned* fileSize, void** handle,
                                    void** userData);
using FileCloseCallback = Result (*)(void* handle, void* userData);
using FileReadCallback = Result (*)(void* handle, void* buffer, unsigned sizeBytes, unsigned* bytesRead,
                                    void* userData);
using FileSeekCallback = Result (*)(void* handle, unsigned position, void* userData);

// Marks the kit's disk busy (takes the kit's disk lock, blocking while another holder
// has it) or free (gives it back). Balanced per holder; not owned by a thread.
Result fileSetDiskBusy(int busy);
Result fileGetDiskBusy(int* busy);

// ---- debug ----------------------------------------------------------------------------
// Debug flag word (kept; this kit writes its debug lines to stderr when any of the
// level bits 0x1 (log), 0x2 (error) are set and 0x1000 (display) is set).
Result debugSetLevel(unsigned flags);
Result debugGetLevel(unsigned* flags);

// ---- enumerations -----------------------------------------------------------------------
enum class TimeUnit : std::uint32_t
{
    kMs = 0x1,
    kPcm = 0x2, // frames of the sound at its own rate
    kPcmBytes = 0x4,
    kRawBytes = 0x8,
    kUnit256 = 0x100, // frames mixed / 256 (these three count mixer frames at 48 kHz)
    kUnit512 = 0x200,
    kUnit1024 = 0x400,
};

enum class SpeakerMode : int
{
    kRaw = 0,
    kMono = 1,
    kStereo = 2,
    kQuad = 3,
    kSurround = 4,
    k5Point1 = 5,
    k7Point1 = 6,
    kPrologic = 7, // mixed as stereo here
};

// Speakers of the level calls: 0 to 7 address the eight mix slots; this kit mixes
// stereo, so only 0 (left) and 1 (right) are heard.
using Speaker = int;

enum class SoundFormat : int
{
    kNone = 0,
    kPcm8 = 1,
    kPcm16 = 2,
    kPcm24 = 3,
    kPcm32 = 4,
    kPcmFloat = 5,
};

enum class DspResampler : int
{
    kNoInterp = 0,
    kLinear = 1,
    kCubic = 2,
    kSpline = 3
};

// Sound types: the engine's CodecType numbers, passed unchanged.
enum class SoundType : int
{
    kUnknown = 0,
    kAAC = 1,
    kAIFF = 2,
    kASF = 3,
    kAT3 = 4,
    kCDDA = 5,
    kDLS = 6,
    kFLAC = 7,
    kFSB = 8,
    kGCADPCM = 9,
    kIT = 10,
    kMIDI = 11,
    kMOD = 12,
    kMPEG = 13,
    kOggVorbis = 14,
    kPlaylist = 15,
    kRaw = 16,
    kS3M = 17,
    kSF2 = 18,
    kUser = 19,
    kWAV = 20,
    kXM = 21,
    kXMA = 22,
    kVAG = 23,
};

enum class OpenState : int
{
    kReady = 0,
    kLoading = 1,
    kError = 2,
    kConnecting = 3,
    kBuffering = 4,
    kSeeking = 5,
    kStreaming = 6,
};

// Kit DSP types (numbers fixed: the engine maps its own DSP type onto these).
enum class DspType : int
{
    kUnknown = 0,
    kMixer = 1,
    kOscillator = 2,
    kLowPass = 3,
    kItLowPass = 4,
    kHighPass = 5,
    kEcho = 6,
    kFlange = 7,
    kDistortion = 8,
    kNormalize = 9,
    kParamEq = 10,
    kPitchShift = 11,
    kChorus = 12,
    kReverb = 13,
    kVstPlugin = 14,
    kWinampPlugin = 15,
    kItEcho = 16,
    kCompressor = 17,
    kSfxReverb = 18,
    kLowPassSimple = 19,
};
// Built here: kMixer (pass-through), kLowPass, kHighPass, kLowPassSimple; every other
// type answers kErrPluginMissing. Parameters:
//   kHighPass      0 cut-off Hz [10, 22000] default 5000; 1 resonance (Q) [0.1, 10] default 0.7071.
//                  Second-order high-pass (bilinear transform of the analogue prototype).
//   kLowPass       0 cut-off Hz [10, 22000] default 5000; 1 resonance (Q) [0.1, 10] default 0.7071.
//                  Second-order low-pass (bilinear transform of the analogue prototype).
//   kLowPassSimple 0 cut-off Hz [10, 22000] default 5000. First-order low-pass, bilinear
//                  transform with pre-warped cut-off: |H(f)| = 1 / sqrt(1 + (tan(pi f/fs) /
//                  tan(pi fc/fs))^2), -3 dB at fc.

enum class OutputType : int
{
    kAuto = 0,            // SDL2 when an audio device opens, else the real-time null sink
    kNoSound = 1,         // null sink, mixes in real time on the mixer thread
    kNoSoundManual = 2,   // null sink, no mixer thread: the caller pumps (systemPumpBlocks)
    kWavWriter = 3,       // WAV file (systemSetOutputFile), mixes in real time
    kWavWriterManual = 4, // WAV file, pumped by the caller
    kSdl = 5,             // SDL2 audio only (systemInit fails with kErrOutputInit without a device)
};
// The most 48 kHz stereo float frames a WAV file of the writer holds: its sizes are 32-bit
// (4 GiB, its header's room kept). A block past them is not written: the sink fails as with
// a full disk.
inline constexpr std::uint64_t kWavWriterMaxFrames = (0xFFFFFFFFull - 4096) / 8;
// A sound's sample rate, in every format, lies in this range; one outside it is refused
// (kErrFormat; a user container's default frequency: kErrInvalidParam).
inline constexpr int kSoundRateMin = 1000;
inline constexpr int kSoundRateMax = 384000;

// ---- modes ----------------------------------------------------------------------------
using Mode = std::uint32_t;
inline constexpr Mode kModeDefault = 0x00000000;
inline constexpr Mode kModeLoopOff = 0x00000001;
inline constexpr Mode kModeLoopNormal = 0x00000002;
inline constexpr Mode kModeLoopBidi = 0x00000004; // played as kModeLoopNormal
inline constexpr Mode kMode2D = 0x00000008;
inline constexpr Mode kMode3D = 0x00000010;
inline constexpr Mode kModeHardware = 0x00000020; // mixed in software like everything
inline constexpr Mode kModeSoftware = 0x00000040;
inline constexpr Mode kModeCreateStream = 0x00000080;
inline constexpr Mode kModeCreateSample = 0x00000100;
inline constexpr Mode kModeCreateCompressedSample = 0x00000200; // decoded whole, like a sample
inline constexpr Mode kModeOpenUser = 0x00000400;               // a container: exinfo numSubSounds slots
inline constexpr Mode kModeOpenMemory = 0x00000800;             // name is the data, exinfo length its size
inline constexpr Mode kModeOpenRaw = 0x00001000;
inline constexpr Mode kModeOpenOnly = 0x00002000;
inline constexpr Mode kModeAccurateTime = 0x00004000;
inline constexpr Mode kModeMpegSearch = 0x00008000;
inline constexpr Mode kModeNonBlocking = 0x00010000; // opened on the stream thread; kLoading first
inline constexpr Mode kModeUnique = 0x00020000;
inline constexpr Mode kMode3DHeadRelative = 0x00040000;
inline constexpr Mode kMode3DWorldRelative = 0x00080000;
inline constexpr Mode kMode3DLogRolloff = 0x00100000;
inline constexpr Mode kMode3DLinearRolloff = 0x00200000;
inline constexpr Mode kModeIgnoreTags = 0x02000000;
inline constexpr Mode kMode3DCustomRolloff = 0x04000000;
inline constexpr Mode kModeLowMem = 0x08000000;
inline constexpr Mode kModeOpenMemoryPoint = 0x10000000; // memory not copied (kept by caller)
inline constexpr Mode kModeVirtualPlayFromStart = 0x80000000u;

// Channel index for systemPlaySound / systemPlayDSP: any free channel (the kit steals the
// lowest-priority one when none is free); kChannelReuse replays on the channel passed in.
inline constexpr int kChannelFree = -1;
inline constexpr int kChannelReuse = -2;

// Init flags of systemInit / eventSystemInit.
using InitFlags = std::uint32_t;
inline constexpr InitFlags kInitNormal = 0x0;
inline constexpr InitFlags kInitStreamFromUpdate = 0x1; // streams fill from systemUpdate, no thread
inline constexpr InitFlags kInit3DRightHanded = 0x2;

// Extended creation record. cbSize must be sizeof(CreateSoundExInfo) (native layout: the
// record is never stored or sent).
struct CreateSoundExInfo
{
    int cbSize;
    unsigned length;           // bytes of the file stretch (from fileOffset), or of the memory
    unsigned fileOffset;       // where the sound starts inside the file
    int numChannels;           // kModeOpenUser: channels of the container (unused otherwise)
    int defaultFrequency;      // kModeOpenUser: rate of the container
    SoundFormat format;        // kModeOpenUser
    unsigned decodeBufferSize; // stream ring in frames (0: the stream buffer size rule)
    int initialSubSound;
    int numSubSounds;             // kModeOpenUser: number of sub-sound slots
    SoundType suggestedSoundType; // kUnknown: decided from the data
    void* userData;
};

// Custom DSP record (systemCreateDSP).
struct DspState;
using DspCreateCallback = Result (*)(DspState* state);
using DspReleaseCallback = Result (*)(DspState* state);
using DspResetCallback = Result (*)(DspState* state);
// Called on the mixer thread once per block: inBuffer has inChannels interleaved channels
// of `length` frames (the mix of the unit's inputs), outBuffer takes outChannels (2).
using DspReadCallback = Result (*)(DspState* state, float* inBuffer, float* outBuffer, unsigned length,
                                   int inChannels, int outChannels);
using DspSetParamCallback = Result (*)(DspState* state, int index, float value);
using DspGetParamCallback = Result (*)(DspState* state, int index, float* value, char* valueText);

struct DspDescription
{
    char name[32];
    unsigned version;
    int channels; // 0: as the mix (stereo)
    DspCreateCallback create;
    DspReleaseCallback release;
    DspResetCallback reset;
    DspReadCallback read;
    void* setPosition; // not used by this kit
    int numParameters; // parameters of custom units are not supported: must be 0
    void* paramDesc;
    DspSetParamCallback setParameter;
    DspGetParamCallback getParameter;
    void* config;
    int configWidth, configHeight;
    void* userData; // the unit's user data (dspGetUserData) from creation
};

// What a custom unit's callbacks see.
struct DspState
{
    DSP* instance;    // the unit itself
    void* pluginData; // free for the unit's own use (the create callback sets it)
    unsigned short speakerMask;
};

using EventCallback = Result (*)(Event event, int type, void* param1, void* param2, void* userData);

// ---- system -----------------------------------------------------------------------------
Result systemCreate(System** system);
Result systemRelease(System* system); // stops and frees every object of the system
Result systemInit(System* system, int maxChannels, InitFlags flags, void* extraDriverData);
Result systemUpdate(System* system);
Result systemGetVersion(System* system, unsigned* version);
// Before systemInit. Null callbacks: the kit's own stdio file access.
Result systemSetFileSystem(System* system, FileOpenCallback open, FileCloseCallback close,
                           FileReadCallback read, FileSeekCallback seek, int blockAlign);
Result systemSetSoftwareChannels(System* system, int count);
Result systemSetStreamBufferSize(System* system, unsigned size, TimeUnit unit);
Result systemGetDSPBufferSize(System* system, unsigned* bufferLength, int* numBuffers);
Result systemSetDSPBufferSize(System* system, unsigned bufferLength, int numBuffers);
Result systemSetSpeakerMode(System* system, SpeakerMode mode);
Result systemGetSpeakerMode(System* system, SpeakerMode* mode);
Result systemGetSoftwareFormat(System* system, int* sampleRate, SoundFormat* format, int* numOutputChannels,
                               int* maxInputChannels, DspResampler* resampleMethod, int* bits);
// Only 48000 Hz stereo float mixing is built: another rate answers kErrUnsupported.
Result systemSetSoftwareFormat(System* system, int sampleRate, SoundFormat format, int numOutputChannels,
                               int maxInputChannels, DspResampler resampleMethod);
Result systemGetDriverInfo(System* system, int id, char* name, int nameLength, Guid* guid);
// Sink selection and its file, before systemInit.
Result systemSetOutput(System* system, OutputType output);
Result systemGetOutput(System* system, OutputType* output);
Result systemSetOutputFile(System* system, const char* path);
// The most frames the WAV sink writes (0 or more than kWavWriterMaxFrames: that limit);
// a block past them fails as on a full disk, the file ending whole before it.
Result systemSetOutputFileLimit(System* system, std::uint64_t frames);
// Manual sinks: mixes `blocks` blocks now on the calling thread (streams are filled first).
// kErrFileBad once the WAV sink could not write a block (its disk full or failing).
Result systemPumpBlocks(System* system, unsigned blocks);
// Frames mixed since systemInit.
Result systemGetFramesMixed(System* system, std::uint64_t* frames);
// Frames queued in the sink ahead of the speaker (the output latency), at 48 kHz.
Result systemGetOutputLatency(System* system, unsigned* frames);

Result systemCreateSound(System* system, const char* nameOrData, Mode mode, CreateSoundExInfo* exinfo,
                         Sound** sound);
Result systemPlaySound(System* system, int channelIndex, Sound* sound, bool paused, Channel* channel);
Result systemCreateDSP(System* system, const DspDescription* description, DSP** dsp);
Result systemCreateDSPByType(System* system, DspType type, DSP** dsp);
Result systemPlayDSP(System* system, int channelIndex, DSP* dsp, bool paused, Channel* channel);
Result systemCreateChannelGroup(System* system, const char* name, ChannelGroup** group);
Result systemCreateSoundGroup(System* system, const char* name, SoundGroup** group);
Result systemGetMasterChannelGroup(System* system, ChannelGroup** group);
Result systemGetMasterSoundGroup(System* system, SoundGroup** group);
Result systemGetChannelsPlaying(System* system, int* channels);
Result systemGetCPUUsage(System* system, float* dsp, float* stream, float* geometry, float* update,
                         float* total);
Result systemGetSoundRAM(System* system, int* currentAllocated, int* maxAllocated, int* total);
Result systemGetDSPHead(System* system, DSP** dsp);
Result systemAddDSP(System* system, DSP* dsp, DSPConnection** connection);
Result systemLockDSP(System* system);
Result systemUnlockDSP(System* system);
Result systemGetOutputHandle(System* system, void** handle);
Result systemSet3DSettings(System* system, float dopplerScale, float distanceFactor, float rolloffScale);
Result systemGet3DSettings(System* system, float* dopplerScale, float* distanceFactor, float* rolloffScale);
Result systemSet3DNumListeners(System* system, int count);
Result systemGet3DNumListeners(System* system, int* count);
Result systemSet3DListenerAttributes(System* system, int listener, const Vector* position,
                                     const Vector* velocity, const Vector* forward, const Vector* up);
Result systemGet3DListenerAttributes(System* system, int listener, Vector* position, Vector* velocity,
                                     Vector* forward, Vector* up);
Result systemCreateGeometry(System* system, int maxPolygons, int maxVertices, Geometry** geometry);
Result systemSetGeometrySettings(System* system, float maxWorldSize);
Result systemGetGeometrySettings(System* system, float* maxWorldSize);
// data: a block written by geometrySave, parsed with every count and size checked
// against dataSize; anything else answers kErrFormat and creates nothing.
Result systemLoadGeometry(System* system, const void* data, int dataSize, Geometry** geometry);
Result systemGetGeometryOcclusion(System* system, const Vector* listener, const Vector* source, float* direct,
                                  float* reverb);

// ---- sound ------------------------------------------------------------------------------
// A sound handle stays valid until soundRelease (each handle from soundGetSubSound is one
// more reference to release). A sub-sound holds its parent: the parent's data stay alive
// while a sub-sound lives, though the parent's handle dies at its release. A parent's
// table of sub-sounds holds them until the parent's release; so every sound is freed by
// its releases, in any order, and all of a system's sounds by systemRelease.
Result soundRelease(Sound* sound);
Result soundGetLength(Sound* sound, unsigned* length, TimeUnit unit);
Result soundGetFormat(Sound* sound, SoundType* type, SoundFormat* format, int* channels, int* bits);
Result soundGetOpenState(Sound* sound, OpenState* state, unsigned* percentBuffered, bool* starving);
Result soundSetDefaults(Sound* sound, float frequency, float volume, float pan, int priority);
Result soundGetDefaults(Sound* sound, float* frequency, float* volume, float* pan, int* priority);
Result soundSetVariations(Sound* sound, float frequencyVar, float volumeVar, float panVar);
Result soundGetVariations(Sound* sound, float* frequencyVar, float* volumeVar, float* panVar);
Result soundSet3DMinMaxDistance(Sound* sound, float minDistance, float maxDistance);
Result soundGet3DMinMaxDistance(Sound* sound, float* minDistance, float* maxDistance);
Result soundSet3DConeSettings(Sound* sound, float insideAngle, float outsideAngle, float outsideVolume);
Result soundGet3DConeSettings(Sound* sound, float* insideAngle, float* outsideAngle, float* outsideVolume);
// Only a kModeOpenUser container takes sub-sounds (else kErrInvalidParam); a null
// subSound empties the slot.
Result soundSetSubSound(Sound* sound, int index, Sound* subSound);
Result soundGetSubSound(Sound* sound, int index, Sound** subSound);
Result soundGetNumSubSounds(Sound* sound, int* count);
Result soundSetSoundGroup(Sound* sound, SoundGroup* group);
Result soundGetSoundGroup(Sound* sound, SoundGroup** group);
Result soundSetMode(Sound* sound, Mode mode);
Result soundGetMode(Sound* sound, Mode* mode);
Result soundSetLoopCount(Sound* sound, int count); // -1 forever, 0 once, n: n repeats
Result soundGetLoopCount(Sound* sound, int* count);
Result soundSetLoopPoints(Sound* sound, unsigned start, TimeUnit startUnit, unsigned end, TimeUnit endUnit);
Result soundGetLoopPoints(Sound* sound, unsigned* start, TimeUnit startUnit, unsigned* end, TimeUnit endUnit);
Result soundSetUserData(Sound* sound, void* userData);
Result soundGetUserData(Sound* sound, void** userData);

// ---- channel ----------------------------------------------------------------------------
Result channelStop(Channel channel);
Result channelSetPaused(Channel channel, bool paused);
Result channelGetPaused(Channel channel, bool* paused);
Result channelSetVolume(Channel channel, float volume);
Result channelGetVolume(Channel channel, float* volume);
Result channelSetFrequency(Channel channel, float frequency);
Result channelGetFrequency(Channel channel, float* frequency);
Result channelSetPan(Channel channel, float pan); // constant-power, -1 left .. 1 right
Result channelGetPan(Channel channel, float* pan);
Result channelSetSpeakerMix(Channel channel, float frontLeft, float frontRight, float center, float lfe,
                            float backLeft, float backRight, float sideLeft, float sideRight);
Result channelSetSpeakerLevels(Channel channel, Speaker speaker, const float* levels, int count);
Result channelGetSpeakerLevels(Channel channel, Speaker speaker, float* levels, int count);
Result channelSetInputChannelMix(Channel channel, const float* levels, int count);
Result channelGetInputChannelMix(Channel channel, float* levels, int count);
Result channelSetMute(Channel channel, bool mute);
Result channelGetMute(Channel channel, bool* mute);
Result channelSetPriority(Channel channel, int priority); // 0 most important .. 256
Result channelGetPriority(Channel channel, int* priority);
Result channelSetPosition(Channel channel, unsigned position, TimeUnit unit);
// kMs, kPcm: the place in the sound; kUnit256/512/1024: frames mixed on this channel / n.
Result channelGetPosition(Channel channel, unsigned* position, TimeUnit unit);
Result channelSetLowPassGain(Channel channel, float gain);
Result channelGetLowPassGain(Channel channel, float* gain);
Result channelSetChannelGroup(Channel channel, ChannelGroup* group);
Result channelGetChannelGroup(Channel channel, ChannelGroup** group);
Result channelSet3DAttributes(Channel channel, const Vector* position, const Vector* velocity);
Result channelGet3DAttributes(Channel channel, Vector* position, Vector* velocity);
Result channelSet3DMinMaxDistance(Channel channel, float minDistance, float maxDistance);
Result channelGet3DMinMaxDistance(Channel channel, float* minDistance, float* maxDistance);
Result channelSet3DOcclusion(Channel channel, float direct, float reverb);
Result channelGet3DOcclusion(Channel channel, float* direct, float* reverb);
Result channelSet3DSpread(Channel channel, float angle);
Result channelGet3DSpread(Channel channel, float* angle);
Result channelSet3DPanLevel(Channel channel, float level);
Result channelGet3DPanLevel(Channel channel, float* level);
Result channelGetDSPHead(Channel channel, DSP** dsp);
// Puts the unit at the head of the channel's chain (nearest the output).
Result channelAddDSP(Channel channel, DSP* dsp, DSPConnection** connection);
// A handle of an ended channel answers kErrInvalidHandle (and isPlaying stays false).
Result channelIsPlaying(Channel channel, bool* playing);
Result channelIsVirtual(Channel channel, bool* isVirtual);
Result channelGetAudibility(Channel channel, float* audibility);
Result channelGetWaveData(Channel channel, float* waveArray, int numValues, int channelOffset);
Result channelGetIndex(Channel channel, int* index);
Result channelGetMode(Channel channel, Mode* mode);
// Samples only: a stream's loop count and points are set on its sound before it plays
// (the stream decodes ahead of what is heard); on a stream's channel both answer kErrInvalidParam.
Result channelSetLoopCount(Channel channel, int count);
Result channelGetLoopCount(Channel channel, int* count);
Result channelSetLoopPoints(Channel channel, unsigned start, TimeUnit startUnit, unsigned end,
                            TimeUnit endUnit);
Result channelGetLoopPoints(Channel channel, unsigned* start, TimeUnit startUnit, unsigned* end,
                            TimeUnit endUnit);

// ---- channel group ------------------------------------------------------------------------
Result channelGroupRelease(ChannelGroup* group); // its channels and groups go to the master
Result channelGroupSetVolume(ChannelGroup* group, float volume);
Result channelGroupGetVolume(ChannelGroup* group, float* volume);
Result channelGroupSetPitch(ChannelGroup* group, float pitch);
Result channelGroupGetPitch(ChannelGroup* group, float* pitch);
Result channelGroupSetPaused(ChannelGroup* group, bool paused);
Result channelGroupGetPaused(ChannelGroup* group, bool* paused);
Result channelGroupSetMute(ChannelGroup* group, bool mute);
Result channelGroupGetMute(ChannelGroup* group, bool* mute);
Result channelGroupStop(ChannelGroup* group);
Result channelGroupOverrideVolume(ChannelGroup* group, float volume);
Result channelGroupOverrideFrequency(ChannelGroup* group, float frequency);
Result channelGroupOverridePan(ChannelGroup* group, float pan);
Result channelGroupAddGroup(ChannelGroup* group, ChannelGroup* child);
Result channelGroupGetNumGroups(ChannelGroup* group, int* count);
Result channelGroupGetGroup(ChannelGroup* group, int index, ChannelGroup** child);
Result channelGroupGetParentGroup(ChannelGroup* group, ChannelGroup** parent);
Result channelGroupGetDSPHead(ChannelGroup* group, DSP** dsp);
Result channelGroupAddDSP(ChannelGroup* group, DSP* dsp, DSPConnection** connection);
Result channelGroupGetNumChannels(ChannelGroup* group, int* count);
Result channelGroupGetChannel(ChannelGroup* group, int index, Channel* channel);

// ---- sound group ----------------------------------------------------------------------------
Result soundGroupRelease(SoundGroup* group);                       // its sounds go to the master sound group
Result soundGroupSetMaxAudible(SoundGroup* group, int maxAudible); // -1 unlimited
Result soundGroupGetMaxAudible(SoundGroup* group, int* maxAudible);
// 0 fail (no new channel), 1 mute the extra channels, 2 steal the least important.
Result soundGroupSetMaxAudibleBehavior(SoundGroup* group, int behavior);
Result soundGroupGetMaxAudibleBehavior(SoundGroup* group, int* behavior);
Result soundGroupSetMuteFadeSpeed(SoundGroup* group, float speed);
Result soundGroupGetMuteFadeSpeed(SoundGroup* group, float* speed);
Result soundGroupSetVolume(SoundGroup* group, float volume);
Result soundGroupGetVolume(SoundGroup* group, float* volume);
Result soundGroupStop(SoundGroup* group);
Result soundGroupGetNumSounds(SoundGroup* group, int* count);
Result soundGroupGetNumPlaying(SoundGroup* group, int* count);

// ---- DSP ------------------------------------------------------------------------------------
Result dspRelease(DSP* dsp); // disconnects the unit first
Result dspAddInput(DSP* dsp, DSP* input, DSPConnection** connection);
Result dspDisconnectFrom(DSP* dsp, DSP* other);
Result dspDisconnectAll(DSP* dsp, bool inputs, bool outputs);
// Takes the unit out of every chain, joining its inputs to its outputs.
Result dspRemove(DSP* dsp);
Result dspGetNumInputs(DSP* dsp, int* count);
Result dspGetNumOutputs(DSP* dsp, int* count);
Result dspGetInput(DSP* dsp, int index, DSP** input, DSPConnection** connection);
Result dspGetOutput(DSP* dsp, int index, DSP** output, DSPConnection** connection);
Result dspSetActive(DSP* dsp, bool active); // inactive: neither processed nor passed on
Result dspGetActive(DSP* dsp, bool* active);
Result dspSetBypass(DSP* dsp, bool bypass); // bypassed: its input passes through unchanged
Result dspGetBypass(DSP* dsp, bool* bypass);
Result dspReset(DSP* dsp);
Result dspSetParameter(DSP* dsp, int index, float value);
Result dspGetParameter(DSP* dsp, int index, float* value, char* valueText, int valueTextLength);
Result dspGetNumParameters(DSP* dsp, int* count);
Result dspGetParameterInfo(DSP* dsp, int index, char* name, char* label, char* description,
                           int descriptionLength, float* minValue, float* maxValue);
Result dspGetType(DSP* dsp, DspType* type);
Result dspSetDefaults(DSP* dsp, float frequency, float volume, float pan, int priority);
Result dspGetDefaults(DSP* dsp, float* frequency, float* volume, float* pan, int* priority);
Result dspSetUserData(DSP* dsp, void* userData);
Result dspGetUserData(DSP* dsp, void** userData);

// ---- DSP connection -----------------------------------------------------------------------------
Result connectionGetInput(DSPConnection* connection, DSP** input);
Result connectionGetOutput(DSPConnection* connection, DSP** output);
Result connectionSetMix(DSPConnection* connection, float volume);
Result connectionGetMix(DSPConnection* connection, float* volume);

// ---- geometry -------------------------------------------------------------------------------------
Result geometryRelease(Geometry* geometry);
Result geometryAddPolygon(Geometry* geometry, float directOcclusion, float reverbOcclusion, bool doubleSided,
                          int numVertices, const Vector* vertices, int* polygonIndex);
Result geometryGetNumPolygons(Geometry* geometry, int* count);
Result geometryGetMaxPolygons(Geometry* geometry, int* maxPolygons, int* maxVertices);
Result geometryGetPolygonNumVertices(Geometry* geometry, int polygon, int* count);
Result geometrySetPolygonVertex(Geometry* geometry, int polygon, int vertex, const Vector* value);
Result geometryGetPolygonVertex(Geometry* geometry, int polygon, int vertex, Vector* value);
Result geometrySetPolygonAttributes(Geometry* geometry, int polygon, float directOcclusion,
                                    float reverbOcclusion, bool doubleSided);
Result geometryGetPolygonAttributes(Geometry* geometry, int polygon, float* directOcclusion,
                                    float* reverbOcclusion, bool* doubleSided);
Result geometrySetActive(Geometry* geometry, bool active);
Result geometryGetActive(Geometry* geometry, bool* active);
Result geometrySetRotation(Geometry* geometry, const Vector* forward, const Vector* up);
Result geometryGetRotation(Geometry* geometry, Vector* forward, Vector* up);
Result geometrySetPosition(Geometry* geometry, const Vector* position);
Result geometryGetPosition(Geometry* geometry, Vector* position);
Result geometrySetScale(Geometry* geometry, const Vector* scale);
Result geometryGetScale(Geometry* geometry, Vector* scale);
// data null: only the size; else writes the block (little-endian, see vxaGeometry.cpp).
Result geometrySave(Geometry* geometry, void* data, int* dataSize);

// ---- event system ----------------------------------------------------------------------------------
// The event system fronts one low-level System (eventSystemGetSystemObject). Event
// project files are not read by this kit: eventSystemLoad checks the block's header
// (bounds-checked) and answers kErrFormat for every project, creating nothing; so no
// project, group, event or parameter ever exists and their calls answer kErrInvalidHandle.
// The one category that always exists is "master" (index 0), over the master channel group.
using EventMode = std::uint32_t; // 0 default, 3 non-blocking, 4 info only, 7 both
using EventResource = int;       // 0 streams and samples, 1 samples, 2 streams

struct EventLoadInfo
{
    unsigned size; // sizeof(EventLoadInfo) (24 on the original target)
    char* encryptionKey;
    float sounddefEntryLimit;
    unsigned loadFromMemoryLength; // bytes of the block when loading from memory
    char* ioPrefix;
};

// Event information record: the engine reads the 32-bit words it names; native layout.
struct EventInfo
{
    int memoryUsed;
    int positionMs;
    int lengthMs;
    int channelsPlaying;
    int instancesActive;
    int maxWaveBanks;
    void* waveBankInfo;
    unsigned playedTime;
    int numInstances;
    void* instances;
    int maxPlaybacks;
    unsigned guid[2];
};

Result eventSystemCreate(EventSystem** eventSystem);
Result eventSystemInit(EventSystem* eventSystem, int maxChannels, InitFlags flags, void* extraDriverData,
                       unsigned eventFlags);
Result eventSystemRelease(EventSystem* eventSystem); // releases its System too
Result eventSystemUpdate(EventSystem* eventSystem);
Result eventSystemGetSystemObject(EventSystem* eventSystem, System** system);
Result eventSystemGetVersion(EventSystem* eventSystem, unsigned* version);
Result eventSystemSetPluginPath(EventSystem* eventSystem, const char* path);
Result eventSystemLoad(EventSystem* eventSystem, const char* nameOrData, EventLoadInfo* info,
                       EventProject** project);
Result eventSystemUnload(EventSystem* eventSystem);
Result eventSystemGetProject(EventSystem* eventSystem, const char* name, EventProject** project);
Result eventSystemGetProjectByIndex(EventSystem* eventSystem, int index, EventProject** project);
Result eventSystemGetNumProjects(EventSystem* eventSystem, int* count);
Result eventSystemGetCategory(EventSystem* eventSystem, const char* name, EventCategory** category);
Result eventSystemGetCategoryByIndex(EventSystem* eventSystem, int index, EventCategory** category);
Result eventSystemGetNumCategories(EventSystem* eventSystem, int* count);
Result eventSystemGetGroup(EventSystem* eventSystem, const char* name, bool cacheEvents, EventGroup** group);
Result eventSystemGetEvent(EventSystem* eventSystem, const char* name, EventMode mode, Event* event);
Result eventSystemGetEventBySystemID(EventSystem* eventSystem, unsigned systemId, EventMode mode,
                                     Event* event);
Result eventSystemGetNumEvents(EventSystem* eventSystem, int* count);
// Sound banks handed over by the caller for events to play from; kept by name and instance.
Result eventSystemPreloadFSB(EventSystem* eventSystem, const char* fileName, int streamInstance,
                             Sound* sound);
Result eventSystemUnloadFSB(EventSystem* eventSystem, const char* fileName, int streamInstance);
// kOk when preloaded (sound, when given, receives it), kErrFileNotFound when not.
Result eventSystemGetPreloadedFSB(EventSystem* eventSystem, const char* fileName, int streamInstance,
                                  Sound** sound);

Result eventStart(Event event);
Result eventStop(Event event, bool immediate);
Result eventGetInfo(Event event, int* index, char** name, EventInfo* info);
Result eventSetCallback(Event event, EventCallback callback, void* userData);
// State bits: 0x1 ready, 0x2 loading, 0x4 error, 0x8 playing, 0x10 channels active,
// 0x20 info only, 0x40 starving, 0x80 needs to load.
Result eventGetState(Event event, unsigned* state);
Result eventGetParentGroup(Event event, EventGroup** group);
Result eventGetChannelGroup(Event event, ChannelGroup** group);
Result eventGetParameter(Event event, const char* name, EventParameter* parameter);
Result eventGetParameterByIndex(Event event, int index, EventParameter* parameter);
Result eventGetNumParameters(Event event, int* count);
Result eventGetPropertyByIndex(Event event, int propertyIndex, void* value, bool thisInstance);
Result eventGetProperty(Event event, const char* propertyName, void* value, bool thisInstance);
Result eventSetPropertyByIndex(Event event, int propertyIndex, void* value, bool thisInstance);
Result eventGetNumProperties(Event event, int* count);
Result eventGetCategory(Event event, EventCategory** category);
Result eventSetVolume(Event event, float volume);
Result eventGetVolume(Event event, float* volume);
Result eventSetPitch(Event event, float pitch, int units);
Result eventGetPitch(Event event, float* pitch, int units);
Result eventSetPaused(Event event, bool paused);
Result eventGetPaused(Event event, bool* paused);
Result eventSetMute(Event event, bool mute);
Result eventGetMute(Event event, bool* mute);
Result eventSet3DAttributes(Event event, const Vector* position, const Vector* velocity,
                            const Vector* orientation);
Result eventGet3DAttributes(Event event, Vector* position, Vector* velocity, Vector* orientation);

Result categoryGetInfo(EventCategory* category, int* index, char** name);
Result categoryGetCategory(EventCategory* category, const char* name, EventCategory** child);
Result categoryGetCategoryByIndex(EventCategory* category, int index, EventCategory** child);
Result categoryGetNumCategories(EventCategory* category, int* count);
Result categoryStopAllEvents(EventCategory* category);
Result categorySetVolume(EventCategory* category, float volume);
Result categoryGetVolume(EventCategory* category, float* volume);
Result categorySetPitch(EventCategory* category, float pitch, int units);
Result categoryGetPitch(EventCategory* category, float* pitch, int units);
Result categorySetPaused(EventCategory* category, bool paused);
Result categoryGetPaused(EventCategory* category, bool* paused);
Result categorySetMute(EventCategory* category, bool mute);
Result categoryGetMute(EventCategory* category, bool* mute);
Result categoryGetChannelGroup(EventCategory* category, ChannelGroup** group);

Result groupGetInfo(EventGroup* group, int* index, char** name);
Result groupLoadEventData(EventGroup* group, EventResource resource, EventMode mode);
Result groupFreeEventData(EventGroup* group, Event event, bool waitUntilReady);
Result groupGetGroup(EventGroup* group, const char* name, bool cacheEvents, EventGroup** child);
Result groupGetGroupByIndex(EventGroup* group, int index, bool cacheEvents, EventGroup** child);
Result groupGetParentGroup(EventGroup* group, EventGroup** parent);
Result groupGetParentProject(EventGroup* group, EventProject** project);
Result groupGetNumGroups(EventGroup* group, int* count);
Result groupGetEvent(EventGroup* group, const char* name, EventMode mode, Event* event);
Result groupGetEventByIndex(EventGroup* group, int index, EventMode mode, Event* event);
Result groupGetNumEvents(EventGroup* group, int* count);

Result parameterGetInfo(EventParameter parameter, int* index, char** name);
Result parameterGetRange(EventParameter parameter, float* minimum, float* maximum);
Result parameterSetValue(EventParameter parameter, float value);
Result parameterGetValue(EventParameter parameter, float* value);
Result parameterSetVelocity(EventParameter parameter, float velocity);
Result parameterGetVelocity(EventParameter parameter, float* velocity);
Result parameterSetSeekSpeed(EventParameter parameter, float speed);
Result parameterGetSeekSpeed(EventParameter parameter, float* speed);
Result parameterKeyOff(EventParameter parameter);

Result projectRelease(EventProject* project);
Result projectStopAllEvents(EventProject* project, bool immediate);
Result projectGetInfo(EventProject* project, int* index, char** name);
Result projectGetGroup(EventProject* project, const char* name, bool cacheEvents, EventGroup** group);
Result projectGetGroupByIndex(EventProject* project, int index, bool cacheEvents, EventGroup** group);
Result projectGetNumGroups(EventProject* project, int* count);
Result projectGetEvent(EventProject* project, const char* name, EventMode mode, Event* event);
Result projectGetEventByProjectID(EventProject* project, unsigned projectId, EventMode mode, Event* event);
Result projectGetNumEvents(EventProject* project, int* count);

} // namespace vxa
