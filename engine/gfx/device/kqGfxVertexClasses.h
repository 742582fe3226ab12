#pragma once
// Geometry as the render device receives it: vertex and index formats, CPU-side buffers,
// device-side arrays, the per-platform vertex format objects, vertex blenders, vertex data
// descriptions and the record field kinds (vertex elements and streams, the per-platform
// element records, the software-blending cache, fog and copy-destination parameters).
// Declarations with their fields; what the device does with them comes with the device.
#include "engine/core/containers/kqDataList.h"
#include "engine/core/containers/kqObjectList.h"
#include "engine/core/containers/kqPool.h"
#include "engine/core/memory/kqMemoryHandle.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/system/kqNamedObject.h"
#include "engine/gfx/catalogue/kqGfxRecordArray.h"
#include "engine/gfx/device/kqGfxDeviceEnums.h"
#include "engine/math/catalogue/kqMathContainers.h"

namespace Vyx::Gfx
{

using Core::kqMemoryRefValue;
using Core::kqResult;
using Core::kqStringRef;

// An element-typed list of the library (KQ_DECLARE_DATA_LIST with its names qualified).
#define KQ_DECLARE_GFX_DATA_LIST(X, T)                                                                       \
    class X : public ::Vyx::Core::kqTDataList<T>                                                             \
    {                                                                                                        \
        KQ_DECLARE_CLASS_OVER(X, ::Vyx::Core::kqTDataList<T>, ::Vyx::Core::kqDataList)                       \
        X() = default;                                                                                       \
    };

// ---- records and their field kinds -----------------------------------------------------

struct kqVertexElement
{
    uint8_t _type, _stream, _stride, _count, _usage, _usageIndex, _packDataOffset, _packType;
    uint16_t _offset, _freq;
};
struct kqVertexStream
{
    uint32_t _stride;
};
struct kqVertexElementZorva
{
    uint32_t _type, _size;
    char _pad[8];
    Math::kqMatrix44f _scaleOffset;
};
using kqVertexElementOsx = kqVertexElementZorva;
struct kqVertexElementPS3
{
    uint32_t _format;
    uint16_t _freq;
    uint8_t _attributeIndex, _offset;
};
struct kqVertexElementWin32
{
    uint16_t _stream, _offset;
    uint8_t _type, _method, _usage, _usageIndex;
};
struct kqVertexElementXenon
{
    uint16_t _stream, _offset;
    uint32_t _type;
    uint8_t _method, _usage, _usageIndex;
};
struct kqCachedBlendedVertexArray
{
    uint64_t _tag;
    void* _source;
    void* _destination;
};
struct kqFogParams
{
    Math::kqVec4f _color;
    KQ_GFX_FOG_MODE _mode;
    float _near, _far, _density;
};
struct kqCopyRenderDestinationParams
{
    int32_t _textureHandle;
    void* _image;
    int32_t _srcX, _srcY, _width, _height, _destX, _destY;
    KQ_GFX_RENDER_TARGET_INDEX _rdIndex;
};
static_assert(sizeof(kqVertexElement) == 12);
static_assert(sizeof(kqVertexElementZorva) == 80);
static_assert(sizeof(kqFogParams) == 32);

// <Name>MetaField, a record kind, and <Name>ArrayMetaField, _num records (sized by the
// library's one rule, kqGfxRecordArraySize).
#define KQ_GFX_RECORD_KINDS(Name, Record)                                                                    \
    class Name##MetaField : public ::Vyx::Core::kqCompoundMetaField                                          \
    {                                                                                                        \
        KQ_DECLARE_FIELD_KIND(Name##MetaField, ::Vyx::Core::kqCompoundMetaField)                             \
    public:                                                                                                  \
        KQ_COMPOUND_KIND_OF(Record)                                                                          \
    };                                                                                                       \
    KQ_DECLARE_GFX_RECORD_ARRAY_KIND(Name##ArrayMetaField, Name##MetaField, Record)
KQ_GFX_RECORD_KINDS(kqVertexElement, kqVertexElement)
KQ_GFX_RECORD_KINDS(kqVertexStream, kqVertexStream)
KQ_GFX_RECORD_KINDS(kqVertexElementZorva, kqVertexElementZorva)
KQ_GFX_RECORD_KINDS(kqVertexElementOsx, kqVertexElementOsx)
KQ_GFX_RECORD_KINDS(kqVertexElementPS3, kqVertexElementPS3)
KQ_GFX_RECORD_KINDS(kqVertexElementWin32, kqVertexElementWin32)
KQ_GFX_RECORD_KINDS(kqVertexElementXenon, kqVertexElementXenon)
KQ_GFX_RECORD_KINDS(kqCachedBlendedVertexArray, kqCachedBlendedVertexArray)
KQ_GFX_RECORD_KINDS(kqFogParams, kqFogParams)
KQ_GFX_RECORD_KINDS(kqCopyRenderDestinationParams, kqCopyRenderDestinationParams)

// The header record of a compiled console shader (16 bytes), and _num of them.
struct kqPS3ShaderHeader
{
    uint32_t _offsetArrayOffset, _offsetCount, _constantStorageOffset, _constantCount;
};
static_assert(sizeof(kqPS3ShaderHeader) == 16);
KQ_GFX_RECORD_KINDS(kqPS3ShaderHeader, kqPS3ShaderHeader)
#undef KQ_GFX_RECORD_KINDS

// ---- vertex formats --------------------------------------------------------------------

class kqVertexBlender;
class kqVertexFormatPlatform;
struct kqVertexIterator;
struct kqVertexLock;
struct kqIndexLock;

class kqVertexFormat : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqVertexFormat, Core::kqObject)
public:
    uint32_t _vertexSize;
    kqMemoryRefValue _elements; // kqVertexElement records
    kqMemoryRefValue _platformData;
    KQ_GFX_PLATFORM _platform;
    kqVertexFormat* _softwareBlendedFormat;
    kqVertexBlender* _blender;
    bool _dynamic;
    kqVertexFormatPlatform* _platformFormat;
    kqMemoryRefValue _streams; // kqVertexStream records
    uint32_t _hashCode;

