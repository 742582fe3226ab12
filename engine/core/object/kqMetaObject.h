#pragma once
// The run-time description of one class: name, parent, size, virtual table, fields,
// functions and flags, and its place in the class list and class tree. Classes register
// lazily on first use through getOrCreate; registration of one class also completes its
// parents, the classes its fields name, and the class its abstract proxy names.
#include <atomic>
#include <mutex>

#include "engine/core/object/kqObject.h"
#include "engine/core/strings/kqStringRef.h"

namespace Vyx::Core
{

class kqMetaFunction;
class kqMetaEnum;
class kqObjectWriterContext;
class kqObjectReaderContext;

using kqMetaSlot = std::atomic<kqMetaObject*>;
using kqVoidFunction = void (*)();
using kqMetaGetter = kqMetaObject* (*)();
using kqMetaListener = void (*)(kqMetaObject* meta);
using kqRawConstructor = void (*)(void* memory);

// Function-pointer array, count and capacity; grows to 4, then by half, in lasting memory.
struct kqFunctionList
{
    // An entry is a plain function or a class getter (a dependency to register).
    struct Item
    {
        kqVoidFunction call;
        kqMetaGetter get;
        bool operator==(const Item& o) const { return call == o.call && get == o.get; }
    };
    Item* items;
    int32_t count;
    int32_t capacity;

    kqResult append(kqVoidFunction fn) { return append(Item{fn, nullptr}); }
    kqResult appendGetter(kqMetaGetter fn) { return append(Item{nullptr, fn}); }
    kqResult append(const Item& item);
    void run(int32_t i) const
    {
        if (items[i].call)
            items[i].call();
        else if (items[i].get)
            items[i].get();
    }
    void destroy();
    static kqFunctionList* create();
};

// A small growable array of counted pointers (the meta objects' own field and function
// lists), laid out as a vector field's value (count, spare word, memory reference), so a
// meta object's field and function lists are vector fields of its class.
template <class T> struct kqMetaArray
{
    int32_t count;
    int32_t capacity;
    uint32_t storageProperties; // the memory reference: pool and alignment
    uint32_t storageSize;       // capacity * sizeof(T*)
    T** items;

    T* operator[](int32_t i) const { return items[i]; }
    kqResult reserve(int32_t n);
    kqResult append(T* item); // one more reference
    void clear();             // releases every entry
};

class kqMetaObject : public kqObject
{
public:
    enum Properties : uint16_t
    {
        kInheritance = 1,
        kFields = 2,
        kInternals = 4,
        kBusy = 8,
        kAbstract = 16,
        kHasAbstractProxy = 32,
        kHasWriteProxy = 64,
        kHasPoolName = 128,
        kRegistered = 256,
        // Set once the outermost registration that built the class has finished: other
        // threads may then use the class without taking the registration lock.
        kPublished = 512,
    };

    kqMetaObject() = default;
    explicit kqMetaObject(kqRawInit r) : kqObject(r) {}

    kqMetaObject* getMeta() const override;
    void userRelease() override;
    virtual void appendToCore();
    virtual void unregister();

    // Registration.
    static kqMetaObject* getOrCreate(kqMetaSlot* slot, kqFunctionList* (*creator)());
    static kqFunctionList* create(kqMetaSlot* slot, kqMetaGetter metaClass,
                                  kqFunctionList* (*parentCreator)(), kqMetaGetter parentGetter,
                                  const char* name, int32_t size, kqRawConstructor rawConstruct,
                                  kqVoidFunction fieldCallback, const kqVoidFunction* ensureTable);
    static void registerMeta(kqMetaObject* meta, kqVoidFunction post);
    // An empty shell in the slot, so a field can name a class before it registers. For a class
    // described by a meta-object class (metaClass, its getter) the shell is an instance of that
    // class: the class's creator then fills it, and every field that named it keeps it.
    static kqMetaObject* ensureShell(kqMetaSlot* slot, kqMetaGetter metaClass = nullptr);
    void addDependency(kqMetaGetter getter);

    // Field set-up.
    void appendMetaField(kqMetaField* field);
    void replaceMetaField(int32_t index, kqMetaField* field, kqMetaField** outSlot);
    void appendFieldWithLayout(kqMetaField* field);
    void computeInternals();
    void computeInternalsOfSubtree();
    void setParent(kqMetaObject* parent);
    void setName(const char* text);
    void completeRegistration();

