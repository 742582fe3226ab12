// Reference resolvers, resolver sets and contexts, and the two built-in namespaces.
#include "engine/core/objectfiles/kqReferenceResolver.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "engine/core/memory/kqAllocation.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaFieldKinds.h"

namespace Vyx::Core
{

// The base class names nothing and resolves nothing. A resolver that leaves a method as it is here
// therefore passes for one that does not know the object or the name.
KQ_IMPLEMENT_CLASS(kqReferenceResolver)
KQ_NO_FIELDS(kqReferenceResolver)

kqStringRef kqReferenceResolver::makeReference(kqObject*, kqReferenceResolverContext*)
{
    // A null string, not an empty one, is what tells a set to go on to its next resolver.
    return kqStringRef();
}

kqObject* kqReferenceResolver::resolveReference(const char*, kqReferenceResolverContext*)
{
    return nullptr;
}

KQ_IMPLEMENT_CLASS(kqReferenceResolverSet)
KQ_FIELDS(kqReferenceResolverSet)
{
    r.inheritedAs<kqMemoryRefMetaField>("_values").elements<kqObjectRefMetaField>();
    r.inheritedAs<kqMemoryRefMetaField>("_keys").elements<kqStringMetaField>();
}

namespace
{
// A set made by its meta object gets its slots with its first resolver.
constexpr uint32_t kFirstSetCapacity = 8;
} // namespace

// The resolver is filed under its own name, so it must be named before it is added; a null or
// nameless one is ignored. The set keeps a reference of its own, and the caller still has to let
// go of the one it holds.
void kqReferenceResolverSet::add(kqReferenceResolver* resolver)
{
    const char* ns = resolver ? resolver->getNameOrNull() : nullptr;
    if (!ns || !*ns)
        return;
    if (getCapacity() == 0 && activate(kFirstSetCapacity) != kSuccess)
        return;
    insert(kqStringRef(ns), kqTRef<kqObject>(resolver));
}

// The entry is found by the resolver's namespace, not by its pointer: whichever resolver is filed
// under that name goes.
void kqReferenceResolverSet::remove(kqReferenceResolver* resolver)
{
    if (resolver && resolver->getNameOrNull())
        remove(resolver->getNameOrNull());
}

void kqReferenceResolverSet::remove(const char* ns)
{
    if (ns && *ns && getCapacity() > 0)
        kqReferenceResolverSetBase::remove(kqStringRef(ns));
}

kqReferenceResolver* kqReferenceResolverSet::find(const char* ns) const
{
    kqTRef<kqObject>* slot = ns && *ns ? kqReferenceResolverSetBase::find(kqStringRef(ns)) : nullptr;
    return slot ? static_cast<kqReferenceResolver*>(slot->get()) : nullptr;
}

// On failure name is left as it was. On success the namespace comes from the slot's key rather
// than from the resolver, so find() on the same set leads back to the same entry.
kqResult kqReferenceResolverSet::makeReference(kqObject* object, kqReferenceResolverContext* context,
                                               kqHandleName& name)
{
    for (uint32_t i = 0; i < getCapacity(); ++i)
    {
        auto* r = isValid(i) ? static_cast<kqReferenceResolver*>(valueAt(i).get()) : nullptr;
        if (!r)
            continue;
        kqStringRef text = r->makeReference(object, context);
        // Only a null text passes the object on to the next slot; anything else ends the walk.
        if (text.isNull())
            continue;
        name = kqHandleName(kqName(keyAt(i)), kqName(text));
        return kSuccess;
    }
    return kFailure;
}

kqObject* kqReferenceResolverSet::resolveReference(const kqHandleName& name,
                                                   kqReferenceResolverContext* context)
{
    // The reference that the resolver added goes straight to the caller; nothing is added here. A
    // missing name reaches the resolver as "", never as null.
    kqReferenceResolver* r = find(name._ns.getText());
    return r ? r->resolveReference(name._name.getText() ? name._name.getText() : "", context) : nullptr;
}

KQ_IMPLEMENT_CLASS(kqReferenceResolverContext)
KQ_FIELDS(kqReferenceResolverContext)
{
    KQ_FIELD(_rootObjects).target<kqObjectList>();
    KQ_FIELD(_basePath).elements<kqCharMetaField>().destruct(true).releaseOnCopy(true).releaseOnReset(true);
    KQ_FIELD(_data);
}

// Whichever separator comes last ends the folder, and it is not kept: "ram:/fuzz/input.kqx" has
// its last '/' at index 9, so n is 9 and the folder is "ram:/fuzz".
void kqReferenceResolverContext::setBasePath(const char* path)
{
    if (!path)
        path = "";
    const char* slash = strrchr(path, '/');
    const char* back = strrchr(path, '\\');
    const char* end = slash > back ? slash : back;
    size_t n = end ? size_t(end - path) : 0;
    // The folder lives in memory of the context's pool, owned by the field.
    kqMemoryRefValue folder = _basePath;
    folder.setPoolIndex(getPoolIndex());
    // The extra byte is for the terminator, and the limit keeps the 32-bit cast from cutting the
    // size short. Returning here leaves the old folder in place.
    if (n + 1 > UINT32_MAX || folder.allocate(uint32_t(n + 1), 1) != kSuccess)
        return;
    memcpy(folder._block, path, n);
    static_cast<char*>(folder._block)[n] = 0;
    // The old block goes only after the text is copied, so path may point into the current base
    // path.
    _basePath.freeBlock();
    _basePath = folder;
}

// The object is lent without a reference, unlike one from resolveReference. Null means either an
// unknown key or a key stored with a null object.
kqObject* kqReferenceResolverContext::getData(const char* key) const
{
    kqTRef<kqObject>* slot = key && *key && _data ? _data->find(kqStringRef(key)) : nullptr;
    return slot ? slot->get() : nullptr;
}

void kqReferenceResolverContext::setData(const char* key, kqObject* object)
{
    if (!key || !*key)
        return;
    if (!_data)
    {
        kqStringObjectHashTable* table = kqStringObjectHashTable::instantiateFromPool(getMemoryPool());
        // The table becomes _data only once it has slots; a failure drops it, and the next call
        // tries again.
        if (!table || table->activate(8) != kSuccess)
        {
            kqReleaseObject(table);
            return;
        }
        // The reference from instantiation passes to the field, so none is added.
        _data = table;
    }
    _data->insert(kqStringRef(key), kqTRef<kqObject>(object));
}

KQ_IMPLEMENT_CLASS(kqExternalReferenceSystem)
KQ_FIELDS(kqExternalReferenceSystem)
{
    KQ_FIELD(_globalSet).construct(true).reconstruct(true);
}

namespace
{
template <class R> void installBuiltIn(kqReferenceResolverSet* set, const char* ns)
{
    R* resolver = R::instantiateFromPool(kqObjectPoolById(kqPoolId::kStatic));
    if (!resolver)
        return;
    // The name has to come before add(), which files by it and ignores a resolver without one.
    resolver->setName(ns);
    set->add(resolver);
    // Drops the creating reference, leaving the set as the owner.
    resolver->release();
}
} // namespace

kqExternalReferenceSystem* kqExternalReferenceSystem::getInstance()
{
    return kqTSingleton<kqExternalReferenceSystem>::getInstance();
}

namespace
{
std::atomic<kqExternalReferenceSystem*> sSystem{nullptr};
} // namespace

// Gives null before the system exists and after its release, and never creates it. The acquire
// pairs with the release store in userInstantiate.
kqExternalReferenceSystem* kqExternalReferenceSystem::getInstanceIfCreated()
{
    return sSystem.load(std::memory_order_acquire);
}

void kqExternalReferenceSystem::userInstantiate(bool)
{
    sSystem.store(this, std::memory_order_release);
    kqTSingleton<kqExternalReferenceSystem>::attach(this);
    // The built-in namespaces are there from the start: classes register lazily here.
    if (_globalSet)
    {
        installBuiltIn<kqMetaObjectReferenceResolver>(_globalSet, "metaobject");
        installBuiltIn<kqMetaFieldReferenceResolver>(_globalSet, "metafield");
    }
}

void kqExternalReferenceSystem::userRelease()
{
    kqTSingleton<kqExternalReferenceSystem>::detach(this);
    kqExternalReferenceSystem* expected = this;
    // The pointer is cleared only if it still names this system, so letting go of one instance
    // cannot hide another.
    sSystem.compare_exchange_strong(expected, nullptr);
}

// The holder must come in null or owning one reference. The new set is referenced before the old
// one is released, because both may be the same set. Without a system the holder ends up null.
void kqExternalReferenceSystem::holdGlobalSet(kqReferenceResolverSet*& holder)
{
    kqExternalReferenceSystem* system = getInstance();
    kqReferenceResolverSet* global = system ? system->getGlobalSet() : nullptr;
    kqAddRefObject(global);
    kqReleaseObject(holder);
    holder = global;
}

void kqExternalReferenceSystem::addResolver(kqReferenceResolver* resolver)
{
    if (_globalSet)
        _globalSet->add(resolver);
}

void kqExternalReferenceSystem::removeResolver(const char* ns)
{
    if (_globalSet)
        _globalSet->remove(ns);
}

KQ_IMPLEMENT_CLASS(kqMetaObjectReferenceResolver)
KQ_NO_FIELDS(kqMetaObjectReferenceResolver)

kqStringRef kqMetaObjectReferenceResolver::makeReference(kqObject* object, kqReferenceResolverContext*)
{
    auto* meta = dynamic_cast<kqMetaObject*>(object);
    // A class is named only if looking up its name gives back this very object; otherwise the
    // reference would later resolve to a different class or to none.
    if (!meta || !meta->getName() || kqFindMetaObject(meta->getName()) != meta)
        return kqStringRef();
    return meta->_name;
}

kqObject* kqMetaObjectReferenceResolver::resolveReference(const char* text, kqReferenceResolverContext*)
{
    kqMetaObject* meta = text ? kqFindMetaObject(text) : nullptr;
    kqAddRefObject(meta);
    return meta;
}

KQ_IMPLEMENT_CLASS(kqMetaFieldReferenceResolver)
KQ_NO_FIELDS(kqMetaFieldReferenceResolver)

kqStringRef kqMetaFieldReferenceResolver::makeReference(kqObject* object, kqReferenceResolverContext*)
{
    auto* field = dynamic_cast<kqMetaField*>(object);
    if (!field)
        return kqStringRef();
    // Such a field goes by its bare name, without "::", which sends resolveReference to its search
    // of the static fields.
    if (field->_offset < 1)
        return field->_fieldName;
    kqMetaObject* owner = field->getParentMetaObject();
    char text[256];
    // The result is the full length wanted, even when the text was cut: 255 characters fit beside
    // the terminator, 256 do not. Checking it keeps a shortened name from passing for another
    // field's.
    int n = std::snprintf(text, sizeof(text), "%s::%s", owner && owner->getName() ? owner->getName() : "",
                          field->name() ? field->name() : "");
    // A name that does not fit comes out empty, as the fixed buffer always had it.
    return kqStringRef(n > 0 && size_t(n) < sizeof(text) ? text : "");
}

kqObject* kqMetaFieldReferenceResolver::resolveReference(const char* text, kqReferenceResolverContext*)
{
    if (!text)
        return nullptr;
    kqMetaField* found = nullptr;
    // The first "::" splits the text: "Foo::_bar" gives n = 3, class "Foo" and field "_bar".
    if (const char* sep = strstr(text, "::"))
    {
        size_t n = size_t(sep - text);
        // A class part too long for any class name is unknown.
        if (n > size_t(kMaxClassNameLength))
            return nullptr;
        char name[kMaxClassNameLength + 1];
        memcpy(name, text, n);
        name[n] = 0;
        kqMetaObject* meta = kqFindMetaObject(name);
        found = meta ? meta->getField(sep + 2) : nullptr;
    }
    else if (kqMetaSystem::isReady())
    {
        // Text without "::" is compared with the class name of each static field, and the first
        // match ends the loop.
        for (int32_t i = 0, n = kqGetStaticMetaFieldCount(); i < n && !found; ++i)
        {
            kqMetaField* generic = kqGetStaticMetaField(i);
            if (generic && generic->getClassName() && strcmp(generic->getClassName(), text) == 0)
                found = generic;
        }
    }
    // The lookups lend their field, so the caller's reference is added here; found may still be
    // null.
    kqAddRefObject(found);
    return found;
}

} // namespace Vyx::Core
