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

KQ_IMPLEMENT_CLASS(kqReferenceResolver)
KQ_NO_FIELDS(kqReferenceResolver)

kqStringRef kqReferenceResolver::makeReference(kqObject*, kqReferenceResolverContext*)
{
    return kqStringRef();
}

kqObject* kqReferenceResolver::resolveReference(const char*, kqReferenceResolverContext*)
{
    return nullptr;
}

KQ_IMPLEMENT_CLASS(kqReferenceResolverSet)
KQ_NO_FIELDS(kqReferenceResolverSet)

void kqReferenceResolverSet::userShallowCopy(const kqObject* source)
{
    _resolvers.clear();
    _resolvers.appendList(static_cast<const kqReferenceResolverSet*>(source)->_resolvers);
}

void kqReferenceResolverSet::add(kqReferenceResolver* resolver)
{
    if (!resolver || !resolver->getNameOrNull())
        return;
    remove(resolver->getNameOrNull());
    _resolvers.append(resolver);
}

void kqReferenceResolverSet::remove(kqReferenceResolver* resolver)
{
    if (resolver && resolver->getNameOrNull())
        remove(resolver->getNameOrNull());
}

void kqReferenceResolverSet::remove(const char* ns)
{
    for (int32_t i = _resolvers._count - 1; i >= 0; --i)
        if (const char* n = _resolvers[i]->getNameOrNull(); n && ns && strcmp(n, ns) == 0)
            _resolvers.remove(i);
}

kqReferenceResolver* kqReferenceResolverSet::find(const char* ns) const
{
    if (!ns)
        return nullptr;
    for (kqReferenceResolver* r : _resolvers)
        if (const char* n = r->getNameOrNull(); n && strcmp(n, ns) == 0)
            return r;
    return nullptr;
}

kqResult kqReferenceResolverSet::makeReference(kqObject* object, kqReferenceResolverContext* context,
                                               kqHandleName& name)
{
    for (kqReferenceResolver* r : _resolvers)
    {
        kqStringRef text = r->makeReference(object, context);
        if (text.isNull())
            continue;
        name = kqHandleName(kqName(r->_name), kqName(text));
        return kSuccess;
    }
    return kFailure;
}

kqObject* kqReferenceResolverSet::resolveReference(const kqHandleName& name,
                                                   kqReferenceResolverContext* context)
{
    kqReferenceResolver* r = find(name._ns.getText());
    return r ? r->resolveReference(name._name.getText() ? name._name.getText() : "", context) : nullptr;
}

KQ_IMPLEMENT_CLASS(kqReferenceResolverContext)
KQ_FIELDS(kqReferenceResolverContext)
{
    KQ_FIELD(_rootObjects).refCounted(false).persistent(false).copy(kCopyByReset);
    KQ_FIELD(_basePath).persistent(false);
}

void kqReferenceResolverContext::userDeallocateFields()
{
    _dataKeys.setCount(0);
    _dataObjects.clear();
}

void kqReferenceResolverContext::setBasePath(const char* path)
{
    if (!path)
        path = "";
    const char* slash = strrchr(path, '/');
    const char* back = strrchr(path, '\\');
    const char* end = slash > back ? slash : back;
    size_t n = end ? size_t(end - path) : 0;
    char stack[512];
    char* text = n < sizeof(stack) ? stack : static_cast<char*>(kqDefaultAllocate(n + 1));
    if (!text)
        return;
    memcpy(text, path, n);
    text[n] = 0;
    _basePath = text;
    if (text != stack)
        kqFreeMemory(text);
}

kqObject* kqReferenceResolverContext::getData(const char* key) const
{
    for (int32_t i = 0; key && i < _dataKeys._count; ++i)
        if (_dataKeys[i] == key)
            return _dataObjects[i];
    return nullptr;
}

void kqReferenceResolverContext::setData(const char* key, kqObject* object)
{
    if (!key)
        return;
    for (int32_t i = 0; i < _dataKeys._count; ++i)
        if (_dataKeys[i] == key)
        {
            kqAddRefObject(object);
            kqReleaseObject(_dataObjects.data()[i]);
            _dataObjects.data()[i] = object;
            return;
        }
    if (_dataKeys.append(kqStringRef(key)) == kSuccess && _dataObjects.append(object) != kSuccess)
        _dataKeys.setCount(_dataKeys._count - 1);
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
    resolver->setName(ns);
    set->add(resolver);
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
    sSystem.compare_exchange_strong(expected, nullptr);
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
    if (field->_offset < 1)
        return field->_fieldName;
    kqMetaObject* owner = field->getParentMetaObject();
    char text[256];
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
        for (int32_t i = 0, n = kqGetStaticMetaFieldCount(); i < n && !found; ++i)
        {
            kqMetaField* generic = kqGetStaticMetaField(i);
            if (generic && generic->getClassName() && strcmp(generic->getClassName(), text) == 0)
                found = generic;
        }
    }
    kqAddRefObject(found);
    return found;
}

} // namespace Vyx::Core