    // Queries.
    kqMetaField* getField(const char* name) const;
    int32_t getMetaFieldIndex(const kqMetaField* field) const;
    int32_t getMetaFieldCount() const { return _metaFields.count; }
    kqMetaField* getIndexedMetaField(int32_t i) const { return _metaFields.items[i]; }
    bool isOfType(const kqMetaObject* other) const;
    bool isAbstract() const { return hasProperty(kAbstract); }
    int32_t getChildCount() const;
    kqMetaObject* getChild(int32_t n) const;
    kqMetaObject* findChild(const char* name) const;
    int32_t getDescendantCount() const;
    kqMetaObject* getDescendant(int32_t i);
    int32_t getInstanceCount(bool recursive) const;
    const char* getName() const { return _name.c_str(); }

    static int32_t getMetaObjectCount();
    static kqMetaObject* getMetaObjectByIndex(int32_t i);

    // Side tables.
    void setAbstractProxyFunction(kqMetaGetter fn);
    kqMetaGetter getAbstractProxyFunction() const;
    // The class an instance of meta is made as: its abstract proxy's, followed to the end.
    static kqMetaObject* resolveAbstractProxy(kqMetaObject* meta);
    void setWriteProxyFunction(kqMetaGetter fn);
    kqMetaGetter getWriteProxyFunction() const;
    static void clearWriteProxies();
    void setMemoryPoolName(const char* name);
    const char* getMemoryPoolName() const;

    // Creation (kqObjectCreate.cpp).
    static kqObject* createInstance(kqMetaObject* meta, kqMemoryPool* pool);
    static kqObject* createInstanceRaw(kqMetaObject* meta, kqMemoryPool* pool);
    static kqObject* constructInPlace(kqMetaObject* meta, void* memory, kqMemoryPool* pool);
    static kqObject* createInstanceByIndex(int32_t index);
    static kqObject* createInstanceInDefaultPool(kqMetaObject* meta);
    static kqObject* createInstanceByName(const char* name, kqMemoryPool* pool = nullptr);
    static kqObject* createDescendantInstance(kqMetaObject* meta, int32_t position,
                                              kqMemoryPool* pool = nullptr);
    // Smart-pointer forms: the pointer takes the creation reference (null on failure).
    template <class T>
    static void createInstanceRef(kqSmartPointer<T>& out, kqMetaObject* meta, kqMemoryPool* pool)
    {
        out.adopt(static_cast<T*>(createInstance(meta, pool)));
    }
    template <class T> static void createInstanceByIndex(kqSmartPointer<T>& out, int32_t index)
    {
        out.adopt(static_cast<T*>(createInstanceByIndex(index)));
    }
    template <class T> static void createInstanceInDefaultPool(kqSmartPointer<T>& out, kqMetaObject* meta)
    {
        out.adopt(static_cast<T*>(createInstanceInDefaultPool(meta)));
    }
    template <class T>
    static void createInstanceByName(kqSmartPointer<T>& out, const char* name, kqMemoryPool* pool = nullptr)
    {
        out.adopt(static_cast<T*>(createInstanceByName(name, pool)));
    }
    template <class T>
    static void createDescendantInstance(kqSmartPointer<T>& out, kqMetaObject* meta, int32_t position,
                                         kqMemoryPool* pool = nullptr)
    {
        out.adopt(static_cast<T*>(createDescendantInstance(meta, position, pool)));
    }

    // Functions (kqMetaFunction.cpp).
    kqResult setMetaFunctions(const void* records, const char* const* names);
    kqMetaFunction* getMetaFunction(int32_t index) const { return _metaFunctions.items[index]; }
    kqMetaFunction* findMetaFunction(const char* name) const;
    kqMetaFunction* findOwnMetaFunction(const char* name) const;

