#pragma once
// Game objects: every piece of running game logic. Managers (linked lists) and arrays (fixed
// capacity) forward the per-frame passes to their members.
#include <cstdint>

#include "game/core/GameAlloc.h"

namespace Vyx::Game {

// Type, subtype and a pointer-sized data word (16 bytes on this host).
struct ObjectMessage
{
    int32_t mType = 0;
    int32_t mValue = 0;
    void* mpData = nullptr;

    ObjectMessage() = default;
    ObjectMessage(int32_t type, int32_t value, void* data = nullptr) : mType(type), mValue(value), mpData(data) {}
    static ObjectMessage withNumber(int32_t type, int32_t value, intptr_t number)
    {
        return {type, value, reinterpret_cast<void*>(number)};
    }
    int32_t number() const { return int32_t(reinterpret_cast<intptr_t>(mpData)); }
    template <class T>
    T* data() const { return static_cast<T*>(mpData); }
};

class Object
{
public:
    virtual ~Object() = default;
    virtual void update() {}
    virtual void updateSync() {}
    virtual void draw() const {}
    virtual bool drawAsync() const { return false; }
    virtual void useVBlank() const {}
    virtual void receive(const ObjectMessage&) {}
};

// A doubly linked list of objects. update and receive may remove any member on the way
// (the member itself or another): a pass in progress steps over removed nodes.
class ObjectManagerBase : public Object
{
public:
    struct Node
    {
        Object* object = nullptr;
        Node* next = nullptr;
        Node* prev = nullptr;
        GamePool* pool = nullptr; // what the object goes back to; null: deleting destructor
        bool owned = false;
    };

    explicit ObjectManagerBase(GamePool* nodePool = nullptr);
    ~ObjectManagerBase() override;
    ObjectManagerBase(const ObjectManagerBase&) = delete;
    ObjectManagerBase& operator=(const ObjectManagerBase&) = delete;

    void update() override;
    void draw() const override;
    void receive(const ObjectMessage& message) override;

    // Appends (no duplicate check); false when no node could be made (the object is not taken).
    bool add(Object* object, bool owned = false, GamePool* pool = nullptr);
    // The first node holding the object; nothing when absent.
    void remove(Object* object);
    void removeNode(Node* node);
    // From the last member to the first.
    void removeAll();
    int32_t getCount() const { return _count; }
    Node* first() const { return _sentinel.next == &_sentinel ? nullptr : _sentinel.next; }
    Node* nextOf(const Node* node) const { return node->next == &_sentinel ? nullptr : node->next; }

private:
    // One per pass in progress, innermost first: removals move a cursor off its node.
    struct Cursor
    {
        Node* next;
        Cursor* outer;
    };
    template <class F>
    void forEach(F&& call);

    Node _sentinel;
    int32_t _count = 0;
    GamePool* _nodePool = nullptr;
    Cursor* _cursors = nullptr;
};

class ObjectManager : public ObjectManagerBase
{
public:
    explicit ObjectManager(bool heapCheck = false, GamePool* nodePool = nullptr)
        : ObjectManagerBase(nodePool), _heapCheck(heapCheck)
    {
    }
    ~ObjectManager() override
    {
        heapCheckEnd();
        removeAll();
    }
    bool heapCheck() const { return _heapCheck; }

protected:
    virtual void heapCheckBegin() {}
    virtual void heapCheckEnd() {}

private:
    bool _heapCheck;
};

// A fixed-capacity array; a full array drops further adds.
class ObjectArray : public Object
{
public:
    explicit ObjectArray(int32_t capacity, GamePool* pool = nullptr);
    ObjectArray(const ObjectArray& other);
    ObjectArray& operator=(const ObjectArray&) = delete;
    ~ObjectArray() override;

    void update() override;
    void draw() const override;
    void receive(const ObjectMessage& message) override;

    bool add(Object* object);
    bool addUnique(Object* object);
    // Moves the last item into the hole: order is not kept.
    void remove(Object* object);
    void removeAt(int32_t index);
    int32_t indexOf(const Object* object) const;
    void clear() { _count = 0; }
    void destroyAll();
    // Stable insertion sort, ascending (negative: a before b).
    void sort(int (*compare)(const Object* a, const Object* b));
    Object* at(int32_t index) const { return index >= 0 && index < _count ? _items[index] : nullptr; }
    int32_t getCount() const { return _count; }
    int32_t getCapacity() const { return _capacity; }

private:
    Object** _items = nullptr;
    GamePool* _pool = nullptr;
    int32_t _capacity = 0;
    int32_t _count = 0;
};

// Objects that asked for a synchronous update this frame; run after every update.
class UpdateSyncList : public ObjectArray
{
public:
    static constexpr int32_t kCapacity = 50;
    UpdateSyncList() : ObjectArray(kCapacity) {}
    // Runs each member's updateSync, then empties the list; members added meanwhile run too.
    void updateSync() override;
};

// The list VQMain owns (null outside the world).
UpdateSyncList* getUpdateSyncList();
void setUpdateSyncList(UpdateSyncList* list);

} // namespace Vyx::Game
