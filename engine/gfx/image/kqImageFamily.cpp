/*
 * Registers the fields of the older image record and its colour table with the reflection system:
 * defaults, enumerations, alignment, and what is stored or shared. Each field list follows the
 * declaration order of its class. Byte and character blocks go through one helper, so they share a
 * single ownership rule. The remaining classes register without fields.
 */
#include "engine/gfx/image/kqImageFamily.h"

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/gfx/catalogue/kqGfxEnums.h"

namespace Vyx::Gfx
{

namespace
{
// An owned byte block: goes with the object, is not shared by copies or kept by resets.
template <class S> void ownedBlock(S&& setup)
{
    setup.destruct(true).releaseOnCopy(true).releaseOnReset(true);
}
} // namespace

KQ_IMPLEMENT_CLASS(kqClut)
KQ_FIELDS(kqClut)
{
    const int32_t none = -1;
    KQ_FIELD(_fmt).setDefault(&none);
    KQ_FIELD(_numEntries);
    KQ_FIELD(_stride).setDefault(-1);
    ownedBlock(KQ_FIELD(_pData).elements<Core::kqUnsignedCharMetaField>().memTypeAlignment(16).alignment(16));
    KQ_FIELD(_clutSize).setDefault(-1);
    // Both flags are left out of stored data, so a saved table does not carry their state; the
    // dirty flag defaults to true.
    KQ_FIELD(_clutDirty).setDefault(true).persistent(false);
    KQ_FIELD(_isAlphaScaled).persistent(false);
}

KQ_IMPLEMENT_CLASS(kqImage)
KQ_FIELDS(kqImage)
{
    const int32_t orderDefault = 100;
    const int32_t preservationDefault = kImageOrderDefault;
    const int32_t rgba8888 = 7;
    KQ_FIELD(_px);
    KQ_FIELD(_py);
    KQ_FIELD(_pz);
    // The default is kImageOrderDefault, which is 1, so a zeroed field would mean
    // kImageOrderPreserved instead.
    KQ_FIELD(_orderPreservation).enumType(&kqGetImageOrderPreservationEnum).setDefault(&preservationDefault);
    KQ_FIELD(_order).enumType(&kqGetGfxImageOrderEnum).setDefault(&orderDefault);
    KQ_FIELD(_bitsRed);
    KQ_FIELD(_bitsGrn);
    KQ_FIELD(_bitsBlu);
    KQ_FIELD(_bitsAlpha);
    KQ_FIELD(_pfmt).enumType(&kqGetGfxTextureFormatEnum).setDefault(&rgba8888);
    KQ_FIELD(_imageSize).setDefault(-2);
    ownedBlock(KQ_FIELD(_pImage)
                   .elements<Core::kqUnsignedCharMetaField>()
                   .memTypeAlignment(16)
                   .alignment(16)
                   .poolName("Image"));
    ownedBlock(KQ_FIELD(_pName).elements<Core::kqCharMetaField>());
    KQ_FIELD(_localImage).setDefault(true);
    KQ_FIELD(_bitsInt);
    // The colour table is an object of its own, so a reset handles it by reference, unlike the
    // blocks above.
    KQ_FIELD(_pClut).reset(Core::kResetByReference);
    KQ_FIELD(_bitsIdx);
    KQ_FIELD(_bytesPerRow).setDefault(-1);
    KQ_FIELD(_compressed);
    KQ_FIELD(_bitsDepth);
    KQ_FIELD(_pNameString);
}

KQ_IMPLEMENT_ABSTRACT_CLASS(kqMemoryImage)
KQ_NO_FIELDS(kqMemoryImage)

KQ_OBJECT_LIST_ROWS(kqImageList, kqImage)

KQ_IMPLEMENT_CLASS(kqImageTools)
KQ_NO_FIELDS(kqImageTools)

} // namespace Vyx::Gfx
