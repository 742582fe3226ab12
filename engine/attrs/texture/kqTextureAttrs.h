#pragma once
// Texturing as render attributes: the texture (image, sampling, the device texture made from
// it), its binding to a unit, the per-unit stage states and functions, and the texture
// information object files carry.
#include "engine/attrs/core/kqAttr.h"
#include "engine/attrs/texture/kqAttrUnits.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/objectfiles/kqDirectory.h"
#include "engine/core/strings/kqHandle.h"
#include "engine/gfx/device/constants/kqRenderStateEnums.h"
#include "engine/gfx/device/kqGfxDeviceEnums.h"

namespace Vyx::Gfx
{
class kqImage2;
}

namespace Vyx::Attrs
{

using Core::kqStringRef;

// The stage enumerations the device keeps no C++ type of (their names are the Gfx catalogue's).
enum KQ_GFX_TEXTURE_MODE : int32_t
{
    KQ_GFX_TEXTURE_MODE_NONE = 0,
};
enum KQ_GFX_TEXTURE_ARGUMENT : int32_t
{
    KQ_GFX_TEXTURE_ARGUMENT_PREV_STAGE_OUTPUT = 0,
    KQ_GFX_TEXTURE_ARGUMENT_TEXTURE = 3,
};
enum KQ_GFX_TEXTURE_STAGE_TYPE : int32_t
{
    KQ_GFX_TEXTURE_STAGE_TYPE_COMBINE2 = 2,
};
enum KQ_GFX_TEXTURE_COORD_SOURCE : int32_t
{
    KQ_GFX_TEXTURE_COORD_SOURCE_VERTEX = 0,
};
inline constexpr int32_t kqTextureSourceImage = 0;
inline constexpr int32_t kqTextureSourceBuffer = 3; // a texture the device renders into

class kqTextureAttr2 : public kqVisualAttribute
{
    KQ_DECLARE_CLASS(kqTextureAttr2, kqVisualAttribute)
public:
    uint32_t _formatHint;
    Gfx::KQ_GFX_TEXTURE_FILTER _magFilter;
    Gfx::KQ_GFX_TEXTURE_FILTER _minFilter;
    Gfx::KQ_GFX_TEXTURE_WRAP _wrapS;
    Gfx::KQ_GFX_TEXTURE_WRAP _wrapT;
    KQ_GFX_TEXTURE_MODE _mipmapMode;
    Gfx::KQ_GFX_TEXTURE_SOURCE _source;
    Gfx::kqImage2* _image;
    int32_t _texHandle; // used when there is no image; not stored
    Core::kqHandle _imageHandle; // when set it names the image in place of _image
    static bool _preloadTexture;

    // The image (from the handle when set), with one reference for the caller; null for none.
    Gfx::kqImage2* getImage() const;
    void setImage(Gfx::kqImage2* image);
    // The device texture: the image's (made first when it has none), else _texHandle.
    int32_t getTextureHandle(Gfx::kqVisualContext* device);
    int32_t peekTextureHandle() const;
    void setTextureHandle(int32_t handle);
    // Makes the image's device texture when it has none (on the thread that holds the device).
    void createDeviceTexture(Gfx::kqVisualContext* device, Gfx::kqImage2* image);

    void apply(Gfx::kqVisualContext* device) override;
    void reset() override;
    void userRelease() override;
    void finishRead() override;
};

class kqTextureBindAttr2 : public kqVisualAttribute
{
    KQ_DECLARE_CLASS(kqTextureBindAttr2, kqVisualAttribute)
public:
    kqTextureAttr2* _texture;
    int32_t _unitID;
    static int32_t _placeholderTextureId;
    // The binding's creation number (from 1; copies keep the original's): the sorter's texture
    // key, stable from run to run where an address is not. Not a field: never stored.
    uint32_t _sortId;
    uint32_t getSortId() const { return _sortId; }

    void apply(Gfx::kqVisualContext* device) override;
    void reset() override;
    void setup(Gfx::kqVisualContext* device) override;
    int32_t getUnitCount(Gfx::kqCapabilityManager* capabilities) override;
    bool getStaticHandleParameters(int32_t* first, int32_t* end) const override;
    void finishRead() override;
    void userInstantiate(bool fromFile) override;
    void userShallowCopy(const Core::kqObject* source) override;
    void userDeepCopy(const Core::kqObject* source) override;
};

class kqTextureStateAttr : public kqVisualAttribute
{
    KQ_DECLARE_CLASS(kqTextureStateAttr, kqVisualAttribute)
public:
    bool _enabled;
    int32_t _unitID;

    void apply(Gfx::kqVisualContext* device) override;
    void synchronizeDefault(Gfx::kqVisualContext* device) override;
    int32_t getUnitCount(Gfx::kqCapabilityManager* capabilities) override;
    void finishRead() override;
};

class kqTextureMatrixStateAttr : public kqVisualAttribute
{
    KQ_DECLARE_CLASS(kqTextureMatrixStateAttr, kqVisualAttribute)
public:
    bool _enabled;
    int32_t _unitID;
    static kqStringRef _stateName;

