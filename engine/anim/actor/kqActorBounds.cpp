// The actor's functions of the bounds traversals: a bound that covers every pose its
// animations reach, sampled through a temporary combiner set on the actor for the pass.
#include "engine/anim/actor/kqActor2.h"

#include <vector>

#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/sg/bounds/kqBoundsTraversals.h"

namespace Vyx::Anim
{

using Sg::KQ_TRAVERSAL_RETURN;

namespace
{

Math::kqVolume* emptyVolume(Core::kqMetaObject* meta, Core::kqMemoryPool* pool)
{
    if (!meta)
        return nullptr;
    auto* v = static_cast<Math::kqVolume*>(Core::kqMetaCreateInstance(meta, pool));
    if (v)
        v->empty();
    return v;
}

void setBound(Sg::kqNode* node, Math::kqVolume* v)
{
    Core::kqAddRefObject(v);
    Core::kqReleaseObject(node->_bound);
    node->_bound = v;
}

// The skinning state of a bounds instance, saved and pointed at a system's arrays.
template <class I> struct Skinning
{
    explicit Skinning(I* i)
        : inst(i), bones(i->_boneMatrixPalette), blends(i->_blendMatrixPalette), length(i->_blendMatrixPaletteLength),
          boneLength(i->_boneMatrixPaletteLength)
    {
    }
    void pointAt(const kqAnimationSystem2* s)
    {
        inst->_boneMatrixPalette = s->getBoneMatrices();
        inst->_blendMatrixPalette = s->getBlendMatrices();
        inst->_blendMatrixPaletteLength = s->getBlendMatrixCount();
        inst->_boneMatrixPaletteLength = s->getBoneMatrixCount();
    }
    void restore()
    {
        inst->_boneMatrixPalette = bones;
        inst->_blendMatrixPalette = blends;
        inst->_blendMatrixPaletteLength = length;
        inst->_boneMatrixPaletteLength = boneLength;
    }
    I* inst;
    Math::kqMatrix44f* bones;
    Math::kqMatrix44f* blends;
    int32_t length;
    int32_t boneLength;
};

// The temporary combiner of one bounds pass: set on the actor while it lives, the real
// system put back (and the temporary one released) whichever way the pass ends.
class TemporaryCombiner
{
public:
    TemporaryCombiner(kqActor2* actor, kqAnimationCombiner2* real) : _actor(actor), _real(real)
    {
        _real->addRef();
        _temp = kqAnimationCombiner2::instantiateFromPool(Core::kqGetMemoryPool(Core::kqTemporaryPoolId));
        if (_temp)
        {
            _temp->setSkeleton(real->_skeleton);
            _actor->setAnimationSystem(_temp);
        }
    }
    ~TemporaryCombiner()
    {
        _actor->setAnimationSystem(_real);
        _real->release();
        if (_temp)
            _temp->release();
    }
    TemporaryCombiner(const TemporaryCombiner&) = delete;
    TemporaryCombiner& operator=(const TemporaryCombiner&) = delete;
    kqAnimationCombiner2* get() const { return _temp; }

private:
    kqActor2* _actor;
    kqAnimationCombiner2* _real;
    kqAnimationCombiner2* _temp = nullptr;
};

// Runs the samples of every state of the real combiner: for each, the group step with the
// skinning state on the temporary combiner, its bound added by `add`. STOP ends at once.
template <class I, class Step, class Add>
KQ_TRAVERSAL_RETURN sample(I* inst, kqActor2* actor, kqAnimationCombiner2* real, Step step, Add add)
{
    TemporaryCombiner temp(actor, real);
    if (!temp.get())
        return Sg::KQ_TRAVERSAL_CONTINUE;
    const int32_t states = real->getStateCount();
    std::vector<int32_t> times;
    for (int32_t s = 0; s < states; ++s)
    {
        kqAnimation2* animation = real->getState(s)->_animation;
        kqAnimationPlayParameters p;
        p.setAnimation(animation);
        Core::kqResult added = Core::kFailure;
        temp.get()->addAnimation(added, p); // one that cannot be bound is sampled with the others
        kqActor2Helper::getSampleTimes(animation, times);
        for (const int32_t t : times)
        {
            temp.get()->update(t);
            Skinning<I> skin(inst);
            skin.pointAt(temp.get());
            Sg::kqNode* node = actor;
            const KQ_TRAVERSAL_RETURN r = step(inst, node);
            skin.restore();
            if (r == Sg::KQ_TRAVERSAL_STOP)
                return r;
            add();
        }
    }
    return Sg::KQ_TRAVERSAL_CONTINUE;
}

// The group step in the actor's own pose: selections below read its system's matrices, as
// they do under the actor in the render traversal.
template <class I, class Step> KQ_TRAVERSAL_RETURN ownPose(I* inst, Sg::kqNode*& node, Step step)
{
    const kqAnimationSystem2* s = static_cast<kqActor2*>(node)->_animationSystem;
    if (!s || !s->_skeleton)
        return step(inst, node);
    Skinning<I> skin(inst);
    skin.pointAt(s);
    const KQ_TRAVERSAL_RETURN r = step(inst, node);
    skin.restore();
    return r;
}

} // namespace

void kqActor2Helper::getSampleTimes(const kqAnimation2* animation, std::vector<int32_t>& out)
{
    out.clear();
    if (!animation)
        return;
    if (animation->isOfType(kqAnimation2Keyframed::getClassMetaSafe()))
    {
        const auto* k = static_cast<const kqAnimation2Keyframed*>(animation);
        out.assign(k->getKeyTimes(), k->getKeyTimes() + k->getKeyCount());
    }
    else if (animation->isOfType(kqAnimation2Generic::getClassMetaSafe()))
    {
        const auto* g = static_cast<const kqAnimation2Generic*>(animation);
        Sg::kqTransformSource2* s = g->getTransformSourceCount() > 1 ? g->getTransformSource(1) : nullptr;
        if (s && s->isOfType(Sg::kqTransformSource2Keyframed::getClassMetaSafe()))
        {
            auto* k = static_cast<Sg::kqTransformSource2Keyframed*>(s);
            for (int32_t i = 0; i < k->getKeyCount(); ++i)
                out.push_back(k->getKeyTime(i));
        }
    }
    if (!out.empty())
        return;
    const int32_t d = animation->getDuration() / 9;
    for (int32_t i = 0; i < 10; ++i)
        out.push_back(i * d);
}

KQ_TRAVERSAL_RETURN kqActor2Helper::createBounds(Sg::kqTraversalInstance* instance, Sg::kqNode*& node)
{
    auto* inst = static_cast<Sg::kqTraversalCreateBoundsInstance*>(instance);
    auto* traversal = static_cast<Sg::kqTraversalCreateBounds*>(instance->_traversal);
    auto* actor = static_cast<kqActor2*>(node);
    Math::kqVolume* v = emptyVolume(traversal->_boundingVolumeType, actor->getMemoryPool());
    KQ_TRAVERSAL_RETURN r = ownPose(inst, node, &Sg::BoundsFunctions::createGroup);
    if (r != Sg::KQ_TRAVERSAL_STOP && v && actor->_animationSystem &&
        actor->_animationSystem->isOfType(kqAnimationCombiner2::getClassMetaSafe()))
    {
        auto* real = static_cast<kqAnimationCombiner2*>(actor->_animationSystem);
        const KQ_TRAVERSAL_RETURN s = sample(inst, actor, real, &Sg::BoundsFunctions::createGroup, [&] {
            if (actor->_bound)
                v->extendByVolume(*actor->_bound);
        });
        if (s == Sg::KQ_TRAVERSAL_STOP)
            r = s;
    }
    if (r == Sg::KQ_TRAVERSAL_STOP || !v || v->isEmpty() || !actor->_animationSystem ||
        !actor->_animationSystem->isOfType(kqAnimationCombiner2::getClassMetaSafe()))
        setBound(actor, nullptr);
    else
        setBound(actor, v);
    Core::kqReleaseObject(v);
    return r;
}

KQ_TRAVERSAL_RETURN kqActor2Helper::calculateBounds(Sg::kqTraversalInstance* instance, Sg::kqNode*& node)
{
    auto* inst = static_cast<Sg::kqTraversalCalculateBoundsInstance*>(instance);
    auto* traversal = static_cast<Sg::kqTraversalCalculateBounds*>(instance->_traversal);
    auto* actor = static_cast<kqActor2*>(node);
    Math::kqVolume* a = traversal->accumulator();
    KQ_TRAVERSAL_RETURN r = ownPose(inst, node, &Sg::BoundsFunctions::calcGroup);
    if (r == Sg::KQ_TRAVERSAL_STOP || !a)
        return r;
    // The actor's bound is the cover of its sampled poses; stored nothing, it goes to the
    // accumulator (none without a combiner).
    Math::kqVolume* v = emptyVolume(traversal->_boundingVolumeType, Core::kqGetMemoryPool(Core::kqTemporaryPoolId));
    if (v && actor->_animationSystem && actor->_animationSystem->isOfType(kqAnimationCombiner2::getClassMetaSafe()))
    {
        auto* real = static_cast<kqAnimationCombiner2*>(actor->_animationSystem);
        auto step = [traversal](Sg::kqTraversalInstance* i, Sg::kqNode*& n) {
            if (!traversal->pushVolume())
                return Sg::KQ_TRAVERSAL_STOP;
            return Sg::BoundsFunctions::calcGroup(i, n);
        };
        r = sample(inst, actor, real, step, [&] {
            if (Math::kqVolume* c = traversal->accumulator())
                v->extendByVolume(*c);
            traversal->popVolume();
        });
        if (r == Sg::KQ_TRAVERSAL_STOP && traversal->accumulator() != a)
            traversal->popVolume();
    }
    a->empty();
    if (r != Sg::KQ_TRAVERSAL_STOP && v && !v->isEmpty())
        a->extendByVolume(*v);
    Core::kqReleaseObject(v);
    return r;
}

KQ_TRAVERSAL_RETURN kqActor2Helper::removeBounds(Sg::kqTraversalInstance* instance, Sg::kqNode*& node)
{
    // Only the bounds below go: the actor keeps its own.
    Math::kqVolume* own = node->_bound;
    Core::kqAddRefObject(own);
    Sg::BoundsFunctions::removeGroup(instance, node);
    setBound(node, own);
    Core::kqReleaseObject(own);
    return Sg::KQ_TRAVERSAL_CONTINUE;
}

void kqActor2Helper::registerBoundsFunctions(Core::kqMetaObject* actor)
{
    Sg::kqTraversal::registerNodeFunction(actor, &createBounds, Sg::kqTraversalCreateBounds::getClassMetaSafe());
    Sg::kqTraversal::registerNodeFunction(actor, &calculateBounds, Sg::kqTraversalCalculateBounds::getClassMetaSafe());
    Sg::kqTraversal::registerNodeFunction(actor, &removeBounds, Sg::kqTraversalRemoveBounds::getClassMetaSafe());
}

} // namespace Vyx::Anim
