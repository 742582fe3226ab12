// The XML object file's dependencies and the objects outside it: where a dependency named
// in a file may lie, how the written file names it, loading the dependencies a read file
// names, and finding and naming the objects that live outside the file.
#include <cstdio>
#include <cstring>

#include "engine/core/files/kqFileContext.h"
#include "engine/core/objectfiles/kqKQXShared.h"
#include "engine/core/strings/kqObjectHandleManager.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/text/kqRegistry.h"

namespace Vyx::Core
{

// Keeps a document's links to other files, and to objects outside it, usable in both directions.
// On reading, readDependency turns a named path into a full one through kqDependencyPathWithin,
// loads it and refreshes the file's dependency list, which resolveOutside searches before the
// resolver sets and the handle manager. On writing, nameOutside asks the same sources for an
// object's name, and writeDependencies stores paths in the form kqDependencyPathRelativeTo gives,
// which can be joined to the base path again. The state they share is the kqKQXFile with its
// dependency list, resolver sets and context.
bool kqDependencyPathWithin(const char* referringFile, const char* basePath, const char* path, char* out,
                            size_t capacity)
{
    const char* file = referringFile ? referringFile : "";
    const char* fileColon = strchr(file, ':');
    const char* fileSlash = strpbrk(file, "/\\");
    // The device length counts the colon: "data:/levels/a.kqx" gives 5. A colon after the first
    // separator belongs to a name, so the length is then 0 and a path that names a device fails
    // the comparison below.
    size_t fileDevice = fileColon && (!fileSlash || fileColon < fileSlash) ? size_t(fileColon - file) + 1 : 0;
    for (const char* p = path; *p;)
    {
        const char* end = strpbrk(p, "/\\");
        size_t n = end ? size_t(end - p) : strlen(p);
        // Only a whole component of two dots is refused, between either kind of separator; "a..b"
        // has n = 4 and passes.
        if (n == 2 && p[0] == '.' && p[1] == '.')
            return false;
        p += n;
        if (*p)
            ++p;
    }
    const char* colon = strchr(path, ':');
    const char* slash = strpbrk(path, "/\\");
    if (colon && (!slash || colon < slash))
    {
        size_t device = size_t(colon - path) + 1;
        if (device != fileDevice || strncmp(path, file, device) != 0)
            return false;
        return std::snprintf(out, capacity, "%s", path) < int(capacity);
    }
    if (path[0] == '/' || path[0] == '\\' || colon)
        return false;
    const char* base = basePath ? basePath : "";
    int n = base[0] ? std::snprintf(out, capacity, "%s/%s", base, path)
                    : std::snprintf(out, capacity, "%s", path);
    // snprintf returns the length it wanted to write, so a path that was cut short shows as n >=
    // capacity and is refused instead of naming some other file.
    return n >= 0 && size_t(n) < capacity;
}

// A dependency beside the written file is named relative to it: readers keep
// dependencies on the referring file's device and folder tree.
const char* kqDependencyPathRelativeTo(const char* dependency, const char* written)
{
    const char* slash = written ? strrchr(written, '/') : nullptr;
    if (!slash)
        return dependency;
    size_t folder = size_t(slash - written) + 1;
    // With "data:/levels/a.kqx" written, folder is 13 and "data:/levels/sub/b.kqx" becomes
    // "sub/b.kqx". Testing dependency[folder] keeps the result from being empty.
    if (strncmp(dependency, written, folder) == 0 && dependency[folder])
        return dependency + folder;
    // Two device names may serve one folder: compare where they lead.
    kqFileContext* files = kqFileContext::getInstanceIfCreated();
    kqStringBuffer nativeDependency, nativeWritten;
    if (!files || !files->getNativePathOf(dependency, nativeDependency) ||
        !files->getNativePathOf(written, nativeWritten))
        return dependency;
    const char* w = nativeWritten.c_str();
    const char* nativeSlash = strrchr(w, '/');
    if (!nativeSlash)
        return dependency;
    size_t nativeFolder = size_t(nativeSlash - w) + 1;
    const char* d = nativeDependency.c_str();
    if (strncmp(d, w, nativeFolder) != 0 || !d[nativeFolder])
        return dependency;
    const char* rest = d + nativeFolder;
    if (!strpbrk(rest, "/\\"))
    {
        // The same folder: the name after the dependency's last separator.
        const char* name = strrchr(dependency, '/');
        return name && name[1] ? name + 1 : dependency;
    }
    // A folder below the written file's: the dependency's own text ends with the same
    // folders and name (a device name of its own is all that differs).
    size_t restLength = strlen(rest), length = strlen(dependency);
    // The separator test makes the match begin at a folder name: "alt:/sub/b.kqx" with the rest
    // "sub/b.kqx" has its slash at index 4 and gives "sub/b.kqx", while "alt:/xsub/b.kqx" stays
    // whole.
    if (restLength < length && dependency[length - restLength - 1] == '/' &&
        strcmp(dependency + length - restLength, rest) == 0)
        return dependency + length - restLength;
    return dependency;
}

namespace kqKQX
{

// The first source that knows the object wins. The caller gets a reference it has to release,
// which is why objects found in a dependency or through a handle are counted here, while a
// resolver's result is passed on as it comes.
kqObject* resolveOutside(kqKQXFile& f, const char* ns, const char* name)
{
    kqName nsName(ns), objectName(name);
    for (kqObjectDirectory* d : f.dependencies())
        if (d->_name._hash == nsName._hash)
            if (kqObject* o = d->getObjectByName(objectName))
            {
                o->addRef();
                return o;
            }
    kqHandleName handleName(nsName, objectName);
    if (f._referenceResolverSet)
        if (kqObject* o = f._referenceResolverSet->resolveReference(handleName, f._resolverContext))
            return o;
    if (f._globalReferenceResolverSet)
        if (kqObject* o = f._globalReferenceResolverSet->resolveReference(handleName, f._resolverContext))
            return o;
    if (kqObjectHandleManager* handles = kqObjectHandleManager::getCurrent())
    {
        if (f._discardObjectNames)
            handleName = kqHandleName(kqName::fromHash(nsName._hash), kqName::fromHash(objectName._hash));
        kqHandle h = handles->lookupHandle(handleName);
        // Counted while the local handle h still exists, so the result does not depend on how long
        // the handle lives.
        kqObject* o = h.getObject();
        kqAddRefObject(o);
        return o;
    }
    return nullptr;
}

// The reverse of resolveOutside, asking the sources in the same order. The name is meant to be
// used only when the result is true.
bool nameOutside(kqKQXFile& f, kqObject* object, kqHandleName& name)
{
    // Every dependency is asked: when several name the object, the later one wins.
    bool found = false;
    for (kqObjectDirectory* d : f.dependencies())
    {
        const kqName& n = d->findObjectName(object);
        if (n._hash != 0)
        {
            name = kqHandleName(d->_name, n);
            found = true;
        }
    }
    if (found)
        return true;
    if (f._referenceResolverSet &&
        f._referenceResolverSet->makeReference(object, f._resolverContext, name) == kSuccess)
        return true;
    if (f._globalReferenceResolverSet &&
        f._globalReferenceResolverSet->makeReference(object, f._resolverContext, name) == kSuccess)
        return true;
    if (kqObjectHandleManager* handles = kqObjectHandleManager::getCurrent())
        if (handles->isInListedNamespace(object))
        {
            name = handles->getHandleName(object);
            return !name.isEmpty();
        }
    return false;
}

// Runs for a dependency element as soon as it is met. An object element with a ref is resolved at
// once too, so the dependency it needs has to stand earlier in the document; other references wait
// for the end of the read.
void readDependency(kqKQXFile& f, kqObjectDirectory* directory, const char* name, const char* path)
{
    char resolved[1024];
    if (!kqDependencyPathWithin(f._fileName.c_str(),
                                f._resolverContext ? f._resolverContext->getBasePath() : "", path, resolved,
                                sizeof(resolved)))
    {
        kqReportHandler::reportWarning("kqx: %s: dependency '%s' names a path outside its device: '%s'",
                                       f._fileName.c_str(), name, path);
        return;
    }
    kqObjectFileOptions options;
    options.pool = f._targetMemoryPool;
    options.rootAllObjects = f._rootAllObjects;
    options.referenceResolverSet = f._referenceResolverSet;
    kqObjectDirectory* dependency = kqObjectDirectory::loadDependency(resolved, name, kBlocking, &options);
    bool loaded = dependency != nullptr;
    if (!dependency)
    {
        // Off unless the registry turns it on. When on, a dependency that does not load is
        // represented by an empty directory with the same name and path, so the link still appears
        // among the directory's dependencies when it is written.
        bool blind = false;
        if (kqRegistry* registry = kqGetObjectFileRegistry())
            registry->getBool("Core/@blindDependencies", blind, false);
        if (blind)
        {
            dependency = kqObjectDirectory::instantiateFromPool(f.getMemoryPool());
            if (dependency)
            {
                dependency->setName(name);
                dependency->setPathString(resolved);
            }
        }
    }
    if (dependency)
    {
        // The counted load goes with the dependency: the directory gives it back.
        if (loaded)
            directory->addLoadedDependency(dependency);
        else
            directory->addDependency(dependency);
        // The directory holds what it was given, so the local reference from the load or the
        // instantiation ends here.
        dependency->release();
    }
    // Refreshed after each dependency, so that resolveOutside can search the new one for the
    // elements that follow.
    directory->collectDependencies(directory, f.dependencies());
}

void writeDependencies(kqXmlRapidDocument* doc, kqXmlNode* root, kqXmlNode* before,
                       kqObjectDirectory* directory, const char* path)
{
    for (kqObjectDirectory* d : directory->dependencies())
    {
        kqXmlNode* dep = doc->allocate_node(node_element, "dependency");
        // Each node is inserted before the same sibling, so the elements keep the order of the
        // directory's dependencies.
        root->insert_node(before, dep);
        const char* name = d->_name.getText() ? d->_name.getText() : "";
        const char* written = kqDependencyPathRelativeTo(d->_path.c_str() ? d->_path.c_str() : "", path);
        dep->append_attribute(doc->allocate_attribute("name", doc->allocate_string(name)));
        // The text is copied into the document's memory, because written may point into the
        // dependency's own path.
        dep->append_attribute(doc->allocate_attribute("path", doc->allocate_string(written)));
    }
}

} // namespace kqKQX

} // namespace Vyx::Core
