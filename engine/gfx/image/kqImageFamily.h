#pragma once
// The older image record and its colour lookup table, kept for stored data and the edits
// that read them, and the field-less image utility class.
#include <cstdint>

#include "engine/core/containers/kqObjectList.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/strings/kqStringRef.h"

namespace Vyx::Gfx
{

// The table's format: an enumeration without values.
enum class kqClutFormat : int32_t
{
};

enum kqImageOrderPreservation : int32_t
{
    kImageOrderPreserved = 0,
    kImageOrderDefault = 1
};

// Stored as enumeration values of the Gfx enumerations of the same names.
enum class kqImageOrder : int32_t
{
};
enum class kqImageTextureFormat : int32_t
{
};

class kqClut : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqClut, Core::kqObject)
public:
    kqClutFormat _fmt;
    uint32_t _numEntries;
    int32_t _stride;
    Core::kqMemoryRefValue _pData; // bytes, 16-byte aligned
    int32_t _clutSize;
    bool _clutDirty;     // not persistent
    bool _isAlphaScaled; // not persistent
};

class kqImage : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqImage, Core::kqObject)
public:
    uint32_t _px;
    uint32_t _py;
    uint32_t _pz;
    kqImageOrderPreservation _orderPreservation;
    kqImageOrder _order;
    uint32_t _bitsRed;
    uint32_t _bitsGrn;
    uint32_t _bitsBlu;
    uint32_t _bitsAlpha;
    kqImageTextureFormat _pfmt;
    int32_t _imageSize;
    Core::kqMemoryRefValue _pImage; // bytes from the pool "Image", 16-byte aligned
    Core::kqMemoryRefValue _pName;  // characters
    bool _localImage;
    uint32_t _bitsInt;
    kqClut* _pClut;
    uint32_t _bitsIdx;
    int32_t _bytesPerRow;
    bool _compressed;
    uint32_t _bitsDepth;
    Core::kqStringRef _pNameString;
};

// The older record's in-memory form: abstract, no fields of its own, never instantiated.
class kqMemoryImage : public kqImage
{
    KQ_DECLARE_CLASS(kqMemoryImage, kqImage)
};

KQ_DECLARE_OBJECT_LIST(kqImageList, kqImage)

// Names the image utilities; it has no fields and needs no instance.
class kqImageTools : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqImageTools, Core::kqObject)
};

} // namespace Vyx::Gfx
