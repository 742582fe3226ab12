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
};

// The meta-class of the platform vertex formats: each such class keeps its one shared instance.
class kqVertexFormatPlatformMetaObject : public Core::kqMetaObject
{
    KQ_DECLARE_CLASS(kqVertexFormatPlatformMetaObject, Core::kqMetaObject)
    kqVertexFormatPlatformMetaObject() = default;
    Core::kqObject* _format;
};

class kqVertexIterator;
struct kqVertexLock;

class kqVertexFormatPlatform : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqVertexFormatPlatform, Core::kqObject)
public:
    // The platform the format serves (a KQ_GFX_PLATFORM value).
    virtual int32_t getPlatform() const { return 0; }
    // Only a default format enters the device's per-platform table.
    virtual bool isDefaultPlatformFormat() const { return false; }
    virtual int32_t getPlatformIteratorBegin(const kqVertexFormat*, const kqVertexElement*, const kqVertexLock*,
                                             kqVertexIterator*) const
    {
        return 0;
    }
    virtual int32_t getPlatformIteratorEnd(const kqVertexFormat*, const kqVertexElement*, const kqVertexLock*,
                                           kqVertexIterator*) const
    {
        return 0;
    }
    virtual kqResult platformConvert(const kqVertexFormat*, void*, void*, const kqVertexFormat*, unsigned int*,
                                     unsigned int, KQ_GFX_DRAW) const
    {
        return Core::kSuccess;
    }
    virtual kqResult setupBuffer(const kqVertexFormat*, void*, unsigned int*, unsigned int, KQ_GFX_DRAW) const
    {
        return Core::kSuccess;
    }
    // Forwards its arguments unchanged to the vertex module's pack-data computation.
    virtual kqResult calculatePackData(const kqVertexFormat* format, const kqVertexElement* element, void* src,
                                       void* dst, const kqVertexFormat* srcFormat, unsigned int* indices,
                                       unsigned int indexCount, KQ_GFX_DRAW draw) const;
};

// The pack-data computation the platform formats forward to; until the device supplies one
// it answers kFailure and touches nothing.
using kqVertexPackDataFunction = kqResult (*)(const kqVertexFormat*, const kqVertexElement*, void*, void*,
                                              const kqVertexFormat*, unsigned int*, unsigned int, KQ_GFX_DRAW);
void kqSetVertexPackDataFunction(kqVertexPackDataFunction f);

#define KQ_DECLARE_VERTEX_FORMAT_PLATFORM(X, Parent, PLATFORM, DEFAULT)                                      \
    class X : public Parent                                                                                  \
    {                                                                                                        \
        KQ_DECLARE_CLASS(X, Parent)                                                                          \
        int32_t getPlatform() const override { return PLATFORM; }                                            \
        bool isDefaultPlatformFormat() const override { return DEFAULT; }                                    \
    };
KQ_DECLARE_VERTEX_FORMAT_PLATFORM(kqVertexFormatZorva, kqVertexFormatPlatform, 4, true)
KQ_DECLARE_VERTEX_FORMAT_PLATFORM(kqVertexFormatOsx, kqVertexFormatPlatform, 7, true)
KQ_DECLARE_VERTEX_FORMAT_PLATFORM(kqVertexFormatPS3, kqVertexFormatPlatform, 6, true)
KQ_DECLARE_VERTEX_FORMAT_PLATFORM(kqVertexFormatWii, kqVertexFormatPlatform, 2, true)
KQ_DECLARE_VERTEX_FORMAT_PLATFORM(kqVertexFormatWiiIndexed, kqVertexFormatWii, 2, false)
KQ_DECLARE_VERTEX_FORMAT_PLATFORM(kqVertexFormatWin32, kqVertexFormatPlatform, 1, true)
KQ_DECLARE_VERTEX_FORMAT_PLATFORM(kqVertexFormatXenon, kqVertexFormatPlatform, 5, true)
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

class kqVertexArray : public kqBaseVertexArray
{
    KQ_DECLARE_CLASS(kqVertexArray, kqBaseVertexArray)
public:
    uint32_t _bufferObject;
    uint16_t _blendIndexCount;
    kqVertexArray* _softwareBlendedVertexArray;
};

class kqVertexArrayPool : public Core::kqPool
{
    KQ_DECLARE_CLASS(kqVertexArrayPool, Core::kqPool)
};

// ---- index formats, buffers and arrays -------------------------------------------------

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

class kqIndexArray2 : public kqBaseIndexArray
{
    KQ_DECLARE_CLASS(kqIndexArray2, kqBaseIndexArray)
public:
    uint32_t _bufferObject;
};

class kqIndexArrayPool : public Core::kqPool
{
    KQ_DECLARE_CLASS(kqIndexArrayPool, Core::kqPool)
};

// ---- blenders --------------------------------------------------------------------------

class kqVertexBlender : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqVertexBlender, Core::kqObject)
};
#define KQ_DECLARE_VERTEX_BLENDER(X)                                                                         \
    class X : public kqVertexBlender                                                                         \
    {                                                                                                        \
        KQ_DECLARE_CLASS(X, kqVertexBlender)                                                                 \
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
