// Index formats: the shared formats by name ("i16_zorva"), their sizes and slots.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/strings/kqObjectHandleManager.h"
#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/gfx/device/vertex/kqVertexFormatOps.h"

namespace Vyx::Gfx
{

using Core::kFailure;
using Core::kSuccess;

namespace
{
// createFromName binds formats in this handle namespace and lookup searches it, so both must use
// the same one.
const char kNamespace[] = "indexformats";
// The rest of each KQ_GFX_PLATFORM name after its prefix, by value.
const char* const kPlatformNames[] = {"DEFAULT", "DX", "WII", "PS2_DEPRECATED", "ZORVA",
                                      "XENON",   "PS3", "OSX", "MAX"};
// Never destroyed: a Core stopped by an exit handler registered before the first format was
// made runs releaseAll after every static made later is gone, so a plain static list was
// read after its end. releaseAll hands its buffer back, so nothing is held between Cores.
std::vector<kqIndexFormat*>& createdFormats()
{
    static auto* formats = new std::vector<kqIndexFormat*>;
    return *formats;
}
// Whether this Core's shut-down already calls releaseAll.
bool gReleaseAtShutdown = false;

// An alignment of 0 or 1 leaves v as it is, which also avoids a division by zero. The alignment
// need not be a power of two: 40 with 32 gives 71 / 32 = 2, times 32, so 64.
uint64_t roundUp(uint64_t v, uint64_t a) { return a > 1 ? (v + a - 1) / a * a : v; }

bool sameNoCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (std::tolower(uint8_t(*a)) != std::tolower(uint8_t(*b)))
            return false;
    return *a == *b;
}

// With a handle manager the bound names decide. Without one, the created formats are searched by
// the name that their width and platform spell. The name must not be null.
kqIndexFormat* lookup(const char* name)
{
    if (Core::kqObjectHandleManager* handles = Core::kqObjectHandleManager::getCurrent())
    {
        Core::kqObject* o =
            handles->lookupHandle(Core::kqHandleName(Core::kqName(kNamespace), Core::kqName(name))).getObject();
        return o && o->getMeta() && o->getMeta()->isOfType(kqIndexFormat::getClassMetaSafe())
                   ? static_cast<kqIndexFormat*>(o)
                   : nullptr;
    }
    for (kqIndexFormat* f : createdFormats())
    {
        char own[32];
        if (kqGfxPlatformTypeString(f->getWidth(), f->_platform, own) && std::strcmp(own, name) == 0)
            return f;
    }
    return nullptr;
}
} // namespace

// Width 2 on the default platform gives "i16", and a platform adds its lower-case suffix. The
// range test also guards the index into kPlatformNames. Bad input leaves the name empty.
bool kqGfxPlatformTypeString(uint32_t width, int32_t platform, char (&name)[32])
{
    name[0] = 0;
    if ((width != 1 && width != 2 && width != 4) || platform < 0 || platform > kqPlatformMax)
        return false;
    int n = std::snprintf(name, sizeof(name), "i%u", width * 8);
    if (platform != kqPlatformDefault)
    {
        name[n++] = '_';
        for (const char* c = kPlatformNames[platform]; *c && n < 31; ++c)
            name[n++] = char(std::tolower(uint8_t(*c)));
        name[n] = 0;
    }
    return true;
}

// Parses the bit count and the optional platform suffix, then makes, binds and lists a new format.
// It does not look for an existing format of that name, so callers check first, as createAll does
// through lookup.
kqIndexFormat* kqIndexFormat::createFromName(const char* name)
{
    if (!name || name[0] != 'i')
        return nullptr;
    uint32_t bits = 0;
    const char* c = name + 1;
    // The cap keeps a long run of digits from overflowing: "i1600" stops at 160 and is refused by
    // the width test.
    for (; *c >= '0' && *c <= '9' && bits < 100; ++c)
        bits = bits * 10 + uint32_t(*c - '0');
    if (bits != 8 && bits != 16 && bits != 32)
        return nullptr;
    int32_t platform = kqPlatformDefault;
    if (*c == '_')
    {
        platform = -1;
        for (int32_t p = 0; p <= kqPlatformMax; ++p)
            if (sameNoCase(c + 1, kPlatformNames[p]))
                platform = p;
        // The default platform has no suffix: "i16_default" names nothing.
        if (platform < 0 || platform == kqPlatformDefault)
            return nullptr;
    }
    else if (*c)
        return nullptr;
    auto* f = kqIndexFormat::instantiateFromPool(Core::kqGetMemoryPool(kqGeometryObjectPoolId));
    if (!f)
        return nullptr;
    f->_indexType = KQ_INDEX_TYPE(bits / 8);
    f->_platform = KQ_GFX_PLATFORM(platform);
    if (platform == kqPlatformWii)
        f->_headerSize = 4, f->_alignment = 32;
    // The format is bound under the name built from its values, not the one passed in: "i16_ZORVA"
    // is bound as "i16_zorva".
    char own[32];
    kqGfxPlatformTypeString(bits / 8, platform, own);
    if (Core::kqObjectHandleManager* handles = Core::kqObjectHandleManager::getCurrent())
    {
        handles->addNamespace(Core::kqStringRef(kNamespace));
        handles->add(f, Core::kqHandleName(Core::kqName(kNamespace), Core::kqName(own)), false);
    }
    // The Core's shut-down lets go of the formats made in its session.
    if (!gReleaseAtShutdown)
        gReleaseAtShutdown = Core::kqCoreAddShutdownCallback(&kqIndexFormat::releaseAll) == kSuccess;
    // releaseAll drops this reference later, so a caller that only uses the returned pointer must
    // not release it.
    createdFormats().push_back(f); // the creation reference
    return f;
}

