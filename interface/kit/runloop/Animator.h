#pragma once
// View animations: between begin and commit, every change of an animatable property is
// recorded as a track from its shown value to its new value; the model value changes at
// once (hit tests see it), the shown value follows the curve each pass. An animation has a
// duration, a delay (the old value stays shown until it starts), a curve (ease-in-out by
// default, or linear), begin-from-current-state (a property already moving starts from where
// it is shown, not from its old target) and an optional name with a did-stop callback, which
// runs once all its tracks have ended and may begin the next animation. A track replaced by a
// later animation ends its own animation unfinished (decision 901).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Vyx::Kit
{

enum class AnimationCurve
{
    EaseInOut,
    Linear,
};

// The curve's progress at t (0 to 1): ease-in-out is the cubic Bezier (0.42, 0), (0.58, 1).
float animationCurveValue(AnimationCurve curve, float t);

struct AnimationOptions
{
    double duration = 0.2;
    double delay = 0;
    AnimationCurve curve = AnimationCurve::EaseInOut;
    bool beginFromCurrentState = false;
    std::string name;
    void* context = nullptr;
    std::function<void(const std::string& name, bool finished, void* context)> didStop;
};

class Animator
{
public:
    static constexpr int kMaxComponents = 4;
    // Writes a shown value into the animated object.
    using Apply = std::function<void(const float* value)>;

    // The open animation's options (begin ... commit); nests, the innermost records.
    void begin(const std::string& name = {}, void* context = nullptr);
    AnimationOptions* open();
    void commit(double now);
    // begin, the options, the changes, commit.
    void animate(const AnimationOptions& options, const std::function<void()>& changes, double now);

    bool recording() const { return !_open.empty(); }
    // A property change while recording: `owner` names the object (its lifetime ends the
    // track), `property` the property of it; `shown` is its shown value now, `oldModel` and
    // `target` its model value before and after. Outside recording, use cancel + apply.
    void track(const std::weak_ptr<void>& owner, const void* ownerKey, int32_t property, int32_t components,
               const float* shown, const float* oldModel, const float* target, Apply apply);
    // Stops the property's track (a change outside an animation): its animation ends unfinished.
    void cancel(const void* ownerKey, int32_t property);
    bool animating(const void* ownerKey, int32_t property) const;
    size_t activeTracks() const { return _tracks.size(); }

    // Moves every track to `now`, then runs the did-stop callbacks of the animations that ended.
    void step(double now);

private:
    struct Group
    {
        AnimationOptions options;
        double start = 0; // committed time plus delay
        int32_t tracks = 0;
        bool finished = true;
        bool committed = false;
        bool stopped = false;
    };
    struct Track
    {
        std::weak_ptr<void> owner;
        const void* key;
        int32_t property;
        int32_t components;
        float from[kMaxComponents];
        float to[kMaxComponents];
        Apply apply;
        std::shared_ptr<Group> group;
    };
    void endTrack(Track& t, bool finished);

    std::vector<std::shared_ptr<Group>> _open;
    std::vector<std::shared_ptr<Group>> _pending; // committed, not yet stopped
    std::vector<Track> _tracks;
};

} // namespace Vyx::Kit
