// What a binary object file names outside itself, while it is written: objects of the files
// it depends on and of its external directories, objects other parts of the program name,
// and the tables that list those files.
#include "engine/core/objectfiles/kqKQBWriterState.h"

namespace Vyx::Core::kqKQBWrite
{

// A reached object another file names is written as a reference to that file's object.
int32_t Writer::addReached(kqObject* object)
{
    if (!object || findEntry(object) >= 0)
        return findEntry(object);
    for (kqObjectDirectory* d : dependencies)
        if (const kqName& n = d->findObjectName(object); n._hash != 0 && n.getText())
        {
            const char* file = d->_path.c_str() && *d->_path.c_str() ? d->_path.c_str() : d->_name.getText();
            if (file && *file)
                return add({kExternal, object, nullptr, 0, nullptr, -1, false, {}, -1, file, n.getText()});
        }
    if (int32_t at = addGiven(object, nullptr); at >= 0)
        return at;
    if (int32_t at = addInExternal(object); at >= 0)
        return at;
    kqHandleName named;
    if (nameOutside(object, named))
        return add({kExternalObject, object, nullptr, 0, nullptr, -1, false, {}, -1, named._ns.getText(),
                    named._name.getText()});
    return addObject(object, nullptr);
}

// The caller's own info or indexed entry for the object; -1 without one.
int32_t Writer::addGiven(kqObject* object, const char* name)
{
    auto it = given.find(object);
    if (it == given.end())
        return -1;
    Entry e{kInfo, object, nullptr, 0, nullptr, -1, false, name ? name : ""};
    if (auto* info = dynamic_cast<kqExternalInfoEntry*>(it->second))
    {
        e.entryName = info->_key.c_str() ? info->_key.c_str() : "";
        e.directoryName = info->_infoName.c_str() ? info->_infoName.c_str() : "";
        e.directoryIndex = info->_directoryIndex;
    }
    else
    {
        auto* indexed = static_cast<kqExternalIndexedEntry*>(it->second);
        e.kind = kIndexed;
        e.directoryIndex = indexed->_directoryIndex;
        e.entryIndex = indexed->_entryIndex;
        e.entryType = indexed->_entryType;
        e.objectType = indexed->_objectType ? indexed->_objectType : object->getMeta();
    }
    return add(std::move(e));
}

void Writer::buildExternalLookups()
{
    externalLookups.resize(externalDirectories.size());
    for (size_t d = 0; d < externalDirectories.size(); ++d)
    {
        kqDirectory* x = externalDirectories[d];
        ExternalLookup& l = externalLookups[d];
        for (int32_t i = 0; i < x->getInfoCount(); ++i)
            l.infos.push_back(x->getInfo(i));
        for (int32_t i = 0; i < x->getEntryCount(); ++i)
        {
            kqDirEntry* other = x->getEntry(i);
            kqObject* held = nullptr;
            if (auto* oe = dynamic_cast<kqObjectDirEntry*>(other))
            {
                held = oe->getObject();
                // A binary file read into a registry lists its information objects as entries.
                if (held && held->isOfType(kqInfo::getClassMetaSafe()))
                    l.infos.push_back(static_cast<kqInfo*>(held));
            }
            else if (auto* xe = dynamic_cast<kqExternalEntryBase*>(other))
                held = xe->getObject();
            if (held && l.entry.emplace(held, other).second)
                l.entryIndex.emplace(other, i);
        }
        // A reader finds information objects by name only.
        l.infos.erase(std::remove_if(l.infos.begin(), l.infos.end(),
                                     [](kqInfo* info) { return !info || !info->_name.c_str() || !*info->_name.c_str(); }),
                      l.infos.end());
        if (kqObjectDirectory* od = x->_objectDirectory)
        {
            l.hasObjectDirectory = true;
            for (int32_t i = 0; i < od->getObjectCount(); ++i)
                if (kqObject* o = od->getObject(i))
                    l.place.emplace(o, i);
        }
    }
}

int32_t Writer::addInExternal(kqObject* object)
{
    if (externalDirectories.empty())
        return -1;
    if (externalLookups.size() != externalDirectories.size())
        buildExternalLookups();
    for (size_t d = 0; d < externalDirectories.size(); ++d)
        for (kqInfo* info : externalLookups[d].infos)
        {
            kqStringRef key = info->makeReference(object, nullptr);
            if (key.c_str() && *key.c_str() && info->getObjectForKey(key.c_str()) == object)
            {
                Entry e{kInfo, object, nullptr, 0, nullptr, -1, false, {}, -1, info->_name.c_str(), key.c_str()};
                e.directoryIndex = int32_t(d);
                return add(std::move(e));
            }
        }
    for (size_t d = 0; d < externalDirectories.size(); ++d)
    {
        const ExternalLookup& l = externalLookups[d];
        // Entries lie in address order, which the next load lays out anew: a directory
        // with an object directory names its objects by their place in it (the file's order).
        auto place = l.place.find(object);
        if (l.hasObjectDirectory && place == l.place.end())
            continue;
        auto held = l.entry.find(object);
        if (held == l.entry.end())
            continue;
        Entry e{kIndexed, object, nullptr, 0, nullptr, -1, false, {}};
        e.directoryIndex = int32_t(d);
        e.entryIndex = l.hasObjectDirectory ? place->second : l.entryIndex.at(held->second);
        e.entryType = held->second->getMeta();
        e.objectType = object->getMeta();
        return add(std::move(e));
    }
    return -1;
}

bool Writer::nameOutside(kqObject* object, kqHandleName& named)
{
    if (resolvers && resolvers->makeReference(object, nullptr, named) == kSuccess && usable(named))
        return true;
    if (kqExternalReferenceSystem* system = kqExternalReferenceSystem::getInstance())
        if (kqReferenceResolverSet* global = system->getGlobalSet();
            global && global->makeReference(object, nullptr, named) == kSuccess && usable(named))
            return true;
    if (kqObjectHandleManager* handles = kqObjectHandleManager::getCurrent();
        handles && handles->isInListedNamespace(object))
    {
        named = handles->getHandleName(object);
        return usable(named);
    }
    return false;
}

kqResult writeOutsideTables(Writer& w, kqObjectDirectory* directory, const kqKQBWriteOptions& options,
                            std::vector<uint8_t>& extTable, std::vector<uint8_t>& depTable, bool& hasExternal,
                            bool& hasDependencies, std::string& error)
{
    // The external table: each directory by its name, named from the file's folder as
    // dependencies are (readers load them from there).
    hasExternal = !w.externalDirectories.empty();
    if (hasExternal)
    {
        std::vector<std::string> names;
        uint32_t size = 12;
        for (kqDirectory* x : w.externalDirectories)
        {
            const char* name = x->_name.c_str() ? x->_name.c_str() : "";
            names.emplace_back(kqDependencyPathRelativeTo(name, options.path));
            if (names.back().empty())
                return error = "an external directory of the file has no name", kFailure;
            size += 4 + uint32_t(names.back().size()) + 1;
        }
        Out o{extTable, w.swap};
        o.u32(size);
        o.u32(1);
        o.u32(uint32_t(names.size()));
        for (const std::string& n : names)
            o.u32(uint32_t(n.size()) + 1);
        for (const std::string& n : names)
            o.text(n.c_str(), n.size() + 1);
    }
    hasDependencies = directory->getDependencyCount() > 0;
    if (hasDependencies)
    {
        std::vector<uint8_t> body;
        for (kqObjectDirectory* d : directory->dependencies())
        {
            const char* name = d && d->_name.getText() ? d->_name.getText() : "";
            const char* path = kqDependencyPathRelativeTo(d && d->_path.c_str() ? d->_path.c_str() : "",
                                                          options.path);
            body.insert(body.end(), name, name + strlen(name) + 1);
            body.insert(body.end(), path, path + strlen(path) + 1);
        }
        Out o{depTable, w.swap};
        o.u32(uint32_t(12 + body.size()));
        o.u32(1);
        o.u32(uint32_t(directory->getDependencyCount()));
        depTable.insert(depTable.end(), body.begin(), body.end());
    }
    return kSuccess;
}

} // namespace Vyx::Core::kqKQBWrite