    // Vertex formats
    // A new format in the geometry object pool laid out from the table (ended by an element
    // of type KQ_VERTEX_TYPE_UNUSED); null when the layout fails.
    static kqVertexFormat* create(const kqVertexElement* table);
    // The layout with alignment on; the table is copied (end marker included).
    kqResult setElements(const kqVertexElement* table);
    kqResult layout(const kqVertexElement* table, bool align);
    void userInstantiate(bool fromFile) override;
    void computeHashCode();
    // The default part of _platform when the format has none (what a format read from a
    // file gets; done again harmlessly).
    void adoptPlatformPart();
    // Detaches the old part, attaches the new one, rebuilds the software-blended format and
    // the blender; a failing part leaves the format as it was.
    kqResult setPlatform(kqVertexFormatPlatform* part);

    // The table (null when empty), its elements before the end marker, and lookups.
    const kqVertexElement* getElements() const;
    kqVertexElement* getElements();
    uint32_t getElementCount() const;
    const kqVertexElement* findElement(uint32_t usage, uint32_t usageIndex) const;
    // Streams: 0 when every element is in stream 0; the stride of a stream (the vertex
    // size without streams).
    uint32_t getStreamCount() const;
    uint32_t getStreamStride(uint32_t stream) const;
    // The part's stream alignment, else the default platform part's, else 4.
    uint32_t getStreamAlignment() const;
    // Byte offset of a stream's block in data of vertexCount vertices.
    uint64_t getStreamBase(uint32_t stream, uint32_t vertexCount) const;

    // Vertex data bytes for the runs (the part's rule when there is one), in 64 bits:
    // large counts pass 32 bits and are refused where a block is made.
    uint64_t getDataSize(const uint32_t* counts, uint32_t runCount, KQ_GFX_DRAW primitive) const;
    uint8_t* getElementAddress(const kqVertexElement* e, uint32_t vertex, void* data, uint32_t total) const;
    // Null when the element is absent or not packed. The word follows the vertex data at any
    // byte: read and write it with memcpy.
    uint8_t* getPackWordAddress(const kqVertexElement* e, void* data, const uint32_t* counts, uint32_t runCount,
                                 KQ_GFX_DRAW primitive) const;
    // 4 bytes for every fixed-point element.
    uint32_t getPackDataSize() const;
    // An element's scale from its pack word: 1 / 2^s for a fixed-point element whose word
    // exists, else 1; false (scale 1) for a shift of 32 or more, which no value can carry.
    bool getElementScale(const kqVertexElement* e, const void* data, const uint32_t* counts, uint32_t runCount,
                         KQ_GFX_DRAW primitive, float& scale) const;
    // The unpack matrix the device keeps for an element (platforms with GL element records),
    // else null.
    const Math::kqMatrix44f* getPackMatrix(uint32_t elementIndex) const;

