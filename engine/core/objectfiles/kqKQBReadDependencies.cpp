// What a binary object file names outside itself, while it is read: its dependencies,
// its external directories and the objects its external entries name.
#include "engine/core/objectfiles/kqKQBReaderState.h"

namespace Vyx::Core::kqKQBRead
{

bool blindDependencies()
{
    bool blind = false;
    if (kqRegistry* registry = kqGetObjectFileRegistry())
        registry->getBool("Core/@blindDependencies", blind, false);
    return blind;
}

kqResult readExternalTable(bool hasExternal, Reader& r, const char* path, const std::string& base, ReadingMark& mark,
                           const ReadSections& sections)
{
    auto& words = sections.words;
    auto& table = sections.table;
    auto& failed = sections.failed;
    if (hasExternal)
    {
        // The directories external entries name; each entry loads what it names itself.
        uint32_t x[3];
        const uint8_t* t = words(x, 3) && x[0] >= 12 ? table(x[0] - 12) : nullptr;
        uint32_t exSize = x[0], exCount = x[2];
        if (!t || uint64_t(exCount) * 4 > exSize - 12)
            return failed("the external directory table does not fit the file");
        // Copied out: loading a directory reads other files.
        std::vector<uint8_t> copy(t, t + (exSize - 12));
        Cursor c{copy.data(), copy.size(), 0, r.swap};
        const uint8_t* names = copy.data() + size_t(exCount) * 4;
        size_t left = exSize - 12 - size_t(exCount) * 4;
        for (uint32_t i = 0; i < exCount; ++i)
        {
            uint32_t length = 0;
            c.u32(length);
            const char* name = length && length <= left ? textIn(names, length) : nullptr;
            if (!name || strlen(name) + 1 != length)
                return failed("external directory " + std::to_string(i) + " runs past its table");
            char confined[1024];
            if (!kqDependencyPathWithin(path, base.c_str(), name, confined, sizeof(confined)))
                return failed(std::string("external directory \"") + name + "\" leaves the file's device or folder");
            if (ReadingMark::markCycle(registryPathOf(confined)) || (path && strcmp(confined, path) == 0) ||
                kqKQBIsBeingRead(confined))
                return failed(std::string("the file names itself as external directory \"") + name + "\"");
            if (kqKQBNestedReads() >= kKQBMaxNestedReads)
                return failed(std::string("external directory \"") + name + "\" is named by files nested too deeply");
            // Loaded through the global registry for this read; one that does not load stays
            // null, and only the entries that name it fail.
            kqResource* registry = kqResource::getGlobal();
            kqDirectory* loaded = registry ? registry->load(confined) : nullptr;
            if (loaded)
                r.externalLoads.push_back(confined);
            if (mark.inCycle())
                return failed(std::string("the file names itself through external directory \"") + name + "\"");
            r.externals.push_back(loaded);
            names += length, left -= length;
        }
    }
    return kSuccess;
}

kqResult readDependencyTable(bool hasDeps, Reader& r, const char* path, const std::string& base, ReadingMark& mark,
                             const ReadSections& sections)
{
    auto& words = sections.words;
    auto& table = sections.table;
    auto& failed = sections.failed;
    if (hasDeps)
    {
        uint32_t x[3];
        const uint8_t* t = words(x, 3) && x[0] >= 12 ? table(x[0] - 12) : nullptr;
        uint32_t depSize = x[0], depCount = x[2];
        if (!t)
            return failed("the dependency table does not fit the file");
        // Copied out: loading a dependency reads other files.
        std::vector<uint8_t> copy(t, t + (depSize - 12));
        const uint8_t* p = copy.data();
        size_t left = copy.size();
        for (uint32_t i = 0; i < depCount; ++i)
        {
            const char* name = textIn(p, left);
            size_t nameLength = name ? strlen(name) + 1 : 0;
            const char* dep = name ? textIn(p + nameLength, left - nameLength) : nullptr;
            if (!dep)
                return failed("the dependency table's count does not fit its size");
            size_t depLength = strlen(dep) + 1;
            p += nameLength + depLength;
            left -= nameLength + depLength;
            char confined[1024];
            if (!kqDependencyPathWithin(path, base.c_str(), dep, confined, sizeof(confined)))
                return failed(std::string("dependency \"") + dep + "\" leaves the file's device or folder");
            if (kqKQBNestedReads() >= kKQBMaxNestedReads)
                return failed(std::string("dependency \"") + dep + "\" is named by files nested too deeply");
            // The cycle's reads are marked first, so each of them fails, not only this one.
            if (ReadingMark::markCycle(registryPathOf(confined)) || (path && strcmp(confined, path) == 0) ||
                kqKQBIsBeingRead(confined))
                return failed(std::string("the file names itself as dependency \"") + dep + "\"");
            kqObjectFileOptions o;
            o.pool = kqObjectPoolById(kqPoolId::kTemporary);
            std::string refusal;
            kqObjectDirectory* d = kqObjectDirectory::loadDependency(confined, name, kBlocking, &o, &refusal);
            if (!refusal.empty())
                return failed(std::string("dependency \"") + name + "\" (" + dep + "): " + refusal);
            // A file further in named one of the files this read is inside: every read of
            // the cycle fails, this one too.
            if (mark.inCycle())
            {
                if (d)
                    r.dependencies.add(d, true);
                return failed(std::string("the file names itself through dependency \"") + dep + "\"");
            }
            if (d)
                r.dependencies.add(d, true);
            else if (blindDependencies())
            {
                // Stands in for the missing file under its name and path.
                d = kqObjectDirectory::instantiateFromPool();
                if (!d)
                    return failed("no memory for a dependency");
                d->setName(name);
                d->setPathString(confined);
                r.dependencies.add(d, false);
            }
        }
    }
    return kSuccess;
}

// readResolve of the external entry kinds: the object each names outside the file.
kqResult Reader::resolveOutside(kqDirEntry* e)
{
    size_t p = size_t(e->_index);
    kqObject* o = nullptr;
    if (auto* xe = dynamic_cast<kqExternalDirEntry*>(e))
    {
        // An object of another file: from the files this one depends on, else loaded.
        kqObject* found = nullptr;
        const char* named = xe->_directoryName.c_str() ? xe->_directoryName.c_str() : "";
        char confined[1024];
        if (!kqDependencyPathWithin(filePath, base.c_str(), named, confined, sizeof(confined)))
            confined[0] = 0;
        for (kqObjectDirectory* d : dependencies)
            if (const char* at = d->_path.c_str(); !found && *named &&
                ((at && (strcmp(at, named) == 0 || strcmp(at, confined) == 0)) ||
                 (d->_name.getText() && strcmp(d->_name.getText(), named) == 0)))
                found = d->getObjectByName(kqName(xe->_entryName.c_str() ? xe->_entryName.c_str() : ""));
        if (found)
            xe->setRef(found);
        else
        {
            xe->_externalFilePath = base.c_str();
            if (!xe->_ref && !xe->load(nullptr))
                return failure(std::string("external entry \"") + (xe->_entryName.c_str() ? xe->_entryName.c_str() : "") +
                               "\" of \"" + (xe->_directoryName.c_str() ? xe->_directoryName.c_str() : "") +
                               "\" cannot be found");
        }
        o = xe->getObject();
        if (!o)
            return kSuccess; // a block of the other file: no object at this position
        o->addRef();
    }
    else if (auto* xo = dynamic_cast<kqExternalObjectEntry*>(e))
    {
        // An object the program knows by a handle name: another file's, a resolver's or a
        // handle's. Not found fails the read (the entry's fields would read as null).
        o = resolveOutside(xo->_resolveNamespace.c_str(), xo->_resolveName.c_str());
        if (!o)
            return failure(std::string("the object \"") + (xo->_resolveName.c_str() ? xo->_resolveName.c_str() : "") +
                           "\" of namespace \"" + (xo->_resolveNamespace.c_str() ? xo->_resolveNamespace.c_str() : "") +
                           "\" cannot be found");
        xo->setRef(o);
    }
    else
    {
        // An object of one of the file's external directories: by an information
        // object's key, or by the entry at a position.
        std::string problem;
        o = resolveInExternal(e, problem);
        if (!o)
            return failure("entry " + std::to_string(p) + ": " + problem);
        static_cast<kqExternalEntryBase*>(e)->setRef(o);
    }
    objects[p] = o; // the reference resolving gave
    instantiated.insert(o); // read elsewhere: released as any object
    external.insert(o);
    return kSuccess;
}

// An object named outside the file (namespace, name), with one reference: a dependency
// of that name, the file's resolvers, the global ones, then the handle manager.
kqObject* Reader::resolveOutside(const char* ns, const char* name)
{
    if (!ns || !name || !*name)
        return nullptr;
    kqName nsName(ns), objectName(name);
    for (kqObjectDirectory* d : dependencies)
        if (d->_name._hash == nsName._hash)
            if (kqObject* o = d->getObjectByName(objectName))
                return o->addRef(), o;
    kqHandleName handleName(nsName, objectName);
    if (options->resolvers)
        if (kqObject* o = options->resolvers->resolveReference(handleName, nullptr))
            return o;
    if (kqExternalReferenceSystem* system = kqExternalReferenceSystem::getInstance())
        if (kqReferenceResolverSet* global = system->getGlobalSet())
            if (kqObject* o = global->resolveReference(handleName, nullptr))
                return o;
    if (kqObjectHandleManager* handles = kqObjectHandleManager::getCurrent())
    {
        kqObject* o = handles->lookupHandle(handleName).getObject();
        kqAddRefObject(o);
        return o;
    }
    return nullptr;
}

// The object an info or indexed entry names in an external directory, with one
// reference; null with the problem otherwise.
kqObject* Reader::resolveInExternal(kqDirEntry* e, std::string& problem)
{
    auto* info = dynamic_cast<kqExternalInfoEntry*>(e);
    auto* indexed = dynamic_cast<kqExternalIndexedEntry*>(e);
    int32_t at = info ? info->_directoryIndex : indexed->_directoryIndex;
    kqDirectory* x = at >= 0 && size_t(at) < externals.size() ? externals[size_t(at)] : nullptr;
    if (!x)
        return problem = "external directory " + std::to_string(at) + " is not one the file loaded", nullptr;
    kqObject* o = nullptr;
    if (info)
    {
        const char* wanted = info->_infoName.c_str() ? info->_infoName.c_str() : "";
        kqInfo* found = x->getInfoByName(wanted);
        // A binary file read into a registry lists its information objects as entries.
        for (int32_t i = 0; !found && i < x->getEntryCount(); ++i)
            if (auto* oe = dynamic_cast<kqObjectDirEntry*>(x->getEntry(i)))
                if (kqObject* object = oe->getObject(); object && object->isOfType(kqInfo::getClassMetaSafe()))
                    if (const char* n = static_cast<kqInfo*>(object)->_name.c_str(); n && strcmp(n, wanted) == 0)
                        found = static_cast<kqInfo*>(object);
        if (!found)
            return problem = std::string("external directory ") + std::to_string(at) + " has no information object \"" +
                             wanted + "\"",
                   nullptr;
        o = found->getObjectForKey(info->_key.c_str() ? info->_key.c_str() : "");
        if (!o)
            return problem = std::string("information object \"") + wanted + "\" gives nothing for key \"" +
                             (info->_key.c_str() ? info->_key.c_str() : "") + "\"",
                   nullptr;
    }
    else
    {
        // The place among the other directory's objects when it has an object directory
        // (its file's order), else among its entries.
        kqObjectDirectory* od = x->_objectDirectory;
        int32_t count = od ? od->getObjectCount() : x->getEntryCount();
        if (indexed->_entryIndex < 0 || indexed->_entryIndex >= count)
            return problem = "entry " + std::to_string(indexed->_entryIndex) + " of external directory " +
                             std::to_string(at) + " does not exist",
                   nullptr;
        if (od)
            o = od->getObject(indexed->_entryIndex);
        else if (kqDirEntry* other = x->getEntry(indexed->_entryIndex); auto* oe = dynamic_cast<kqObjectDirEntry*>(other))
            o = oe->getObject();
        else if (auto* xe = dynamic_cast<kqExternalEntryBase*>(other))
            o = xe->getObject();
        // Blocks and raw addresses of another file are not taken: nothing here would
        // keep them alive.
        if (!o)
            return problem = "entry " + std::to_string(indexed->_entryIndex) + " of external directory " +
                             std::to_string(at) + " holds no object",
                   nullptr;
    }
    o->addRef();
    return o;
}

} // namespace Vyx::Core::kqKQBRead
