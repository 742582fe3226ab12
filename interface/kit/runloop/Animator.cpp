/*
 * Plays property changes as timed interpolations. A group opened on the _open stack collects
 * tracks, commit moves it to _pending with a start time, and step writes the interpolated values
 * through the tracks' Apply callbacks. Tracks share ownership of their group and keep its track
 * count, so step can tell when nothing is left and run didStop. Time comes in as a parameter, so
 * commit and step must be given the same clock.
 */
#include "interface/kit/runloop/Animator.h"

#include <algorithm>
#include <cmath>

namespace Vyx::Kit
{

namespace
{

float bezier(float a, float b, float t)
{
    // One coordinate of the cubic from 0 to 1 with inner control points a and b.
    float u = 1 - t;
    return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
}

} // namespace

float animationCurveValue(AnimationCurve curve, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    if (curve == AnimationCurve::Linear || t == 0 || t == 1)
        return t;
    // Find the curve parameter whose x is t (x is monotonic), then answer its y.
    float lo = 0, hi = 1, s = t;
    // Bisection works because x rises with s. For t = 0.25 the first s, 0.5, gives x = 0.5, so hi
    // drops to 0.5; then s = 0.25 gives about 0.274, so hi drops to 0.25.
    for (int i = 0; i < 40; ++i)
    {
        s = 0.5f * (lo + hi);
        if (bezier(0.42f, 0.58f, s) < t)
            lo = s;
        else
            hi = s;
    }
    return bezier(0.0f, 1.0f, s);
}

void Animator::begin(const std::string& name, void* context)
{
    auto g = std::make_shared<Group>();
    g->options.name = name;
    g->options.context = context;
    _open.push_back(std::move(g));
}

AnimationOptions* Animator::open() { return _open.empty() ? nullptr : &_open.back()->options; }

void Animator::commit(double now)
{
    if (_open.empty())
        return;
    std::shared_ptr<Group> g = std::move(_open.back());
    _open.pop_back();
    g->start = now + std::max(0.0, g->options.delay);
    g->committed = true;
    _pending.push_back(std::move(g));
}

void Animator::animate(const AnimationOptions& options, const std::function<void()>& changes, double now)
{
    begin();
    *open() = options;
    if (changes)
        changes();
    commit(now);
}

void Animator::endTrack(Track& t, bool finished)
{
    // One unfinished track marks the whole group, and nothing sets the flag back. Callers erase
    // the track themselves.
    if (!finished)
        t.group->finished = false;
    --t.group->tracks;
}

void Animator::track(const std::weak_ptr<void>& owner, const void* ownerKey, int32_t property, int32_t components,
                     const float* shown, const float* oldModel, const float* target, Apply apply)
{
    if (_open.empty() || components < 1 || components > kMaxComponents)
        return;
    const std::shared_ptr<Group>& g = _open.back();
    Track t{owner, ownerKey, property, components, {}, {}, std::move(apply), g};
    bool wasMoving = false;
    for (auto it = _tracks.begin(); it != _tracks.end(); ++it)
        if (it->key == ownerKey && it->property == property)
        {
            endTrack(*it, false);
            _tracks.erase(it);
            wasMoving = true;
            break;
        }
    // A property already in motion jumps to its old model value unless beginFromCurrentState is
    // set; one at rest starts from what is shown.
    const float* from = (wasMoving && !g->options.beginFromCurrentState) ? oldModel : shown;
    std::copy(from, from + components, t.from);
    std::copy(target, target + components, t.to);
    ++g->tracks;
    // Shows the start value at once, so it stays visible through any delay until step moves it.
    t.apply(t.from);
    _tracks.push_back(std::move(t));
}

void Animator::cancel(const void* ownerKey, int32_t property)
{
    for (auto it = _tracks.begin(); it != _tracks.end(); ++it)
        if (it->key == ownerKey && it->property == property)
        {
            endTrack(*it, false);
            _tracks.erase(it);
            return;
        }
}

bool Animator::animating(const void* ownerKey, int32_t property) const
{
    return std::any_of(_tracks.begin(), _tracks.end(),
                       [&](const Track& t) { return t.key == ownerKey && t.property == property; });
}

void Animator::step(double now)
{
    for (size_t i = 0; i < _tracks.size();)
    {
        Track& t = _tracks[i];
        if (t.owner.expired())
        {
            endTrack(t, false);
            _tracks.erase(_tracks.begin() + long(i));
            continue;
        }
        if (!t.group->committed || now < t.group->start)
        {
            ++i;
            continue;
        }
        double duration = t.group->options.duration;
        // With start 10 and duration 0.2, now = 10.05 gives f = 0.25. A duration of zero or less
        // ends in the first pass after the delay, without dividing.
        float f = duration > 0 ? float((now - t.group->start) / duration) : 1.0f;
        bool done = f >= 1.0f;
        float k = animationCurveValue(t.group->options.curve, f);
        float value[kMaxComponents];
        for (int32_t c = 0; c < t.components; ++c)
            value[c] = done ? t.to[c] : t.from[c] + (t.to[c] - t.from[c]) * k;
        // Copied out because the erase below destroys the track that t refers to, and the callback
        // runs after it.
        Apply apply = t.apply;
        if (done)
        {
            endTrack(t, true);
            _tracks.erase(_tracks.begin() + long(i));
        }
        else
            ++i;
        apply(value);
    }
    // Ended animations: those left without tracks (one that changed nothing stops at the first
    // pass after its delay).
    std::vector<std::shared_ptr<Group>> ended;
    for (auto it = _pending.begin(); it != _pending.end();)
    {
        Group& g = **it;
        // A group with no tracks waits out its delay unless it was cut short: with start 10.5, an
        // empty one stays at 10.3, but one whose only track was cancelled ends there with finished
        // false.
        bool due = g.tracks > 0 ? false : (now >= g.start || !g.finished);
        if (due)
        {
            ended.push_back(*it);
            it = _pending.erase(it);
        }
        else
            ++it;
    }
    // Callbacks run from a separate list, since one may commit a new animation and so change
    // _pending.
    for (const auto& g : ended)
        if (g->options.didStop)
            g->options.didStop(g->options.name, g->finished, g->options.context);
}

} // namespace Vyx::Kit