    // The first of the 52 types with these flags (bit 0), count and size; 52 when none.
    static int32_t findVertexType(bool isSigned, bool normalized, bool integer, bool whole, int32_t count,
                                  int32_t size);
    static uint32_t getVertexCountForPrimitives(uint32_t primitives, KQ_GFX_DRAW primitive);
    // Component-wise minimum and maximum of an element's scaled values over the data.
    static void getElementRange(uint32_t usage, uint32_t usageIndex, const void* data, const kqVertexFormat* format,
                                const uint32_t* counts, uint32_t runCount, KQ_GFX_DRAW primitive,
                                Math::kqVec4f& minimum, Math::kqVec4f& maximum);
    // The default pack rule: the shift of a fixed-point element over the source data,
    // written into the destination's pack word (the pack type for other elements).
    uint32_t calculateDefaultPackData(const kqVertexElement* e, const void* src, void* dst,
                                      const kqVertexFormat* srcFormat, const uint32_t* counts, uint32_t runCount,
                                      KQ_GFX_DRAW primitive) const;

    // The checks of a format read from a file: the table ends in the end marker inside
    // _elements, every type below 52, every stream below the stream count, offset + size
    // within the stride, _vertexSize the sum of the strides. A report names what and where.
    kqResult check(const char* where) const;
};

// The meta-class of the platform vertex formats: each such class keeps its one shared instance.
class kqVertexFormatPlatformMetaObject : public Core::kqMetaObject
{
    KQ_DECLARE_CLASS(kqVertexFormatPlatformMetaObject, Core::kqMetaObject)
    kqVertexFormatPlatformMetaObject() = default;
    Core::kqObject* _format;
};

// Adapts a format's layout to one graphics platform and prepares vertex data for it.
class kqVertexFormatPlatform : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqVertexFormatPlatform, Core::kqObject)
public:
    // The platform the format serves (a KQ_GFX_PLATFORM value).
    virtual int32_t getPlatform() const { return 0; }
    virtual uint64_t getPlatformDataSize(const kqVertexFormat* format, const uint32_t* counts, uint32_t runCount,
                                         KQ_GFX_DRAW primitive) const;
    virtual bool getPlatformIteratorBegin(const kqVertexFormat*, const kqVertexElement*, const kqVertexLock*,
                                          kqVertexIterator*) const
    {
        return false;
    }
    virtual bool getPlatformIteratorEnd(const kqVertexFormat*, const kqVertexElement*, const kqVertexLock*,
                                        kqVertexIterator*) const
    {
        return false;
    }
    virtual uint32_t getStreamAlignment() const { return 4; }
    virtual kqResult attachToFormat(kqVertexFormat*) const { return Core::kSuccess; }
    virtual kqResult detachFromFormat(kqVertexFormat*) const { return Core::kSuccess; }
    virtual kqResult platformConvert(const kqVertexFormat*, void*, void*, const kqVertexFormat*, unsigned int*,
                                     unsigned int, KQ_GFX_DRAW) const
    {
        return Core::kSuccess;
    }
    virtual kqResult setupBuffer(const kqVertexFormat*, void*, unsigned int*, unsigned int, KQ_GFX_DRAW) const
    {
        return Core::kSuccess;
    }
    // A format with blend weights or indices gets the same format without them.
    virtual kqResult createSoftwareBlendedFormat(kqVertexFormat* format) const;
    virtual uint8_t* getElementAddress(const kqVertexFormat* format, const kqVertexElement* e, uint32_t vertex,
                                       void* data, uint32_t total) const;
    // Forwards its arguments unchanged to the vertex module's pack-data computation, which
    // writes the element's pack word.
    virtual kqResult calculatePackData(const kqVertexFormat* format, const kqVertexElement* element, void* src,
                                       void* dst, const kqVertexFormat* srcFormat, unsigned int* indices,
                                       unsigned int indexCount, KQ_GFX_DRAW draw) const;
    // Only a default format enters the device's per-platform table.
    virtual bool isDefaultPlatformFormat() const { return false; }
};

