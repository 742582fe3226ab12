#pragma once
// Names for objects that an object file points at but does not hold. A resolver turns an
// object into a name of its namespace and back; a set groups resolvers by namespace; the
// external reference system holds the process-wide set; a context carries the per-file
// data resolvers share.
#include "engine/core/containers/kqHashTable.h"
#include "engine/core/containers/kqObjectList.h"
#include "engine/core/object/kqSingleton.h"
#include "engine/core/strings/kqName.h"
#include "engine/core/system/kqNamedObject.h"

namespace Vyx::Core
{

class kqReferenceResolverContext;

class kqReferenceResolver : public kqNamedObject
{
    KQ_DECLARE_CLASS(kqReferenceResolver, kqNamedObject)
public:
    // The name of the object in this namespace; a null string when it is not ours.
    virtual kqStringRef makeReference(kqObject* object, kqReferenceResolverContext* context);
    // The object of a name with one reference added; null when unknown.
    virtual kqObject* resolveReference(const char* text, kqReferenceResolverContext* context);
};

// The resolvers by namespace (string keys, counted resolver values).
using kqReferenceResolverSetBase = kqTUHashTable<kqStringRef, kqTRef<kqObject>>;
class kqReferenceResolverSet : public kqReferenceResolverSetBase
{
    KQ_DECLARE_CLASS_OVER(kqReferenceResolverSet, kqReferenceResolverSetBase, kqHashTable)
public:
    kqReferenceResolverSet() = default;

    // A resolver replaces one of the same namespace.
    void add(kqReferenceResolver* resolver);
    void remove(kqReferenceResolver* resolver);
    void remove(const char* ns);
    kqReferenceResolver* find(const char* ns) const;

    // The first resolver (in slot order) that names the object gives (its namespace, the name).
    kqResult makeReference(kqObject* object, kqReferenceResolverContext* context, kqHandleName& name);
    // One reference added; null when no resolver of the namespace knows the name.
    kqObject* resolveReference(const kqHandleName& name, kqReferenceResolverContext* context);
};

class kqReferenceResolverContext : public kqObject
{
    KQ_DECLARE_CLASS(kqReferenceResolverContext, kqObject)
public:
    // The folder of a file: the text before its last '/' or '\\' (empty without one).
    void setBasePath(const char* path);
    const char* getBasePath() const { return _basePath._block ? static_cast<const char*>(_basePath._block) : ""; }
    kqObject* getData(const char* key) const;
    void setData(const char* key, kqObject* object);

    // Any object list: a typed one is an object list by its registered parent, not in C++,
    // so the list is kept and read as a list of object pointers.
    void setRootObjects(kqDataList* list)
    {
        kqAddRefObject(list);
        kqReleaseObject(_rootObjects);
        _rootObjects = list;
    }
    int32_t getRootObjectCount() const { return _rootObjects ? _rootObjects->_count : 0; }
    kqObject* getRootObject(int32_t i) const
    {
        return i >= 0 && i < getRootObjectCount() ? static_cast<kqObject* const*>(_rootObjects->getData())[i]
                                                   : nullptr;
    }

    kqDataList* _rootObjects; // an object list
    kqMemoryRefValue _basePath; // characters, ended by a terminator
    // Named objects the resolvers share during one file; made with the first of them.
    kqStringObjectHashTable* _data;
};

class kqExternalReferenceSystem : public kqSingleton
{
    KQ_DECLARE_CLASS(kqExternalReferenceSystem, kqSingleton)
public:
    static kqExternalReferenceSystem* getInstance();
    static kqExternalReferenceSystem* getInstanceIfCreated();
    void userInstantiate(bool fromFile) override;
    void userRelease() override;

    void addResolver(kqReferenceResolver* resolver);
    void removeResolver(const char* ns);
    kqReferenceResolverSet* getGlobalSet() const { return _globalSet; }
    // Points holder at the current global set (one reference), letting the old one go.
    static void holdGlobalSet(kqReferenceResolverSet*& holder);

    kqReferenceResolverSet* _globalSet;
};

// Classes of the running program by name ("metaobject").
class kqMetaObjectReferenceResolver : public kqReferenceResolver
{
    KQ_DECLARE_CLASS(kqMetaObjectReferenceResolver, kqReferenceResolver)
public:
    kqStringRef makeReference(kqObject* object, kqReferenceResolverContext* context) override;
    kqObject* resolveReference(const char* text, kqReferenceResolverContext* context) override;
};

// Fields as "Class::field", shared field kinds by kind name ("metafield").
class kqMetaFieldReferenceResolver : public kqReferenceResolver
{
    KQ_DECLARE_CLASS(kqMetaFieldReferenceResolver, kqReferenceResolver)
public:
    static constexpr int kMaxClassNameLength = 255;
    kqStringRef makeReference(kqObject* object, kqReferenceResolverContext* context) override;
    kqObject* resolveReference(const char* text, kqReferenceResolverContext* context) override;
};

} // namespace Vyx::Core
