// What a scene information object derives from its graph: the paths to its cameras, the
// animation range of its transform sources and its texture attributes.
#include <algorithm>
#include <climits>
#include <unordered_set>
#include <vector>

#include "engine/attrs/texture/kqTextureAttrs.h"
#include "engine/core/object/kqMetaField.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/sg/nodes/kqLightCameraNodes.h"
#include "engine/sg/nodes/kqNodeClasses.h"
#include "engine/sg/transform/kqTransform.h"
#include "engine/sg/transform/kqTransformSequence.h"

namespace Vyx::Sg
{

namespace
{
// Every object reachable from root through stored fields (object references and the
// elements of object lists), each once, in the order first reached.
struct Reachable
{
    // Answers whether an object was reached before; order alone keeps the sequence, which a hash
    // set would lose.
    std::unordered_set<const Core::kqObject*> seen;
    std::vector<Core::kqObject*> order;

    // Gets called with a field before that field is followed, and with a null field for an object
    // reached. Answering 1 keeps the walk out of what was offered and 0 lets it in, so an object
    // met again ends there and cycles finish.
    static int visit(Core::kqObject* object, Core::kqMetaField* field, void* user)
    {
        auto* self = static_cast<Reachable*>(user);
        if (field)
            return field->isPersistent() ? 0 : 1; // not what a file of the scene holds
        if (!self->seen.insert(object).second)
            return 1;
        self->order.push_back(object);
        return 0;
    }
    explicit Reachable(Core::kqObject* root)
    {
        if (root)
            root->traverse(&visit, this);
    }
};
} // namespace

// The new node gains its reference before the old one loses its own. Setting the same node again
// would otherwise destroy it if this were its last reference. Null clears the graph.
void kqSceneInfo::setSceneGraph(kqNode* node)
{
    if (node)
        node->addRef();
    kqNode* old = _sceneGraph;
    _sceneGraph = node;
    if (old)
        old->release();
}

// Puts a fresh list in place of _cameras and fills it with one path for each way to reach a
// camera. False means a failed allocation or append, or a spent visit budget; paths recorded
// before that stay in the list. No graph gives an empty list and true.
bool kqSceneInfo::collectCameras()
{
    kqGraphPathList* cameras = kqGraphPathList::instantiateFromPool(getMemoryPool());
    if (!cameras)
        return false;
    if (_cameras)
        _cameras->release();
    _cameras = cameras;
    if (!_sceneGraph)
        return true;
    // Depth first with an explicit path: a deep graph must not exhaust the call stack.
    struct Step
    {
        kqNode* node;
        int32_t next; // the next child to visit
    };
    // path and nodes grow and shrink together. nodes repeats the node of each step in one plain
    // array, which record can hand over as it is.
    std::vector<Step> path{{_sceneGraph, 0}};
    std::vector<kqNode*> nodes{_sceneGraph};
    int64_t visits = 1;
    const kqMetaObject* camera = kqCamera::getClassMetaSafe();
    const kqMetaObject* group = kqGroup::getClassMetaSafe();
    // A recorded path costs its length in visits.
    auto record = [&]() -> bool
    {
        // A camera four nodes deep adds 4, so the budget limits the memory of the copied paths as
        // well as the steps.
        visits += int64_t(nodes.size());
        kqGraphPath* copy = kqGraphPath::instantiateFromPool(getMemoryPool());
        bool ok = copy && copy->_path &&
                  copy->_path->appendArray(int32_t(nodes.size()), nodes.data()) == Core::kSuccess &&
                  _cameras->append(copy) == Core::kSuccess;
        if (copy)
            copy->release();
        return ok;
    };
    // The loop below tests children, so a root that is itself a camera has to be recorded here.
    if (_sceneGraph->isOfType(camera) && !record())
        return false;
    while (!path.empty())
    {
        Step& top = path.back();
        kqGroup* g = top.node->isOfType(group) ? static_cast<kqGroup*>(top.node) : nullptr;
        if (!g || top.next >= g->getChildCount())
        {
            path.pop_back();
            nodes.pop_back();
            continue;
        }
        // The index moves on before the descent, so coming back to this group goes on with the
        // next child. It must also happen before the push below, which can move the steps in
        // memory and leave top dangling.
        kqNode* child = g->getChild(top.next++);
        if (!child)
            continue;
        if (++visits > kqMaxSceneWalkVisits)
        {
            Core::kqReportHandler::reportError("scene info: the paths to the cameras pass %lld visits; the walk stops "
                                               "with %d paths",
                                               static_cast<long long>(kqMaxSceneWalkVisits), _cameras->getCount());
            return false;
        }
        path.push_back({child, 0});
        nodes.push_back(child);
        if (child->isOfType(camera) && !record())
            return false;
    }
    // The last recorded path can take the count past the limit with no further child left to
    // notice it.
    return visits <= kqMaxSceneWalkVisits;
}

// Both ends start at 0 and are only widened, so the range contains 0: keys from 10 to 20 give 0 to
// 20.
void kqSceneInfo::computeAnimationRange()
{
    _animationBegin = 0;
    _animationEnd = 0;
    if (!_sceneGraph)
        return;
    const Reachable reachable(_sceneGraph);
    const kqMetaObject* sourceClass = kqTransformSource::getClassMetaSafe();
    const kqMetaObject* sequenceClass = kqTransformSequence1_5::getClassMetaSafe();
    for (const Core::kqObject* o : reachable.order)
    {
        if (!o->isOfType(sourceClass))
            continue;
        auto* source = static_cast<const kqTransformSource*>(o);
        const int64_t s = source->getFirstFrameTime();
        int64_t e = source->getLastFrameTime();
        if (o->isOfType(sequenceClass))
        {
            // s + duration held at the 64-bit ends rather than wrapping.
            const int64_t d = static_cast<const kqTransformSequence1_5*>(o)->getDuration();
            int64_t end = 0;
            // The sum can leave the range only in the direction of d, so its sign picks the end: a
            // start of INT64_MAX - 5 with a duration of 10 gives INT64_MAX.
            if (__builtin_add_overflow(s, d, &end))
                end = d > 0 ? INT64_MAX : INT64_MIN;
            // A zero, negative or short duration cannot pull the end below the last key.
            e = std::max(e, end);
        }
        _animationBegin = std::min(_animationBegin, s);
        _animationEnd = std::max(_animationEnd, e);
    }
}

// A failed append makes the answer false but does not stop the loop, so the list still gets the
// textures that could be added. The deprecated list is emptied in that case too.
bool kqSceneInfo::collectTextures()
{
    Attrs::kqTextureAttr2List* textures = Attrs::kqTextureAttr2List::instantiateFromPool(getMemoryPool());
    if (!textures)
        return false;
    if (_textures)
        _textures->release();
    _textures = textures;
    bool ok = true;
    if (_sceneGraph)
    {
        const Reachable reachable(_sceneGraph);
        const kqMetaObject* textureClass = Attrs::kqTextureAttr2::getClassMetaSafe();
        for (Core::kqObject* o : reachable.order)
            if (o->isOfType(textureClass) &&
                _textures->append(static_cast<Attrs::kqTextureAttr2*>(o)) != Core::kSuccess)
                ok = false;
    }
    if (_texturesDeprecated)
        _texturesDeprecated->releaseAll();
    return ok;
}

} // namespace Vyx::Sg