// The pack-data computation the platform formats forward to; until the device supplies one
// it answers kFailure and touches nothing.
using kqVertexPackDataFunction = kqResult (*)(const kqVertexFormat*, const kqVertexElement*, void*, void*,
                                              const kqVertexFormat*, unsigned int*, unsigned int, KQ_GFX_DRAW);
void kqSetVertexPackDataFunction(kqVertexPackDataFunction f);

#define KQ_DECLARE_VERTEX_FORMAT_PLATFORM(X, Parent, PLATFORM, DEFAULT, ALIGNMENT, ...)                      \
    class X : public Parent                                                                                  \
    {                                                                                                        \
        KQ_DECLARE_CLASS(X, Parent)                                                                          \
    public:                                                                                                  \
        int32_t getPlatform() const override { return PLATFORM; }                                            \
        bool isDefaultPlatformFormat() const override { return DEFAULT; }                                    \
        uint32_t getStreamAlignment() const override { return ALIGNMENT; }                                   \
        __VA_ARGS__                                                                                          \
    };
#define KQ_VERTEX_PLATFORM_ATTACH                                                                            \
    kqResult attachToFormat(kqVertexFormat* format) const override;                                         \
    kqResult detachFromFormat(kqVertexFormat* format) const override;
// The GL parts: element records of GL type, count and unpack matrix.
#define KQ_VERTEX_PLATFORM_GL                                                                                \
    KQ_VERTEX_PLATFORM_ATTACH                                                                                \
    kqResult platformConvert(const kqVertexFormat*, void*, void*, const kqVertexFormat*, unsigned int*,       \
                             unsigned int, KQ_GFX_DRAW) const override;                                      \
    kqResult setupBuffer(const kqVertexFormat*, void*, unsigned int*, unsigned int, KQ_GFX_DRAW) const override;
#define KQ_VERTEX_PLATFORM_WII_SIZE                                                                          \
    uint64_t getPlatformDataSize(const kqVertexFormat* format, const uint32_t* counts, uint32_t runCount,    \
                                 KQ_GFX_DRAW primitive) const override;                                      \
    bool getPlatformIteratorBegin(const kqVertexFormat*, const kqVertexElement*, const kqVertexLock*,        \
                                  kqVertexIterator*) const override;                                         \
    bool getPlatformIteratorEnd(const kqVertexFormat*, const kqVertexElement*, const kqVertexLock*,          \
                                kqVertexIterator*) const override;
KQ_DECLARE_VERTEX_FORMAT_PLATFORM(kqVertexFormatZorva, kqVertexFormatPlatform, 4, true, 4, KQ_VERTEX_PLATFORM_GL)
KQ_DECLARE_VERTEX_FORMAT_PLATFORM(kqVertexFormatOsx, kqVertexFormatPlatform, 7, true, 4, KQ_VERTEX_PLATFORM_GL)
KQ_DECLARE_VERTEX_FORMAT_PLATFORM(kqVertexFormatPS3, kqVertexFormatPlatform, 6, true, 128, KQ_VERTEX_PLATFORM_ATTACH)
KQ_DECLARE_VERTEX_FORMAT_PLATFORM(kqVertexFormatWii, kqVertexFormatPlatform, 2, true, 32,
                                  KQ_VERTEX_PLATFORM_ATTACH KQ_VERTEX_PLATFORM_WII_SIZE)
KQ_DECLARE_VERTEX_FORMAT_PLATFORM(
    kqVertexFormatWiiIndexed, kqVertexFormatWii, 2, false, 32,
    kqResult createSoftwareBlendedFormat(kqVertexFormat* format) const override;
    bool getPlatformIteratorBegin(const kqVertexFormat*, const kqVertexElement*, const kqVertexLock*,
                                  kqVertexIterator*) const override { return false; }
    bool getPlatformIteratorEnd(const kqVertexFormat*, const kqVertexElement*, const kqVertexLock*,
                                kqVertexIterator*) const override { return false; }
    kqResult setupBuffer(const kqVertexFormat*, void*, unsigned int*, unsigned int, KQ_GFX_DRAW) const override {
        return Core::kSuccess;
    })
