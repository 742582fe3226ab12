#pragma once
// The engine's audio context: one singleton that starts the audio kit (its low-level system
// and its event system) on engine memory pools and engine files, holds the kit's two top
// objects, creates sounds, DSPs and groups, and carries one thin operation per kit call.
// On this platform every context made through its meta object is a kqZorvaAudioContext.
#include "engine/audio/context/kqAudioEnums.h"
#include "engine/audio/context/kqAudioShapes.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/object/kqSingleton.h"

namespace Vyx::Display
{
class kqWindow;
}

namespace Vyx::Core
{
class kqMemoryPool;
}

namespace Vyx::Audio
{

class kqSound;
class kqAudioContext;

// The kit's two top objects of a context (null for a null context).
kqKitSystem* kqSys(const kqAudioContext* context);
kqKitEventSystem* kqEvs(const kqAudioContext* context);

// The game's callback for an event; the library's trampoline calls it from the kit.
using kqEventCallback = int32_t (*)(kqEventHandle event, int32_t type, void* param1, void* param2);

// The version both kit systems must report at least.
inline constexpr uint32_t kqRequiredKitVersion = 0x42907;

class kqAudioContext : public Core::kqSingleton
{
    KQ_DECLARE_CLASS(kqAudioContext, Core::kqSingleton)
public:
    void* _eventSystem;               // the kit event system; null while not initialised
    void* _system;                    // its low-level system; null while not initialised
    int32_t _maxChannels;
    int32_t _fileBlockSize;
    int32_t _softwareChannels;
    int32_t _streamBufferSize;        // in _streamBufferUnits
    int32_t _dspBufferSize;           // 0 or less: the kit's own
    int32_t _dspBufferCount;          // 0 or less: the kit's own
    int32_t _maxInputChannels;
    StreamBufferUnits _streamBufferUnits;
    bool _usePrologic;
    bool _useRightHanded;
    void* _extraDriverData;
    bool _diskBusy;
    Display::kqWindow* _window;
    int32_t _readTimeStat;            // a statistic handle the context never updates

    void userRelease() override;
    void userInstantiate(bool fromFile) override;

    // Own virtual operations, in slot order.
    virtual Core::kqResult initEventSystem();
    virtual Core::kqResult initialize();
    virtual int32_t shutdown();

    void update();
    int32_t setDebugLevel(int32_t level);
    void setLocked(bool busy);
    bool isInitialized() const { return _eventSystem != nullptr; }

    // The pool the kit's memory-type word picks (first matching row: 0x800000 Temporary,
    // 0x100000 Auxiliary, 0x400000 VRAM, else Audio), as resolved at initialize.
    static Core::kqMemoryPool* getMemoryPoolForKitType(uint32_t type);
    // The kit's mode word for ModeFlags bits (createStream adds 0x10000 to a stream, a memory
    // sound 0x800).
    static uint32_t getKitMode(int32_t flags, bool createStream, bool fromMemory);
    // The DSP type tables: engine 0 to 15 to the kit's numbers and back (others give 0).
    static int32_t getKitDSPType(int32_t engineType);
    static int32_t getEngineDSPType(int32_t kitType);
    static int32_t getKitEventProperty(int32_t engineProperty);
    static int32_t getKitSpeaker(int32_t engineSpeaker);
    static int32_t getKitEventMode(bool infoOnly, bool nonBlocking);

    // Sounds. Each is created in the context's pool; null when the kit fails.
    static kqSound* createSound(kqAudioContext* context, const char* name, int32_t flags, int32_t codec);
    static kqSound* createSoundFromMemory(kqAudioContext* context, const void* data, uint32_t length,
                                          int32_t flags, int32_t codec);
    static kqSound* createStream(kqAudioContext* context, const char* name, uint32_t offset, uint32_t length,
                                 int32_t flags, int32_t codec);

    // DSPs.
    static kqKitDSP* createDSPByType(kqAudioContext* context, int32_t engineType);
    static kqKitDSP* createDSP(kqAudioContext* context, kqKitDSPReadCallback read, void* userData);
    static int32_t getDSPType(kqKitDSP* dsp);
    static Core::kqResult playDSP(Core::kqResult* result, kqKitDSP* dsp, bool paused, kqChannelHandle* channel);

    // Rows that fill or map more than one word.
    static int32_t getMemoryStats(kqAudioContext* context, int32_t* current, int32_t* maximum);
    static kqKitGeometry* loadGeometry(kqAudioContext* context, const void* data, int32_t size);
    static Core::kqResult preloadFSB(Core::kqResult* result, kqAudioContext* context, const char* fileName,
                                     int32_t streamInstance, kqSound* sound);
    static bool isFSBPreloaded(kqAudioContext* context, const char* fileName, int32_t streamInstance);
    static kqKitEventProject* loadEventProjectFromMemory(kqAudioContext* context, const void* data, int32_t length,
                                                         kqKitEventProject** project);
    static int32_t getEventIndex(kqEventHandle event);
    static const char* getEventName(kqEventHandle event);
    static uint32_t getEventInfoWord4(kqEventHandle event);
    static uint32_t getEventInfoWord8(kqEventHandle event);
    static uint32_t getEventInfoWord12(kqEventHandle event);
    static uint32_t getEventInfoWord16(kqEventHandle event);
    static uint32_t getEventInfoWord40(kqEventHandle event);
    static int32_t setEventCallback(kqEventHandle event, kqEventCallback callback);
    static int32_t getEventPropertyByIndex(uint32_t* value, kqEventHandle event, int32_t property, bool thisInstance);
    static uint32_t getEventPropertyValue(kqEventHandle event, int32_t property, bool thisInstance);
    static int32_t setEventPropertyByIndex(kqEventHandle event, int32_t property, uint32_t value, bool thisInstance);
    static int32_t getSoundGroupMaxAudibleBehavior(kqKitSoundGroup* group);

    // The one-call rows.
#define KQ_AUDIO_STORAGE static
#define KQ_AUDIO_ROWS "engine/audio/context/kqAudioWrappers.inl"
#include "engine/audio/context/kqAudioDeclareRows.inl"

protected:
    // Lets go of what a start-up made before it failed: the event system and the system.
    void releaseKit();
};

// The platform's context: adds the kit's 12-byte platform driver record.
class kqZorvaAudioContext : public kqAudioContext
{
    KQ_DECLARE_CLASS(kqZorvaAudioContext, kqAudioContext)
public:
    void* _driverData;

    Core::kqResult initEventSystem() override;
    int32_t shutdown() override;
};

// Ensures kqZorvaAudioContext, kqSound and kqAudioContext, in that order.
void registerAudioLibraryClasses();

// The kit's memory and file callbacks (the kit calls them from its own threads too).
void* audioKitAlloc(unsigned size, vxa::MemoryType type);
void* audioKitRealloc(void* block, unsigned size, vxa::MemoryType type);
void audioKitFree(void* block, vxa::MemoryType type);
vxa::Result audioKitFileOpen(const char* name, int unicode, unsigned* size, void** handle, void** userData);
vxa::Result audioKitFileClose(void* handle, void* userData);
vxa::Result audioKitFileRead(void* handle, void* buffer, unsigned size, unsigned* read, void* userData);
vxa::Result audioKitFileSeek(void* handle, unsigned position, void* userData);

} // namespace Vyx::Audio