kqResult kqIndexFormat::createAll()
{
    struct Row
    {
        int32_t platform;
        uint8_t widths; // bit 0: 8, bit 1: 16, bit 2: 32
    };
    static const Row rows[] = {{kqPlatformDefault, 7}, {kqPlatformDX, 6},    {kqPlatformWii, 7}, {kqPlatformZorva, 6},
                               {kqPlatformXenon, 6},   {kqPlatformPS3, 6},   {kqPlatformOsx, 6}};
    kqResult result = kSuccess;
    for (const Row& row : rows)
        for (uint32_t w = 0; w < 3; ++w)
        {
            // Bit w stands for a width of 1 << w bytes. Mask 6 is binary 110, so it skips the
            // 8-bit format and makes the 16-bit and 32-bit ones.
            if (!(row.widths & (1u << w)))
                continue;
            char name[32];
            kqGfxPlatformTypeString(1u << w, row.platform, name);
            if (!lookup(name) && !createFromName(name))
                result = kFailure;
        }
    return result;
}

void kqIndexFormat::releaseAll()
{
    Core::kqObjectHandleManager* handles = Core::kqObjectHandleManager::getCurrent();
    for (kqIndexFormat* f : createdFormats())
    {
        if (handles)
            handles->unbindObject(f);
        f->release();
    }
    // Swapping with an empty temporary frees the list's buffer too, which clear() would not do.
    std::vector<kqIndexFormat*>().swap(createdFormats());
    gReleaseAtShutdown = false; // the next format made asks the (next) Core again
}

kqIndexFormat* kqIndexFormat::find(const char* name) { return name ? lookup(name) : nullptr; }

// Tries the width asked for, then others on the same platform: 1 goes on to 2 and 4, 2 goes on to
// 4, and 4 goes on to 2. The caller must read the width from the format it gets, and null means
// that none of them exists.
kqIndexFormat* kqIndexFormat::findWithFallback(uint32_t width, int32_t platform)
{
    for (int i = 0; i < 3; ++i)
    {
        char name[32];
        if (kqGfxPlatformTypeString(width, platform, name))
            if (kqIndexFormat* f = find(name))
                return f;
        width = width == 4 ? 2 : width == 2 ? 4 : width == 1 ? 2 : width;
    }
    return nullptr;
}

kqIndexFormat* kqIndexFormat::findForMaxIndex(uint32_t maxIndex)
{
    // The highest value of the 8-bit and 16-bit widths is kept out of use as an index: 254 fits
    // "i8" but 255 takes "i16", and 65535 takes "i32".
    return find(maxIndex <= 254 ? "i8" : maxIndex < 0xFFFF ? "i16" : "i32");
}

uint32_t kqIndexFormat::getWidth() const
{
    const int32_t t = int32_t(_indexType);
    return t == 1 || t == 2 || t == 4 ? uint32_t(t) : 0;
}

uint32_t kqIndexFormat::getIndicesPerVertex(const kqVertexFormat* vertexFormat) const
{
    // Elsewhere one index names the whole vertex. On Wii each counted attribute takes its own
    // index, so a position, a normal and two texture coordinates give 4, and no vertex format
    // gives 0.
    if (_platform != kqPlatformWii)
        return 1;
    uint32_t slots = 0;
    const kqVertexElement* e = vertexFormat ? vertexFormat->getElements() : nullptr;
    for (uint32_t i = 0, n = vertexFormat ? vertexFormat->getElementCount() : 0; i < n; ++i)
    {
        const uint32_t u = e[i]._usage, k = e[i]._usageIndex;
        slots += (u == KQ_VERTEX_USAGE_POSITION && k == 0) || (u == KQ_VERTEX_USAGE_NORMAL && k == 0) ||
                 (u == KQ_VERTEX_USAGE_TEXCOORD && k <= 7) || (u == KQ_VERTEX_USAGE_COLOR && k <= 1);
    }
    return slots;
}

void kqIndexFormat::getDataExtent(uint64_t start, const uint32_t* counts, uint32_t runCount,
                                  const kqVertexFormat* vertexFormat, uint64_t& end, uint64_t& total) const
{
    uint64_t T = 0;
    for (uint32_t i = 0; counts && i < runCount; ++i)
        T += counts[i];
    // Restart indices stand between runs: n - 1 of them, none without runs.
    total = T + (_hasRestartIndices && runCount >= 1 ? runCount - 1 : 0);
    // Each run pays for one header. Two Wii runs of 3 and 5 vertices in 16-bit indices, with 2
    // slots and no restart indices, take 2 * 4 + 2 * 2 * 8 = 40 bytes.
    end = start + uint64_t(runCount) * _headerSize + uint64_t(getIndicesPerVertex(vertexFormat)) * getWidth() * total;
}

uint64_t kqIndexFormat::getDataSize(const uint32_t* counts, uint32_t runCount,
                                    const kqVertexFormat* vertexFormat) const
{
    uint64_t end = 0, total = 0;
    getDataExtent(0, counts, runCount, vertexFormat, end, total);
    return roundUp(end, _alignment);
}

} // namespace Vyx::Gfx
