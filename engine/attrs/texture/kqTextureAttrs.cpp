// Texture attributes: what they do on the device, and their registration rows.
#include "engine/attrs/texture/kqTextureAttrs.h"

#include <atomic>
#include <cstring>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/strings/kqStringHelpers.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/gfx/catalogue/kqGfxEnums.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "engine/gfx/device/textures/kqTextures.h"
#include "engine/gfx/image/kqImage2.h"

namespace Vyx::Attrs
{

using namespace Core;
using Gfx::kqImage2;
using Gfx::kqVisualContext;

namespace
{

// Folds the two null cases, no device and a device without textures, into one pointer for callers
// to test.
Gfx::Textures::kqTextureDevice* textureDevice(kqVisualContext* device)
{
    return device ? device->getTextureDevice() : nullptr;
}

// One element of a per-stage vector of the device, null past its stages.
template <class T> const T* stageValue(const kqVectorValue& vector, int32_t stage)
{
    // The sign is tested before the cast, which would turn -1 into a huge index. With _count 8,
    // stage 7 is the last one served and 8 gives null. The block is untyped, so T has to match
    // what the vector really stores.
    if (stage < 0 || uint32_t(stage) >= vector._count || !vector._storage._block)
        return nullptr;
    return static_cast<const T*>(vector._storage._block) + stage;
}

// Without a capability manager the answer is 0, so the getUnitCount methods below report no units
// rather than fail.
int32_t capability(Gfx::kqCapabilityManager* capabilities, Gfx::KQ_GFX_CAPABILITY which)
{
    return capabilities ? capabilities->getCapability(which) : 0;
}

} // namespace

// ---- kqTextureAttr2 ------------------------------------------------------------------------

bool kqTextureAttr2::_preloadTexture = false;

// A set handle wins outright. If it names nothing, or an object that is not a kqImage2, the result
// is null and _image is not used as a fallback.
kqImage2* kqTextureAttr2::getImage() const
{
    kqImage2* image = _image;
    if (!_imageHandle.isNull())
    {
        kqObject* named = _imageHandle.getObject();
        image = named && named->isOfType(kqImage2::getClassMetaSafe()) ? static_cast<kqImage2*>(named) : nullptr;
    }
    // The reference is taken on both paths, so each caller releases the image whether it came from
    // the handle or from _image.
    if (image)
        image->addRef();
    return image;
}

// The new image is referenced before the old one is released, so setting the image already held
// cannot drop its last reference halfway.
void kqTextureAttr2::setImage(kqImage2* image)
{
    if (image)
        image->addRef();
    if (_image)
        _image->release();
    _image = image;
    // A handle left in place would hide the new image from getImage. Setting null keeps the
    // handle, so an attribute with a named image goes on returning that image after
    // setImage(nullptr).
    if (image && !_imageHandle.isNull())
        _imageHandle = kqHandle();
}

// The result is recorded in the image, not in this attribute. That is how several attributes on
// one image come to share a single device texture.
void kqTextureAttr2::createDeviceTexture(kqVisualContext* device, kqImage2* image)
{
    Gfx::Textures::kqTextureDevice* textures = textureDevice(device);
    // A handle other than -1 means the texture was already made, by this attribute or by another
    // on the same image, and nothing is made twice.
    if (!image || !textures || image->_texHandle != -1)
        return;
    // Comes before the size, format and level fields are read, so both creation calls below see
    // the image as the conversion leaves it.
    image->convertToCurrentPlatform();
    // A texture the device renders into gets its size and format from the image but no pixel
    // source, no filters and no preload, hence the early return.
    if (int32_t(_source) == kqTextureSourceBuffer)
    {
        image->_texHandle = textures->createTexture(image->_width, image->_height, image->_format, 3, 0, 1, 1);
        return;
    }
    const int32_t handle = textures->createTextureWithDepth(image->_width, image->_height, image->_depth,
                                                            image->_format, 0, int32_t(_mipmapMode),
                                                            image->_levelCount, image->_imageCount);
    if (handle == -1)
        return; // the next use tries again
    // The handle is stored before the source is set. The filters passed next are those of
    // whichever attribute gets here first; kqTextureBindAttr2::apply later sets each texture's own
    // filters on its unit.
    image->_texHandle = handle;
    textures->setTextureSourceAndFilter(handle, image, false, int32_t(_minFilter), int32_t(_magFilter));
    // Comes last because the handle must have its source image before it is loaded.
    if (_preloadTexture)
        textures->loadTexture(handle);
}

// May create the device texture, so it belongs on the thread that holds the device. The result is
// -1 when the image's texture could not be made, and _texHandle is not consulted in that case.
int32_t kqTextureAttr2::getTextureHandle(kqVisualContext* device)
{
    kqImage2* image = getImage();
    if (!image)
        return _texHandle;
    createDeviceTexture(device, image);
    // The handle is copied out before the release, after which this function has no claim on the
    // image.
    const int32_t handle = image->_texHandle;
    image->release();
    return handle;
}

// Reads the handle without making anything, so it needs no device. An image whose texture has not
// been made yet gives -1.
int32_t kqTextureAttr2::peekTextureHandle() const
{
    kqImage2* image = getImage();
    if (!image)
        return _texHandle;
    const int32_t handle = image->_texHandle;
    image->release();
    return handle;
}

// With an image, the handle is written there as well, so every attribute sharing that image sees
// the change. The attribute's own copy is what the getters return once there is no image.
void kqTextureAttr2::setTextureHandle(int32_t handle)
{
    if (kqImage2* image = getImage())
    {
        image->_texHandle = handle;
        image->release();
    }
    _texHandle = handle;
}

// Makes sure the device texture exists and binds nothing; choosing a unit is the work of
// kqTextureBindAttr2. Without an image there is nothing to do, even if _texHandle is set.
void kqTextureAttr2::apply(kqVisualContext* device)
{
    if (kqImage2* image = getImage())
    {
        createDeviceTexture(device, image);
        image->release();
    }
}

// Forgets the attribute's own handle. A handle recorded in the image stays, so a texture with an
// image still resolves to the same device texture afterwards.
void kqTextureAttr2::reset() { _texHandle = -1; }

void kqTextureAttr2::userRelease()
{
    reset();
    kqVisualAttribute::userRelease();
}

void kqTextureAttr2::finishRead()
{
    kqVisualAttribute::finishRead();
    // The device is used only by the thread that holds it: a file read on a loading thread
    // that does not leaves the device texture to the first apply.
    if (_preloadTexture)
        if (kqVisualContext* device = kqDeviceHeldHere())
            setup(device);
}

// ---- kqTextureBindAttr2 --------------------------------------------------------------------

int32_t kqTextureBindAttr2::_placeholderTextureId = -1;

namespace
{
// Atomic so that bindings created on several threads at once get different numbers. Relaxed order
// is enough, because nothing else is published through the counter.
std::atomic<uint32_t> gNextSortId{1};
} // namespace

// fetch_add returns the value before the increment, so the first binding gets 1 and the second 2.
void kqTextureBindAttr2::userInstantiate(bool fromFile)
{
    kqVisualAttribute::userInstantiate(fromFile);
    _sortId = gNextSortId.fetch_add(1, std::memory_order_relaxed);
}

// Replaces the copy's number with the source's, so the original and its copies share one sort key.
// The cast relies on the source being a kqTextureBindAttr2.
void kqTextureBindAttr2::userShallowCopy(const kqObject* source)
{
    kqVisualAttribute::userShallowCopy(source);
    _sortId = static_cast<const kqTextureBindAttr2*>(source)->_sortId;
}

// A deep copy keeps the source's number too, just as a shallow one does.
void kqTextureBindAttr2::userDeepCopy(const kqObject* source)
{
    kqVisualAttribute::userDeepCopy(source);
    _sortId = static_cast<const kqTextureBindAttr2*>(source)->_sortId;
}

// Resolves the texture to a device handle, making it on first use, then puts sampling and texture
// on the unit. A missing texture, a missing device or a unit outside 0 to 31 leaves the device
// untouched.
void kqTextureBindAttr2::apply(kqVisualContext* device)
{
    Gfx::Textures::kqTextureDevice* textures = textureDevice(device);
    // The cached unit decides, not the stored _unitID, which is carried over to the cache in
    // finishRead.
    const int32_t unit = _cachedUnitID;
    if (!_texture || !textures || !kqIsTextureUnit(unit))
        return;
    int32_t handle = _texture->getTextureHandle(device);
    // No device texture is available, so the shared placeholder stands in. If there is none
    // either, the unit keeps whatever was bound before. The placeholder is bound without this
    // texture's wrap and filter.
    if (handle < 0)
    {
        handle = _placeholderTextureId;
        if (handle < 0)
            return;
    }
    else
    {
        // Sampling is set per unit at each bind because textures sharing one image share its
        // handle as well: one may clamp on unit 1 while another repeats on unit 0.
        device->setTextureWrap(_texture->_wrapS, _texture->_wrapT, unit);
        device->setTextureFilter(_texture->_minFilter, _texture->_magFilter, unit);
    }
    textures->setTexture(handle, unit);
}

// Passed on to the texture, which clears its own _texHandle; the binding itself has no device
// state to forget.
void kqTextureBindAttr2::reset()
{
    if (_texture)
        _texture->reset();
}

// Lets the texture prepare itself ahead of the first apply. No unit is touched here.
void kqTextureBindAttr2::setup(kqVisualContext* device)
{
    if (_texture)
        _texture->setup(device);
}

// Bindings are counted in samplers, whereas the matrix, function and coordinate-source attributes
// below are counted in texture stages.
int32_t kqTextureBindAttr2::getUnitCount(Gfx::kqCapabilityManager* capabilities)
{
    return capability(capabilities, Gfx::KQ_GFX_CAPABILITY_MAX_SAMPLERS);
}

bool kqTextureBindAttr2::getStaticHandleParameters(int32_t* first, int32_t* end) const
{
    *first = kTextureBindHandle;
    *end = kTextureBindHandleLast + 1;
    // The range is half open: end is one past kTextureBindHandleLast, so the last handle still
    // belongs to it.
    return true;
}

// Takes the unit over once the fields have been read. A stored 31 is accepted, 32 is refused, and
// -1 leaves the cached unit as it was.
void kqTextureBindAttr2::finishRead()
{
    kqVisualAttribute::finishRead();
    kqTakeStoredUnit(*this, _unitID, kqMaxTextureUnits);
}

// ---- per-unit states -----------------------------------------------------------------------

void kqTextureStateAttr::apply(kqVisualContext* device)
{
    if (device && kqIsTextureUnit(_cachedUnitID))
        device->setTextureStageState(_cachedUnitID, _enabled);
}

// Copies the device's recorded state into the attribute, the reverse of apply. A unit the device
// keeps no stage for leaves _enabled unchanged. The record is a 32-bit integer, so any nonzero
// value counts as on.
void kqTextureStateAttr::synchronizeDefault(kqVisualContext* device)
{
    if (const uint32_t* on = device ? stageValue<uint32_t>(device->_textureEnable, _cachedUnitID) : nullptr)
        _enabled = *on != 0;
}

int32_t kqTextureStateAttr::getUnitCount(Gfx::kqCapabilityManager* capabilities)
{
    return capability(capabilities, Gfx::KQ_GFX_CAPABILITY_MAX_SAMPLERS);
}

void kqTextureStateAttr::finishRead()
{
    kqVisualAttribute::finishRead();
    kqTakeStoredUnit(*this, _unitID, kqMaxTextureUnits);
}

kqStringRef kqTextureMatrixStateAttr::_stateName;

void kqTextureMatrixStateAttr::apply(kqVisualContext* device)
{
    if (device && kqIsTextureUnit(_cachedUnitID))
        device->setTextureMatrixState(_cachedUnitID, _enabled);
}

// Same read-back as kqTextureStateAttr, but from the vector that records the texture matrix switch
// of each stage.
void kqTextureMatrixStateAttr::synchronizeDefault(kqVisualContext* device)
{
    if (const uint32_t* on = device ? stageValue<uint32_t>(device->_textureMatrixEnable, _cachedUnitID) : nullptr)
        _enabled = *on != 0;
}

int32_t kqTextureMatrixStateAttr::getUnitCount(Gfx::kqCapabilityManager* capabilities)
{
    return capability(capabilities, Gfx::KQ_GFX_CAPABILITY_MAX_TEXTURE_STAGES);
}

void kqTextureMatrixStateAttr::finishRead()
{
    kqVisualAttribute::finishRead();
    kqTakeStoredUnit(*this, _unitID, kqMaxTextureUnits);
}

// This class stores no unit of its own and has no finishRead here, so _cachedUnitID must be set by
// whoever uses the attribute.
void kqTextureFilterAttr::apply(kqVisualContext* device)
{
    if (device && kqIsTextureUnit(_cachedUnitID))
        device->setTextureFilter(_minificationFilter, _magnificationFilter, _cachedUnitID);
}

// Wrap and filter share one vector per unit: x and y are the wrap modes, z the minification and w
// the magnification filter. This attribute takes z and w, and kqTextureWrapAttr takes x and y.
void kqTextureFilterAttr::synchronizeDefault(kqVisualContext* device)
{
    if (const Math::kqVec4i* v = device ? stageValue<Math::kqVec4i>(device->_textureWrapFilter, _cachedUnitID) : nullptr)
    {
        _minificationFilter = Gfx::KQ_GFX_TEXTURE_FILTER(v->z);
        _magnificationFilter = Gfx::KQ_GFX_TEXTURE_FILTER(v->w);
    }
}

void kqTextureWrapAttr::apply(kqVisualContext* device)
{
    if (device && kqIsTextureUnit(_cachedUnitID))
        device->setTextureWrap(_wrapU, _wrapV, _cachedUnitID);
}

// Reads the half of the shared vector that kqTextureFilterAttr leaves alone. Changing the
// component order means changing both methods.
void kqTextureWrapAttr::synchronizeDefault(kqVisualContext* device)
{
    if (const Math::kqVec4i* v = device ? stageValue<Math::kqVec4i>(device->_textureWrapFilter, _cachedUnitID) : nullptr)
    {
        _wrapU = Gfx::KQ_GFX_TEXTURE_WRAP(v->x);
        _wrapV = Gfx::KQ_GFX_TEXTURE_WRAP(v->y);
    }
}

void kqTextureFunctionAttr::apply(kqVisualContext* device)
{
    if (device && kqIsTextureUnit(_cachedUnitID))
        device->setTextureStageFunction(_cachedUnitID, _mode);
}

// The function type picks the record to read. Color and color-and-alpha both read the color
// vector, and alpha reads its own.
void kqTextureFunctionAttr::synchronizeDefault(kqVisualContext* device)
{
    if (!device)
        return;
    const int32_t* recorded = nullptr;
    if (_functionType == Gfx::KQ_GFX_TEXTURE_FUNCTION_TYPE_COLOR ||
        _functionType == Gfx::KQ_GFX_TEXTURE_FUNCTION_TYPE_COLOR_AND_ALPHA)
        recorded = stageValue<int32_t>(device->_textureFunctionColor, _cachedUnitID);
    else if (_functionType == Gfx::KQ_GFX_TEXTURE_FUNCTION_TYPE_ALPHA)
        recorded = stageValue<int32_t>(device->_textureFunctionAlpha, _cachedUnitID);
    else
    {
        // Any other type has no record on the device, so the mode becomes 0 whatever the unit.
        _mode = Gfx::KQ_GFX_TEXTURE_FUNCTION(0);
        return;
    }
    // A unit past the device's stages has no record, and the mode then keeps its value.
    if (recorded)
        _mode = Gfx::KQ_GFX_TEXTURE_FUNCTION(*recorded);
}

int32_t kqTextureFunctionAttr::getUnitCount(Gfx::kqCapabilityManager* capabilities)
{
    return capability(capabilities, Gfx::KQ_GFX_CAPABILITY_MAX_TEXTURE_STAGES);
}

// Half open as in kqTextureBindAttr2, over the handles kept for texture functions.
bool kqTextureFunctionAttr::getStaticHandleParameters(int32_t* first, int32_t* end) const
{
    *first = kTextureFunctionHandle;
    *end = kTextureFunctionHandleLast + 1;
    return true;
}

void kqTextureFunctionAttr::finishRead()
{
    kqVisualAttribute::finishRead();
    kqTakeStoredUnit(*this, _unitID, kqMaxTextureUnits);
}

void kqTextureFunctionAlphaAttr::apply(kqVisualContext* device)
{
    if (device && kqIsTextureUnit(_cachedUnitID))
        device->setTextureStageFunction(_cachedUnitID, _mode);
}

void kqTextureFunctionAlphaAttr::synchronizeDefault(kqVisualContext* device)
{
    if (const int32_t* recorded = device ? stageValue<int32_t>(device->_textureFunctionColor, _cachedUnitID) : nullptr)
        _mode = Gfx::KQ_GFX_TEXTURE_FUNCTION(*recorded);
}

int32_t kqTextureFunctionAlphaAttr::getUnitCount(Gfx::kqCapabilityManager* capabilities)
{
    return capability(capabilities, Gfx::KQ_GFX_CAPABILITY_MAX_TEXTURE_STAGES);
}

// Goes through the texture device rather than the visual context, so it also does nothing when the
// context has no texture device.
void kqTextureCoordSourceAttr::apply(kqVisualContext* device)
{
    Gfx::Textures::kqTextureDevice* textures = textureDevice(device);
    if (textures && kqIsTextureUnit(_cachedUnitID))
        textures->setTextureStageCoordSource(_cachedUnitID, int32_t(_mode), _texCoordIndex);
}

int32_t kqTextureCoordSourceAttr::getUnitCount(Gfx::kqCapabilityManager* capabilities)
{
    return capability(capabilities, Gfx::KQ_GFX_CAPABILITY_MAX_TEXTURE_STAGES);
}

void kqTextureCoordSourceAttr::finishRead()
{
    kqVisualAttribute::finishRead();
    kqTakeStoredUnit(*this, _unitID, kqMaxTextureUnits);
}

int32_t kqTextureSwapAttr::getUnitCount(Gfx::kqCapabilityManager* capabilities)
{
    return capability(capabilities, Gfx::KQ_GFX_CAPABILITY_MAX_TEXTURE_STAGES);
}

// ---- kqTextureInfo -------------------------------------------------------------------------

namespace
{
// Never returns null: no texture, no image and an unnamed image all become the empty name, which
// the comparison below can take as it is.
const char* imageName(const kqTextureAttr2* texture)
{
    kqImage2* image = texture ? texture->getImage() : nullptr;
    const char* name = image ? image->getNameOrNull() : nullptr;
    if (image)
        image->release(); // the texture still holds it, so the name stays valid
    return name ? name : "";
}
} // namespace

// A linear search in list order, so the earliest match wins. "Brick" matches "brick", and two
// textures without an image match each other through the empty name, so the second of them is not
// appended.
kqTextureAttr2* kqTextureInfo::findOrAddTexture(kqTextureAttr2* texture)
{
    if (!texture || !_textureList)
        return nullptr;
    const char* wanted = imageName(texture);
    for (kqTextureAttr2* candidate : *_textureList)
        if (candidate && kqCompareStringsNoCase(imageName(candidate), wanted) == 0)
        {
            // The caller gets a reference here just as on the append path, and so can release the
            // result without knowing which path was taken.
            candidate->addRef();
            return candidate;
        }
    _textureList->append(texture);
    texture->addRef();
    return texture;
}

// ---- registration --------------------------------------------------------------------------

namespace
{
// Reads into a local first, so a missing registry or a failed read leaves _preloadTexture as it
// was.
void readPreloadTextures()
{
    bool preload = false;
    if (kqRegistry* registry = kqCoreGetRegistry())
        if (registry->getBool("Sg/@preloadTextures", preload) == kSuccess)
            kqTextureAttr2::_preloadTexture = preload;
}
} // namespace

// Registers a field along with the catalogue enumeration that describes its values.
#define KQ_ENUM(member, getter) KQ_FIELD(member).enumType(&Gfx::getter)

// The hook ties the registry read to this class's registration, so the preload flag needs no
// separate start-up call.
KQ_IMPLEMENT_CLASS_WITH_HOOK(kqTextureAttr2, &readPreloadTextures)
KQ_FIELDS(kqTextureAttr2)
{
    // Defaults of enumeration fields are passed by address, hence these named integers; plain
    // integer fields take theirs by value.
    const int32_t nearest = Gfx::KQ_GFX_TEXTURE_FILTER_NEAREST, repeat = Gfx::KQ_GFX_TEXTURE_WRAP_REPEAT;
    KQ_ENUM(_magFilter, kqGetGfxTextureFilterEnum).setDefault(&nearest);
    KQ_ENUM(_minFilter, kqGetGfxTextureFilterEnum).setDefault(&nearest);
    KQ_ENUM(_wrapS, kqGetGfxTextureWrapEnum).setDefault(&repeat);
    KQ_ENUM(_wrapT, kqGetGfxTextureWrapEnum).setDefault(&repeat);
    KQ_ENUM(_mipmapMode, kqGetGfxTextureModeEnum);
    KQ_ENUM(_source, kqGetGfxTextureSourceEnum);
    KQ_FIELD(_image);
    KQ_FIELD(_formatHint);
    // A device handle means nothing in another run, so it is not stored, and -1 marks the texture
    // as not yet made.
    KQ_FIELD(_texHandle).setDefault(-1).persistent(false);
    // The target type matches the isOfType test in getImage, which treats an object of any other
    // class as no image.
    KQ_FIELD_AS(_imageHandle, kqHandleMetaField).target<kqImage2>();
    KQ_STATIC_FIELD("_preloadTexture", kqBoolMetaField, &kqTextureAttr2::_preloadTexture);
}

KQ_IMPLEMENT_CLASS(kqTextureBindAttr2)
KQ_FIELDS(kqTextureBindAttr2)
{
    KQ_FIELD(_texture);
    // -1 stands for no stored unit, the value kqTakeStoredUnit passes over.
    KQ_FIELD(_unitID).setDefault(-1);
    // -1 means no placeholder. It belongs to the class, so all bindings fall back to the same
    // texture.
    KQ_STATIC_FIELD("_placeholderTextureId", kqIntMetaField, &kqTextureBindAttr2::_placeholderTextureId)
        .setDefault(-1);
}

KQ_IMPLEMENT_CLASS(kqTextureStateAttr)
KQ_FIELDS(kqTextureStateAttr)
{
    KQ_FIELD(_enabled);
    KQ_FIELD(_unitID).setDefault(-1);
}

KQ_IMPLEMENT_CLASS(kqTextureMatrixStateAttr)
KQ_FIELDS(kqTextureMatrixStateAttr)
{
    KQ_FIELD(_enabled);
    KQ_FIELD(_unitID).setDefault(-1);
    KQ_STATIC_FIELD("_stateName", kqStringMetaField, &kqTextureMatrixStateAttr::_stateName)
        .setDefault("kq_texturematrix_enabled");
}

KQ_IMPLEMENT_CLASS(kqTextureFilterAttr)
KQ_FIELDS(kqTextureFilterAttr)
{
    KQ_ENUM(_magnificationFilter, kqGetGfxTextureFilterEnum);
    KQ_ENUM(_minificationFilter, kqGetGfxTextureFilterEnum);
}

KQ_IMPLEMENT_CLASS(kqTextureWrapAttr)
KQ_FIELDS(kqTextureWrapAttr)
{
    const int32_t repeat = Gfx::KQ_GFX_TEXTURE_WRAP_REPEAT;
    KQ_ENUM(_wrapU, kqGetGfxTextureWrapEnum).setDefault(&repeat);
    KQ_ENUM(_wrapV, kqGetGfxTextureWrapEnum).setDefault(&repeat);
}

KQ_IMPLEMENT_CLASS(kqTextureFunctionAttr)
KQ_FIELDS(kqTextureFunctionAttr)
{
    const int32_t modulate = Gfx::KQ_GFX_TEXTURE_FUNCTION_MODULATE, texture = KQ_GFX_TEXTURE_ARGUMENT_TEXTURE,
                  combine2 = KQ_GFX_TEXTURE_STAGE_TYPE_COMBINE2,
                  colorAndAlpha = Gfx::KQ_GFX_TEXTURE_FUNCTION_TYPE_COLOR_AND_ALPHA;
    KQ_ENUM(_mode, kqGetGfxTextureFunctionEnum).setDefault(&modulate);
    KQ_FIELD(_unitID).setDefault(-1);
    KQ_ENUM(_arg0, kqGetGfxTextureArgumentEnum).setDefault(&texture);
    KQ_ENUM(_arg1, kqGetGfxTextureArgumentEnum);
    KQ_ENUM(_type, kqGetGfxTextureStageTypeEnum).setDefault(&combine2);
    KQ_FIELD(_unused);
    // With this default, synchronizeDefault reads the color record.
    KQ_ENUM(_functionType, kqGetGfxTextureFunctionTypeEnum).setDefault(&colorAndAlpha);
}

KQ_IMPLEMENT_CLASS(kqTextureFunctionAlphaAttr)
KQ_FIELDS(kqTextureFunctionAlphaAttr)
{
    const int32_t modulate = Gfx::KQ_GFX_TEXTURE_FUNCTION_MODULATE, texture = KQ_GFX_TEXTURE_ARGUMENT_TEXTURE,
                  combine2 = KQ_GFX_TEXTURE_STAGE_TYPE_COMBINE2;
    KQ_ENUM(_mode, kqGetGfxTextureFunctionEnum).setDefault(&modulate);
    KQ_ENUM(_arg0, kqGetGfxTextureArgumentEnum).setDefault(&texture);
    KQ_ENUM(_arg1, kqGetGfxTextureArgumentEnum);
    KQ_ENUM(_type, kqGetGfxTextureStageTypeEnum).setDefault(&combine2);
    KQ_FIELD(_unused);
}

KQ_IMPLEMENT_CLASS(kqTextureCoordSourceAttr)
KQ_FIELDS(kqTextureCoordSourceAttr)
{
    KQ_ENUM(_mode, kqGetGfxTextureCoordSourceEnum);
    KQ_FIELD(_texCoordIndex);
    KQ_FIELD(_unitID).setDefault(-1);
}

KQ_IMPLEMENT_CLASS(kqTextureSwapTableAttr)
KQ_FIELDS(kqTextureSwapTableAttr)
{
    KQ_FIELD(_red);
    KQ_FIELD(_green);
    KQ_FIELD(_blue);
    KQ_FIELD(_alpha);
}

KQ_IMPLEMENT_CLASS(kqTextureSwapAttr)
KQ_FIELDS(kqTextureSwapAttr)
{
    KQ_FIELD(_rasterSelect);
    KQ_FIELD(_textureSelect);
}

KQ_IMPLEMENT_CLASS(kqTextureEnvironmentColorAttr)
KQ_FIELDS(kqTextureEnvironmentColorAttr) { KQ_FIELD(_environmentColor); }

KQ_IMPLEMENT_CLASS(kqTextureConstantAttr)
KQ_FIELDS(kqTextureConstantAttr) { KQ_FIELD(_textureConstant); }

KQ_OBJECT_LIST_ROWS(kqTextureAttr2List, kqTextureAttr2)
KQ_OBJECT_LIST_ROWS(kqTextureBindAttr2List, kqTextureBindAttr2)
KQ_OBJECT_LIST_ROWS(kqTextureList, kqObject)

KQ_IMPLEMENT_CLASS(kqTextureInfo)
KQ_FIELDS(kqTextureInfo) { KQ_FIELD(_textureList).construct(true).reconstruct(true); }

} // namespace Vyx::Attrs
