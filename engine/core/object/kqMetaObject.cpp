#include "engine/core/object/kqMetaObject.h"

#include <cstring>
#include <mutex>

#include "engine/core/object/kqMetaEnum.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqMetaFunction.h"
#include "engine/core/object/kqObjectMemory.h"

namespace Vyx::Core
{

// ---- small lists ---------------------------------------------------------------------

kqFunctionList* kqFunctionList::create()
{
    return static_cast<kqFunctionList*>(
        kqObjectAllocate(kqObjectPoolById(kqPoolId::kSystem), sizeof(kqFunctionList), 0));
}

kqResult kqFunctionList::append(const Item& fn)
{
    if (count == capacity)
    {
        int32_t next = capacity ? capacity + capacity / 2 : 4;
        auto* grown = static_cast<Item*>(
            kqObjectAllocate(kqObjectPoolById(kqPoolId::kSystem), sizeof(Item) * size_t(next), 0));
        if (!grown)
            return kFailure;
        if (items)
            memcpy(grown, items, sizeof(Item) * size_t(count));
        kqObjectFree(kqObjectPoolById(kqPoolId::kSystem), items, 0);
        items = grown;
        capacity = next;
    }
    items[count++] = fn;
    return kSuccess;
}

void kqFunctionList::destroy()
{
    kqObjectFree(kqObjectPoolById(kqPoolId::kSystem), items, 0);
    kqObjectFree(kqObjectPoolById(kqPoolId::kSystem), this, 0);
}

template <class T> kqResult kqMetaArray<T>::reserve(int32_t n)
{
    if (n <= capacity)
        return kSuccess;
    auto* grown =
        static_cast<T**>(kqObjectAllocate(kqObjectPoolById(kqPoolId::kMetaData), sizeof(T*) * size_t(n), 0));
    if (!grown)
        return kFailure;
    if (items)
        memcpy(grown, items, sizeof(T*) * size_t(count));
    kqObjectFree(kqObjectPoolById(kqPoolId::kMetaData), items, 0);
    items = grown;
    capacity = n;
    return kSuccess;
}

template <class T> kqResult kqMetaArray<T>::append(T* item)
{
    if (count == capacity && reserve(capacity < 4 ? 4 : capacity * 2) != kSuccess)
        return kFailure;
    kqAddRefObject(item);
    items[count++] = item;
    return kSuccess;
}

template <class T> void kqMetaArray<T>::clear()
{
    while (count > 0)
    {
        T* item = items[--count];
        items[count] = nullptr;
        kqReleaseObject(item);
    }
    kqObjectFree(kqObjectPoolById(kqPoolId::kMetaData), items, 0);
    items = nullptr;
    capacity = 0;
}

template struct kqMetaArray<kqMetaField>;
template struct kqMetaArray<kqMetaObject>;
template struct kqMetaArray<kqMetaFunction>;
template struct kqMetaArray<kqMetaEnum>;

// ---- registration state --------------------------------------------------------------

namespace
{

struct ProxyPair
{
    kqMetaObject* meta;
    kqMetaGetter fn;
};

struct PoolNamePair
{
    kqMetaObject* meta;
    kqStringRef name;
};

struct MetaState
{
    // Guards every change of the class list, the tree, the side tables and the queues.
    // Recursive: registration nests on the registering thread.
    std::recursive_mutex lock;
    bool registrationEnabled = true;
    int32_t depth = 0;
    kqMetaArray<kqMetaObject> list{};
    kqFunctionList* postQueue = nullptr;
    int32_t postIndex = 0;
    kqMetaListener* listenerFns = nullptr;
    int32_t listenerCount = 0, listenerCapacity = 0;
    int32_t notifyIndex = 0;
    ProxyPair* abstractProxies = nullptr;
    int32_t abstractCount = 0, abstractCapacity = 0;
    ProxyPair* writeProxies = nullptr;
    int32_t writeCount = 0, writeCapacity = 0;
    PoolNamePair* poolNames = nullptr;
    int32_t poolNameCount = 0, poolNameCapacity = 0;
    // Classes built by the outermost registration still running.
    kqMetaArray<kqMetaObject> unpublished{};
};

MetaState& state()
{
    // Never destroyed: objects may be released during static tear-down.
    static MetaState* s = new MetaState;
    return *s;
}

template <class T> bool growTable(T*& table, int32_t& count, int32_t& capacity, int32_t initial)
{
    if (count < capacity)
        return true;
    int32_t next = capacity ? capacity * 2 : initial;
    auto* grown =
        static_cast<T*>(kqObjectAllocate(kqObjectPoolById(kqPoolId::kMetaData), sizeof(T) * size_t(next), 0));
    if (!grown)
        return false;
    for (int32_t i = 0; i < count; ++i)
        ::new (&grown[i]) T(static_cast<T&&>(table[i]));
    kqObjectFree(kqObjectPoolById(kqPoolId::kMetaData), table, 0);
    table = grown;
    capacity = next;
    return true;
}

// Lower bound by address, then an equality test.
int32_t findProxy(ProxyPair* table, int32_t count, const kqMetaObject* meta, bool* found)
{
    int32_t lo = 0, hi = count;
    while (lo < hi)
    {
        int32_t mid = (lo + hi) / 2;
        if (reinterpret_cast<uintptr_t>(table[mid].meta) < reinterpret_cast<uintptr_t>(meta))
            lo = mid + 1;
        else
            hi = mid;
    }
    *found = lo < count && table[lo].meta == meta;
    return lo;
}

void setProxy(ProxyPair*& table, int32_t& count, int32_t& capacity, int32_t initial, kqMetaObject* meta,
              kqMetaGetter fn)
{
    bool found;
    int32_t at = findProxy(table, count, meta, &found);
    if (found)
    {
        table[at].fn = fn;
        return;
    }
    if (!growTable(table, count, capacity, initial))
        return;
    memmove(&table[at + 1], &table[at], sizeof(ProxyPair) * size_t(count - at));
    table[at] = {meta, fn};
    ++count;
}

kqMetaGetter getProxy(ProxyPair* table, int32_t count, const kqMetaObject* meta)
{
    bool found;
    int32_t at = findProxy(table, count, meta, &found);
    return found ? table[at].fn : nullptr;
}

// Listeners hear of every class in list order; post functions wait for depth 0.
void finishStep(MetaState& s)
{
    while (s.notifyIndex < s.list.count)
    {
        kqMetaObject* meta = s.list[s.notifyIndex++];
        for (int32_t i = 0; i < s.listenerCount; ++i)
            s.listenerFns[i](meta);
    }
    if (--s.depth != 0)
        return;
    while (s.postQueue && s.postIndex < s.postQueue->count)
    {
        int32_t end = s.postQueue->count;
        int32_t from = s.postIndex;
        s.postIndex = end;
        for (int32_t i = from; i < end; ++i)
            s.postQueue->run(i);
        // Post functions queued while these ran wait for the next time depth is 0.
        break;
    }
    for (int32_t i = 0; i < s.unpublished.count; ++i)
    {
        kqMetaObject* meta = s.unpublished[i];
        for (int32_t f = 0; f < meta->getMetaFieldCount(); ++f)
            meta->getIndexedMetaField(f)->updateTypeInfo();
        meta->setProperty(kqMetaObject::kPublished);
    }
    s.unpublished.clear();
}

} // namespace

kqMetaSlot kqObject::_classMeta{nullptr};

namespace
{
kqMetaSlot gRootSlot{nullptr};
kqFunctionList* emptyListCreator()
{
    return kqFunctionList::create();
}
kqMetaObject* noParent()
{
    return nullptr;
}
kqFunctionList* rootCreator()
{
    return kqMetaObject::create(&gRootSlot, nullptr, &emptyListCreator, &noParent, "__internalObjectBase",
                                int32_t(sizeof(void*)), &kqRawConstruct<kqObject>, nullptr, nullptr);
}
kqMetaObject* rootGetter()
{
    return gRootSlot.load(std::memory_order_acquire);
}
void completeObject()
{
    kqMetaObject::registerMeta(kqObject::_classMeta.load(), nullptr);
}
void completeMetaObject()
{
    kqMetaObject::registerMeta(kqMetaObject::_classMeta.load(), nullptr);
}
} // namespace

kqFunctionList* kqObject::createClassMeta()
{
    static const kqVoidFunction ensure[] = {&completeObject, nullptr};
    return kqMetaObject::create(&_classMeta, nullptr, &rootCreator, &rootGetter, "kqObject",
                                int32_t(sizeof(kqObject)), &kqRawConstruct<kqObject>, nullptr, ensure);
}

kqMetaObject* kqObject::getClassMetaSafe()
{
    return kqMetaObject::getOrCreate(&_classMeta, &createClassMeta);
}

kqMetaSlot kqMetaObject::_classMeta{nullptr};

kqFunctionList* kqMetaObject::createClassMeta()
{
    static const kqVoidFunction ensure[] = {&completeMetaObject, nullptr};
    return create(&_classMeta, nullptr, &kqObject::createClassMeta, &kqObject::getClassMetaBase,
                  "kqMetaObject", int32_t(sizeof(kqMetaObject)), &kqRawConstruct<kqMetaObject>, nullptr,
                  ensure);
}

kqMetaObject* kqMetaObject::getMeta() const
{
    return _classMeta.load(std::memory_order_acquire);
}

kqMetaObject* kqMetaGetOrCreate(kqMetaSlot* slot, kqFunctionList* (*creator)())
{
    return kqMetaObject::getOrCreate(slot, creator);
}

kqMetaObject* kqMetaObject::getOrCreate(kqMetaSlot* slot, kqFunctionList* (*creator)())
{
    kqMetaObject* meta = slot->load(std::memory_order_acquire);
    if (meta && meta->hasProperty(kPublished))
        return meta;
    MetaState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    meta = slot->load(std::memory_order_acquire);
    if (meta && meta->hasProperty(kInternals))
        return meta;
    if (!s.registrationEnabled)
        return meta;
    ++s.depth;
    if (kqFunctionList* list = creator())
    {
        for (int32_t i = 0; i < list->count; ++i)
            list->run(i);
        list->destroy();
    }
    meta = slot->load(std::memory_order_acquire);
    if (meta && meta->hasProperty(kHasAbstractProxy))
        if (kqMetaGetter fn = meta->getAbstractProxyFunction())
            fn();
    finishStep(s);
    return slot->load(std::memory_order_acquire);
}

kqMetaObject* kqMetaObject::ensureShell(kqMetaSlot* slot)
{
    kqMetaObject* meta = slot->load(std::memory_order_acquire);
    if (meta)
        return meta;
    std::lock_guard<std::recursive_mutex> guard(state().lock);
    meta = slot->load(std::memory_order_acquire);
    if (meta)
        return meta;
    void* memory =
        kqObjectAllocate(kqObjectPoolById(kqPoolId::kMetaData), sizeof(kqMetaObject), alignof(kqMetaObject));
    if (!memory)
        return nullptr;
    meta = ::new (memory) kqMetaObject();
    meta->clearHeaderFlags(kqHeader::kNotPoolOwned);
    slot->store(meta, std::memory_order_release);
    return meta;
}

kqFunctionList* kqMetaObject::create(kqMetaSlot* slot, kqMetaGetter metaClass,
                                     kqFunctionList* (*parentCreator)(), kqMetaGetter parentGetter,
                                     const char* name, int32_t size, kqRawConstructor rawConstruct,
                                     kqVoidFunction fieldCallback, const kqVoidFunction* ensureTable)
{
    MetaState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    kqMetaObject* meta = slot->load(std::memory_order_acquire);
    if (!meta)
    {
        kqMetaObject* metaMeta = metaClass ? metaClass() : nullptr;
        if (metaMeta)
            meta =
                static_cast<kqMetaObject*>(createInstance(metaMeta, kqObjectPoolById(kqPoolId::kMetaData)));
        else
            meta = ensureShell(slot);
        if (!meta)
            return nullptr;
        slot->store(meta, std::memory_order_release);
    }
    if (meta->hasProperty(kBusy))
        return nullptr;
    meta->setProperty(kBusy);
    if (meta->hasProperty(kInternals))
    {
        meta->clearProperty(kBusy);
        return nullptr;
    }
    kqFunctionList* result = nullptr;
    if (!meta->hasProperty(kFields))
    {
        if (!meta->hasProperty(kInheritance))
        {
            result = parentCreator ? parentCreator() : nullptr;
            meta->setParent(parentGetter ? parentGetter() : nullptr);
        }
        meta->setName(name);
        meta->_sizeofSize = size;
        meta->_rawConstruct = rawConstruct;
        if (rawConstruct)
        {
            meta->clearProperty(kAbstract);
            // The virtual table of the class, taken from a raw-constructed prototype.
            void* tableSlot = nullptr;
            // The root's instances are smaller than the kqObject prototype it carries.
            size_t prototypeSize = size_t(size) < sizeof(kqObject) ? sizeof(kqObject) : size_t(size);
            if (void* p = kqObjectAllocate(nullptr, prototypeSize, 16))
            {
                rawConstruct(p);
                memcpy(&tableSlot, p, sizeof(void*));
                kqObjectFree(nullptr, p, prototypeSize);
            }
            meta->_vTablePointer = tableSlot;
        }
        else
            meta->setProperty(kAbstract);
        s.unpublished.append(meta);
        if (fieldCallback)
            fieldCallback();
        meta->setProperty(kFields);
        meta->appendToCore();
        // The class list keeps the meta object alive.
        meta->release();
    }
    meta->computeInternals();
    if (ensureTable || meta->_dependencies)
    {
        if (!result)
            result = kqFunctionList::create();
        if (result && meta->_dependencies)
            for (int32_t i = 0; i < meta->_dependencies->count; ++i)
                result->append(meta->_dependencies->items[i]);
        for (const kqVoidFunction* e = ensureTable; result && e && *e; ++e)
            result->append(*e);
    }
    meta->setProperty(kInternals);
    meta->clearProperty(kBusy);
    return result;
}

void kqMetaObject::addDependency(kqMetaGetter getter)
{
    if (!_dependencies)
        _dependencies = kqFunctionList::create();
    if (!_dependencies)
        return;
    for (int32_t i = 0; i < _dependencies->count; ++i)
        if (_dependencies->items[i].get == getter)
            return;
    _dependencies->appendGetter(getter);
}

void kqMetaObject::registerMeta(kqMetaObject* meta, kqVoidFunction post)
{
    if (!meta || meta->hasProperty(kRegistered))
        return;
    MetaState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    meta->setProperty(kRegistered);
    if (post)
    {
        if (!s.postQueue)
            s.postQueue = kqFunctionList::create();
        if (s.postQueue)
            s.postQueue->append(post);
    }
    for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
    {
        kqMetaField* field = meta->getIndexedMetaField(i);
        if (field->getStatic())
        {
            auto* st = static_cast<kqStaticMetaField*>(field);
            if (st->_owner == meta)
                st->bindReference();
        }
    }
}

void kqMetaObject::setParent(kqMetaObject* parent)
{
    if (parent)
    {
        if (!parent->_lastChild)
            _nextSibling = this;
        else
        {
            _nextSibling = parent->_lastChild->_nextSibling;
            parent->_lastChild->_nextSibling = this;
        }
        parent->_lastChild = this;
        _parent = parent;
        _vTablePointer = parent->_vTablePointer;
        _requiredAlignment = parent->_requiredAlignment;
        _sizeofSize = parent->_sizeofSize;
        _metaFields.reserve(parent->_metaFields.count);
        for (int32_t i = 0; i < parent->_metaFields.count; ++i)
            _metaFields.append(parent->_metaFields[i]);
    }
    setProperty(kInheritance);
}

void kqMetaObject::setName(const char* text)
{
    _name = text;
}

void kqMetaObject::appendMetaField(kqMetaField* field)
{
    _metaFields.append(field);
    dropCreationPlan();
}

void kqMetaObject::replaceMetaField(int32_t index, kqMetaField* field, kqMetaField** outSlot)
{
    if (index < 0 || index >= _metaFields.count)
        return;
    field->updateTypeInfo();
    field->addRef();
    kqMetaField* old = _metaFields.items[index];
    _metaFields.items[index] = field;
    kqReleaseObject(old);
    dropCreationPlan();
    if (outSlot)
        *outSlot = field;
}

void kqMetaObject::appendFieldWithLayout(kqMetaField* field)
{
    uint32_t align = field->getRequiredAlignment();
    if (align == 0)
        align = 1;
    int32_t at = int32_t((uint32_t(_sizeofSize) + align - 1) / align * align);
    field->_offset = int16_t(at);
    field->updateTypeInfo();
    _sizeofSize = at + field->_size;
    if (align > _requiredAlignment)
        _requiredAlignment = uint16_t(align);
    appendMetaField(field);
}

void kqMetaObject::computeInternals()
{
    uint32_t largest = 4;
    int32_t parentCount = _parent ? _parent->_metaFields.count : 0;
    for (int32_t i = 0; i < _metaFields.count; ++i)
    {
        kqMetaField* field = _metaFields[i];
        uint32_t align = field->getRequiredAlignment();
        if (align > largest)
            largest = align;
        if (!_parent || i >= parentCount || field != _parent->_metaFields[i])
        {
            field->_internalIndex = int16_t(i);
            field->setParentMetaObject(this);
        }
    }
    if (largest > _requiredAlignment)
        _requiredAlignment = uint16_t(largest);
    setProperty(kInternals);
}

void kqMetaObject::computeInternalsOfSubtree()
{
    int32_t n = getDescendantCount();
    for (int32_t i = 0; i < n; ++i)
        getDescendant(i)->computeInternals();
}

void kqMetaObject::completeRegistration()
{
    computeInternals();
    registerMeta(this, nullptr);
    appendToCore();
}

void kqMetaObject::appendToCore()
{
    MetaState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    s.list.append(this);
    _index = int16_t(s.list.count - 1);
}

void kqMetaObject::unregister()
{
    MetaState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (_parent && _parent->_lastChild)
    {
        kqMetaObject* prev = this;
        while (prev->_nextSibling != this)
            prev = prev->_nextSibling;
        prev->_nextSibling = _nextSibling;
        if (_parent->_lastChild == this)
            _parent->_lastChild = prev == this ? nullptr : prev;
    }
    _nextSibling = nullptr;
    if (_lastChild)
    {
        kqMetaObject* child = _lastChild;
        do
        {
            child->_parent = nullptr;
            child = child->_nextSibling;
        } while (child && child != _lastChild);
    }
    int32_t at = -1;
    for (int32_t i = 0; i < s.list.count; ++i)
        if (s.list[i] == this)
            at = i;
    if (at < 0)
        return;
    for (int32_t i = at + 1; i < s.list.count; ++i)
    {
        kqMetaObject* later = s.list[i];
        for (int32_t f = 0; f < later->_metaFields.count; ++f)
        {
            kqMetaField* field = later->_metaFields[f];
            if (field->_parentMetaObjectIndex == later->_index)
                --field->_parentMetaObjectIndex;
        }
        --later->_index;
    }
    memmove(&s.list.items[at], &s.list.items[at + 1], sizeof(kqMetaObject*) * size_t(s.list.count - at - 1));
    --s.list.count;
    if (s.notifyIndex > at)
        --s.notifyIndex;
    release();
}

void kqMetaObject::userRelease()
{
    _metaFields.clear();
    _metaFunctions.clear();
    if (_dependencies)
        _dependencies->destroy();
    _dependencies = nullptr;
    _name.clear();
}

kqMetaField* kqMetaObject::getField(const char* name) const
{
    if (!name)
        return nullptr;
    for (int32_t i = 0; i < _metaFields.count; ++i)
        if (_metaFields[i]->name() && strcmp(_metaFields[i]->name(), name) == 0)
            return _metaFields[i];
    return nullptr;
}

int32_t kqMetaObject::getMetaFieldIndex(const kqMetaField* field) const
{
    for (int32_t i = 0; i < _metaFields.count; ++i)
        if (_metaFields[i] == field)
            return i;
    return -1;
}

bool kqMetaObject::isOfType(const kqMetaObject* other) const
{
    for (const kqMetaObject* m = this; m; m = m->_parent)
        if (m == other)
            return true;
    return false;
}

int32_t kqMetaObject::getChildCount() const
{
    if (!_lastChild)
        return 0;
    int32_t n = 0;
    const kqMetaObject* c = _lastChild;
    do
    {
        ++n;
        c = c->_nextSibling;
    } while (c != _lastChild);
    return n;
}

kqMetaObject* kqMetaObject::getChild(int32_t n) const
{
    if (!_lastChild || n < 0)
        return nullptr;
    kqMetaObject* c = _lastChild->_nextSibling;
    for (int32_t i = 0; i < n; ++i)
    {
        if (c == _lastChild)
            return nullptr;
        c = c->_nextSibling;
    }
    return c;
}

kqMetaObject* kqMetaObject::findChild(const char* name) const
{
    for (int32_t i = 0, n = getChildCount(); i < n; ++i)
        if (kqMetaObject* c = getChild(i); c->_name == name)
            return c;
    return nullptr;
}

int32_t kqMetaObject::getDescendantCount() const
{
    int32_t n = 1;
    for (int32_t i = 0, c = getChildCount(); i < c; ++i)
        n += getChild(i)->getDescendantCount();
    return n;
}

kqMetaObject* kqMetaObject::getDescendant(int32_t i)
{
    if (i < 0)
        return nullptr;
    kqMetaObject* node = this;
    while (i > 0)
    {
        --i;
        kqMetaObject* next = nullptr;
        for (int32_t c = 0, n = node->getChildCount(); c < n; ++c)
        {
            kqMetaObject* child = node->getChild(c);
            int32_t size = child->getDescendantCount();
            if (i < size)
            {
                next = child;
                break;
            }
            i -= size;
        }
        if (!next)
            return nullptr;
        node = next;
    }
    return node;
}

int32_t kqMetaObject::getInstanceCount(bool recursive) const
{
    int32_t n = _instanceCount.load();
    if (recursive)
        for (int32_t i = 0, c = getChildCount(); i < c; ++i)
            n += getChild(i)->getInstanceCount(true);
    return n;
}

int32_t kqMetaObject::getMetaObjectCount()
{
    std::lock_guard<std::recursive_mutex> guard(state().lock);
    return state().list.count;
}

kqMetaObject* kqMetaObject::getMetaObjectByIndex(int32_t i)
{
    std::lock_guard<std::recursive_mutex> guard(state().lock);
    return i >= 0 && i < state().list.count ? state().list[i] : nullptr;
}

kqMetaObject* kqFindMetaObject(const char* name)
{
    if (!name)
        return nullptr;
    std::lock_guard<std::recursive_mutex> guard(state().lock);
    for (int32_t i = 0; i < state().list.count; ++i)
        if (state().list[i]->_name == name)
            return state().list[i];
    return nullptr;
}

void kqAddMetaObjectRegisterCallback(kqMetaListener listener)
{
    MetaState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    for (int32_t i = 0; i < s.notifyIndex; ++i)
        listener(s.list[i]);
    if (growTable(s.listenerFns, s.listenerCount, s.listenerCapacity, 8))
        s.listenerFns[s.listenerCount++] = listener;
}

void kqNotifyMetaObjectRegisterCallbacks(kqMetaObject* meta)
{
    MetaState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    for (int32_t i = 0; i < s.listenerCount; ++i)
        s.listenerFns[i](meta);
}

void kqMetaObject::setAbstractProxyFunction(kqMetaGetter fn)
{
    MetaState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (fn)
        setProperty(kHasAbstractProxy);
    else
        clearProperty(kHasAbstractProxy);
    setProxy(s.abstractProxies, s.abstractCount, s.abstractCapacity, 64, this, fn);
}

kqMetaGetter kqMetaObject::getAbstractProxyFunction() const
{
    if (!hasProperty(kHasAbstractProxy))
        return nullptr;
    MetaState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    return getProxy(s.abstractProxies, s.abstractCount, this);
}

void kqMetaObject::setWriteProxyFunction(kqMetaGetter fn)
{
    MetaState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (fn)
        setProperty(kHasWriteProxy);
    else
        clearProperty(kHasWriteProxy);
    setProxy(s.writeProxies, s.writeCount, s.writeCapacity, 32, this, fn);
}

kqMetaGetter kqMetaObject::getWriteProxyFunction() const
{
    if (!hasProperty(kHasWriteProxy))
        return nullptr;
    MetaState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    return getProxy(s.writeProxies, s.writeCount, this);
}

void kqMetaObject::clearWriteProxies()
{
    MetaState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    for (int32_t i = 0; i < s.list.count; ++i)
        s.list[i]->setWriteProxyFunction(nullptr);
}

void kqMetaObject::setMemoryPoolName(const char* name)
{
    MetaState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (name)
        setProperty(kHasPoolName);
    else
        clearProperty(kHasPoolName);
    for (int32_t i = 0; i < s.poolNameCount; ++i)
        if (s.poolNames[i].meta == this)
        {
            s.poolNames[i].name = name;
            return;
        }
    if (!growTable(s.poolNames, s.poolNameCount, s.poolNameCapacity, 8))
        return;
    ::new (&s.poolNames[s.poolNameCount]) PoolNamePair{this, kqStringRef(name)};
    ++s.poolNameCount;
}

const char* kqMetaObject::getMemoryPoolName() const
{
    if (!hasProperty(kHasPoolName))
        return nullptr;
    MetaState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    for (int32_t i = 0; i < s.poolNameCount; ++i)
        if (s.poolNames[i].meta == this)
            return s.poolNames[i].name.c_str();
    return nullptr;
}

int32_t kqMetaObjectStreamList::addWithParents(kqMetaObject* meta)
{
    int32_t existing = indexOf(meta);
    if (existing >= 0)
        return existing;
    int32_t end = entries.count;
    for (kqMetaObject* m = meta; m && indexOf(m) < 0; m = m->_parent)
    {
        if (entries.append(m) != kSuccess)
            return -1;
        // Root-most first: move the new entry to the former end.
        memmove(&entries.items[end + 1], &entries.items[end],
                sizeof(kqMetaObject*) * size_t(entries.count - 1 - end));
        entries.items[end] = m;
    }
    return indexOf(meta);
}

int32_t kqMetaObjectStreamList::indexOf(const kqMetaObject* meta) const
{
    for (int32_t i = 0; i < entries.count; ++i)
        if (entries[i] == meta)
            return i;
    return -1;
}

namespace kqMetaSystem
{
bool isReady()
{
    return true;
}
std::recursive_mutex& registrationLock()
{
    return state().lock;
}
void setRegistrationEnabled(bool on)
{
    std::lock_guard<std::recursive_mutex> guard(state().lock);
    state().registrationEnabled = on;
}
} // namespace kqMetaSystem

} // namespace Vyx::Core