KQ_DECLARE_VERTEX_FORMAT_PLATFORM(kqVertexFormatWin32, kqVertexFormatPlatform, 1, true, 4, KQ_VERTEX_PLATFORM_ATTACH)
KQ_DECLARE_VERTEX_FORMAT_PLATFORM(kqVertexFormatXenon, kqVertexFormatPlatform, 5, true, 16, KQ_VERTEX_PLATFORM_ATTACH)
#undef KQ_VERTEX_PLATFORM_WII_SIZE
#undef KQ_VERTEX_PLATFORM_GL
#undef KQ_VERTEX_PLATFORM_ATTACH
#undef KQ_DECLARE_VERTEX_FORMAT_PLATFORM

// The device's default platform format per KQ_GFX_PLATFORM (filled by the platform listener).
kqVertexFormatPlatform* kqGetDefaultVertexFormatPlatform(int32_t platform);

// ---- vertex buffers and arrays ---------------------------------------------------------

class kqVertexBuffer : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqVertexBuffer, Core::kqObject)
public:
    uint32_t _vertexCount;
    kqMemoryRefValue _vertexCountArray;
    Core::kqMemoryHandle _data;
    kqVertexFormat* _format;
    KQ_GFX_DRAW _primitiveType;

    // Vertex buffers
    static kqVertexBuffer* create(uint32_t vertexCount, kqVertexFormat* format, KQ_GFX_DRAW primitive);
    static kqVertexBuffer* createStreams(const uint32_t* counts, uint32_t runCount, kqVertexFormat* format,
                                         KQ_GFX_DRAW primitive);
    // Sets the runs and the format (a reference) and answers the block size to allocate:
    // vertex data plus the pack words, in 64 bits (allocateData refuses what a block cannot hold).
    uint64_t configureStreams(const uint32_t* counts, uint32_t runCount, kqVertexFormat* format,
                              KQ_GFX_DRAW primitive);
    uint64_t configure(uint32_t vertexCount, kqVertexFormat* format, KQ_GFX_DRAW primitive);
    kqResult allocateData(uint64_t size);
    uint32_t getRunCount() const;
    uint32_t* getRunCounts() const;
    // Locks the data block (waiting for another holder); failure with a null address
    // without data.
    kqResult lock(kqVertexLock& lock, int32_t lockingType);
    void unlock(kqVertexLock& lock);
    // Repacks the data for another platform part; a failure keeps the old format and data.
    kqResult convertToPlatform(kqVertexFormatPlatform* part);
    kqResult swapByteOrder();
    // Hands the data block to the caller; the buffer keeps none.
    Core::kqMemoryHandle releaseData();
    // The checks of a buffer read from a file: the format's, runs that sum to _vertexCount,
    // a block that holds the data and pack words.
    kqResult check(const char* where) const;
    void userInstantiate(bool fromFile) override;
    void prepareWrite() override;
    void finishWrite() override;
    void finishRead() override;
};
KQ_DECLARE_OBJECT_LIST(kqVertexBufferList, kqVertexBuffer)

class kqVertexArray;

class kqBaseVertexArray : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqBaseVertexArray, Core::kqObject)
public:
    uint32_t _vertexCount;
    void* _vertexCountArray;
    uint32_t _vertexCounts;
    kqVertexFormat* _format;
    KQ_GFX_DRAW _primitiveType;
    uint32_t _size;
    kqVertexBuffer* _buffer;
    void* _platformBuffer;
    kqVertexArray* _softwareBlendedArray;
    uint32_t _softwareBlendedSequenceId;
    uint32_t _cacheFlushSequenceId;
    static bool _discardGeometry; // one value for every vertex array
};

class kqBaseVisualContext;

class kqVertexArray : public kqBaseVertexArray
{
    KQ_DECLARE_CLASS(kqVertexArray, kqBaseVertexArray)
public:
    uint32_t _bufferObject;
    uint16_t _blendIndexCount;
    kqVertexArray* _softwareBlendedVertexArray;

