#include "engine/core/containers/kqDependencyOrderedList.h"

#include "engine/core/containers/kqVector.h"

namespace Vyx::Core
{

kqDependencyOrderedList::kqDependencyOrderedList()
    : _objectList(kqObjectList::instantiateFromPool(nullptr)),
      _vertexMap(kqIntRawRefListHashTable::instantiateFromPool(nullptr)),
      _nodes(kqRawRefList::instantiateFromPool(nullptr)),
      _visitDone(kqRawRefList::instantiateFromPool(nullptr)),
      _checkPoints(kqStringRefList::instantiateFromPool(nullptr))
{
    activateVertexMap();
}

void kqDependencyOrderedList::userInstantiate(bool fromFile)
{
    kqObject::userInstantiate(fromFile);
    // A list read from a file keeps the map it read.
    if (!fromFile)
        activateVertexMap();
}

bool kqDependencyOrderedList::activateVertexMap()
{
    return _vertexMap && (_vertexMap->getCapacity() > 0 || _vertexMap->activate(kVertexMapCapacity) == kSuccess);
}

kqDependencyOrderedList::~kqDependencyOrderedList()
{
    kqObject* parts[] = {_objectList, _vertexMap, _nodes, _visitDone, _checkPoints};
    _objectList = nullptr;
    _vertexMap = nullptr;
    _nodes = _visitDone = nullptr;
    _checkPoints = nullptr;
    for (kqObject* part : parts)
        kqReleaseObject(part);
}

bool kqDependencyOrderedList::ready()
{
    if (!_objectList || !_vertexMap || !_nodes || !_visitDone || !_checkPoints)
        return false;
    return activateVertexMap();
}

void kqDependencyOrderedList::destroyDependencyLists()
{
    if (_vertexMap)
        _vertexMap->reset();
}

int32_t kqDependencyOrderedList::indexOf(const kqRawRefList& list, Vertex v)
{
    for (int32_t i = 0; i < list.getCount(); ++i)
        if (list[i] == v)
            return i;
    return -1;
}

kqRawRefList* kqDependencyOrderedList::dependencies(Vertex vertex) const
{
    const kqTRef<kqRawRefList>* slot = _vertexMap ? _vertexMap->find(vertex) : nullptr;
    return slot ? slot->get() : nullptr;
}

void kqDependencyOrderedList::append(kqObject* object, bool unique)
{
    if (!ready())
        return;
    _dirty = true;
    if (!unique || _objectList->find(object) < 0)
        _objectList->append(object);
    if (!unique || indexOf(*_nodes, object) < 0)
        _nodes->append(object);
}

kqResult kqDependencyOrderedList::addDependency(Vertex vertex, Vertex dependency)
{
    if (!ready())
        return kFailure;
    _dirty = true;
    kqRawRefList* list = dependencies(vertex);
    if (!list)
    {
        list = kqRawRefList::instantiateFromPool(getMemoryPool());
        if (!list)
            return kFailure;
        // The map keeps the list's only reference.
        bool stored = _vertexMap->insert(vertex, kqTRef<kqRawRefList>(list));
        list->release();
        if (!stored)
            return kFailure;
    }
    if (indexOf(*_nodes, vertex) < 0)
        _nodes->append(vertex);
    return list->append(dependency);
}

kqResult kqDependencyOrderedList::sort()
{
    if (!ready())
        return kFailure;
    // Iterative post-order walk. A vertex met again while it is still on the path closes a
    // cycle: no order satisfies it, so the sort fails and leaves the objects as they were.
    enum : uint8_t
    {
        kUnseen,
        kOnPath,
        kDone
    };
    kqTUHashTable<Vertex, uint8_t> state;
    state.activate(uint32_t(_nodes->getCount()) * 2 + 1);
    struct Frame
    {
        Vertex vertex;
        int32_t next;
    };
    kqVector<Frame> path;
    kqRawRefList done;
    auto stateOf = [&state](Vertex v)
    {
        uint8_t s = kUnseen;
        state.lookup(v, s);
        return s;
    };
    for (int32_t n = 0; n < _nodes->getCount(); ++n)
    {
        if (stateOf((*_nodes)[n]) != kUnseen)
            continue;
        state.insert((*_nodes)[n], kOnPath);
        path.append(Frame{(*_nodes)[n], 0});
        while (path.size() > 0)
        {
            Frame& top = path[path.size() - 1];
            kqRawRefList* deps = dependencies(top.vertex);
            if (deps && top.next < deps->getCount())
            {
                Vertex d = (*deps)[top.next++];
                uint8_t s = stateOf(d);
                if (s == kOnPath)
                    return kFailure;
                if (s == kUnseen)
                {
                    state.insert(d, kOnPath);
                    path.append(Frame{d, 0});
                }
                continue;
            }
            state.insert(top.vertex, kDone);
            done.append(top.vertex);
            path.setCount(path.size() - 1);
        }
    }
    _visitDone->setCount(0);
    _sortIndex = _objectList->getCount();
    for (int32_t i = 0; i < done.getCount(); ++i)
    {
        _visitDone->append(done[i]);
        int32_t at = _objectList->find(static_cast<kqObject*>(done[i]));
        if (at >= 0 && _sortIndex > 0)
        {
            --_sortIndex;
            kqObject* t = _objectList->data()[at];
            _objectList->data()[at] = _objectList->data()[_sortIndex];
            _objectList->data()[_sortIndex] = t;
        }
    }
    _dirty = false;
    return kSuccess;
}

kqResult kqDependencyOrderedList::remove(kqObject* object)
{
    if (!ready())
        return kFailure;
    int32_t at = _objectList->find(object);
    if (at < 0)
        return kFailure;
    return removeAt(at);
}

kqResult kqDependencyOrderedList::removeAt(int32_t index)
{
    if (!ready() || index < 0 || index >= _objectList->getCount())
        return kFailure;
    kqObject* object = (*_objectList)[index];
    _dirty = true;
    if (dependencies(object))
        _vertexMap->remove(object);
    int32_t node = indexOf(*_nodes, object);
    if (node >= 0)
        _nodes->remove(node, 1, int32_t(sizeof(void*)));
    _objectList->remove(index);
    return kSuccess;
}

kqResult kqDependencyOrderedList::removeDependency(Vertex vertex, Vertex dependency)
{
    if (!ready())
        return kFailure;
    kqRawRefList* list = dependencies(vertex);
    int32_t at = list ? indexOf(*list, dependency) : -1;
    if (at < 0)
        return kFailure;
    _dirty = true;
    list->remove(at, 1, int32_t(sizeof(void*)));
    return kSuccess;
}

void kqDependencyOrderedList::removeVertex(Vertex vertex)
{
    _dirty = true;
    if (!ready())
        return;
    if (dependencies(vertex))
        _vertexMap->remove(vertex);
    for (uint32_t i = 0; i < _vertexMap->getCapacity(); ++i)
        if (_vertexMap->isValid(i))
        {
            kqRawRefList* deps = _vertexMap->valueAt(i).get();
            for (int32_t at; (at = indexOf(*deps, vertex)) >= 0;)
                deps->remove(at, 1, int32_t(sizeof(void*)));
        }
}

void kqDependencyOrderedList::clear()
{
    if (!ready())
        return;
    _dirty = true;
    _objectList->clear();
    resetVertexMap();
}

void kqDependencyOrderedList::resetVertexMap()
{
    destroyDependencyLists();
}

void kqDependencyOrderedList::addCheckPoint(const char* name)
{
    if (!ready())
        return;
    _checkPoints->append(kqStringRef(name));
}

void kqDependencyOrderedList::removeCheckPoint(const char* name)
{
    if (!ready())
        return;
    kqStringRef ref(name);
    for (int32_t at; (at = _checkPoints->find(ref)) >= 0;)
        _checkPoints->remove(at);
}

const char* kqDependencyOrderedList::findCheckPoint(const char* name) const
{
    if (!_checkPoints)
        return nullptr;
    kqStringRef ref(name);
    int32_t at = _checkPoints->find(ref);
    return at >= 0 ? (*_checkPoints)[at].c_str() : nullptr;
}

} // namespace Vyx::Core
