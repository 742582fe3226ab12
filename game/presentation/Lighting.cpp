/*
 * Builds the shader constants for the scene's lights and the render objects of two lightmaps that
 * share texture unit 1, one drawn in layer 0 for the avatar and one handed in for the venue. The
 * constructor makes the unit 1 constants, setup() adds the lightmap objects, and
 * loadAvatarLightmap() adds the quad that layer 0 draws. The setters write into constant objects
 * already attached to attribute sets, so a new value needs no rebuilding. The value of
 * "vq_dynamic_lightmap_enabled" doubles as the switch the C++ side tests before it touches the
 * avatar lightmap. Attributes and nodes are counted references let go in releaseAll(), while
 * pointers to single constants are borrowed from the set that lists them.
 */
#include "game/presentation/Lighting.h"

#include <cmath>
#include <cstring>

#include "engine/attrs/shader/kqShaderParameters.h"
#include "engine/attrs/state/kqFrameAttrs.h"
#include "engine/attrs/state/kqStateAttrs.h"
#include "engine/attrs/texture/kqTextureAttrs.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/strings/kqObjectHandleManager.h"
#include "engine/sg/material/kqEffect.h"
#include "engine/sg/nodes/kqNode.h"
#include "game/core/FileSystem.h"
#include "game/core/GameLog.h"
#include "game/presentation/Drop.h"
#include "game/presentation/PostProcessing.h"

