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
        // The slide targets come with the render targets; until then the slides draw where
        // the scene would.
        if (venue && clear)
            venue->appendAttr(clear);
        if (avatar && clear && !_render.isOneLayerSlideShow())
            avatar->appendAttr(clear);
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
