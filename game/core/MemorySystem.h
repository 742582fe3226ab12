#pragma once
// The game's named memory pools by device class, the engine memory settings written before
// the Core starts, and the out-of-memory report. Sizes are the device's times one host
// factor (pointers and headers double on this 64-bit host).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "game/core/GameAlloc.h"

namespace Vyx::Core {
class kqMemoryPoolFrame;
}

namespace Vyx::Game {

enum EMemoryPoolID : int32_t
{
    MP_BOOTSTRAP = 38,
    MP_ANIMATION = 39,
    MP_ARCHIVE = 40,
    MP_AUDIO = 41,
    MP_AVATAR = 42,
    MP_CHALLENGES = 43,
    MP_ORBWEAVE = 44,
    MP_FONT = 45,
    MP_GAMEPLAY = 46,
    MP_GRAPHICS_2D = 47,
    MP_GRAPHICS_SYS = 48,
    MP_IMAGE = 49,
    MP_LOCALIZATION = 50,
    MP_MODEL = 51,
    MP_PERMANENT = 52,
    MP_SHADER = 53,
    MP_SONGLIST = 54,
    MP_SPRITE_CACHE = 55,
    MP_STORE = 56,
    MP_TEMPORARY = 57,
    MP_VENUE = 58,
    MP_VERTEX = 59,
    MP_MAX_POOL = 60,
    MP_POOL_COUNT = 22,
};

struct GamePoolSpec
{
    EMemoryPoolID id;
    const char* name;
    bool forked;
    uint32_t lowSize, highSize;           // bytes on the device
    uint32_t lowSmallSize, highSmallSize; // forked pools only
    uint32_t forkAllocationSize;
};

class MemorySystem
{
public:
    static constexpr size_t kDefaultHostFactor = 2;
    static constexpr int32_t kGamePoolCount = 21;
    static constexpr uint64_t kLowMemoryBytes = 7680000;

    static MemorySystem& getInstance();
    static const GamePoolSpec* getPoolSpecs(); // kGamePoolCount rows, in configuration order

    void setHighEnd(bool highEnd) { _highEnd = highEnd; }
    bool isHighEnd() const { return _highEnd; }
    void setHostFactor(size_t factor) { _factor = factor ? factor : 1; }
    size_t getHostFactor() const { return _factor; }
    void setMemoryPrinting(bool on) { _memoryPrinting = on; }
    bool isMemoryPrinting() const { return _memoryPrinting; }

    // The pool size for this device class and host; 0 for an identifier without a pool.
    size_t getPoolSize(int32_t id) const;
    // A forked pool's inner pool and the largest request it takes, for this device class
    // and host (both scale like the pool); 0 for a pool that is not forked.
    size_t getSmallPoolSize(int32_t id) const;
    size_t getForkAllocationSize(int32_t id) const;

    // Before the Core starts: engine pool sizes for the device class, the failure report.
    void writeEngineSettings();
    // After the Core starts: the 21 game pools. False when one could not be made.
    bool createPools();
    void destroyPools();
    // After the Core stopped: the regions of the pools, which have all ended by then.
    void freePoolRegions();
    GamePool* getPool(int32_t id) const;
    // Off: a failed allocation of that game pool answers null without the out-of-memory
    // report (a load that recovers on its own); any thread.
    static void setPoolReportEnabled(int32_t id, bool on);

    // The game's memory frame: the 21 identifiers onto their pools and the engine's
    // identifiers 22, 24, 10, 16 and 20 onto the audio, temporary, graphics-system, vertex
    // and permanent pools, pushed on the calling thread and captured as every later thread's
    // start. False without a memory context.
    bool installFrame();
    // Shut-down: the frame goes and the thread's frames are captured again.
    void resetAliases();
    // Loads that name a pool: engine identifiers 24 and 16 and identifier 1 ("System") go
    // to it until endPoolForLoading.
    bool usePoolForLoading(GamePool* pool);
    void endPoolForLoading();

    // Used bytes, free bytes: 0 for an identifier without a pool.
    size_t getUsedBytes(int32_t id) const;
    size_t getFreeBytes(int32_t id) const;

    static std::string outOfMemoryText(const char* poolName, int32_t index, size_t request, size_t allocated,
                                       size_t size);
    // Where the report goes (empty: the engine's error report, "%s").
    using ReportSink = std::function<void(const std::string&)>;
    static ReportSink setReportSink(ReportSink sink);

    // MemAvailable of the host below 7680000 bytes; false when it cannot be read.
    static bool isSystemMemoryLow(const char* meminfoPath = "/proc/meminfo");
    static uint64_t availableSystemMemory(const char* meminfoPath = "/proc/meminfo");

    static void logMilestone(const char*) {}
    static void logCheckpoint(const char*) {}
    static void reportPoolById(int32_t) {}

private:
    MemorySystem() = default;
    bool _highEnd = true;
    bool _memoryPrinting = false;
    size_t _factor = kDefaultHostFactor;
    GamePool* _pools[MP_MAX_POOL - MP_BOOTSTRAP] = {};
    void* _regions[MP_MAX_POOL - MP_BOOTSTRAP] = {};
    Core::kqMemoryPoolFrame* _frame = nullptr;
};

} // namespace Vyx::Game
