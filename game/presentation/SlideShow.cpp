#include "game/presentation/SlideShow.h"

#include "engine/attrs/state/kqFrameAttrs.h"
#include "engine/sg/nodes/kqNode.h"
#include "game/presentation/RenderSystem.h"

namespace Vyx::Game {

bool SlideShow::setMode(bool on, bool force)
{
    const bool was = _on;
    if (was == on && !force)
        return false;
    _on = on;
    _render._slideShow = on;
    for (int32_t k = kLayerVenue; k <= kLayerProps; ++k)
    {
        _render.removeLayerAttrsOfType(k, "kqSurfaceBindAttr");
        _render.removeLayerAttrsOfType(k, "kqClearAttr");
    }
    Attrs::kqClearAttr* clear = _render.getSceneClear();
    Sg::kqAttrSet* venue = _render.getLayerAttrSet(kLayerVenue);
    Sg::kqAttrSet* avatar = _render.getLayerAttrSet(kLayerAvatar);
    if (on)
    {
        // Without slide targets the slides draw where the scene would.
        RenderPlugin* plugin = _render.getPlugin();
        Attrs::kqAttr* venueTarget = plugin ? plugin->venueSlideTarget() : nullptr;
        Attrs::kqAttr* avatarTarget = plugin ? plugin->avatarSlideTarget() : nullptr;
        Sg::kqAttrSet* props = _render.getLayerAttrSet(kLayerProps);
        const bool oneLayer = _render.isOneLayerSlideShow();
        if (venue && venueTarget)
            venue->appendAttr(venueTarget);
        if (venue && clear)
            venue->appendAttr(clear);
        if (avatar)
        {
            if (oneLayer)
            {
                if (venueTarget)
                    avatar->appendAttr(venueTarget);
            }
            else
            {
                if (avatarTarget)
                    avatar->appendAttr(avatarTarget);
                if (clear)
                    avatar->appendAttr(clear);
            }
        }
        if (props && venueTarget)
            props->appendAttr(venueTarget);
        _render.requestSceneDraw(false);
    }
    else
    {
        Attrs::kqAttr* target = _render.getPlugin() ? _render.getPlugin()->sceneTargetBinding() : nullptr;
        for (int32_t k = kLayerVenue; k <= kLayerProps; ++k)
            if (Sg::kqAttrSet* layer = _render.getLayerAttrSet(k); layer && target)
                layer->appendAttr(target);
        if (venue && clear)
            venue->appendAttr(clear);
        _render.requestSceneDraw(true);
    }
    _render.updateViewRect();
    _render.updateLayerProjections();
    return true;
}

} // namespace Vyx::Game