namespace Vyx::Game {

namespace {

// Makes a named constant of type T and leaves its only lasting reference with the set's list. The
// pointer returned is therefore borrowed: it is good for as long as the set lives, and must not be
// dropped by the caller. The set passed in needs its list, which parameterSet() creates.
template <class T> T* constant(Attrs::kqShaderParametersAttr* set, const char* name)
{
    T* c = T::instantiateFromPool(nullptr);
    if (!c)
        return nullptr;
    c->setName(name);
    c->_enabled = true;
    if (set && set->_dataList)
        set->_dataList->append(c);
    c->release(); // the list holds it
    return c;
}

Attrs::kqShaderConstantVector* vector(Attrs::kqShaderParametersAttr* set, const char* name, Math::kqVec4f v)
{
    Attrs::kqShaderConstantVector* c = constant<Attrs::kqShaderConstantVector>(set, name);
    if (c)
        c->_data = v;
    return c;
}

// Makes a list constant with kFillCount copies of v, so that the setters can assign entries 0 to 5
// by index without growing the list.
Attrs::kqShaderConstantVectorList* vectorList(Attrs::kqShaderParametersAttr* set, const char* name, Math::kqVec4f v)
{
    auto* c = constant<Attrs::kqShaderConstantVectorList>(set, name);
    if (!c)
        return nullptr;
    if (!c->_data)
        c->_data = Math::kqVec4fList::instantiateFromPool(nullptr);
    if (c->_data)
        for (int32_t i = 0; i < LightGroup::kFillCount; ++i)
            c->_data->append(v);
    return c;
}

// Answers a set on the given unit with the caller owning the one reference. The list is created
// only when the new set came without one, since constant() appends to it.
Attrs::kqShaderParametersAttr* parameterSet(int32_t unit)
{
    auto* set = Attrs::kqShaderParametersAttr::instantiateFromPool(nullptr);
    if (!set)
        return nullptr;
    placeOnUnit(set, unit);
    if (!set->_dataList)
        set->_dataList = Attrs::kqShaderConstantDataList::instantiateFromPool(nullptr);
    return set;
}

Attrs::kqTextureStateAttr* textureState(int32_t unit, bool on)
{
    auto* s = Attrs::kqTextureStateAttr::instantiateFromPool(nullptr);
    if (s)
        placeOnUnit(s, unit), s->_enabled = on;
    return s;
}

// The bind takes its own reference to the texture, which setVenueLightmap() later drops when it
// swaps the texture for another.
Attrs::kqTextureBindAttr2* textureBind(int32_t unit, Attrs::kqTextureAttr2* texture)
{
    auto* b = Attrs::kqTextureBindAttr2::instantiateFromPool(nullptr);
    if (b)
    {
        placeOnUnit(b, unit);
        b->_texture = texture;
        Core::kqAddRefObject(texture);
    }
    return b;
}

// A debug node: the bind and state given and a 32 x 32 quad at (x, y).
Sg::kqAttrSet* debugNode(Gfx::kqVisualContext* device, Attrs::kqTextureBindAttr2* bind,
                         Attrs::kqTextureStateAttr* state, float x, float y)
{
    auto* node = Sg::kqAttrSet::instantiateFromPool(nullptr);
    Sg::kqGeometry* quad = node ? createScreenQuad(device, x, y, 32, 32, 1, 1) : nullptr;
    // All three parts are needed. On failure the node and quad made here are dropped, while bind
    // and state stay with the caller, who made them.
    if (!quad || !bind || !state)
    {
        drop(node), drop(quad);
        return nullptr;
    }
    node->_trigger = true;
    node->appendAttr(bind);
    node->appendAttr(state);
    node->appendChild(quad);
    // The node's child list keeps the quad from here on, so the creation reference is given back.
    quad->release();
    return node;
}

float& at(Core::kqFloatList* list, int32_t i) { return (*list)[i]; }

} // namespace

LightmapFiles fileSystemLightmapFiles()
{
    return {[](const std::string& name) { return FileSystem::getInstance().loadFile(name, nullptr, FileSystem::kPlain); },
            [](const std::string& name) { FileSystem::getInstance().unloadFile(name); }};
}

LightGroup::LightGroup()
{
    _parameters = parameterSet(kUnit);
    // Without the set the constant pointers stay null, which is why the setters and getters below
    // test them before use.
    if (!_parameters)
        return;
    // Close to 1/sqrt(2), so (0, -s, s) has a length of nearly 1: 0.7071 * 0.7071 * 2 is about
    // 0.99998.
    const float s = 0.7071f;
    _key = vector(_parameters, "vq_light_direction_key", {0, -s, s, 0});
    _rim = vector(_parameters, "vq_light_direction_rim", {0, -s, s, 0});
    _keyColour = vector(_parameters, "vq_light_color_key", {1, 1, 1, 1});
    _rimColour = vector(_parameters, "vq_light_color_rim", {1, 1, 1, 1});
    _ambient = vector(_parameters, "vq_light_color_ambient", {0, 0, 0, 1});
    _dynamicLightmap = constant<Attrs::kqShaderConstantBool>(_parameters, "vq_dynamic_lightmap_enabled");
    if (_dynamicLightmap)
        _dynamicLightmap->_data = 0;
}

// releaseAll() comes first because it may still have to take _parameters out of layer 0. The set
// itself outlives setup() and shutdown() and goes only here.
LightGroup::~LightGroup()
{
    releaseAll();
    drop(_parameters);
}

void LightGroup::setup(Gfx::kqVisualContext* device, Sg::kqAttrSet* layer0, bool dynamicLightmap, LightmapFiles files)
{
    // Makes a second setup() start clean. It has to run before the members below are overwritten,
    // because it unloads through the old _files and removes attributes from the old _layer0.
    releaseAll();
    _device = device;
    _files = std::move(files);
    _layer0 = layer0;
    // The venue lightmap: unit 1 for the venue's draws, unit 0 for its debug quad.
    _venueBind = textureBind(1, nullptr);
    _venueState = textureState(1, false);
    _venueDebugBind = textureBind(0, nullptr);
    _venueDebugState = textureState(0, false);
    _venueDebug = debugNode(device, _venueDebugBind, _venueDebugState, 10, 140);
    // The venue's binds are made by now, so a call without the dynamic lightmap stops here with
    // those alone.
    if (!dynamicLightmap || !_parameters)
        return;

    // One texture seen from two sides: the surface lets layer 0 draw into it, and the bind lets
    // the avatar sample it.
    _lightmap = createRenderTexture(device, kLightmapSize, kLightmapSize, "r8g8b8a8", 1);
    _lightmapSurface = _lightmap ? createRenderSurface(kLightmapSize, kLightmapSize, "r8g8b8a8", nullptr, _lightmap)
                                 : nullptr;
    _lightmapState = textureState(1, true);
    _depthOff = Attrs::kqDepthStateAttr::instantiateFromPool(nullptr);
    _depthWriteOff = Attrs::kqDepthWriteStateAttr::instantiateFromPool(nullptr);
    _lightmapParameters = parameterSet(kLightmapUnit);
    // All or nothing: if one piece is missing, what was made is released again and the switch
    // stays 0, so the indexed setters and loadAvatarLightmap() turn callers away.
    if (!_lightmapSurface || !_lightmapState || !_depthOff || !_depthWriteOff || !_lightmapParameters || !layer0)
    {
        VQ_ERROR("RenderSystem", "the dynamic lightmap could not be made; the avatar is lit without it");
        releaseAll();
        _layer0 = layer0;
        return;
    }
    // The switch goes on only after the pieces above are known to exist.
    _dynamicLightmap->_data = 1;
    // The lightmap is a flat quad over the whole surface, so layer 0 neither tests nor writes
    // depth.
    _depthOff->_enabled = false;
    _depthWriteOff->_enabled = false;
    _modelView = constant<Attrs::kqShaderConstantMatrix>(_lightmapParameters, "vq_matrix_modelview");
    // Identity stands in until updateFrame() copies in the first view.
    if (_modelView)
        _modelView->_data = Math::kqMatrix44fIdentity;
    _fillDirections = vectorList(_lightmapParameters, "vq_light_direction_fill", {1, 0, 0, 0});
    _fillColours = vectorList(_lightmapParameters, "vq_light_color_fill", {0, 0, 0, 1});
    if ((_irradianceCoefficients =
             constant<Attrs::kqShaderConstantFloatList>(_lightmapParameters, "vq_light_coeff_irradiance")))
    {
        if (!_irradianceCoefficients->_data)
            _irradianceCoefficients->_data = Core::kqFloatList::instantiateFromPool(nullptr);
        // Filled up front like the vector lists, because setIrradianceCoefficient() assigns by
        // index and does not append.
        if (_irradianceCoefficients->_data)
            for (int32_t i = 0; i < kFillCount; ++i)
                _irradianceCoefficients->_data->append(0.0f);
    }
    _irradianceColours = vectorList(_lightmapParameters, "vq_light_color_irradiance", {0, 0, 0, 1});
    layer0->_trigger = true;
    layer0->appendAttr(_lightmapSurface);
    // The same unit 1 set that addLightingAttrs() gives the avatar, so one setter call reaches
    // both the lightmap pass and the avatar's draw.
    layer0->appendAttr(_parameters);
    layer0->appendAttr(_depthOff);
    layer0->appendAttr(_depthWriteOff);
    layer0->appendAttr(_lightmapParameters);
    // The debug quad samples the lightmap's own texture, but through unit 0 and a separate bind,
    // so the avatar's unit 1 bind is left as it is.
    Attrs::kqTextureBindAttr2* debugBind = textureBind(0, _lightmap->_texture);
    Attrs::kqTextureStateAttr* debugState = textureState(0, true);
    _lightmapDebug = debugNode(device, debugBind, debugState, 10, 100);
    // The debug node holds what it uses; these two have no member to keep them, unlike the venue's
    // pair.
    drop(debugBind), drop(debugState);
}

// The unit 1 constants survive this, so the light setters keep working and setup() can be called
// again.
void LightGroup::shutdown()
{
    releaseAll();
    if (_dynamicLightmap)
        _dynamicLightmap->_data = 0;
}

// Undoes setup() and loadAvatarLightmap(), and copes with either having been done in part or not
// at all. Things leave the scene first, then their references are dropped, so layer 0 is not left
// with the lightmap's attributes.
void LightGroup::releaseAll()
{
    // Node, then directory, then file: what is drawn with the file's content is gone before the
    // file is unloaded.
    if (_avatarLightmapNode && _layer0)
        _layer0->removeChild(_avatarLightmapNode);
    drop(_avatarLightmapNode);
    drop(_avatarLightmapDirectory);
    if (!_avatarLightmapFile.empty() && _files.unload)
        _files.unload(_avatarLightmapFile);
    _avatarLightmapFile.clear();
    if (_layer0)
        for (Attrs::kqAttr* a : {static_cast<Attrs::kqAttr*>(_lightmapSurface), static_cast<Attrs::kqAttr*>(_depthOff),
                                 static_cast<Attrs::kqAttr*>(_depthWriteOff),
                                 static_cast<Attrs::kqAttr*>(_lightmapParameters)})
            if (a)
                _layer0->removeAttr(a);
    // _lightmapParameters exists only when setup() got into the dynamic lightmap part, the one
    // place that appends _parameters to layer 0.
    if (_layer0 && _lightmapParameters)
        _layer0->removeAttr(_parameters);
    _layer0 = nullptr;
    // These point into the list of _lightmapParameters and hold no reference, so they are cleared
    // and not dropped. It must happen with the drop of that set, or they would dangle.
    _modelView = nullptr;
    _fillDirections = _fillColours = _irradianceColours = nullptr;
    _irradianceCoefficients = nullptr;
    drop(_lightmapParameters);
    drop(_lightmap);
    drop(_lightmapSurface);
    drop(_lightmapState);
    drop(_depthOff);
    drop(_depthWriteOff);
    drop(_lightmapDebug);
    drop(_venueBind);
    drop(_venueState);
    drop(_venueDebugBind);
    drop(_venueDebugState);
    drop(_venueDebug);
    // With the lists gone the switch must read 0, or indexed() would go on accepting entries.
    if (_dynamicLightmap)
        _dynamicLightmap->_data = 0;
}

// Takes target minus eye and scales it to length 1. With the target at (0, 0, 0) and the eye at
// (0, 3, 4), d is (0, -3, -4), length2 is 25 and the result is (0, -0.6, -0.8).
void LightGroup::updateRim(const float target[3], const float eye[3])
{
    if (!_rim)
        return;
    float d[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    const float length2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    // Compared as a square, so the limit is a distance of about 0.0007. At or below it the tiny
    // difference is stored as it is, which avoids dividing by a length near zero.
    if (length2 > 5e-7f)
    {
        const float length = std::sqrt(length2);
        for (float& c : d)
            c /= length;
    }
    _rim->_data = Math::kqVec4f{d[0], d[1], d[2], 0};
}

void LightGroup::updateFrame(const float target[3], const float eye[3], const Math::kqMatrix44f* view, bool debugDraw,
                             Sg::kqAttrSet* overlay)
{
    // The rim follows the camera with or without the dynamic lightmap, so it is updated before the
    // early return.
    updateRim(target, eye);
    if (!isDynamicLightmapEnabled())
        return;
    // Copied by value: the caller's matrix need not outlive the call, and a null view keeps the
    // last one.
    if (_modelView && view)
        _modelView->_data = *view;
    // Appends on each call with debugDraw set; nothing here takes the nodes out of the overlay
    // again.
    if (debugDraw && overlay)
    {
        if (_lightmapDebug)
            overlay->appendChild(_lightmapDebug);
        if (_venueDebug)
            overlay->appendChild(_venueDebug);
    }
}

Math::kqVec4f LightGroup::rimDirection() const { return _rim ? _rim->_data : Math::kqVec4f{0, 0, 0, 0}; }

Math::kqVec4f LightGroup::keyDirection() const { return _key ? _key->_data : Math::kqVec4f{0, 0, 0, 0}; }

bool LightGroup::isDynamicLightmapEnabled() const { return _dynamicLightmap && _dynamicLightmap->_data != 0; }

// Looks by exact name, unit 1 first, so that set wins if both hold the name. The result is
// borrowed, and one from the lightmap's set is lost at releaseAll().
Core::kqObject* LightGroup::findConstant(const char* name) const
{
    if (!name)
        return nullptr;
    for (Attrs::kqShaderParametersAttr* set : {_parameters, _lightmapParameters})
        if (set && set->_dataList)
            for (int32_t i = 0; i < set->_dataList->getCount(); ++i)
            {
                Attrs::kqShaderConstantData* c = (*set->_dataList)[i];
                if (c && c->getNameOrNull() && std::strcmp(c->getNameOrNull(), name) == 0)
                    return c;
            }
    return nullptr;
}

// ---- setters -------------------------------------------------------------------------------

void LightGroup::setKeyLightDirection(float x, float y, float z)
{
    // Stored as given, without normalising. The fourth component is 0 because this is a direction,
    // while the colours carry an alpha there.
    if (_key)
        _key->_data = Math::kqVec4f{x, y, z, 0};
}

void LightGroup::setKeyLightColor(float r, float g, float b, float a)
{
    if (_keyColour)
        _keyColour->_data = Math::kqVec4f{r, g, b, a};
}

void LightGroup::setRimLightColor(float r, float g, float b, float a)
{
    if (_rimColour)
        _rimColour->_data = Math::kqVec4f{r, g, b, a};
}

void LightGroup::setAmbientLightColor(float r, float g, float b, float a)
{
    if (_ambient)
        _ambient->_data = Math::kqVec4f{r, g, b, a};
}

// The gate for the indexed setters. Without the dynamic lightmap it refuses silently, so a caller
// may send fills regardless; with it, a bad index is logged. Index 5 passes, while 6 and -1 are
// reported with the range 0-5.
bool LightGroup::indexed(const char* what, int32_t i) const
{
    if (!isDynamicLightmapEnabled())
        return false; // the lists exist only with the dynamic lightmap
    if (i >= 0 && i < kFillCount)
        return true;
    VQ_ERROR("RenderSystem", "%s %d refused: entries run 0-%d", what, i, kFillCount - 1);
    return false;
}

void LightGroup::setFillLightDirection(int32_t i, float x, float y, float z)
{
    if (indexed("fill light direction", i) && _fillDirections && _fillDirections->_data)
        (*_fillDirections->_data)[i] = Math::kqVec4f{x, y, z, 0};
}

void LightGroup::setFillLightColor(int32_t i, float r, float g, float b, float a)
{
    if (indexed("fill light colour", i) && _fillColours && _fillColours->_data)
        (*_fillColours->_data)[i] = Math::kqVec4f{r, g, b, a};
}

void LightGroup::setIrradianceCoefficient(int32_t i, float value)
{
    if (indexed("irradiance coefficient", i) && _irradianceCoefficients && _irradianceCoefficients->_data)
        at(_irradianceCoefficients->_data, i) = value;
}

void LightGroup::setIrradianceColor(int32_t i, float r, float g, float b, float a)
{
    if (indexed("irradiance colour", i) && _irradianceColours && _irradianceColours->_data)
        (*_irradianceColours->_data)[i] = Math::kqVec4f{r, g, b, a};
}

// The indexed getters do their own range test and answer zeros without logging, so asking for a
// missing entry is harmless, unlike setting one.
Math::kqVec4f LightGroup::fillDirection(int32_t i) const
{
    return _fillDirections && _fillDirections->_data && i >= 0 && i < kFillCount ? (*_fillDirections->_data)[i]
                                                                                   : Math::kqVec4f{0, 0, 0, 0};
}

Math::kqVec4f LightGroup::fillColor(int32_t i) const
{
    return _fillColours && _fillColours->_data && i >= 0 && i < kFillCount ? (*_fillColours->_data)[i]
                                                                             : Math::kqVec4f{0, 0, 0, 0};
}

float LightGroup::irradianceCoefficient(int32_t i) const
{
    return _irradianceCoefficients && _irradianceCoefficients->_data && i >= 0 && i < kFillCount
               ? at(_irradianceCoefficients->_data, i)
               : 0.0f;
}

Math::kqVec4f LightGroup::irradianceColor(int32_t i) const
{
    return _irradianceColours && _irradianceColours->_data && i >= 0 && i < kFillCount
               ? (*_irradianceColours->_data)[i]
               : Math::kqVec4f{0, 0, 0, 0};
}

// Works on the binds made by setup(). Before that they are null, and the texture is not remembered
// for later.
void LightGroup::setVenueLightmap(Attrs::kqTextureAttr2* texture)
{
    for (Attrs::kqTextureBindAttr2* bind : {_venueBind, _venueDebugBind})
        if (bind && bind->_texture != texture)
        {
            // Each bind counts its own reference, so one texture set here is held twice. The new
            // one is taken before the old one is let go, and an unchanged texture skips both
            // steps.
            Core::kqAddRefObject(texture);
            drop(bind->_texture);
            bind->_texture = texture;
        }
    // Done even when the texture is unchanged, so the states agree with it after each call.
    for (Attrs::kqTextureStateAttr* state : {_venueState, _venueDebugState})
        if (state)
            state->_enabled = texture != nullptr;
}

bool LightGroup::hasVenueLightmap() const { return _venueBind && _venueBind->_texture; }

void LightGroup::addLightingAttrs(Sg::kqAttrSet* set, bool avatar) const
{
    if (!set)
        return;
    // Avatar and venue are kept apart because both lightmaps sit on unit 1; a set given both would
    // have two binds competing for it.
    if (avatar)
    {
        if (isDynamicLightmapEnabled() && _lightmap && _lightmapState)
        {
            set->appendAttr(_lightmap);
            set->appendAttr(_lightmapState);
        }
        if (_parameters)
            set->appendAttr(_parameters);
        return;
    }
    // Added even while no texture is set, with the state then disabled. Since the models share
    // these objects, a later setVenueLightmap() reaches them without adding attributes again.
    if (_venueBind && _venueState)
    {
        set->appendAttr(_venueBind);
        set->appendAttr(_venueState);
    }
}

// The old lightmap goes before the new name is looked at, so a refused or failed load leaves none
// in layer 0. The exception is the test below: without the dynamic lightmap nothing is touched.
bool LightGroup::loadAvatarLightmap(const std::string& fileName)
{
    if (!isDynamicLightmapEnabled() || !_layer0)
        return false;
    // Either one can be set alone: a file whose node could not be made has a name but no node, and
    // still needs unloading.
    if (!_avatarLightmapFile.empty() || _avatarLightmapNode)
    {
        // The whole name: a cut one would unload another file, or none (decision 1083).
        if (_avatarLightmapNode)
            _layer0->removeChild(_avatarLightmapNode);
        drop(_avatarLightmapNode);
        drop(_avatarLightmapDirectory);
        if (_files.unload)
            _files.unload(_avatarLightmapFile);
        _avatarLightmapFile.clear();
    }
    if (fileName.empty())
        return false;
    if (!FileSystem::isSafePath(fileName))
    {
        VQ_ERROR("RenderSystem", "avatar lightmap '%s' refused: not a game path", fileName.c_str());
        return false;
    }
    _avatarLightmapDirectory = _files.load ? _files.load(fileName) : nullptr;
    if (!_avatarLightmapDirectory)
    {
        VQ_ERROR("RenderSystem", "avatar lightmap '%s' did not load", fileName.c_str());
        return false;
    }
    // Recorded before the node is made, so that if the steps below fail the next load or
    // releaseAll() still unloads this file.
    _avatarLightmapFile = fileName;
    auto* node = Sg::kqFxMaterialNode::instantiateFromPool(nullptr);
    // As large as the lightmap itself, so the quad covers all 32 x 32 texels.
    Sg::kqGeometry* quad = node ? createScreenQuad(_device, 0, 0, kLightmapSize, kLightmapSize, 1, 1) : nullptr;
    Core::kqObjectHandleManager* handles = Core::kqObjectHandleManager::getCurrent();
    if (!quad || !handles)
    {
        VQ_ERROR("RenderSystem", "the avatar lightmap's node could not be made");
        drop(node), drop(quad);
        return false;
    }
    // The material is found by its fixed name through the handle manager, not through the
    // directory just loaded.
    node->_materialInstance = handles->getHandle(kLightmapMaterial);
    node->appendChild(quad);
    quad->release();
    // The creation reference stays with the member and layer 0 holds the node as its child, which
    // is why removal takes both removeChild() and drop().
    _avatarLightmapNode = node;
    _layer0->appendChild(node);
    return true;
}

} // namespace Vyx::Game