    void apply(Gfx::kqVisualContext* device) override;
    void synchronizeDefault(Gfx::kqVisualContext* device) override;
    int32_t getUnitCount(Gfx::kqCapabilityManager* capabilities) override;
    void finishRead() override;
};

class kqTextureFilterAttr : public kqVisualAttribute
{
    KQ_DECLARE_CLASS(kqTextureFilterAttr, kqVisualAttribute)
public:
    Gfx::KQ_GFX_TEXTURE_FILTER _magnificationFilter;
    Gfx::KQ_GFX_TEXTURE_FILTER _minificationFilter;

    void apply(Gfx::kqVisualContext* device) override;
    void synchronizeDefault(Gfx::kqVisualContext* device) override;
};

class kqTextureWrapAttr : public kqVisualAttribute
{
    KQ_DECLARE_CLASS(kqTextureWrapAttr, kqVisualAttribute)
public:
    Gfx::KQ_GFX_TEXTURE_WRAP _wrapU;
    Gfx::KQ_GFX_TEXTURE_WRAP _wrapV;

    void apply(Gfx::kqVisualContext* device) override;
    void synchronizeDefault(Gfx::kqVisualContext* device) override;
};

class kqTextureFunctionAttr : public kqVisualAttribute
{
    KQ_DECLARE_CLASS(kqTextureFunctionAttr, kqVisualAttribute)
public:
    Gfx::KQ_GFX_TEXTURE_FUNCTION _mode;
    int32_t _unitID;
    KQ_GFX_TEXTURE_ARGUMENT _arg0;
    KQ_GFX_TEXTURE_ARGUMENT _arg1;
    KQ_GFX_TEXTURE_STAGE_TYPE _type;
    uint8_t _unused;
    Gfx::KQ_GFX_TEXTURE_FUNCTION_TYPE _functionType;

    void apply(Gfx::kqVisualContext* device) override;
    void synchronizeDefault(Gfx::kqVisualContext* device) override;
    int32_t getUnitCount(Gfx::kqCapabilityManager* capabilities) override;
    bool getStaticHandleParameters(int32_t* first, int32_t* end) const override;
    void finishRead() override;
};

class kqTextureFunctionAlphaAttr : public kqVisualAttribute
{
    KQ_DECLARE_CLASS(kqTextureFunctionAlphaAttr, kqVisualAttribute)
public:
    Gfx::KQ_GFX_TEXTURE_FUNCTION _mode;
    KQ_GFX_TEXTURE_ARGUMENT _arg0;
    KQ_GFX_TEXTURE_ARGUMENT _arg1;
    KQ_GFX_TEXTURE_STAGE_TYPE _type;
    uint8_t _unused;

    void apply(Gfx::kqVisualContext* device) override;
    void synchronizeDefault(Gfx::kqVisualContext* device) override;
    int32_t getUnitCount(Gfx::kqCapabilityManager* capabilities) override;
};

class kqTextureCoordSourceAttr : public kqVisualAttribute
{
    KQ_DECLARE_CLASS(kqTextureCoordSourceAttr, kqVisualAttribute)
public:
    KQ_GFX_TEXTURE_COORD_SOURCE _mode;
    int32_t _texCoordIndex;
    int32_t _unitID;

    void apply(Gfx::kqVisualContext* device) override;
    int32_t getUnitCount(Gfx::kqCapabilityManager* capabilities) override;
    void finishRead() override;
};

class kqTextureConstantAttr : public kqVisualAttribute
{
    KQ_DECLARE_CLASS(kqTextureConstantAttr, kqVisualAttribute)
public:
    uint32_t _textureConstant;
    int32_t getUnitCount(Gfx::kqCapabilityManager*) override { return 4; }
};

class kqTextureEnvironmentColorAttr : public kqVisualAttribute
{
    KQ_DECLARE_CLASS(kqTextureEnvironmentColorAttr, kqVisualAttribute)
public:
    uint32_t _environmentColor;
    int32_t getUnitCount(Gfx::kqCapabilityManager*) override { return 3; }
};

class kqTextureSwapAttr : public kqVisualAttribute
{
    KQ_DECLARE_CLASS(kqTextureSwapAttr, kqVisualAttribute)
public:
    char _rasterSelect;
    char _textureSelect;
    int32_t getUnitCount(Gfx::kqCapabilityManager* capabilities) override;
};

class kqTextureSwapTableAttr : public kqVisualAttribute
{
    KQ_DECLARE_CLASS(kqTextureSwapTableAttr, kqVisualAttribute)
public:
    char _red[4];
    char _green[4];
    char _blue[4];
    char _alpha[4];
};

KQ_DECLARE_OBJECT_LIST(kqTextureAttr2List, kqTextureAttr2)
KQ_DECLARE_OBJECT_LIST(kqTextureBindAttr2List, kqTextureBindAttr2)
KQ_DECLARE_OBJECT_LIST(kqTextureList, Core::kqObject)

class kqTextureInfo : public Core::kqInfo
{
    KQ_DECLARE_CLASS(kqTextureInfo, Core::kqInfo)
public:
    kqTextureAttr2List* _textureList;

    // The first texture whose image has the given texture's image name (case ignored; no image
    // or no name is the empty name), else the given one, appended; one reference for the caller.
    virtual kqTextureAttr2* findOrAddTexture(kqTextureAttr2* texture);
};

} // namespace Vyx::Attrs