    // Fields from the runs and format (a format without a platform part is copied and given
    // the running one), then an empty buffer object of the data's size.
    kqResult configureStreams(const uint32_t* counts, uint32_t runCount, kqVertexFormat* format,
                              KQ_GFX_DRAW primitive);
    // Uploads a CPU buffer (converted to the running layout first when it has none).
    kqResult setBuffer(kqVertexBuffer* buffer);
    kqResult setPlatformBuffer(void* data);
    kqResult platformLock(kqVertexLock& lock, int32_t lockingType);
    void platformUnlock(kqVertexLock& lock);
    // Deletes the buffer object and drops every reference (the blended copy through device).
    void releaseResources(kqBaseVisualContext* device);
};

// A device pool of one reflected element class T. Its elements are objects made in place by
// the class to instantiate (the pool's _typeOverride when it is a T, else T; abstract proxies
// followed), laid out with that class's required alignment (at least T's own) and its size
// rounded up to it: userInstantiate and setInitialCapacity(count) take that layout. A pool
// that a caller builds with its own smaller element size (a pool of pointer slots) holds
// plain words, which the element operations leave alone.
#define KQ_DECLARE_GFX_OBJECT_POOL(X, T)                                                                     \
    class X : public Core::kqTPool<T>                                                                        \
    {                                                                                                        \
        KQ_DECLARE_CLASS_OVER(X, Core::kqTPool<T>, Core::kqPool)                                             \
        X() = default;                                                                                       \
        using Core::kqObject::release;                                                                       \
        using Core::kqPool::setInitialCapacity;                                                              \
        kqResult setInitialCapacity(uint32_t count, int32_t memoryPool = Core::kqNoMemoryPool);              \
        T* allocate();                                                                                       \
        void release(T* element);                                                                            \
        /* The class elements are made as; null when neither it nor T is registered. */                     \
        Core::kqMetaObject* getElementClass() const;                                                         \
        void userInstantiate(bool raw) override;                                                             \
        void constructElement(void* element, int32_t memoryPool) override;                                   \
        void destructElement(void* element) override;                                                        \
        void resetElement(void* element) override;                                                           \
                                                                                                             \
    private:                                                                                                 \
        bool takeLayout();                                                                                   \
        bool holdsObjects() const { return _objectSize && _elementSize >= _objectSize; }                     \
        uint16_t _objectSize = 0; /* the element size objects take; 0 until the layout is taken */           \
    };

KQ_DECLARE_GFX_OBJECT_POOL(kqVertexArrayPool, kqVertexArray)

// ---- index formats, buffers and arrays -------------------------------------------------

// The name of an index format of width bytes on a platform: "i8", "i16", "i32", with
// "_<platform>" (lower case) for any platform but the default one; false (an empty text) for
// a width or platform without a name.
bool kqGfxPlatformTypeString(uint32_t width, int32_t platform, char (&name)[32]);

class kqIndexFormat : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqIndexFormat, Core::kqObject)
public:
    KQ_INDEX_TYPE _indexType;
    KQ_GFX_PLATFORM _platform;
    uint32_t _headerSize;
    uint32_t _alignment;
    bool _hasRestartIndices;
    bool _dynamic;

    // Index formats
    // The shared format of that name in "indexformats", or null.
    static kqIndexFormat* find(const char* name);
    static kqIndexFormat* findWithFallback(uint32_t width, int32_t platform);
    static kqIndexFormat* findForMaxIndex(uint32_t maxIndex);
    // A format from its name alone (registered and listed), or null for a name of another form.
    static kqIndexFormat* createFromName(const char* name);
    // The device's 16 formats; the shut-down unbinds them.
    static kqResult createAll();
    static void releaseAll();
    uint32_t getWidth() const;
    uint32_t getIndicesPerVertex(const kqVertexFormat* vertexFormat) const;
    // Header bytes per run plus slots x width x (T + n - 1 with restart indices, n - 1 only
    // when n >= 1, else T), rounded up to _alignment, in 64 bits.
    uint64_t getDataSize(const uint32_t* counts, uint32_t runCount, const kqVertexFormat* vertexFormat) const;
    // Without rounding: the end offset from start and the index total.
    void getDataExtent(uint64_t start, const uint32_t* counts, uint32_t runCount, const kqVertexFormat* vertexFormat,
                       uint64_t& end, uint64_t& total) const;
};

