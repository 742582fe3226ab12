/*
 * Leaves a short-lived sprite at each reported point of a touch trail and removes it when its
 * animation ends. The drawing switch is shared by all instances and affects draw() alone, so
 * tracers are still made and expire while it is off.
 */
#include "game/play/hud/TouchTracerEffect.h"

#include <cmath>

#include "game/play/NoteEvents.h"

namespace Vyx::Game {

namespace {
bool gTracersDrawn = true;
} // namespace

void TouchTracerEffect::setDrawing(bool on) { gTracersDrawn = on; }
bool TouchTracerEffect::drawing() { return gTracersDrawn; }

TouchTracerEffect::TouchTracerEffect()
{
    subscribe({MessageType::kTouchTrail});
}

void TouchTracerEffect::receive(const ObjectMessage& m)
{
    if (m.mType != MessageType::kTouchTrail || m.mValue != 0 || !m.mpData)
        return;
    // At the cap new points are dropped; the tracers already alive play on.
    if (int32_t(_tracers.size()) >= kMaxTracers)
        return;
    const auto* point = m.data<TouchTrailPoint>();
    HudSprite* s = sprite("_tracer", 0, 4);
    s->setScreenPosition({point->x, point->y});
    // Infinite or NaN angles cannot be converted to an integer, so they become 0.
    s->setRotation(std::isfinite(point->angle) ? int32_t(point->angle) % 360 : 0);
    s->getSprite()->setLoopOverride(2); // a one-shot
    _tracers.push_back(s);
}

void TouchTracerEffect::update()
{
    ObjectManager::update();
    for (size_t i = 0; i < _tracers.size();)
    {
        HudSprite* s = _tracers[i];
        // Without animation data a tracer shows for its one frame.
        if (s->getSprite()->isFinished() || !s->getSprite()->getAnimation())
        {
            // The index stays put after an erase, because the next tracer has moved into this
            // place.
            remove(s);
            _tracers.erase(_tracers.begin() + long(i));
        }
        else
            ++i;
    }
}

void TouchTracerEffect::draw() const
{
    if (gTracersDrawn)
        ObjectManager::draw();
}

} // namespace Vyx::Game
