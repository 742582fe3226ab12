#pragma once
// Objects with dependencies between them, ordered by a depth-first walk so that every
// object stands before all the objects it depends on. Check points are named marks kept
// apart from the objects. Vertices are addresses; the map from a vertex to the vertices it
// depends on is keyed by the address.
#include "engine/core/containers/kqHashTable.h"
#include "engine/core/containers/kqObjectList.h"
#include "engine/core/containers/kqStringRefList.h"

namespace Vyx::Core
{

// Made by its meta object the list owns its parts from creation (owned fields); made in C++
// its constructor makes them.
class kqDependencyOrderedList : public kqObject
{
    KQ_DECLARE_CLASS(kqDependencyOrderedList, kqObject)
public:
    static constexpr uint32_t kVertexMapCapacity = 64;
    using Vertex = void*;

    kqDependencyOrderedList();
    ~kqDependencyOrderedList() override;
    void userInstantiate(bool fromFile) override;

    void append(kqObject* object, bool unique);
    kqResult addDependency(Vertex vertex, Vertex dependency);
    // Fails, leaving the order as it was, when the dependencies hold a cycle.
    kqResult sort();
    kqResult remove(kqObject* object);
    kqResult removeAt(int32_t index);
    kqResult removeDependency(Vertex vertex, Vertex dependency);
    void removeVertex(Vertex vertex);
    void clear();
    void resetVertexMap();

    void addCheckPoint(const char* name);
    void removeCheckPoint(const char* name);
    const char* findCheckPoint(const char* name) const;

    int32_t getCount() const { return _objectList ? _objectList->getCount() : 0; }
    kqObject* operator[](int32_t i) const { return (*_objectList)[i]; }
    bool isDirty() const { return _dirty; }

    kqObjectList* _objectList = nullptr;
    kqIntRawRefListHashTable* _vertexMap = nullptr;
    kqRawRefList* _nodes = nullptr;
    kqRawRefList* _visitDone = nullptr;
    int32_t _sortIndex = 0;
    bool _dirty = false;
    kqStringRefList* _checkPoints = nullptr;

private:
    // The parts exist and the vertex map is activated.
    bool ready();
    bool activateVertexMap();
    kqRawRefList* dependencies(Vertex vertex) const;
    static int32_t indexOf(const kqRawRefList& list, Vertex v);
    void destroyDependencyLists();
};

} // namespace Vyx::Core