class kqIndexBuffer : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqIndexBuffer, Core::kqObject)
public:
    uint32_t _indexCount;
    kqMemoryRefValue _indexCountArray;
    Core::kqMemoryHandle _data;
    kqIndexFormat* _format;
    KQ_GFX_DRAW _primitiveType;
    kqVertexFormat* _vertexFormat;

    // Index buffers
    static kqIndexBuffer* create(uint32_t indexCount, kqIndexFormat* format, KQ_GFX_DRAW primitive,
                                 kqVertexFormat* vertexFormat);
    static kqIndexBuffer* createStreams(const uint32_t* counts, uint32_t runCount, kqIndexFormat* format,
                                        KQ_GFX_DRAW primitive, kqVertexFormat* vertexFormat);
    uint64_t configureStreams(const uint32_t* counts, uint32_t runCount, kqIndexFormat* format, KQ_GFX_DRAW primitive,
                              kqVertexFormat* vertexFormat);
    uint64_t configure(uint32_t indexCount, kqIndexFormat* format, KQ_GFX_DRAW primitive,
                       kqVertexFormat* vertexFormat);
    // Allocates and initialises the block (zeroes, headers, restart indices).
    kqResult allocateData(uint64_t size);
    uint32_t getRunCount() const;
    uint32_t* getRunCounts() const;
    kqResult lock(kqIndexLock& lock, int32_t lockingType);
    void unlock(kqIndexLock& lock);
    // Another platform's format of the same width (or the fallback widths); a narrowing
    // that would lose index bits is refused, the buffer unchanged.
    kqResult convertToPlatform(int32_t platform);
    kqResult relayout(kqIndexFormat* newFormat);
    kqResult swapByteOrder();
    Core::kqMemoryHandle releaseData();
    // The checks of a buffer read from a file: runs that sum to _indexCount, a block that
    // holds the data and, when a vertex count is given, every index below it.
    kqResult check(const char* where, const uint32_t* vertexCount = nullptr) const;
    void userInstantiate(bool fromFile) override;
    void prepareWrite() override;
    void finishWrite() override;
    void finishRead() override;
};
KQ_DECLARE_OBJECT_LIST(kqIndexBufferList, kqIndexBuffer)

class kqBaseIndexArray : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqBaseIndexArray, Core::kqObject)
public:
    uint32_t _indexCount;
    void* _indexCountArray;
    uint32_t _indexCounts;
    kqIndexFormat* _format;
    KQ_GFX_DRAW _primitiveType;
    uint32_t _size;
    kqIndexBuffer* _buffer;
    void* _platformBuffer;
    uint32_t _vertexFormat; // a 4-byte structure
    static bool _discardGeometry; // one value for every index array
};

struct kqIndexLock;

class kqIndexArray2 : public kqBaseIndexArray
{
    KQ_DECLARE_CLASS(kqIndexArray2, kqBaseIndexArray)
public:
    uint32_t _bufferObject;

    kqResult configureStreams(const uint32_t* counts, uint32_t runCount, kqIndexFormat* format, KQ_GFX_DRAW primitive,
                              kqVertexFormat* vertexFormat);
    kqResult setBuffer(kqIndexBuffer* buffer);
    kqResult setPlatformBuffer(void* data);
    kqResult platformLock(kqIndexLock& lock, int32_t lockingType);
    void platformUnlock(kqIndexLock& lock);
    void releaseResources();
};

KQ_DECLARE_GFX_OBJECT_POOL(kqIndexArrayPool, kqIndexArray2)

// ---- blenders --------------------------------------------------------------------------

// Writes blended positions and normals of a skinned source into a destination layout.
class kqVertexBlender : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqVertexBlender, Core::kqObject)
public:
    // The class name without its "kqVertexBlender" prefix.
    virtual const char* getName() const;
    // How well the blender handles the format; 0: not at all.
    virtual int32_t score(const kqVertexFormat* format) const;
    // The palette holds paletteCount matrices, the normal matrices one per palette entry.
    virtual kqResult blend(kqVertexLock& dst, kqVertexLock& src, const Math::kqMatrix44f* palette,
                           uint32_t paletteCount, const Math::kqMatrix44f* normalMatrices);
    // The registered blender with the highest score above 0 (the first on ties), or null.
    static kqVertexBlender* findBest(const kqVertexFormat* format);
    // The registry: one instance of every blender class, each bound under "vertexblender".
    static kqResult startRegistry();
    static void stopRegistry();
};
#define KQ_DECLARE_VERTEX_BLENDER(X)                                                                         \
    class X : public kqVertexBlender                                                                         \
    {                                                                                                        \
        KQ_DECLARE_CLASS(X, kqVertexBlender)                                                                 \
        int32_t score(const kqVertexFormat* format) const override;                                         \
        kqResult blend(kqVertexLock& dst, kqVertexLock& src, const Math::kqMatrix44f* palette,               \
                       uint32_t paletteCount, const Math::kqMatrix44f* normalMatrices) override;            \
    };
