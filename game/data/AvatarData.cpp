/*
 * Registers the avatar classes with the field system and implements the operations on pieces,
 * piece types and the avatar wearing them. Vectors are grown through their meta fields by appendTo
 * and read straight from their storage block by elementAt and getEntry. A piece asks its type
 * whether it is a blend piece, and that decides which file name it answers. Avatar keeps its list
 * of worn entries in step with the actor's scene: addPiece attaches a piece's scene root and
 * removePiece detaches it, so the list should be changed through these two.
 */
#include "game/data/AvatarData.h"

#include <cstddef>
#include <cstring>

#include "engine/anim/actor/kqActor2.h"
#include "engine/anim/animation/kqAnimation2.h"
#include "engine/anim/skeleton/kqSkeleton2.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/sg/nodes/kqNodeClasses.h"
#include "engine/sg/transform/kqTransform.h"
#include "game/data/StoreData.h"
#include "game/data/TextData.h"
#include "game/ui2d/SpriteData.h"

namespace Vyx::Game::Data {

namespace {

// Finds the vector by its field name and lets the meta field do the append. The element is passed
// by address and must be of the vector's element type, so for a vector of pointers it is the
// address of the pointer. A name that is unknown or belongs to another kind of field gives
// kFailure, so renaming a field means changing the string at the call too.
kqResult appendTo(kqObject* owner, const char* field, const void* element)
{
    auto* vector = dynamic_cast<kqVectorMetaField*>(owner->getMeta()->getField(field));
    return vector ? vector->append(owner, element) : kFailure;
}

// The block is untyped, so T must be the class the vector really stores. A negative index, one
// past the count or a vector without storage gives null.
template <class T> T* elementAt(const kqVectorValue& v, int32_t i)
{
    return i >= 0 && uint32_t(i) < v._count && v._storage._block ? static_cast<T**>(v._storage._block)[i] : nullptr;
}

} // namespace

// ---- the worn entry's field kinds -------------------------------------------------------

KQ_IMPLEMENT_FIELD_KIND(AssignedAvatarPieceMetaField)
KQ_NO_FIELDS(AssignedAvatarPieceMetaField)

void AssignedAvatarPieceMetaField::initKind()
{
    kqCompoundMetaField::initKind();
    // A field list that is already filled means the members were added before; adding them again
    // would describe _piece and _alt twice.
    if (_fieldList.count != 0)
        return;
    kqMemoryPool* pool = getMemoryPool();
    if (auto* piece = kqNewMetaField<kqObjectRefMetaField>(pool))
    {
        // An entry does not hold a reference to its piece, so the piece must be kept alive
        // elsewhere for as long as it is worn.
        piece->_refCounted = false;
        piece->_metaObject = AvatarPiece::getClassMetaSafe();
        addMember(piece, "_piece", int32_t(offsetof(AssignedAvatarPiece, _piece)));
    }
    // Members are found by their offset in AssignedAvatarPiece. A new struct member needs its own
    // addMember call, or the field system will not know of it.
    addMember(kqNewMetaField<kqBoolMetaField>(pool), "_alt", int32_t(offsetof(AssignedAvatarPiece, _alt)));
}

KQ_IMPLEMENT_FIELD_KIND(AssignedAvatarPieceArrayMetaField)
KQ_COMPOUND_ARRAY_KIND_ROWS(AssignedAvatarPieceArrayMetaField)

// ---- pieces and their types ---------------------------------------------------------------

KQ_IMPLEMENT_CLASS(AvatarPieceImageInfo)
KQ_FIELDS(AvatarPieceImageInfo)
{
    KQ_FIELD(_images).target<ExternalImageInfo>().elements<kqObjectRefMetaField>();
    KQ_FIELD(_colorPaletteMask).setDefault(0xffffffffu).persistent(false);
}

ExternalImageInfo* AvatarPieceImageInfo::getImage(int32_t i) const { return elementAt<ExternalImageInfo>(_images, i); }

kqResult AvatarPieceImageInfo::appendImage(ExternalImageInfo* image) { return appendTo(this, "_images", &image); }

KQ_IMPLEMENT_CLASS(AvatarPiece)
KQ_FIELDS(AvatarPiece)
{
    const int32_t female = GENDER_Female;
    KQ_FIELD(_displayName);
    KQ_FIELD(_type);
    KQ_FIELD(_file);
    KQ_FIELD(_altFile);
    KQ_FIELD(_icon);
    // The scene, load count, content pack and image info are run-time state and stay out of saved
    // data.
    KQ_FIELD(_scene).persistent(false);
    KQ_FIELD(_loadCount).persistent(false);
    KQ_FIELD(_contentPack).persistent(false);
    KQ_FIELD(_gender).enumType(&getGenderEnum).setDefault(&female);
    KQ_FIELD(_imageInfo).persistent(false);
    KQ_FIELD(_description);
    KQ_FIELD(_timesWorn);
    KQ_FIELD(_cover);
    KQ_FIELD(_firstColorExists).setDefault(true);
    KQ_FIELD(_secondaryColorExists).setDefault(true);
    KQ_FIELD(_blendTextureFile);
}
KQ_OBJECT_LIST_ROWS(AvatarPieceList, AvatarPiece)

// A piece without its texts answers "" (the screens print it as is).
const char* AvatarPiece::getName() const
{
    const char* text = _displayName ? _displayName->_value.c_str() : nullptr;
    return text ? text : "";
}

const char* AvatarPiece::getDescription() const
{
    const char* text = _description ? _description->_value.c_str() : nullptr;
    return text ? text : "";
}

// A piece without a type counts as an ordinary one.
bool AvatarPiece::isBlendPiece() const { return _type && _type->_blendImageType; }

// For a blend piece the variant is ignored. Otherwise variant 1 picks _altFile if it has text, and
// every other case falls back to _file, so a missing alternative still yields the normal model.
// The result is never null.
const char* AvatarPiece::getFileName(int32_t variant) const
{
    const char* name = nullptr;
    if (isBlendPiece())
        name = _blendTextureFile.c_str();
    else if (variant == 1 && _altFile.c_str() && *_altFile.c_str())
        name = _altFile.c_str();
    else
        name = _file.c_str();
    return name ? name : "";
}

// A blend piece is never reported as empty, even when _blendTextureFile has no text, so
// getFileName can still answer "" after this returned false.
bool AvatarPiece::isFileNameEmpty(int32_t variant) const { return !isBlendPiece() && !*getFileName(variant); }

Sg::kqNode* AvatarPiece::getSceneRoot() const { return _scene ? _scene->_sceneGraph : nullptr; }

KQ_IMPLEMENT_CLASS(AvatarPieceType)
KQ_FIELDS(AvatarPieceType)
{
    const int32_t clothing = INSTRUMENT_Unknown;
    // The list does not own its pieces. Each piece points back to its type through _type, and
    // counting references in both directions would form a cycle.
    KQ_FIELD(_pieces).target<AvatarPiece>().elements<kqObjectRefMetaField>().refCounted(false).persistent(false);
    KQ_FIELD(_children).construct(true).reconstruct(true);
    KQ_FIELD(_neighbors).construct(true).reconstruct(true);
    KQ_FIELD(_selectedFirstPaletteIndex);
    KQ_FIELD(_selectedSecondPaletteIndex);
    KQ_FIELD(_firstColorIndex);
    KQ_FIELD(_secondColorIndex);
    KQ_FIELD(_iconName);
    KQ_FIELD(_iconOnName);
    KQ_FIELD(_displayName);
    KQ_FIELD(_instrumentType).enumType(&getInstrumentEnum).setDefault(&clothing);
    KQ_FIELD(_maleEnabled).setDefault(true);
    KQ_FIELD(_femaleEnabled).setDefault(true);
    KQ_FIELD(_blendImageType);
}
KQ_OBJECT_LIST_ROWS(AvatarPieceTypeList, AvatarPieceType)

AvatarPiece* AvatarPieceType::getPiece(int32_t i) const { return elementAt<AvatarPiece>(_pieces, i); }

// Only the list is changed here. The piece's own _type, on which isBlendPiece depends, has to be
// set separately.
kqResult AvatarPieceType::appendPiece(AvatarPiece* piece) { return appendTo(this, "_pieces", &piece); }

// ---- configurations, shots, pickers -------------------------------------------------------

KQ_IMPLEMENT_CLASS(AvatarBoneScale)
KQ_FIELDS(AvatarBoneScale)
{
    KQ_FIELD(_boneName);
    // The index is not saved, so in stored data _boneName alone identifies the bone, and -1 marks
    // an index not yet set.
    KQ_FIELD(_boneIndex).setDefault(-1).persistent(false);
    KQ_FIELD(_ratio);
    KQ_FIELD(_yRatio).setDefault(-1.0f);
}
KQ_OBJECT_LIST_ROWS(AvatarBoneScaleList, AvatarBoneScale)

KQ_IMPLEMENT_CLASS(AvatarConfig)
KQ_FIELDS(AvatarConfig)
{
    const int32_t female = GENDER_Female;
    KQ_FIELD(_gender).enumType(&getGenderEnum).setDefault(&female);
    KQ_FIELD(_skeletonFile);
    KQ_FIELD(_skeleton).persistent(false);
    KQ_FIELD(_defaultAnimationFile);
    KQ_FIELD(_defaultAnimation);
    KQ_FIELD(_defaultPieces);
    KQ_FIELD(_girthScales).construct(true).reconstruct(true);
}

KQ_IMPLEMENT_CLASS(AvatarShotPose)
KQ_FIELDS(AvatarShotPose)
{
    KQ_FIELD(_animationName);
    KQ_FIELD(_holdsInstrument).setDefault(true);
}
KQ_OBJECT_LIST_ROWS(AvatarShotPoseList, AvatarShotPose)

KQ_IMPLEMENT_CLASS(AvatarShotSetting)
KQ_FIELDS(AvatarShotSetting)
{
    KQ_FIELD(_cameraList);
    KQ_FIELD(_poseList);
    KQ_FIELD(_BGList);
}
KQ_OBJECT_LIST_ROWS(AvatarShotSettingList, AvatarShotSetting)

KQ_IMPLEMENT_CLASS(PickerColor)
KQ_FIELDS(PickerColor)
{
    KQ_FIELD(_color);
}
KQ_OBJECT_LIST_ROWS(PickerPalette, PickerColor)
KQ_OBJECT_LIST_ROWS(PickerPaletteList, PickerPalette)

KQ_IMPLEMENT_CLASS(AvatarMaterial)
KQ_FIELDS(AvatarMaterial)
{
    // The field belongs to the base class; only its default is replaced for avatar materials.
    r.inheritedAs<kqStringMetaField>("_fxFilename").setDefault("materials:/avatar.fx");
    KQ_FIELD(_diffuseTexture);
    KQ_FIELD(_mipBias);
    KQ_FIELD(_mipbiasenable);
}

// ---- the avatar ---------------------------------------------------------------------------

KQ_IMPLEMENT_CLASS(Avatar)
KQ_FIELDS(Avatar)
{
    const int32_t guitar = INSTRUMENT_Guitar;
    KQ_FIELD(_actor);
    KQ_FIELD(_skeleton);
    KQ_FIELD(_pieces).elements<AssignedAvatarPieceMetaField>();
    KQ_FIELD(_height);
    KQ_FIELD(_girth);
    KQ_FIELD(_modelWrapper);
    KQ_FIELD(_transform);
    KQ_FIELD(_config);
    KQ_FIELD(_colorPalette).elements<Math::kqVec4fMetaField>().initialCapacity(kPaletteSize).alignment(4).persistent(false);
    KQ_FIELD(_activeInstrument).enumType(&getInstrumentEnum).setDefault(&guitar);
    KQ_FIELD(_activeInstrumentPiece);
}

// Entries are stored in place, not as pointers. The result points into the vector's block, and
// after removePiece the same address may show another piece, so it should not be kept.
const AssignedAvatarPiece* Avatar::getEntry(int32_t index) const
{
    if (index < 0 || uint32_t(index) >= _pieces._count || !_pieces._storage._block)
        return nullptr;
    return static_cast<const AssignedAvatarPiece*>(_pieces._storage._block) + index;
}

int32_t Avatar::addPiece(AvatarPiece* piece, int32_t variant)
{
    // The root is attached only if the piece has a scene at this moment and there is an actor.
    // Without them the entry is still added, but a scene that arrives later is not attached by
    // this method.
    if (Sg::kqNode* root = piece ? piece->getSceneRoot() : nullptr; root && _actor)
        _actor->appendChild(root);
    // Variant 1 is the one that getFileName maps to the alternative file; any other number is
    // stored as not alternative.
    const AssignedAvatarPiece entry{piece, variant == 1};
    appendTo(this, "_pieces", &entry);
    return getPieceCount();
}

// The index came unchecked: one past the entries read and moved memory beyond them.
int32_t Avatar::removePiece(int32_t index)
{
    if (index < 0 || index >= getPieceCount())
        return getPieceCount();
    auto* entries = static_cast<AssignedAvatarPiece*>(_pieces._storage._block);
    // Detaching has to come before the move below, which overwrites the entry that leads to the
    // scene root.
    if (Sg::kqNode* root = entries[index]._piece ? entries[index]._piece->getSceneRoot() : nullptr; root && _actor)
        _actor->removeChild(root);
    // Closes the gap while keeping the order. Removing index 1 of 5 moves 5 - 1 - 1 = 3 entries
    // down by one. The ranges overlap, hence memmove, and a raw byte move is enough because an
    // entry is an uncounted pointer and a bool.
    memmove(entries + index, entries + index + 1, sizeof(AssignedAvatarPiece) * size_t(getPieceCount() - index - 1));
    --_pieces._count;
    // After the decrement the count is the index of the slot just vacated, 4 in that example.
    // Clearing it leaves no stale copy of the last piece behind the list.
    entries[_pieces._count] = AssignedAvatarPiece{nullptr, false};
    return getPieceCount();
}

// Works in two passes: the first fills the palette up to kPaletteSize, the second repaints the
// entries that were there before.
void Avatar::resetPalette()
{
    const Math::kqVec4f white{1.0f, 1.0f, 1.0f, 1.0f};
    // A failed append must leave the loop, because the count would not grow and the condition
    // would stay true forever.
    while (getPaletteCount() < kPaletteSize)
        if (kqFailed(appendTo(this, "_colorPalette", &white)))
            return;
    for (int32_t i = 0; i < getPaletteCount(); ++i)
        getPalette()[i] = white;
}

KQ_IMPLEMENT_CLASS(CarConfiguration)
KQ_FIELDS(CarConfiguration)
{
    KQ_FIELD(_parts).elements<kqStringMetaField>();
    // Ones leave the size unchanged on each axis; a zero scale would collapse the car for data
    // that names none.
    KQ_FIELD(_scale).setDefault(Math::kqVec3f{1.0f, 1.0f, 1.0f});
}

} // namespace Vyx::Game::Data
