// Loading the platform object file, the patches: once every check has passed, each listed
// location gets what it stands for (a string, an object, a block, a handle), the objects are
// set up and the directory takes them; a failure on the way gives back what the patches took.
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "engine/core/containers/kqDataList.h"
#include "engine/core/containers/kqHashTable.h"
#include "engine/core/memory/kqMemoryPool.h"
#include "engine/core/object/kqObjectMemory.h"
#include "engine/core/objectfiles/kqKQZLoaderShared.h"
#include "engine/core/strings/kqHandle.h"

namespace Vyx::Core
{

namespace
{
// Keys that hash by address moved with the load, and a file's slots need not be where this
// process would probe: a table gets fresh arrays of its capacity and takes every stored
// entry again. The stored arrays stay in their section; what they held is released.
void refillTable(kqHashTable* table, const kqKQZTableFields& t)
{
    kqMemoryRefValue keys = *t.keys->value(table), values = *t.values->value(table);
    uint32_t capacity = table->getCapacity();
    if (!keys._block || !values._block || capacity == 0 || capacity != keys._size / t.keySize)
        return;
    std::vector<uint32_t> valid;
    for (uint32_t i = 0; i < capacity; ++i)
        if (table->isValid(i))
            valid.push_back(i);
    if (table->activate(capacity) != kSuccess)
        return; // the stored arrays stay: only address keys go unfound
    for (uint32_t i : valid)
        table->insertFromMemory(static_cast<uint8_t*>(keys._block) + size_t(i) * t.keySize,
                                static_cast<uint8_t*>(values._block) + size_t(i) * t.valueSize);
    t.keys->releaseElements(&keys, 0);
    t.values->releaseElements(&values, 0);
}

// A name with a hash or a text: one the directory keeps.
bool isNamed(const kqName& name)
{
    return !name.isEmpty() || name.hasText();
}
} // namespace

void kqKQZLoader::Work::acquire()
{
    interned.reserve(strings.size());
    for (const char* s : strings)
        interned.emplace_back(s);
    std::sort(staticTexts.begin(), staticTexts.end(),
              [](const std::pair<uint32_t, const char*>& a, const std::pair<uint32_t, const char*>& b) {
                  return a.first < b.first;
              });
    staticTexts.erase(std::unique(staticTexts.begin(), staticTexts.end()), staticTexts.end());
    for (auto& text : staticTexts)
        staticInterned.emplace_back(text.second);
    const kqHandleServices* services = kqGetHandleServices();
    for (auto& id : externals)
        handles.push_back(services && services->getHandle ? services->getHandle(id.second, nullptr, id.first, nullptr)
                                                          : nullptr);
    // The blocks lie in the sections: the handles never free them.
    const kqMemoryHandleServices* memory = kqGetMemoryHandleServices();
    for (auto& record : memoryHandleRecords)
    {
        void* handle = nullptr;
        if (record.second && memory && memory->create)
        {
            kqMemoryRefValue block{};
            uint32_t alignment = 4u << ((record.first >> 27) & 15u);
            block._properties = kqMemoryRefValue::kNotOwned | (alignment << kqMemoryRefValue::kAlignShift) |
                                sections[sectionOf(record.second)].poolIndex;
            block._size = record.first & 0x7FFFFFFu;
            block._block = at(record.second, block._size);
            handle = memory->create(block, false);
        }
        memoryHandles.push_back(handle);
    }
}

void kqKQZLoader::Work::release()
{
    const kqHandleServices* services = kqGetHandleServices();
    for (void* h : handles)
        if (h && services)
            services->release(h);
    handles.clear();
    if (const kqMemoryHandleServices* memory = kqGetMemoryHandleServices())
        for (void* h : memoryHandles)
            if (h)
                memory->release(h);
    memoryHandles.clear();
    interned.clear();
    staticInterned.clear();
}

bool kqKQZLoader::Work::patchAll()
{
    static_assert(sizeof(kqStringRef) == sizeof(const char*), "a string slot is one pointer");
    // Every location was checked: it lies in its section, and so does what it points at.
    auto place = [this](uint32_t location) { return sections[sectionOf(location)].base + offsetOf(location); };
    auto put = [](uint8_t* p, const void* value) { memcpy(p, &value, sizeof(value)); };
    bool full = false;
    // A counted slot's reference; none when the file would take the count near the header's
    // flags, which refuses it (the images go whole, what was taken goes back).
    auto counted = [](kqObject* target, bool shared) {
        if ((target->getHeader() & kqHeader::kCountMask) >= kMaxFileCount)
            return false;
        if (shared)
            target->addRef();
        else
            target->addRefUnshared();
        return true;
    };
    // Each string slot takes a reference: counted per text and added once.
    if (!listedBy[kChunkResolveStrings].empty())
    {
        std::vector<uint32_t>& uses = stringUses;
        uses.assign(interned.size(), 0);
        for (uint32_t location : listedBy[kChunkResolveStrings])
        {
            uint8_t* p = place(location);
            uint32_t word = load32(p);
            put(p, interned[word].c_str());
            ++uses[word];
        }
        for (size_t i = 0; i < uses.size(); ++i)
            if (uses[i])
                kqStringPoolEntry::fromText(interned[i].c_str())->refs.fetch_add(uses[i], std::memory_order_relaxed);
    }
    if (!listedBy[kChunkResolveStaticStrings].empty())
    {
        std::vector<uint32_t>& uses = staticUses;
        uses.assign(staticInterned.size(), 0);
        for (uint32_t location : listedBy[kChunkResolveStaticStrings])
        {
            uint8_t* p = place(location);
            size_t i = staticIndex(load32(p));
            put(p, staticInterned[i].c_str());
            ++uses[i];
        }
        for (size_t i = 0; i < uses.size(); ++i)
            if (uses[i])
                kqStringPoolEntry::fromText(staticInterned[i].c_str())->refs.fetch_add(uses[i],
                                                                                       std::memory_order_relaxed);
    }
    uint32_t page = ~0u;
    const uint8_t* bytes = nullptr; // the bytes of the page the list is on
    handed.assign(objects.size(), 0);
    size_t handedCount = 0;
    for (uint32_t location : listedBy[kChunkResolveOffsets])
    {
        uint8_t* p = place(location);
        if (location >> kPageShift != page)
        {
            page = location >> kPageShift;
            bytes = pageStart(pageIndex[page]);
        }
        uint8_t bits = bytes[(location >> 3) & (kPageSlots - 1)];
        if (bits & kBlockPointer)
        {
            patchBlock(reinterpret_cast<kqMemoryRefValue*>(p - 8), true);
            continue;
        }
        const uint32_t word = load32(p);
        auto* target = reinterpret_cast<kqObject*>(place(word));
        // The root list naming itself is a slot of the file holding it: that slot counts,
        // and the hand-over is undone below.
        if ((bits & kCounts) && location - rootSlotsFrom < rootSlotsTo - rootSlotsFrom && word != root)
            if (const Object* o = objectAt(word); o && !handed[size_t(o - objects.data())])
            {
                handed[size_t(o - objects.data())] = 1;
                ++handedCount;
                bits &= uint8_t(~kCounts);
            }
        // The images are no one else's yet: their counts need no atomic operation.
        if ((bits & kCounts) && !counted(target, false))
            full = true;
        put(p, target);
    }
    // A root list that something of the file holds may outlive the load's hand-over to the
    // directory: its slots count as every other slot then.
    if (handedCount && objectAt(root)->object->getRefCount() > 1)
        for (size_t i = 0; i < objects.size(); ++i)
            if (handed[i])
            {
                handed[i] = 0;
                full = !counted(objects[i].object, false) || full;
            }
    for (uint32_t location : listedBy[kChunkResolvePoolIndices])
        patchBlock(reinterpret_cast<kqMemoryRefValue*>(place(location)), false);
    for (uint32_t code : {kChunkResolveExternals, kChunkResolveNamedExternals})
        for (uint32_t location : listedBy[code])
        {
            // Found by name in a dependency or through its handle; what is not found, or is
            // of another class, is null.
            uint8_t* p = place(location);
            uint32_t word = load32(p);
            kqObject* target = nullptr;
            if (code == kChunkResolveNamedExternals)
                target = namedObjects[word & ~kCountedBit];
            else if (void* handle = handles[word & ~kCountedBit])
                target = static_cast<kqHandle::Data*>(handle)->object;
            kqMetaObject* wanted = static_cast<kqObjectRefMetaField*>(externalKinds[location])->_metaObject;
            if (target && wanted && !compatible(target->getMeta(), wanted))
                target = nullptr;
            if (uint8_t* bits = findListed(location); target && (*bits & kCounts) && !counted(target, true))
            {
                full = true;
                *bits &= uint8_t(~kCounts); // nothing taken, nothing to give back
            }
            put(p, target);
        }
    for (uint32_t location : listedBy[kChunkResolveMemoryHandles])
    {
        uint8_t* p = place(location);
        void* handle = memoryHandles[load32(p)];
        if (handle)
            kqGetMemoryHandleServices()->addRef(handle);
        put(p, handle);
    }
    for (uint32_t location : listedBy[kChunkResolveHandles])
    {
        uint8_t* p = place(location);
        void* handle = handles[load32(p)];
        if (handle)
            kqGetHandleServices()->addRef(handle);
        put(p, handle);
    }
    return !full || fail("an object is referenced more often than its count holds");
}

void kqKQZLoader::Work::unpatchAll()
{
    auto slotValue = [this](uint32_t location) {
        void* value;
        memcpy(&value, sections[sectionOf(location)].base + offsetOf(location), sizeof(value));
        return value;
    };
    for (size_t i = 0; i < stringUses.size(); ++i)
        if (stringUses[i])
            kqStringPoolEntry::fromText(interned[i].c_str())->refs.fetch_sub(stringUses[i], std::memory_order_relaxed);
    for (size_t i = 0; i < staticUses.size(); ++i)
        if (staticUses[i])
            kqStringPoolEntry::fromText(staticInterned[i].c_str())->refs.fetch_sub(staticUses[i],
                                                                                   std::memory_order_relaxed);
    stringUses.clear();
    staticUses.clear();
    for (uint32_t code : {kChunkResolveExternals, kChunkResolveNamedExternals})
        for (uint32_t location : listedBy[code])
            if (auto* target = static_cast<kqObject*>(slotValue(location)); target && (*findListed(location) & kCounts))
                target->release();
    if (const kqMemoryHandleServices* memory = kqGetMemoryHandleServices())
        for (uint32_t location : listedBy[kChunkResolveMemoryHandles])
            if (void* handle = slotValue(location))
                memory->release(handle);
    if (const kqHandleServices* services = kqGetHandleServices())
        for (uint32_t location : listedBy[kChunkResolveHandles])
            if (void* handle = slotValue(location))
                services->release(handle);
}

void kqKQZLoader::Work::patchBlock(kqMemoryRefValue* ref, bool pointer)
{
    uint32_t keep = ref->_properties & (kqMemoryRefValue::kAlignMask << kqMemoryRefValue::kAlignShift);
    if (pointer)
    {
        uint64_t blockWord;
        memcpy(&blockWord, &ref->_block, 8);
        uint32_t encoded = uint32_t(blockWord);
        ref->_properties = keep | kqMemoryRefValue::kNotOwned | sections[sectionOf(encoded)].poolIndex;
        ref->_block = at(encoded, ref->_size);
    }
    else
        ref->_properties = keep | sections[ref->_properties & kqMemoryRefValue::kPoolMask].poolIndex;
}

kqResult kqKQZLoader::fixUp()
{
    Work w(*this);
    w.takeSections();
    w.setPieces(_workItemSections);
    if (!w.checkAll())
        return kFailure;
    // Everything is checked: load the dependencies, take what the slots will hold, then patch.
    if (!w.loadDependencies())
        return kFailure;
    w.acquire();
    // The plain blocks' bytes are wanted from here on. A read that does not land whole
    // fails the load: the images never became objects, so what their slots took goes back.
    // The root's slots, as encoded: where the loader's own references are handed over.
    const uint8_t* rootImage = reinterpret_cast<const uint8_t*>(w.objectAt(w.root)->object);
    kqMemoryRefValue rootData;
    memcpy(&rootData, rootImage + w.listDataAt, sizeof(rootData));
    uint64_t rootBlock;
    memcpy(&rootBlock, &rootData._block, sizeof(rootBlock));
    w.rootSlotsFrom = uint32_t(rootBlock);
    w.rootSlotsTo = rootBlock ? w.rootSlotsFrom + rootData._size : w.rootSlotsFrom;
    bool patched = w.patchAll();
    // While the last pieces land: room in the directory for what it will hold, and the
    // objects' lines asked for, since each of the steps after the last piece visits them.
    if (patched)
    {
        int32_t rootCount;
        memcpy(&rootCount, rootImage + w.listCountAt, sizeof(rootCount));
        _output->reserveObjects(_rootAllObjects ? int32_t(w.objects.size()) : rootCount);
        for (const Work::Object& o : w.objects)
            __builtin_prefetch(o.object);
    }
    if (!patched || !w.ensureAll())
    {
        w.unpatchAll();
        w.release();
        return kFailure;
    }
    for (size_t type = 0; type < w.classInfo.size(); ++type)
        if (w.classInfo[type].objects)
            w.classes[type]->_instanceCount.fetch_add(int32_t(w.classInfo[type].objects), std::memory_order_relaxed);
    for (const Work::Outside& x : w.typedOutside)
        if (*x.slot && !w.compatible((*x.slot)->getMeta(), x.type))
        {
            if (x.counted)
                kqReleaseObject(*x.slot);
            *x.slot = nullptr;
        }
    w.release();
    if (gFailAfterFixUps)
    {
        // Every count came from the lists: dropping the loader's own references unwinds it all
        // (those the root's slots took go with the root).
        for (size_t i = 0; i < w.objects.size(); ++i)
            if (!w.handed[i])
                w.objects[i].object->release();
        return fail("made to fail after the fix-ups");
    }
    // Function addresses come from the running class, never from the file. Each pass over
    // the objects here follows the last piece: this one only when a class has such slots.
    if (std::any_of(w.classInfo.begin(), w.classInfo.end(),
                    [](const Work::ClassInfo& c) { return c.functions && c.objects; }))
        for (Work::Object& o : w.objects)
            if (w.classInfo[o.type].functions)
                for (const kqKQZPlan::Item& item : w.classInfo[o.type].plan->items)
                    if (item.op == kqKQZPlan::kSlot && item.what == kqKQZSlot::kFunction)
                        item.kind->resetByValue(o.object);
    for (Work::Object& o : w.objects)
    {
        o.object->userInstantiate(true);
        if (const kqKQZTableFields& t = w.classInfo[o.type].table; t.keys)
            refillTable(static_cast<kqHashTable*>(o.object), t);
        o.object->postRead();
    }
    // Last to first, as the other formats' readers finish theirs: a node shared by two
    // groups gets its parents in the same order from every format.
    for (auto o = w.objects.rbegin(); o != w.objects.rend(); ++o)
        o->object->finishRead();
    kqObject* rootList = w.objectAt(w.root)->object;
    kqObject* nameList = w.names ? w.objectAt(w.names)->object : nullptr;
    kqAddRefObject(rootList);
    kqReleaseObject(_root);
    _root = static_cast<kqObjectList*>(rootList);
    kqAddRefObject(nameList);
    kqReleaseObject(_names);
    _names = static_cast<kqNameList*>(nameList);
    // Discarded names go from the list itself too: with every object rooted the directory
    // holds it.
    if (_names && _discardObjectNames)
        for (int32_t i = 0; i < _names->getCount(); ++i)
            (*_names)[i] = kqName();
    if (_names && _names->getCount() != _root->getCount())
    {
        kqReleaseObject(_names);
        _names = nullptr;
    }
    // The caller watches the made objects: the directory's reset reports any still held.
    if (_debugObjects)
        for (Work::Object& o : w.objects)
            _output->watchDebugObject(o.object);
    // The objects live in the section blocks the directory is given below.
    std::vector<kqObject*> inPlace;
    inPlace.reserve(w.objects.size());
    for (Work::Object& o : w.objects)
        inPlace.push_back(o.object);
    const bool noted = _output->noteInPlaceObjects(inPlace.data(), inPlace.size()) == kSuccess;
    bool appended = true;
    if (_rootAllObjects)
    {
        // Every object joins the directory in file order, those of the root under their names
        // (an object the root lists twice under its first that is not empty).
        std::vector<kqObject*> all;
        all.reserve(w.objects.size());
        for (Work::Object& o : w.objects)
            all.push_back(o.object);
        std::vector<kqName> names;
        if (rootNamed())
        {
            std::unordered_map<const kqObject*, size_t> at;
            at.reserve(all.size());
            for (size_t i = 0; i < all.size(); ++i)
                at.emplace(all[i], i);
            names.resize(all.size());
            std::vector<bool> given(all.size());
            for (int32_t i = 0; i < _root->getCount(); ++i)
                if (auto it = at.find((*_root)[i]); it != at.end() && !given[it->second] && isNamed((*_names)[i]))
                {
                    names[it->second] = (*_names)[i];
                    given[it->second] = true;
                }
            _output->reserveNames(_root->getCount());
        }
        appended = _output->appendObjects(all.data(), names.empty() ? nullptr : names.data(),
                                          int32_t(all.size())) == kSuccess;
    }
    w.dependencies.handTo(_output);
    appended = finish() && appended;
    // The directory holds what it keeps; what nothing holds goes now. Each release is a
    // locked instruction, behind which no later load runs ahead: the objects a few places
    // on are fetched meanwhile.
    constexpr size_t kFetchAhead = 8;
    for (size_t i = 0; i < w.objects.size(); ++i)
    {
        if (i + kFetchAhead < w.objects.size() && !w.handed[i + kFetchAhead])
            __builtin_prefetch(w.objects[i + kFetchAhead].object, 1);
        if (!w.handed[i])
            w.objects[i].object->release();
    }
    // The sections stay the directory's either way: what the objects' own steps handed out
    // may still name them.
    if (!appended || !noted)
        return fail("no memory for the directory's lists");
    return kSuccess;
}

bool kqKQZLoader::rootNamed() const
{
    // The directory's own names are empty: all-empty names need not be appended.
    bool named = false;
    if (_names && !_discardObjectNames)
        for (int32_t i = 0; i < _names->getCount() && !named; ++i)
            named = isNamed((*_names)[i]);
    return named;
}

bool kqKQZLoader::finish()
{
    bool appended = true;
    if (!_rootAllObjects)
    {
        // The root's objects in its order, the empty slots left out. A root without empty
        // slots is appended from its own array, names and all.
        const bool named = rootNamed();
        kqObject* const* rootObjects = _root->data();
        const int32_t rootCount = _root->getCount();
        if (named)
            _output->reserveNames(rootCount);
        const bool gaps = std::find(rootObjects, rootObjects + rootCount, nullptr) != rootObjects + rootCount;
        std::vector<kqObject*> objects;
        std::vector<kqName> names;
        if (gaps)
        {
            objects.reserve(size_t(rootCount));
            if (named)
                names.reserve(size_t(rootCount));
            for (int32_t i = 0; i < rootCount; ++i)
                if (kqObject* object = rootObjects[i])
                {
                    objects.push_back(object);
                    if (named)
                        names.push_back((*_names)[i]);
                }
        }
        // A root list nothing else holds (the loader's reference and _root's; this load made
        // it, so a reference of another thread would show in the count) hands its references
        // to the directory instead of the directory counting each object again and the
        // list's end releasing each.
        const bool handOver = _root->getRefCount() == 2;
        kqObject* const* appending = gaps ? objects.data() : rootObjects;
        const kqName* rootNames = !named ? nullptr : gaps ? names.data() : _names->data();
        const int32_t count = gaps ? int32_t(objects.size()) : rootCount;
        appended = (handOver ? _output->appendTakenObjects(appending, rootNames, count)
                             : _output->appendObjects(appending, rootNames, count)) == kSuccess;
        if (appended && handOver)
            _root->forgetAll();
    }
    // From now on the directory owns the section blocks.
    for (int32_t i = 0; i < _loadedData->getCount(); ++i)
        if ((*_loadedData)[i]._block)
            _output->appendMemory((*_loadedData)[i]);
    _loadedData->setCount(0);
    return appended;
}

} // namespace Vyx::Core
