// The render system's lighting setters: what the lighting manager applies reaches the light
// group, the material parameter set and, on ES 1.1, the two fixed-function looks; lit models
// get their lighting attributes from here.
#include "engine/attrs/core/kqAttrQueue.h"
#include "engine/attrs/texture/kqTextureAttrs.h"
#include "engine/core/system/kqSemaphore.h"
#include "game/presentation/AnimatedModel.h"
#include "game/presentation/Lighting.h"
#include "game/presentation/LightingManager.h"
#include "game/presentation/RenderSystem.h"
#include "game/presentation/RenderSystemShaders.h"
#include "game/presentation/RenderTargets.h"

namespace Vyx::Game {

namespace {

// The lighting managers' target while a render system's graphics are up.
class RenderLightingTarget : public LightingTarget
{
public:
    explicit RenderLightingTarget(GameRenderSystem& render) : _render(render) {}
    // The load takes a std::string, which must not be built from a null pointer, so a null name
    // goes on as an empty one. The interface returns nothing, so the result of the load is dropped
    // here.
    void loadAvatarLightmap(const char* file) override { _render.loadAvatarLightmap(file ? file : ""); }
    void setAvatarNewspaperEnabled(bool on) override { _render.setAvatarNewspaperEnabled(on); }
    void setVenueNewspaperEnabled(bool on) override { _render.setVenueNewspaperEnabled(on); }
    void setAvatarSilhouetteEnabled(bool on) override { _render.setAvatarSilhouetteEnabled(on); }
    void setAvatarSilhouetteColor(const Math::kqVec4f& c) override { _render.setAvatarSilhouetteColor(c.x, c.y, c.z, c.w); }
    void setVenueSilhouetteEnabled(bool on) override { _render.setVenueSilhouetteEnabled(on); }
    void setVenueSilhouetteColor(const Math::kqVec4f& c) override { _render.setVenueSilhouetteColor(c.x, c.y, c.z, c.w); }
    void setVenueLightmap(Core::kqObject* texture) override { _render.setVenueLightmap(texture); }
    void setAmbientLightColor(const Math::kqVec4f& c) override { _render.setAmbientLightColor(c.x, c.y, c.z, c.w); }
    void setRimLightColor(const Math::kqVec4f& c) override { _render.setRimLightColor(c.x, c.y, c.z, c.w); }
    void setKeyLightColor(const Math::kqVec4f& c) override { _render.setKeyLightColor(c.x, c.y, c.z, c.w); }
    // Only x, y and z are passed on; the fourth component of a direction is dropped.
    void setKeyLightDirection(const Math::kqVec4f& d) override { _render.setKeyLightDirection(d.x, d.y, d.z); }
    void setFillLightDirection(int32_t i, const Math::kqVec3f& d) override { _render.setFillLightDirection(i, d.x, d.y, d.z); }
    void setFillLightColor(int32_t i, const Math::kqVec4f& c) override { _render.setFillLightColor(i, c.x, c.y, c.z, c.w); }
    void setIrradianceCoefficient(int32_t i, float value) override { _render.setIrradianceCoefficient(i, value); }
    void setIrradianceColor(int32_t i, const Math::kqVec4f& c) override { _render.setIrradianceColor(i, c.x, c.y, c.z, c.w); }

private:
    // Owned by this same render system through _lightingTarget, so the reference lives as long as
    // the target does.
    GameRenderSystem& _render;
};

// The hook is a plain function pointer and cannot carry a render system, so the current one is
// looked up at each call. Without one the set stays as it was.
void addCurrentLightingAttrs(Sg::kqAttrSet* set, bool lit)
{
    if (GameRenderSystem* render = GameRenderSystem::current())
        render->addLightingAttrs(set, lit);
}

} // namespace

// Runs at the end of start-up, once the light group exists and _up is set: loadAvatarLightmap
// refuses every file before that. The installed pointer is borrowed, so unbindLighting must run
// before _lightingTarget goes.
void GameRenderSystem::bindLighting()
{
    _lightingTarget = std::make_unique<RenderLightingTarget>(*this);
    setLightingTarget(_lightingTarget.get());
    AnimatedModel::setLightingAttrsHook(&addCurrentLightingAttrs);
}

// The target and the hook are cleared only while the installed target is still this system's own.
// If another render system has bound itself since, both belong to it and stay. Calling this twice,
// or before any bind, does nothing.
void GameRenderSystem::unbindLighting()
{
    if (!_lightingTarget)
        return;
    if (getLightingTarget() == _lightingTarget.get())
    {
        setLightingTarget(nullptr);
        AnimatedModel::setLightingAttrsHook(nullptr);
    }
    _lightingTarget.reset();
}

// Waits until the render thread has finished the frame before, runs f, then gives the token back.
// An unthreaded queue, or none, means there is nobody to wait for and f runs at once. The token is
// out while f runs, so f must not wait for it again through this method or acquireContext.
void GameRenderSystem::whileRenderIdle(const std::function<void()>& f)
{
    Core::kqSemaphore* done = _queue && _queue->isThreaded() ? _queue->_frameDone : nullptr;
    if (done)
        done->waitResource(true);
    f();
    if (done)
        done->releaseResource(); // the token stays for the submit
}

// Null in three cases: no plug-in (dynamic_cast of null gives null), a plug-in that is not a
// RenderTargets, or one whose post-processing is not set up. The setters below take null as
// nothing to do.
PostProcessing* GameRenderSystem::getPostProcessing() const
{
    auto* targets = dynamic_cast<RenderTargets*>(_plugin);
    return targets && targets->postProcessing().isSetUp() ? &targets->postProcessing() : nullptr;
}

void GameRenderSystem::setKeyLightDirection(float x, float y, float z)
{
    // Both receivers change inside one wait, so no frame is drawn with the new direction in one
    // and the old in the other. _avatarShader is made only on a fixed-function device.
    whileRenderIdle([&] {
        if (_lights)
            _lights->setKeyLightDirection(x, y, z);
        if (_avatarShader)
            _avatarShader->setKeyLightDirection(x, y, z);
    });
}

// The key, rim and ambient colours go to the same two receivers, so the callers name only the pair
// of setters as member pointers.
void GameRenderSystem::forwardLightColour(void (LightGroup::*group)(float, float, float, float),
                                          void (AvatarShader::*look)(float, float, float, float), float r, float g,
                                          float b, float a)
{
    whileRenderIdle([&] {
        // unique_ptr has no ->* operator, hence the get().
        if (_lights)
            (_lights.get()->*group)(r, g, b, a);
        if (_avatarShader)
            (_avatarShader->*look)(r, g, b, a);
    });
}

void GameRenderSystem::setKeyLightColor(float r, float g, float b, float a)
{
    forwardLightColour(&LightGroup::setKeyLightColor, &AvatarShader::setKeyLightColor, r, g, b, a);
}

void GameRenderSystem::setRimLightColor(float r, float g, float b, float a)
{
    forwardLightColour(&LightGroup::setRimLightColor, &AvatarShader::setRimLightColor, r, g, b, a);
}

void GameRenderSystem::setAmbientLightColor(float r, float g, float b, float a)
{
    forwardLightColour(&LightGroup::setAmbientLightColor, &AvatarShader::setAmbientLightColor, r, g, b, a);
}

void GameRenderSystem::setFillLightDirection(int32_t i, float x, float y, float z)
{
    // Fill lights go to the light group alone. The test stands outside the wait, so without a
    // group the game thread does not stop for the render thread.
    if (_lights)
        whileRenderIdle([&] { _lights->setFillLightDirection(i, x, y, z); });
}

void GameRenderSystem::setFillLightColor(int32_t i, float r, float g, float b, float a)
{
    if (_lights)
        whileRenderIdle([&] { _lights->setFillLightColor(i, r, g, b, a); });
}

void GameRenderSystem::setIrradianceCoefficient(int32_t i, float value)
{
    if (_lights)
        whileRenderIdle([&] { _lights->setIrradianceCoefficient(i, value); });
}

void GameRenderSystem::setIrradianceColor(int32_t i, float r, float g, float b, float a)
{
    if (_lights)
        whileRenderIdle([&] { _lights->setIrradianceColor(i, r, g, b, a); });
}

void GameRenderSystem::setVenueLightmap(Core::kqObject* texture)
{
    // Data gives a texture attribute; anything else is no lightmap.
    Attrs::kqTextureAttr2* t = texture && texture->isOfType(Attrs::kqTextureAttr2::getClassMetaSafe())
                                   ? static_cast<Attrs::kqTextureAttr2*>(texture)
                                   : nullptr;
    // The lightmap and the venue look's lighting switch change in the same wait. A null t is
    // passed on too: it clears the group's lightmap and turns the look's lighting off.
    whileRenderIdle([&] {
        if (_lights)
            _lights->setVenueLightmap(t);
        if (_venueShader)
            _venueShader->setLightingEnabled(t != nullptr);
    });
}

bool GameRenderSystem::hasVenueLightmap() const { return _lights && _lights->hasVenueLightmap(); }

void GameRenderSystem::setAvatarNewspaperEnabled(bool on)
{
    // Looked up before the wait: with no post-processing there is no reason to hold up the game
    // thread. The three other switches below do the same.
    if (PostProcessing* post = getPostProcessing())
        whileRenderIdle([&] { post->setAvatarNewspaperEnabled(on); });
}

void GameRenderSystem::setVenueNewspaperEnabled(bool on)
{
    if (PostProcessing* post = getPostProcessing())
        whileRenderIdle([&] { post->setVenueNewspaperEnabled(on); });
}

void GameRenderSystem::setAvatarSilhouetteEnabled(bool on)
{
    if (PostProcessing* post = getPostProcessing())
        whileRenderIdle([&] { post->setAvatarSilhouetteEnabled(on); });
}

void GameRenderSystem::setVenueSilhouetteEnabled(bool on)
{
    if (PostProcessing* post = getPostProcessing())
        whileRenderIdle([&] { post->setVenueSilhouetteEnabled(on); });
}

void GameRenderSystem::setAvatarSilhouetteColor(float r, float g, float b, float a)
{
    // Unlike the switches, the colour has a second receiver, the fixed-function look, which takes
    // it even when there is no post-processing. The lookup therefore sits inside the wait and does
    // not decide whether the rest runs.
    whileRenderIdle([&] {
        if (PostProcessing* post = getPostProcessing())
            post->setAvatarSilhouetteColor(r, g, b, a);
        if (_avatarShader)
            _avatarShader->setSilhouetteColor(r, g, b, a);
    });
}

void GameRenderSystem::setVenueSilhouetteColor(float r, float g, float b, float a)
{
    whileRenderIdle([&] {
        if (PostProcessing* post = getPostProcessing())
            post->setVenueSilhouetteColor(r, g, b, a);
        if (_venueShader)
            _venueShader->setSilhouetteColor(r, g, b, a);
    });
}

// An empty name is a request to unload. After "a", an empty name passes the tests, resets and
// reaches the light group; a second empty name returns false before any wait. The first file after
// none skips the reset, as no earlier lightmap node is in use.
bool GameRenderSystem::loadAvatarLightmap(const std::string& fileName)
{
    if (!_lights || !_up || !_lights->isDynamicLightmapEnabled())
        return false;
    if (fileName.empty() && _lights->getAvatarLightmapFile().empty())
        return false; // a venue without one after a venue without one: nothing to unload
    // A replacement takes a node out of layer 0: the frame in flight lets go of it first.
    if (!_lights->getAvatarLightmapFile().empty())
        resetAfterLoad();
    if (!acquireContext())
        return false;
    // The result is kept so that the context is given back whether or not the load worked.
    const bool loaded = _lights->loadAvatarLightmap(fileName);
    releaseContext();
    return loaded;
}

void GameRenderSystem::addLightingAttrs(Sg::kqAttrSet* set, bool avatar) const
{
    if (_lights && set)
        _lights->addLightingAttrs(set, avatar);
}

} // namespace Vyx::Game