    // The defaults of every plain-value field laid out as an instance image, and the
    // fields that still need their own passes; built on first creation. Creation runs the
    // steps [0, createCount) and release the steps [createCount, createCount + releaseCount).
    struct CreationStep
    {
        int16_t field;
        // Release: the offset of the field's one pointer when its passes do nothing on a
        // null one (the step is skipped then), else -1. Creation: 1 when the reset pass runs.
        int16_t arg;
    };
    struct CreationPlan
    {
        void* image;
        int32_t fieldCount;
        int32_t createCount;
        int32_t releaseCount;
        CreationStep steps[1];
        const CreationStep* releaseSteps() const { return steps + createCount; }
    };
    // Inline: every creation and release reads it; made (or made again after the field list
    // changed) out of line.
    const CreationPlan* getCreationPlan()
    {
        CreationPlan* plan = _plan.load(std::memory_order_acquire);
        return plan && plan->fieldCount == _metaFields.count ? plan : makeCreationPlan(plan);
    }
    const CreationPlan* makeCreationPlan(CreationPlan* current);
    void dropCreationPlan();

    bool hasProperty(uint16_t bit) const { return (_properties.load(std::memory_order_acquire) & bit) != 0; }
    void setProperty(uint16_t bit) { _properties.fetch_or(bit, std::memory_order_acq_rel); }
    void clearProperty(uint16_t bit)
    {
        _properties.fetch_and(static_cast<uint16_t>(~bit), std::memory_order_acq_rel);
    }

    static kqMetaSlot _classMeta;
    static kqFunctionList* createClassMeta();
    static kqMetaObject* getClassMetaSafe() { return getOrCreate(&_classMeta, &createClassMeta); }
    static kqMetaObject* getClassMetaBase() { return _classMeta.load(std::memory_order_acquire); }
    static kqMetaGetter metaClassOf() { return nullptr; }

    int32_t _id = -1;
    kqStringRef _name;
    kqMetaArray<kqMetaField> _metaFields{};
    std::atomic<int32_t> _instanceCount{0};
    int32_t _sizeofSize = -1;
    void* _vTablePointer = nullptr;
    kqMetaObject* _parent = nullptr;
    kqMetaObject* _lastChild = nullptr;
    kqMetaObject* _nextSibling = nullptr;
    int16_t _index = -1;
    std::atomic<uint16_t> _properties{0};
    uint16_t _requiredAlignment = 4;
    kqMetaArray<kqMetaFunction> _metaFunctions{};
    // How instances get their virtual table (the class's raw-init constructor in place).
    kqRawConstructor _rawConstruct = nullptr;
    // Classes this class's fields name, registered right after it.
    kqFunctionList* _dependencies = nullptr;
    std::atomic<CreationPlan*> _plan{nullptr};
    // The class's static slot: cleared when the class is unregistered, so the next use
    // registers it again.
    kqMetaSlot* _slot = nullptr;
};

// The field callback of kqMetaObject (its row lives with the catalogue's rows).
void kqMetaObjectRegisterFields();

// Listeners see every class, past and future, in registration order.
void kqAddMetaObjectRegisterCallback(kqMetaListener listener);
void kqNotifyMetaObjectRegisterCallbacks(kqMetaObject* meta);
kqMetaObject* kqFindMetaObject(const char* name);
// The shared generic field of the field kind of that class name, or null.
kqMetaField* kqFindGenericMetaField(const char* className);

// The list of classes a serialized stream names, each with its ancestors before it.
struct kqMetaObjectStreamList
{
    kqMetaArray<kqMetaObject> entries{};
    int32_t addWithParents(kqMetaObject* meta);
    int32_t indexOf(const kqMetaObject* meta) const;
    void clear() { entries.clear(); }
};

// The meta system's state: up once the first class registers (or after kqMetaSystemStart).
namespace kqMetaSystem
{
bool isReady();
void setRegistrationEnabled(bool on);
bool isRegistrationEnabled();
int32_t getRegistrationDepth();
void reserve(int32_t capacity);
// Unregisters the classes from the end of the class list down to `count` (latest first);
// a field kind's generic fields from `genericCount` on go before the kind itself.
void truncate(int32_t count, int32_t genericCount);
// Lets the side tables go once empty (abstract and write proxies, pool names), keeps the
// first `keepListeners` listeners and drops the post queue.
void releaseSideTables(int32_t keepListeners);
int32_t getListenerCount();
// Drops the queued post functions (the Core's shut-down frees its hook list).
void releasePostQueue();
// The one lock of registration; singleton creation shares it, so a registration hook may
// ask for a singleton without a lock-order inversion.
std::recursive_mutex& registrationLock();
} // namespace kqMetaSystem

} // namespace Vyx::Core