KQ_DECLARE_VERTEX_BLENDER(kqVertexBlenderDefault)
KQ_DECLARE_VERTEX_BLENDER(kqVertexBlenderWiiIndexed)
KQ_DECLARE_VERTEX_BLENDER(kqVertexBlenderWiiIndexed_P16N8W8)
KQ_DECLARE_VERTEX_BLENDER(kqVertexBlenderWiiIndexed_P16N16W16)
KQ_DECLARE_VERTEX_BLENDER(kqVertexBlenderWiiIndexed_P32N16W16)
#undef KQ_DECLARE_VERTEX_BLENDER
KQ_DECLARE_OBJECT_LIST(kqVertexBlenderList, kqVertexBlender)

// ---- vertex data descriptions and the blending cache -----------------------------------

class kqVertexData : public Core::kqNamedObject
{
    KQ_DECLARE_CLASS(kqVertexData, Core::kqNamedObject)
public:
    Core::kqDataList* _data;
    KQ_VERTEX_COMPONENT_TYPE _componentType;
    uint32_t _componentIndex;
    uint32_t _componentSize;
    int32_t _userID;
    uint32_t _componentFraction;
    Math::kqVec4f _componentFractionScale;
    Math::kqVec4f _componentFractionOffset;
    bool _abstract;
    int32_t _compressionType;
};
KQ_DECLARE_OBJECT_LIST(kqVertexDataList, kqVertexData)

// The device's cache of software-blended vertex arrays.
KQ_DECLARE_GFX_DATA_LIST(kqCachedBlendedVertexArrayList, kqCachedBlendedVertexArray)

// ---- conversion functions and tools ----------------------------------------------------

// Declares the vertex types' pack and unpack functions as meta functions of its class.
class kqVertexConversion : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqVertexConversion, Core::kqObject)
public:
    bool _expose;
};

class kqVertexTool : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqVertexTool, Core::kqObject)
public:
    virtual kqResult apply() { return Core::kSuccess; }
};

// ---- other platforms' geometry ---------------------------------------------------------

class kqPS3EdgeGeometrySegment : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqPS3EdgeGeometrySegment, Core::kqObject)
public:
    kqMemoryRefValue _spuConfigInfo;
    kqMemoryRefValue _indexes;
    uint16_t _indexesSizes[2];
    kqMemoryRefValue _spuVertexes0;
    kqMemoryRefValue _spuVertexes1;
    uint16_t _spuVertexesSizes[6];
    kqMemoryRefValue _rsxOnlyVertexes;
    uint32_t _rsxOnlyVertexesSize;
    uint16_t _skinMatricesByteOffsets[2];
    uint16_t _skinMatricesSizes[2];
    uint16_t _skinIndexesAndWeightsSizes[2];
    kqMemoryRefValue _skinIndexesAndWeights;
    uint32_t _ioBufferSize;
    uint32_t _scratchSize;
    kqMemoryRefValue _spuInputStreamDescs0;
    kqMemoryRefValue _spuInputStreamDescs1;
    kqMemoryRefValue _spuOutputStreamDesc;
    kqMemoryRefValue _rsxOnlyStreamDesc;
    uint16_t _spuInputStreamDescSizes[2];
    uint16_t _spuOutputStreamDescSize;
    uint16_t _rsxOnlyStreamDescSize;
};
KQ_DECLARE_OBJECT_LIST(kqPS3EdgeGeometrySegmentList, kqPS3EdgeGeometrySegment)

class kqPS3EdgeGeometry : public kqPS3EdgeGeometrySegmentList
{
    KQ_DECLARE_CLASS(kqPS3EdgeGeometry, kqPS3EdgeGeometrySegmentList)
public:
    kqPS3EdgeGeometry() = default;
    uint32_t _hashCode;
};

} // namespace Vyx::Gfx
