/*
 * Builds the game's memory pools from one size table and routes allocation identifiers to them
 * through a memory frame. writeEngineSettings() comes before the Core starts, then createPools(),
 * then installFrame(), which can only route to pools that exist by then. Shut-down runs the other
 * way: resetAliases(), destroyPools(), and freePoolRegions() once the Core has stopped. Failed
 * allocations come back through a callback that skips pools marked quiet and otherwise sends a
 * text to the replaceable sink or the engine's error report. The device class and host factor must
 * be set before the sizes are read.
 */
#include "game/core/MemorySystem.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/memory/kqHeapMemoryPool.h"
#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"
#include "game/core/GameLog.h"
#include "game/core/LockedHook.h"

namespace Vyx::Game {

using namespace Vyx::Core;

namespace {

// Row order is the order in which createPools() builds the pools, not identifier order, so rows
// are looked up by id. With the default factor 2, MP_AUDIO gets 3145728 bytes, an inner pool of
// 125828 bytes and a fork allocation size of 4096.
const GamePoolSpec kSpecs[MemorySystem::kGamePoolCount] = {
    {MP_AUDIO, "MP_AUDIO", true, 1572864, 1572864, 62914, 62914, 2048},
    {MP_TEMPORARY, "MP_TEMPORARY", false, 1048576, 1048576, 0, 0, 0},
    {MP_CHALLENGES, "MP_CHALLENGES", false, 1782579, 2097152, 0, 0, 0},
    {MP_GRAPHICS_SYS, "MP_GRAPHICS_SYS", true, 629145, 838860, 524288, 629145, 16384},
    {MP_ANIMATION, "MP_ANIMATION", false, 786432, 838860, 0, 0, 0},
    {MP_SHADER, "MP_SHADER", false, 209715, 629145, 0, 0, 0},
    {MP_LOCALIZATION, "MP_LOCALIZATION", false, 681574, 786432, 0, 0, 0},
    {MP_ORBWEAVE, "MP_ORBWEAVE", false, 367001, 367001, 0, 0, 0},
    {MP_GAMEPLAY, "MP_GAMEPLAY", false, 314572, 314572, 0, 0, 0},
    {MP_FONT, "MP_FONT", false, 209715, 209715, 0, 0, 0},
    {MP_SPRITE_CACHE, "MP_SPRITE_CACHE", false, 262144, 262144, 0, 0, 0},
    {MP_ARCHIVE, "MP_ARCHIVE", false, 262144, 367001, 0, 0, 0},
    {MP_MODEL, "MP_MODEL", false, 262144, 262144, 0, 0, 0},
    {MP_VENUE, "MP_VENUE", false, 209715, 209715, 0, 0, 0},
    {MP_PERMANENT, "MP_PERMANENT", false, 157286, 209715, 0, 0, 0},
    {MP_AVATAR, "MP_AVATAR", false, 157286, 209715, 0, 0, 0},
    {MP_SONGLIST, "MP_SONGLIST", false, 157286, 209715, 0, 0, 0},
    {MP_GRAPHICS_2D, "MP_GRAPHICS_2D", false, 104857, 104857, 0, 0, 0},
    {MP_STORE, "MP_STORE", false, 104857, 104857, 0, 0, 0},
    {MP_IMAGE, "MP_IMAGE", false, 52428, 52428, 0, 0, 0},
    {MP_VERTEX, "MP_VERTEX", false, 52428, 52428, 0, 0, 0},
};

// Engine identifiers whose allocations go to a game pool, with the alias they carry.
struct Redirection
{
    int32_t engineId;
    EMemoryPoolID pool;
    const char* alias;
};
const Redirection kRedirections[] = {
    {22, MP_AUDIO, "Audio"},         {24, MP_TEMPORARY, "Temporary"}, {10, MP_GRAPHICS_SYS, "GraphicsSys"},
    {16, MP_VERTEX, "Vertex"},       {20, MP_PERMANENT, "Permanent"},
};

LockedHook<MemorySystem::ReportSink> reportHook;

// Null for an identifier without a row, such as MP_BOOTSTRAP or an engine identifier; the size
// getters turn that into 0.
const GamePoolSpec* specOf(int32_t id)
{
    for (const GamePoolSpec& spec : kSpecs)
        if (spec.id == id)
            return &spec;
    return nullptr;
}

// Pools whose failed allocations are answered with null, unreported (a load that recovers).
std::atomic<uint64_t> quietPools{0};

// The failure event carries a pool, not an identifier, so each quiet bit is matched back to its
// pool by address. Bit n stands for identifier 38 + n: MP_AUDIO (41) is bit 3. With no quiet pools
// the loop ends before its first lookup.
bool isQuiet(const kqMemoryPool* pool)
{
    const uint64_t quiet = quietPools.load(std::memory_order_acquire);
    for (int32_t id = MP_BOOTSTRAP + 1; quiet && pool && id < MP_MAX_POOL; ++id)
        if ((quiet >> (id - MP_BOOTSTRAP)) & 1 && MemorySystem::getInstance().getPool(id) == pool)
            return true;
    return false;
}

// Installed as the engine's failure callback by writeEngineSettings(). An event without a pool is
// still reported, with the name "?", index -1 and zero sizes.
void outOfMemoryReport(const kqMemoryEvent& event)
{
    const kqMemoryPool* pool = event.pool;
    if (isQuiet(pool))
        return;
    std::string text = MemorySystem::outOfMemoryText(pool ? pool->getName() : "?", pool ? pool->getPoolIndex() : -1,
                                                     event.size, pool ? pool->getTotalAllocated() : 0,
                                                     pool ? pool->getSize() : 0);
    if (MemorySystem::ReportSink sink = reportHook.get())
        sink(text);
    else
        kqReportHandler::reportError("%s", text.c_str());
}

} // namespace

MemorySystem& MemorySystem::getInstance()
{
    static MemorySystem system;
    return system;
}

const GamePoolSpec* MemorySystem::getPoolSpecs() { return kSpecs; }

size_t MemorySystem::getPoolSize(int32_t id) const
{
    const GamePoolSpec* spec = specOf(id);
    // The table value is widened to size_t before the multiplication, so a large host factor does
    // not wrap in 32 bits.
    return spec ? size_t(_highEnd ? spec->highSize : spec->lowSize) * _factor : 0;
}

size_t MemorySystem::getSmallPoolSize(int32_t id) const
{
    const GamePoolSpec* spec = specOf(id);
    return spec && spec->forked ? size_t(_highEnd ? spec->highSmallSize : spec->lowSmallSize) * _factor : 0;
}

size_t MemorySystem::getForkAllocationSize(int32_t id) const
{
    const GamePoolSpec* spec = specOf(id);
    return spec && spec->forked ? size_t(spec->forkAllocationSize) * _factor : 0;
}

void MemorySystem::writeEngineSettings()
{
    // The engine's own pools only grow here: this host's built-in sizes already exceed the
    // device's, and a smaller pool would not start the Core.
    kqCoreParameters& p = kqGetCoreParameters();
    // The products are formed in 64 bits and compared before they are narrowed to the engine's
    // 32-bit fields. At the high end with factor 2 the candidates are 10485760 and 21915238 bytes;
    // a larger value already set by the engine stays.
    int64_t staticSize = int64_t(_highEnd ? 5242880 : 2411724) * int64_t(_factor);
    int64_t defaultSize = int64_t(_highEnd ? 10957619 : 9437184) * int64_t(_factor);
    if (staticSize > p.staticPoolSize)
        p.staticPoolSize = int32_t(staticSize);
    if (defaultSize > p.defaultPoolSize)
        p.defaultPoolSize = int32_t(defaultSize);
    kqGetMemorySettings().failureCallback = &outOfMemoryReport;
}

// One failed pool does not stop the rest: the result turns false and the loop goes on. Slots
// already filled are skipped, so a second call tries just the pools that are still absent.
bool MemorySystem::createPools()
{
    bool ok = true;
    for (const GamePoolSpec& spec : kSpecs)
    {
        GamePool*& slot = _pools[spec.id - MP_BOOTSTRAP];
        if (slot)
            continue;
        // Each pool's region is platform memory of its own, beside the engine's pools. The pool
        // ends with its last reference (frames copied by other threads hold some); the regions go
        // once the Core has stopped.
        size_t size = getPoolSize(spec.id);
        // aligned_alloc wants a size that is a multiple of the alignment, so the region is rounded
        // up while the pool keeps the exact size. MP_ANIMATION at the high end with factor 2 asks
        // for 1677720 bytes and gets a region of 1677728.
        void* region = aligned_alloc(16, (size + 15) & ~size_t(15));
        kqHeapMemoryPool* pool = nullptr;
        bool configured = false;
        if (region && spec.forked)
        {
            // Small requests go to an inner pool carved from the pool's own region.
            auto* forked = kqNewInPool<kqForkedMemoryPool>(nullptr);
            configured = forked && forked->setSmallPool(uint32_t(getSmallPoolSize(spec.id)),
                                                        uint32_t(getForkAllocationSize(spec.id))) == kSuccess;
            pool = forked;
        }
        else if (region)
        {
            pool = kqNewInPool<kqHeapMemoryPool>(nullptr);
            configured = pool != nullptr;
        }
        if (pool)
            pool->setName(spec.name);
        // Thread safety, as the pool options ask: the audio kit's and the file worker's threads
        // allocate from the pools their engine identifiers are sent to. Set before activation,
        // so a forked pool's inner pool shares the lock.
        if (configured)
        {
            // The engine takes a lock only while its start-up flag is up, as it does for its
            // own Default pool.
            kqMemorySettings& settings = kqGetMemorySettings();
            bool started = settings.started;
            settings.started = true;
            configured = pool->setLocking(true) == kSuccess;
            // The flag goes back to its earlier value whether or not the lock was made, so the
            // rest of the engine sees no change in its start-up state.
            settings.started = started;
        }
        if (!configured || pool->setMemory(region, size) != kSuccess || pool->activate() != kSuccess)
        {
            VQ_ERROR("MemorySystem", "pool %s of %zu bytes could not be made", spec.name, size);
            // The pool goes before its region, since it may already have been given that memory.
            // The slot stays null, so getPool() answers null for this identifier.
            kqReleasePool(pool);
            free(region);
            ok = false;
            continue;
        }
        _regions[spec.id - MP_BOOTSTRAP] = region;
        slot = pool;
    }
    return ok;
}

void MemorySystem::destroyPools()
{
    // The owner lets go; a frame another thread still holds keeps its pool until it goes.
    for (GamePool*& slot : _pools)
        if (slot)
        {
            kqReleasePool(slot);
            slot = nullptr;
        }
}

void MemorySystem::freePoolRegions()
{
    for (void*& region : _regions)
    {
        free(region);
        // Cleared so that a second call frees null, which does nothing, and createPools() can fill
        // the entry again.
        region = nullptr;
    }
}

// Refuses when a frame is already installed, so the game frame is pushed once until resetAliases()
// clears it. A pool that could not be made is passed over, and its identifier keeps what the new
// frame held for it.
bool MemorySystem::installFrame()
{
    kqMemoryContext* context = kqMemoryContext::get();
    if (!context || _frame)
        return false;
    if (context->createMemoryPoolFrame(&_frame, nullptr, MP_MAX_POOL) != kSuccess || !_frame)
    {
        _frame = nullptr;
        return false;
    }
    for (const GamePoolSpec& spec : kSpecs)
        if (GamePool* pool = getPool(spec.id))
            _frame->set(spec.id, pool, spec.name);
    for (const Redirection& r : kRedirections)
        if (GamePool* pool = getPool(r.pool))
            _frame->set(r.engineId, pool, r.alias);
    if (context->pushMemoryPoolFrame(_frame) != kSuccess)
    {
        // A frame that was not pushed belongs to no thread's list, so it is deleted here.
        kqDeleteInPool(_frame);
        _frame = nullptr;
        return false;
    }
    // Captured after the push, so that the captured state includes the game's frame.
    context->captureDefaultFrameManager();
    return true;
}

// Must run on the thread that called installFrame(), with loads begun by usePoolForLoading()
// already ended: the pop names no frame and takes the latest one of the calling thread.
void MemorySystem::resetAliases()
{
    kqMemoryContext* context = kqMemoryContext::get();
    if (!context || !_frame)
        return;
    // Each identifier is set to the pool it already has, so only the alias changes.
    for (int32_t id = MP_BOOTSTRAP; id < MP_MAX_POOL; ++id)
        _frame->set(id, _frame->getPool(id), "");
    context->popMemoryPoolFrame(); // the thread's list deletes the frame it held
    context->captureDefaultFrameManager();
    // The pop has ended the frame, so the pointer must not be used again; null also lets
    // installFrame() run once more.
    _frame = nullptr;
}

// A true result must be matched by one endPoolForLoading() on the same thread. After false nothing
// was pushed, and an extra end would pop somebody else's frame.
bool MemorySystem::usePoolForLoading(GamePool* pool)
{
    kqMemoryContext* context = kqMemoryContext::get();
    kqMemoryPoolFrame* frame = nullptr;
    if (!context || !pool || context->createMemoryPoolFrame(&frame, nullptr, MP_MAX_POOL) != kSuccess || !frame)
        return false;
    frame->set(24, pool, "");
    frame->set(16, pool, "");
    frame->set(1, pool, "System");
    if (context->pushMemoryPoolFrame(frame) == kSuccess)
        return true; // the thread's frame list holds it until endPoolForLoading
    kqDeleteInPool(frame);
    return false;
}

void MemorySystem::endPoolForLoading()
{
    if (kqMemoryContext* context = kqMemoryContext::get())
        context->popMemoryPoolFrame();
}

// The range check also keeps the shift within bits 1 to 21. Atomic and/or change one bit each, so
// threads switching different pools do not undo each other.
void MemorySystem::setPoolReportEnabled(int32_t id, bool on)
{
    if (id <= MP_BOOTSTRAP || id >= MP_MAX_POOL)
        return;
    const uint64_t bit = uint64_t(1) << (id - MP_BOOTSTRAP);
    if (on)
        quietPools.fetch_and(~bit, std::memory_order_acq_rel);
    else
        quietPools.fetch_or(bit, std::memory_order_acq_rel);
}

// Guards the array index for the other getters: 39 to 59 are looked up, while 38, 60 and engine
// identifiers give null. A pool that was not made is null too.
GamePool* MemorySystem::getPool(int32_t id) const
{
    return id > MP_BOOTSTRAP && id < MP_MAX_POOL ? _pools[id - MP_BOOTSTRAP] : nullptr;
}

size_t MemorySystem::getUsedBytes(int32_t id) const
{
    GamePool* pool = getPool(id);
    return pool ? pool->getSize() - pool->getFreeSize() : 0;
}

size_t MemorySystem::getFreeBytes(int32_t id) const
{
    GamePool* pool = getPool(id);
    return pool ? pool->getFreeSize() : 0;
}

// Kilobytes are rounded down, so a request of 1500 bytes reads "1 kb"; the exact byte count stands
// beside it. A very long pool name cuts the text at 511 characters.
std::string MemorySystem::outOfMemoryText(const char* poolName, int32_t index, size_t request, size_t allocated,
                                          size_t size)
{
    char text[512];
    snprintf(text, sizeof text, "OUT OF MEMORY\nPool: %s  Index: %d\nRequest: %zu bytes (%zu kb)\nAllocated: %zu kb of %zu kb",
             poolName ? poolName : "?", int(index), request, request / 1024, allocated / 1024, size / 1024);
    return text;
}

MemorySystem::ReportSink MemorySystem::setReportSink(ReportSink sink) { return reportHook.set(std::move(sink)); }

uint64_t MemorySystem::availableSystemMemory(const char* meminfoPath)
{
    FILE* f = fopen(meminfoPath, "r");
    if (!f)
        return 0;
    char line[256];
    uint64_t kb = 0;
    bool found = false;
    // Lines that do not begin with the label convert nothing and are passed over, so the position
    // of the entry in the file does not matter.
    while (!found && fgets(line, sizeof line, f))
        found = sscanf(line, "MemAvailable: %" SCNu64 " kB", &kb) == 1;
    fclose(f);
    return found ? kb * 1024 : 0;
}

bool MemorySystem::isSystemMemoryLow(const char* meminfoPath)
{
    uint64_t available = availableSystemMemory(meminfoPath);
    // Zero is the answer for an unreadable file and must not count as low. The limit equals 7500
    // kB: 7499 kB is low, 7500 kB is not.
    return available != 0 && available < kLowMemoryBytes;
}

} // namespace Vyx::Game
