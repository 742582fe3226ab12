/*
 * Keeps objects in two kinds of container and passes the per-frame calls on to them. The linked
 * list gives each member a node that records whether the object is owned and which pool takes it
 * back; its update and receive passes survive removals through a chain of cursors. The array keeps
 * bare pointers in one fixed block and destroys objects only in destroyAll.
 */
#include "game/core/Object.h"

#include <cstring>

namespace Vyx::Game {

ObjectManagerBase::ObjectManagerBase(GamePool* nodePool) : _nodePool(nodePool)
{
    _sentinel.next = _sentinel.prev = &_sentinel;
}

ObjectManagerBase::~ObjectManagerBase() { removeAll(); }

template <class F>
void ObjectManagerBase::forEach(F&& call)
{
    // The cursor already points past the member being called, so that member may remove itself. A
    // nested pass links its own cursor in front of this one. An object appended meanwhile is
    // reached too, unless the last member appends it: the cursor then rests on the sentinel.
    Cursor cursor{_sentinel.next, _cursors};
    _cursors = &cursor;
    while (cursor.next != &_sentinel)
    {
        Node* node = cursor.next;
        cursor.next = node->next;
        call(node->object);
    }
    _cursors = cursor.outer;
}

void ObjectManagerBase::update()
{
    forEach([](Object* o) { o->update(); });
}

void ObjectManagerBase::draw() const
{
    // No cursor is registered here, so a member must stay in the list while it draws.
    for (Node* node = _sentinel.next; node != &_sentinel; node = node->next)
        node->object->draw();
}

void ObjectManagerBase::receive(const ObjectMessage& message)
{
    forEach([&message](Object* o) { o->receive(message); });
}

bool ObjectManagerBase::add(Object* object, bool owned, GamePool* pool)
{
    if (!object)
        return false;
    Node* node = gameCreate<Node>(_nodePool);
    if (!node)
        return false;
    node->object = object;
    node->pool = pool;
    node->owned = owned;
    node->prev = _sentinel.prev;
    node->next = &_sentinel;
    _sentinel.prev->next = node;
    _sentinel.prev = node;
    ++_count;
    return true;
}

void ObjectManagerBase::remove(Object* object)
{
    for (Node* node = _sentinel.next; node != &_sentinel; node = node->next)
        if (node->object == object)
        {
            removeNode(node);
            return;
        }
}

void ObjectManagerBase::removeNode(Node* node)
{
    if (!node || node == &_sentinel)
        return;
    // With A, B and C listed and A being called, the cursor is on B; if A removes B, it moves to C
    // before B is freed.
    for (Cursor* c = _cursors; c; c = c->outer)
        if (c->next == node)
            c->next = node->next;
    node->prev->next = node->next;
    node->next->prev = node->prev;
    Object* object = node->object;
    bool owned = node->owned;
    GamePool* pool = node->pool;
    --_count;
    // The node goes first: the object's destructor may touch this manager.
    gameDestroy(node, _nodePool);
    if (owned)
        gameDestroy(object, pool);
}

void ObjectManagerBase::removeAll()
{
    while (_sentinel.prev != &_sentinel)
        removeNode(_sentinel.prev);
}

ObjectArray::ObjectArray(int32_t capacity, GamePool* pool) : _pool(pool), _capacity(capacity > 0 ? capacity : 0)
{
    // A capacity of 0 still allocates one slot, so a null _items means only that the allocation
    // failed.
    size_t bytes = sizeof(Object*) * size_t(_capacity ? _capacity : 1);
    void* memory = pool ? Core::kqMemoryPool::allocateAligned(pool, bytes, alignof(Object*)) : ::operator new(bytes, std::nothrow);
    _items = static_cast<Object**>(memory);
    if (!_items)
        _capacity = 0;
    else
        memset(_items, 0, bytes);
}

ObjectArray::ObjectArray(const ObjectArray& other) : ObjectArray(other._capacity, other._pool)
{
    _count = _capacity ? other._count : 0;
    // Copies pointers, not objects: both arrays then refer to the same ones.
    for (int32_t i = 0; i < _count; ++i)
        _items[i] = other._items[i];
}

ObjectArray::~ObjectArray()
{
    if (!_items)
        return;
    if (_pool)
        Core::kqMemoryPool::free(_pool, _items);
    else
        ::operator delete(_items);
}

void ObjectArray::update()
{
    for (int32_t i = 0; i < _count; ++i)
        _items[i]->update();
}

void ObjectArray::draw() const
{
    for (int32_t i = 0; i < _count; ++i)
        _items[i]->draw();
}

void ObjectArray::receive(const ObjectMessage& message)
{
    for (int32_t i = 0; i < _count; ++i)
        _items[i]->receive(message);
}

bool ObjectArray::add(Object* object)
{
    if (!object || _count >= _capacity)
        return false;
    _items[_count++] = object;
    return true;
}

bool ObjectArray::addUnique(Object* object)
{
    return indexOf(object) < 0 && add(object);
}

int32_t ObjectArray::indexOf(const Object* object) const
{
    for (int32_t i = 0; i < _count; ++i)
        if (_items[i] == object)
            return i;
    return -1;
}

void ObjectArray::removeAt(int32_t index)
{
    if (index < 0 || index >= _count)
        return;
    _items[index] = _items[--_count];
    _items[_count] = nullptr;
}

void ObjectArray::remove(Object* object) { removeAt(indexOf(object)); }

void ObjectArray::destroyAll()
{
    while (_count > 0)
    {
        // The entry is taken out before its object is destroyed, so a destructor that touches the
        // array finds it consistent. [A, B, C] goes in the order A, C, B, as removeAt fills slot 0
        // with the last item.
        Object* object = _items[0];
        removeAt(0);
        gameDestroy(object, _pool);
    }
}

void ObjectArray::sort(int (*compare)(const Object* a, const Object* b))
{
    for (int32_t i = 1; i < _count; ++i)
    {
        Object* item = _items[i];
        int32_t j = i;
        // Equal items are not passed, which keeps their order.
        for (; j > 0 && compare(item, _items[j - 1]) < 0; --j)
            _items[j] = _items[j - 1];
        _items[j] = item;
    }
}

void UpdateSyncList::updateSync()
{
    // The count is reread each turn to reach late additions. Members already run keep their slots
    // until clear, so additions share the same capacity.
    for (int32_t i = 0; i < getCount(); ++i)
        at(i)->updateSync();
    clear();
}

namespace {
UpdateSyncList* theUpdateSyncList = nullptr;
}

UpdateSyncList* getUpdateSyncList() { return theUpdateSyncList; }
void setUpdateSyncList(UpdateSyncList* list) { theUpdateSyncList = list; }

} // namespace Vyx::Game
