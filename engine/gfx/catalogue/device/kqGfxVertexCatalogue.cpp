// The registration rows of the vertex and index classes, the record field kinds, the
// platform vertex formats (with their listener) and the vertex conversion functions.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaFunction.h"
#include "engine/core/strings/kqObjectHandleManager.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/gfx/catalogue/device/kqGfxDeviceCatalogue.h"
#include "engine/gfx/catalogue/kqGfxEnums.h"
#include "engine/gfx/device/kqGfxVertexClasses.h"
#include "engine/gfx/device/kqVertexTypes.h"

namespace Vyx::Gfx
{

using namespace Core;

// ---- record kinds ----------------------------------------------------------------------

namespace
{
// A class's handle namespace opens when the class registers and closes at shutdown.
template <const char* Name> void addHandleNamespace()
{
    // Without a current manager nothing is opened. The name is a template argument so that each
    // instance is a function without parameters, which can be given directly as a class hook, as
    // kqVertexBlender does.
    if (kqObjectHandleManager* handles = kqObjectHandleManager::getCurrent())
        handles->addNamespace(kqStringRef(Name));
}
template <const char* Name> void removeHandleNamespace()
{
    if (kqObjectHandleManager* handles = kqObjectHandleManager::getCurrent())
        handles->removeNamespace(kqStringRef(Name));
}

// One row of a record's member table. It holds only plain pointers and an offset, so a table can
// be a static array inside initKind.
struct Member
{
    // Creates the field object. A function pointer lets rows of different field kinds sit in one
    // table.
    kqMetaField* (*make)(kqMemoryPool* pool);
    const char* name;
    int32_t offset;
    // Set only in rows whose make function yields a kqEnumMetaField; addMembers relies on that for
    // its cast.
    kqMetaEnumGetter enumGetter;
};
template <class K> kqMetaField* make(kqMemoryPool* pool) { return kqNewMetaField<K>(pool); }
// A character array needs a length, for which Member has no column, so it has its own maker. The
// length is set here because addMembers calls updateTypeInfo straight after.
kqMetaField* makeChars8(kqMemoryPool* pool)
{
    auto* field = kqNewMetaField<kqCharArrayMetaField>(pool);
    if (field)
        field->_num = 8;
    return field;
}
// The members of a record kind, added once (the generic instance and every copy share them).
void addMembers(kqCompoundMetaField* kind, const Member* members, size_t count)
{
    // initKind runs for more than one instance of a kind. Without this test a second run would
    // append every member again.
    if (kind->_fieldList.count != 0)
        return;
    for (size_t i = 0; i < count; ++i)
    {
        kqMetaField* field = members[i].make(kind->getMemoryPool());
        // A field that cannot be created is left out and the rest are still added. Each row
        // carries its own offset, so a gap does not shift the members after it.
        if (!field)
            continue;
        // The cast is unchecked. It holds because KQ_ME is what fills in a getter, and it always
        // pairs it with make<kqEnumMetaField>.
        if (members[i].enumGetter)
            static_cast<kqEnumMetaField*>(field)->_getMetaEnumFunction = members[i].enumGetter;
        // This comes after the getter or length is set and before the field joins the kind, so the
        // type information is worked out from a complete field.
        field->updateTypeInfo();
        kind->addMember(field, members[i].name, members[i].offset);
    }
}
} // namespace

// The offset comes from the compiled structure, so rows need not follow the order of declaration.
// The registered name is the member's spelling, so renaming the member in C++ also renames it for
// anything that looks it up.
#define KQ_M(R, Kind, member) {&make<Kind>, #member, int32_t(offsetof(R, member)), nullptr}
#define KQ_ME(R, member, getter) {&make<kqEnumMetaField>, #member, int32_t(offsetof(R, member)), &getter}
// A record kind's members, and the rows of the kind and its array kind.
#define KQ_GFX_RECORD(Name, ...)                                                                             \
    void Name##MetaField::initKind()                                                                         \
    {                                                                                                        \
        kqCompoundMetaField::initKind();                                                                     \
        static const Member members[] = {__VA_ARGS__};                                                       \
        addMembers(this, members, std::size(members));                                                       \
    }                                                                                                        \
    KQ_IMPLEMENT_FIELD_KIND(Name##MetaField)                                                                 \
    KQ_NO_FIELDS(Name##MetaField)                                                                            \
    KQ_IMPLEMENT_FIELD_KIND(Name##ArrayMetaField)                                                            \
    KQ_COMPOUND_ARRAY_KIND_ROWS(Name##ArrayMetaField)

using Math::kqMatrix44fMetaField;
using Math::kqVec4fMetaField;
using E = kqVertexElement;
// The field kind in each row must match the width of the C++ member. offsetof supplies only a
// position, so the compiler does not notice when the two differ.
KQ_GFX_RECORD(kqVertexElement, KQ_M(E, kqUnsignedCharMetaField, _type), KQ_M(E, kqUnsignedCharMetaField, _stream),
              KQ_M(E, kqUnsignedCharMetaField, _stride), KQ_M(E, kqUnsignedCharMetaField, _count),
              KQ_M(E, kqUnsignedCharMetaField, _usage), KQ_M(E, kqUnsignedCharMetaField, _usageIndex),
              KQ_M(E, kqUnsignedCharMetaField, _packDataOffset), KQ_M(E, kqUnsignedCharMetaField, _packType),
              KQ_M(E, kqUnsignedShortMetaField, _offset), KQ_M(E, kqUnsignedShortMetaField, _freq))
KQ_GFX_RECORD(kqVertexStream, KQ_M(kqVertexStream, kqUnsignedIntMetaField, _stride))
#define KQ_GFX_ZORVA_ELEMENT(R)                                                                              \
    KQ_M(R, kqUnsignedIntMetaField, _type), KQ_M(R, kqUnsignedIntMetaField, _size),                          \
        {&makeChars8, "_pad", int32_t(offsetof(R, _pad)), nullptr}, KQ_M(R, kqMatrix44fMetaField, _scaleOffset)
KQ_GFX_RECORD(kqVertexElementZorva, KQ_GFX_ZORVA_ELEMENT(kqVertexElementZorva))
KQ_GFX_RECORD(kqVertexElementOsx, KQ_GFX_ZORVA_ELEMENT(kqVertexElementOsx))
#undef KQ_GFX_ZORVA_ELEMENT
KQ_GFX_RECORD(kqVertexElementPS3, KQ_M(kqVertexElementPS3, kqUnsignedIntMetaField, _format),
              KQ_M(kqVertexElementPS3, kqUnsignedShortMetaField, _freq),
              KQ_M(kqVertexElementPS3, kqUnsignedCharMetaField, _attributeIndex),
              KQ_M(kqVertexElementPS3, kqUnsignedCharMetaField, _offset))
KQ_GFX_RECORD(kqVertexElementWin32, KQ_M(kqVertexElementWin32, kqUnsignedShortMetaField, _stream),
              KQ_M(kqVertexElementWin32, kqUnsignedShortMetaField, _offset),
              KQ_M(kqVertexElementWin32, kqUnsignedCharMetaField, _type),
              KQ_M(kqVertexElementWin32, kqUnsignedCharMetaField, _method),
              KQ_M(kqVertexElementWin32, kqUnsignedCharMetaField, _usage),
              KQ_M(kqVertexElementWin32, kqUnsignedCharMetaField, _usageIndex))
KQ_GFX_RECORD(kqVertexElementXenon, KQ_M(kqVertexElementXenon, kqUnsignedShortMetaField, _stream),
              KQ_M(kqVertexElementXenon, kqUnsignedShortMetaField, _offset),
              KQ_M(kqVertexElementXenon, kqUnsignedIntMetaField, _type),
              KQ_M(kqVertexElementXenon, kqUnsignedCharMetaField, _method),
              KQ_M(kqVertexElementXenon, kqUnsignedCharMetaField, _usage),
              KQ_M(kqVertexElementXenon, kqUnsignedCharMetaField, _usageIndex))
KQ_GFX_RECORD(kqCachedBlendedVertexArray, KQ_M(kqCachedBlendedVertexArray, kqUnsignedLongMetaField, _tag),
              KQ_M(kqCachedBlendedVertexArray, kqRawRefMetaField, _source),
              KQ_M(kqCachedBlendedVertexArray, kqRawRefMetaField, _destination))
KQ_GFX_RECORD(kqFogParams, KQ_M(kqFogParams, kqVec4fMetaField, _color), KQ_ME(kqFogParams, _mode, kqGetGfxFogModeEnum),
              KQ_M(kqFogParams, kqFloatMetaField, _near), KQ_M(kqFogParams, kqFloatMetaField, _far),
              KQ_M(kqFogParams, kqFloatMetaField, _density))
using C = kqCopyRenderDestinationParams;
KQ_GFX_RECORD(kqCopyRenderDestinationParams, KQ_M(C, kqIntMetaField, _textureHandle),
              KQ_M(C, kqRawRefMetaField, _image), KQ_M(C, kqIntMetaField, _srcX), KQ_M(C, kqIntMetaField, _srcY),
              KQ_M(C, kqIntMetaField, _width), KQ_M(C, kqIntMetaField, _height), KQ_M(C, kqIntMetaField, _destX),
              KQ_M(C, kqIntMetaField, _destY), KQ_ME(C, _rdIndex, kqGetGfxRenderTargetIndexEnum))
using H = kqPS3ShaderHeader;
KQ_GFX_RECORD(kqPS3ShaderHeader, KQ_M(H, kqUnsignedIntMetaField, _offsetArrayOffset),
              KQ_M(H, kqUnsignedIntMetaField, _offsetCount), KQ_M(H, kqUnsignedIntMetaField, _constantStorageOffset),
              KQ_M(H, kqUnsignedIntMetaField, _constantCount))
#undef KQ_GFX_RECORD
#undef KQ_M
#undef KQ_ME

// ---- common attribute groups -----------------------------------------------------------

// A memory reference that owns its block: freed with its owner, never shared by copies or resets.
#define KQ_OWNED_BLOCK destruct(true).releaseOnCopy(true).releaseOnReset(true)
#define KQ_ENUM(member, getter) KQ_FIELD(member).enumType(&getter)

// ---- vertex formats and the platform formats --------------------------------------------

namespace
{
// Indexed by platform number, 0 to 7. These pointers are not counted: the reference that keeps
// each format alive is the one in its class's _format.
kqVertexFormatPlatform* gDefaultPlatformFormats[8];
// Null until kqSetVertexPackDataFunction is called; until then calculatePackData returns kFailure.
kqVertexPackDataFunction gPackData;
// An array rather than a pointer to a literal, because addHandleNamespace takes it as a template
// argument and a string literal is not allowed there.
const char kVertexFormatNamespace[] = "vertexformat";

// Gives null for a null meta object and for one of another meta class, so callers can pass what
// they have and test only the result.
kqVertexFormatPlatformMetaObject* platformMeta(kqMetaObject* meta)
{
    return dynamic_cast<kqVertexFormatPlatformMetaObject*>(meta);
}

// One shared instance per platform format class: the default of its platform when it says
// so, named in "vertexformat" by its class name, kept in its class's _format.
void enterPlatformFormat(kqMetaObject* meta)
{
    kqMetaObject* base = kqVertexFormatPlatform::getClassMetaBase();
    kqVertexFormatPlatformMetaObject* holder = platformMeta(meta);
    // Classes that are not platform formats are dropped here. The abstract base passes, since it
    // is of its own type, and is stopped by the failed creation below.
    if (!base || !meta || !meta->isOfType(base) || !holder)
        return;
    auto* format = static_cast<kqVertexFormatPlatform*>(kqMetaCreateInstance(meta, nullptr));
    if (!format)
        return; // abstract
    // A platform outside 0 to 7 is not entered as a default, but its format is still named and
    // kept in _format. When two classes claim the same platform, the one registered later takes
    // the entry.
    const int32_t platform = format->getPlatform();
    if (format->isDefaultPlatformFormat() && platform >= 0 && platform < 8)
        gDefaultPlatformFormats[platform] = format;
    if (kqObjectHandleManager* handles = kqObjectHandleManager::getCurrent())
        handles->add(format, kqHandleName(kqName(kVertexFormatNamespace), kqName(meta->getName())), false);
    // The new format is in place before the old one is released, so _format never points at an
    // object that is going away. On a first registration the old value is null.
    kqObject* earlier = holder->_format;
    holder->_format = format; // the creation reference
    kqReleaseObject(earlier);
}

// Undoes the platform-format registration at Core shut-down.
void leavePlatformFormats()
{
    kqObjectHandleManager* handles = kqObjectHandleManager::getCurrent();
    // The uncounted pointers are cleared first; otherwise kqGetDefaultVertexFormatPlatform could
    // return a format released further down.
    for (kqVertexFormatPlatform*& entry : gDefaultPlatformFormats)
        entry = nullptr;
    // The classes are listed by hand, not found by a search. A new platform format class must be
    // added here too, or its shared instance stays in _format and keeps its reference after
    // shut-down.
    kqMetaGetter classes[] = {&kqVertexFormatZorva::getClassMetaBase, &kqVertexFormatOsx::getClassMetaBase,
                              &kqVertexFormatPS3::getClassMetaBase,   &kqVertexFormatWii::getClassMetaBase,
                              &kqVertexFormatWiiIndexed::getClassMetaBase,
                              &kqVertexFormatWin32::getClassMetaBase, &kqVertexFormatXenon::getClassMetaBase};
    for (kqMetaGetter get : classes)
        if (kqVertexFormatPlatformMetaObject* holder = platformMeta(get()))
        {
            // Unbound while the object is still alive, since the release below may destroy it.
            if (handles && holder->_format)
                handles->unbindObject(holder->_format);
            // The same order as in enterPlatformFormat: the member is cleared first, then the
            // reference is dropped.
            kqObject* format = holder->_format;
            holder->_format = nullptr;
            kqReleaseObject(format);
        }
    // The namespace goes last, once the listed formats have been unbound from it.
    if (handles)
        handles->removeNamespace(kqStringRef(kVertexFormatNamespace));
}

// The order matters: the namespace must be open before enterPlatformFormat is installed, because
// that callback adds each format's name to it.
void vertexFormatRegistered()
{
    addHandleNamespace<kVertexFormatNamespace>();
    kqVertexFormatZorva::getClassMetaSafe();
    // The conversion class's meta object is fetched as an argument, so it is there before the
    // table is built from it and the vertex type enum.
    kqBuildVertexTypeTable(kqGetVertexTypeTable(), kqGetVertexTypeEnum(), kqVertexConversion::getClassMetaSafe());
    kqAddMetaObjectRegisterCallback(&enterPlatformFormat);
}
} // namespace

// Returns null for a number outside 0 to 7, for a platform without a default and after shut-down.
// The caller gets no reference of its own.
kqVertexFormatPlatform* kqGetDefaultVertexFormatPlatform(int32_t platform)
{
    return platform >= 0 && platform < 8 ? gDefaultPlatformFormats[platform] : nullptr;
}

// There is one function for the whole process, and a new one replaces the last. Passing null makes
// calculatePackData fail again.
void kqSetVertexPackDataFunction(kqVertexPackDataFunction f) { gPackData = f; }

// Nothing of this object is used: the format comes in as an argument. With this implementation the
// result therefore depends on the installed function, not on which platform class is asked.
kqResult kqVertexFormatPlatform::calculatePackData(const kqVertexFormat* format, const kqVertexElement* element,
                                                   void* src, void* dst, const kqVertexFormat* srcFormat,
                                                   unsigned int* indices, unsigned int indexCount,
                                                   KQ_GFX_DRAW draw) const
{
    return gPackData ? gPackData(format, element, src, dst, srcFormat, indices, indexCount, draw) : kFailure;
}

KQ_IMPLEMENT_CLASS_WITH_HOOK(kqVertexFormat, &vertexFormatRegistered)
KQ_FIELDS(kqVertexFormat)
{
    const int32_t platformDefault = 0;
    KQ_FIELD(_vertexSize);
    // The element kind is the record kind defined above, which describes each vertex element
    // member by member. The ownership flags give each format a block of its own.
    KQ_FIELD(_elements).elements<kqVertexElementMetaField>().KQ_OWNED_BLOCK;
    // Freed with the format, but without the copy and reset flags that _elements and _streams
    // carry, and without an element kind.
    KQ_FIELD(_platformData).destruct(true);
    KQ_ENUM(_platform, kqGetGfxPlatformEnum).setDefault(&platformDefault);
    KQ_FIELD(_softwareBlendedFormat);
    KQ_FIELD(_blender);
    KQ_FIELD(_dynamic).setDefault(true);
    // Platform formats are single shared instances, made by enterPlatformFormat. A deep copy would
    // create a private one that is neither in the default table nor under a handle name, so a
    // copied vertex format refers to the same instance.
    KQ_FIELD(_platformFormat).deepCopy(kCopyByReference);
    KQ_FIELD(_streams).elements<kqVertexStreamMetaField>().KQ_OWNED_BLOCK;
    KQ_FIELD(_hashCode);
    // Makes the conversion class a requirement of this one, as the vertex type table needs it.
    r.ensure(&kqVertexConversion::getClassMetaSafe);
    // The counterpart of the class hook: it clears the defaults, the instances and the namespace
    // that registration set up.
    kqCoreAddShutdownCallback(&leavePlatformFormats);
}

KQ_IMPLEMENT_CLASS(kqVertexFormatPlatformMetaObject)
KQ_FIELDS(kqVertexFormatPlatformMetaObject)
{
    KQ_FIELD_AS(_format, kqObjectRefMetaField).target<kqObject>();
}

// The platform formats' meta objects are kqVertexFormatPlatformMetaObject instances.
#define KQ_PLATFORM_META &kqVertexFormatPlatformMetaObject::getClassMetaSafe
// The special meta class is what gives each platform format class its own _format slot. A format
// registered with the ordinary class macro would fail the cast in platformMeta, and
// enterPlatformFormat would pass it over.
KQ_IMPLEMENT_ABSTRACT_CLASS_WITH_META(kqVertexFormatPlatform, KQ_PLATFORM_META)
KQ_NO_FIELDS(kqVertexFormatPlatform)
#define KQ_VERTEX_FORMAT_PLATFORM_ROWS(X)                                                                    \
    KQ_IMPLEMENT_CLASS_WITH_META(X, KQ_PLATFORM_META)                                                        \
    KQ_NO_FIELDS(X)
KQ_VERTEX_FORMAT_PLATFORM_ROWS(kqVertexFormatZorva)
KQ_VERTEX_FORMAT_PLATFORM_ROWS(kqVertexFormatOsx)
KQ_VERTEX_FORMAT_PLATFORM_ROWS(kqVertexFormatPS3)
KQ_VERTEX_FORMAT_PLATFORM_ROWS(kqVertexFormatWii)
KQ_VERTEX_FORMAT_PLATFORM_ROWS(kqVertexFormatWiiIndexed)
KQ_VERTEX_FORMAT_PLATFORM_ROWS(kqVertexFormatWin32)
KQ_VERTEX_FORMAT_PLATFORM_ROWS(kqVertexFormatXenon)
#undef KQ_VERTEX_FORMAT_PLATFORM_ROWS
#undef KQ_PLATFORM_META

// ---- vertex conversion -----------------------------------------------------------------

namespace
{
// "unpack_<T>" for every type, then "pack_<T>", with their addresses in 16-byte records.
struct ConversionNames
{
    // The longer prefix, "unpack_", takes 7 of the 40 characters and the terminator one, which
    // leaves 32 for the type name. snprintf cuts off anything longer, so two long names could
    // become equal.
    char text[2 * kqVertexConversionTypeCount][40];
    // These point into text of the same object. A copied ConversionNames would still point at the
    // original's strings, so the object must stay where it was built.
    const char* names[2 * kqVertexConversionTypeCount + 1];
    kqMetaFunctionRecord records[2 * kqVertexConversionTypeCount];
    ConversionNames()
    {
        const char* const* types = kqGetVertexConversionTypeNames();
        // A function pointer fills only the front of a record, for example 8 of its 16 bytes on a
        // 64-bit platform. Clearing first leaves the remainder zero instead of undefined.
        std::memset(records, 0, sizeof(records));
        for (int32_t i = 0; i < kqVertexConversionTypeCount; ++i)
        {
            // Unpack functions take the first half and pack functions the second. With 10 types,
            // type 3 would have its unpack function at 3 and its pack function at 13. Names and
            // records must use the same index, since they are matched by position.
            const int32_t p = kqVertexConversionTypeCount + i;
            std::snprintf(text[i], sizeof(text[i]), "unpack_%s", types[i]);
            std::snprintf(text[p], sizeof(text[p]), "pack_%s", types[i]);
            names[i] = text[i], names[p] = text[p];
            kqVertexUnpackFunction unpack = kqGetVertexUnpackFunction(i);
            kqVertexPackFunction pack = kqGetVertexPackFunction(i);
            // Copying the bytes avoids casting between function pointer types. Whoever calls the
            // function must read it back as the same type.
            std::memcpy(records[i].bytes, &unpack, sizeof(unpack));
            std::memcpy(records[p].bytes, &pack, sizeof(pack));
        }
        // setMetaFunctions is given no count, so this null marks the end of the names.
        names[2 * kqVertexConversionTypeCount] = nullptr;
    }
};
} // namespace

KQ_IMPLEMENT_CLASS(kqVertexConversion)
KQ_FIELDS(kqVertexConversion)
{
    // Static because the meta object is handed pointers into it, which must outlive this function.
    // It is built on the first registration and reused after that.
    static const ConversionNames conversions;
    KQ_FIELD(_expose);
    r.meta()->setMetaFunctions(conversions.records, conversions.names);
}

KQ_IMPLEMENT_CLASS(kqVertexTool)
KQ_NO_FIELDS(kqVertexTool)

// ---- vertex buffers and arrays ---------------------------------------------------------

namespace
{
// A class-wide _discardGeometry from the configuration (false when it is not set).
template <class X> void readDiscardGeometry()
{
    // Read when the class registers, so a later change of the configuration has no effect on a
    // class already registered. Vertex and index arrays keep separate flags but read the same key.
    bool discard = false;
    // Without a registry the flag stays false. After a failed read it is set back to false, so the
    // result does not depend on what getBool left in the variable.
    if (kqRegistry* registry = kqCoreGetRegistry())
        if (registry->getBool("Gfx/@discardGeometry", discard) != kSuccess)
            discard = false;
    X::_discardGeometry = discard;
}
// The default of _bufferObject in both kqVertexArray and kqIndexArray2, so an array without a
// buffer object can be told from one whose number is 0.
const uint32_t kNoBufferObject = 0xFFFFFFFFu;
} // namespace

bool kqBaseVertexArray::_discardGeometry = false;
bool kqBaseIndexArray::_discardGeometry = false;

KQ_IMPLEMENT_CLASS(kqVertexBuffer)
KQ_FIELDS(kqVertexBuffer)
{
    KQ_FIELD(_vertexCount);
    KQ_FIELD(_vertexCountArray).elements<kqUnsignedIntMetaField>().KQ_OWNED_BLOCK;
    // The field kind is named outright instead of being left to KQ_FIELD, since the block is
    // reached through a handle.
    KQ_FIELD_AS(_data, kqMemoryRefHandleMetaField);
    KQ_FIELD(_format);
    KQ_ENUM(_primitiveType, kqGetGfxDrawEnum);
}
KQ_OBJECT_LIST_ROWS(kqVertexBufferList, kqVertexBuffer)

KQ_IMPLEMENT_CLASS_WITH_HOOK(kqBaseVertexArray, &readDiscardGeometry<kqBaseVertexArray>)
KQ_FIELDS(kqBaseVertexArray)
{
    KQ_FIELD(_vertexCount);
    // Registered without the element kind and ownership flags that kqVertexBuffer gives its own
    // _vertexCountArray.
    KQ_FIELD(_vertexCountArray);
    KQ_FIELD(_vertexCounts);
    KQ_FIELD(_format);
    KQ_ENUM(_primitiveType, kqGetGfxDrawEnum);
    KQ_FIELD(_size);
    KQ_FIELD(_buffer);
    KQ_FIELD(_platformBuffer);
    // Not counted: this array does not keep the blended one alive, so something else must hold it
    // for as long as the pointer is used.
    KQ_FIELD(_softwareBlendedArray).refCounted(false);
    KQ_FIELD(_softwareBlendedSequenceId);
    KQ_FIELD(_cacheFlushSequenceId);
    // One value for the whole class, reached through the address of the static member and not
    // through an object. The class hook fills it in from the configuration.
    KQ_STATIC_FIELD("_discardGeometry", kqBoolMetaField, &kqBaseVertexArray::_discardGeometry);
}

KQ_IMPLEMENT_CLASS(kqVertexArray)
KQ_FIELDS(kqVertexArray)
{
    KQ_FIELD(_bufferObject).setDefault(kNoBufferObject);
    KQ_FIELD(_blendIndexCount);
    KQ_FIELD(_softwareBlendedVertexArray);
}

// ---- index formats, buffers and arrays -------------------------------------------------

namespace
{
const char kIndexFormatNamespace[] = "indexformats";
// The shared index formats exist once the class is registered, under "indexformats"; the
// Core's shut-down unbinds and drops them and closes the namespace.
void indexFormatRegistered()
{
    // Opened first, because the formats made by createAll are entered under this name.
    addHandleNamespace<kIndexFormatNamespace>();
    // A failure is reported but does not stop the registration, so code that asks for a shared
    // format must be ready for one that is missing.
    if (kqIndexFormat::createAll() != kSuccess)
        kqReportHandler::reportError("kqIndexFormat: not every shared index format could be made");
}
// The reverse of the registration: the formats are let go while their namespace still exists.
void indexFormatShutdown()
{
    kqIndexFormat::releaseAll();
    removeHandleNamespace<kIndexFormatNamespace>();
}
} // namespace

KQ_IMPLEMENT_CLASS_WITH_HOOK(kqIndexFormat, &indexFormatRegistered)
KQ_FIELDS(kqIndexFormat)
{
    // Named constants because setDefault takes an address here. A format that sets nothing has
    // 16-bit indices and platform 0.
    const int32_t int16 = KQ_INDEX_TYPE_INT16, platformDefault = 0;
    KQ_ENUM(_indexType, kqGetIndexTypeEnum).setDefault(&int16);
    KQ_ENUM(_platform, kqGetGfxPlatformEnum).setDefault(&platformDefault);
    KQ_FIELD(_headerSize);
    KQ_FIELD(_alignment).setDefault(4u);
    KQ_FIELD(_hasRestartIndices);
    KQ_FIELD(_dynamic).setDefault(true);
    kqCoreAddShutdownCallback(&indexFormatShutdown);
}

KQ_IMPLEMENT_CLASS(kqIndexBuffer)
KQ_FIELDS(kqIndexBuffer)
{
    KQ_FIELD(_indexCount);
    KQ_FIELD(_indexCountArray).elements<kqUnsignedIntMetaField>().KQ_OWNED_BLOCK;
    KQ_FIELD_AS(_data, kqMemoryRefHandleMetaField);
    // Index formats are shared instances, so a copied buffer refers to the same one.
    // kqVertexBuffer leaves its _format on the ordinary copy mode.
    KQ_FIELD(_format).deepCopy(kCopyByReference);
    KQ_ENUM(_primitiveType, kqGetGfxDrawEnum);
    KQ_FIELD(_vertexFormat);
}
KQ_OBJECT_LIST_ROWS(kqIndexBufferList, kqIndexBuffer)

KQ_IMPLEMENT_CLASS_WITH_HOOK(kqBaseIndexArray, &readDiscardGeometry<kqBaseIndexArray>)
KQ_FIELDS(kqBaseIndexArray)
{
    KQ_FIELD(_indexCount);
    KQ_FIELD(_indexCountArray);
    KQ_FIELD(_indexCounts);
    KQ_FIELD(_format);
    KQ_ENUM(_primitiveType, kqGetGfxDrawEnum);
    KQ_FIELD(_size);
    KQ_FIELD(_buffer);
    KQ_FIELD(_platformBuffer);
    // Registered as a plain structure with its alignment given by hand, unlike _vertexFormat of
    // kqIndexBuffer, which takes the kind KQ_FIELD chooses.
    KQ_FIELD_AS(_vertexFormat, kqStructMetaField).alignment(4);
    // A flag of its own, apart from the one in kqBaseVertexArray, though both are filled from the
    // same configuration key.
    KQ_STATIC_FIELD("_discardGeometry", kqBoolMetaField, &kqBaseIndexArray::_discardGeometry);
}

KQ_IMPLEMENT_CLASS(kqIndexArray2)
KQ_FIELDS(kqIndexArray2)
{
    KQ_FIELD(_bufferObject).setDefault(kNoBufferObject);
}

KQ_IMPLEMENT_CLASS(kqVertexArrayPool)
KQ_NO_FIELDS(kqVertexArrayPool)
KQ_IMPLEMENT_CLASS(kqIndexArrayPool)
KQ_NO_FIELDS(kqIndexArrayPool)

// ---- blenders --------------------------------------------------------------------------

namespace
{
const char kBlenderNamespace[] = "vertexblender";
// The device's blender list joins with the device; the Core's shut-down unbinds its blenders,
// lets the list go and closes the namespace, so that no list outlives the Core it was made in.
void blenderShutdown()
{
    kqVertexBlender::stopRegistry();
    removeHandleNamespace<kBlenderNamespace>();
}
} // namespace

// The hook sits on the abstract base, so the namespace is opened once and not again for each
// blender class below.
KQ_IMPLEMENT_ABSTRACT_CLASS_WITH_HOOK(kqVertexBlender, &addHandleNamespace<kBlenderNamespace>)
KQ_FIELDS(kqVertexBlender)
{
    // The class registers no fields; this body is here to pair the hook with its shut-down step.
    kqCoreAddShutdownCallback(&blenderShutdown);
}
#define KQ_GFX_EMPTY_ROWS(X)                                                                                 \
    KQ_IMPLEMENT_CLASS(X)                                                                                    \
    KQ_NO_FIELDS(X)
// These classes register no fields of their own, so they differ in their code and not in
// registered data.
KQ_GFX_EMPTY_ROWS(kqVertexBlenderDefault)
KQ_GFX_EMPTY_ROWS(kqVertexBlenderWiiIndexed)
KQ_GFX_EMPTY_ROWS(kqVertexBlenderWiiIndexed_P16N8W8)
KQ_GFX_EMPTY_ROWS(kqVertexBlenderWiiIndexed_P16N16W16)
KQ_GFX_EMPTY_ROWS(kqVertexBlenderWiiIndexed_P32N16W16)
#undef KQ_GFX_EMPTY_ROWS
KQ_OBJECT_LIST_ROWS(kqVertexBlenderList, kqVertexBlender)

// ---- vertex data and the blending cache ------------------------------------------------

KQ_IMPLEMENT_CLASS(kqVertexData)
KQ_FIELDS(kqVertexData)
{
    KQ_FIELD(_data);
    KQ_ENUM(_componentType, kqGetVertexComponentTypeEnum);
    KQ_FIELD(_componentIndex);
    // A component size left unset counts as 1, not 0.
    KQ_FIELD(_componentSize).setDefault(1u);
    KQ_FIELD(_userID);
    KQ_FIELD(_componentFraction);
    KQ_FIELD(_componentFractionScale);
    KQ_FIELD(_componentFractionOffset);
    KQ_FIELD(_abstract);
    KQ_FIELD(_compressionType);
}
KQ_OBJECT_LIST_ROWS(kqVertexDataList, kqVertexData)

KQ_IMPLEMENT_CLASS(kqCachedBlendedVertexArrayList)
KQ_FIELDS(kqCachedBlendedVertexArrayList)
{
    // The field belongs to the base list and is found by its name. Giving it the record kind
    // defined above makes the tag, source and destination of each entry visible as members.
    r.inheritedAs<kqMemoryRefMetaField>("_data").elements<kqCachedBlendedVertexArrayMetaField>().memSize(0);
}

// ---- other platforms' geometry ---------------------------------------------------------

KQ_IMPLEMENT_CLASS(kqPS3EdgeGeometrySegment)
KQ_FIELDS(kqPS3EdgeGeometrySegment)
{
    // In this class each member marked destruct(true) is a block freed with the segment. The
    // members with sizes and offsets are plain values and carry no flag.
    KQ_FIELD(_spuConfigInfo).destruct(true);
    KQ_FIELD(_indexes).destruct(true);
    KQ_FIELD(_indexesSizes);
    KQ_FIELD(_spuVertexes0).destruct(true);
    KQ_FIELD(_spuVertexes1).destruct(true);
    KQ_FIELD(_spuVertexesSizes);
    KQ_FIELD(_rsxOnlyVertexes).destruct(true);
    KQ_FIELD(_rsxOnlyVertexesSize);
    KQ_FIELD(_skinMatricesByteOffsets);
    KQ_FIELD(_skinMatricesSizes);
    KQ_FIELD(_skinIndexesAndWeightsSizes);
    KQ_FIELD(_skinIndexesAndWeights).destruct(true);
    KQ_FIELD(_ioBufferSize);
    KQ_FIELD(_scratchSize);
    // The stream descriptions are owned in the same way as the vertex blocks, so segments must not
    // share one: each would free it.
    KQ_FIELD(_spuInputStreamDescs0).destruct(true);
    KQ_FIELD(_spuInputStreamDescs1).destruct(true);
    KQ_FIELD(_spuOutputStreamDesc).destruct(true);
    KQ_FIELD(_rsxOnlyStreamDesc).destruct(true);
    KQ_FIELD(_spuInputStreamDescSizes);
    KQ_FIELD(_spuOutputStreamDescSize);
    KQ_FIELD(_rsxOnlyStreamDescSize);
    // Raises the alignment of the whole class to 16 bytes, which the field rows do not express. It
    // is the same member that the object pools read for their element classes, where it would also
    // round the element size up to a multiple of 16.
    r.meta()->_requiredAlignment = 16;
}
KQ_OBJECT_LIST_ROWS(kqPS3EdgeGeometrySegmentList, kqPS3EdgeGeometrySegment)
KQ_IMPLEMENT_CLASS(kqPS3EdgeGeometry)
KQ_FIELDS(kqPS3EdgeGeometry)
{
    // The hash is the one member registered for this class, so anything that works through
    // registered fields does not see its segments.
    KQ_FIELD(_hashCode);
}

} // namespace Vyx::Gfx
