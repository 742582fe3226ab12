// Writing a binary object file (docs/formats/kqb.md): the directory's objects and what they
// reach are listed as entries, then the tables, records and blocks are built in memory and
// written in file order. What the file names outside itself is written in
// kqKQBWriteOutside.cpp, the objects read blind in kqKQBWriteBlind.cpp.
#include "engine/core/objectfiles/kqKQBWriterState.h"

namespace Vyx::Core
{

bool kqKQBObjectSaver::_bigEndian = false;

using namespace kqKQBWrite;

namespace
{

// The writer is passed as the collector, so references found in the stored fields become new
// entries. Callers must therefore index w.entries afresh afterwards and hold no reference into it
// across this call.
void collectObject(Writer& w, kqObject* object)
{
    kqMetaObject* meta = object->getMeta();
    for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
    {
        kqMetaField* f = meta->getIndexedMetaField(i);
        if (storedField(f))
            f->collectReferences(f->address(object), &w);
    }
}

// The result can be null when the instance cannot be made; the caller tests for that after
// adopting it.
template <class T> T* makeTemporary()
{
    return static_cast<T*>(kqMetaObject::createInstance(T::getClassMetaSafe(), kqObjectPoolById(kqPoolId::kTemporary)));
}

} // namespace

// Works in phases that depend on each other: discover entries, serialise objects once to gather
// classes and strings, fix the string table, make the entry records, write the contents, then
// build the tables and the header. A failed build leaves bytes empty, because nothing is appended
// to it until the last check has passed.
kqResult kqKQBBuildFile(kqObjectDirectory* directory, const kqKQBWriteOptions& options, std::vector<uint8_t>& bytes,
                        std::string& error)
{
    bytes.clear();
    if (!directory)
        return error = "no directory", kFailure;
    Writer w;
    // What prepareWrite changed for the file (a buffer put in its platform's byte order) is
    // undone once the bytes are made, however the build ends.
    struct Restore
    {
        // Holds one reference per object, taken when it was prepared. This struct is declared
        // before infos and root, so it is destroyed after them, and the reference keeps those
        // temporaries alive for their postWrite and finishWrite.
        std::vector<kqObject*> prepared;
        ~Restore()
        {
            for (kqObject* o : prepared)
            {
                o->postWrite();
                o->finishWrite();
                // Released last, since this may be the object's final reference.
                o->release();
            }
        }
    } restore;
    // Swapping depends on whether the file's order differs from the host's, not on big-endian
    // output as such: a big-endian file made on a big-endian host is not swapped.
    w.swap = options.bigEndian != kHostBig;
    w.blind = directory->_blindStore;
    w.kinds = fieldKindTable();
    for (size_t i = 0; i < w.kinds.size(); ++i)
        w.kindIndex.emplace(w.kinds[i], int32_t(i));

    // The names travel in a "root" information object listing the objects in order.
    kqSmartPointer<kqInfoList> infos;
    infos.adopt(makeTemporary<kqInfoList>());
    kqSmartPointer<kqObjectDirectoryKQBInfo> root;
    root.adopt(makeTemporary<kqObjectDirectoryKQBInfo>());
    if (!infos.get() || !root.get() || root->fill(directory) != kSuccess)
        return error = "no memory for the root information object", kFailure;
    root->_name = "root";
    // The root goes in ahead of the directory's own information objects, which follow in directory
    // order.
    infos->append(root.get());
    for (kqObject* o : *directory)
        if (o && o->isOfType(kqInfo::getClassMetaSafe()))
            infos->append(static_cast<kqInfo*>(o));

    // Entry order: the information list, then first discovery through references, breadth
    // first; the same directory always gives the same file.
    for (kqObjectDirectory* d : directory->dependencies())
        if (d)
            w.dependencies.push_back(d);
    w.resolvers = options.resolvers;
    // A missing directory is refused rather than skipped as a missing dependency is: external
    // entries name directories by position, and dropping one would shift those after it.
    for (kqDirectory* x : options.externalDirectories)
        if (!x)
            return error = "an external directory of the file is missing", kFailure;
    w.externalDirectories = options.externalDirectories;
    for (kqDirEntry* e : options.externalEntries)
    {
        auto* xe = dynamic_cast<kqExternalEntryBase*>(e);
        // Only these two entry kinds carry a _directoryIndex that is read below, so this test is
        // also what makes the static casts valid.
        bool kind = dynamic_cast<kqExternalInfoEntry*>(e) || dynamic_cast<kqExternalIndexedEntry*>(e);
        if (!xe || !kind || !xe->getObject())
            return error = "an external entry given is neither an info nor an indexed entry of an object", kFailure;
        int32_t at = dynamic_cast<kqExternalInfoEntry*>(e) ? static_cast<kqExternalInfoEntry*>(e)->_directoryIndex
                                                            : static_cast<kqExternalIndexedEntry*>(e)->_directoryIndex;
        // With two external directories, only 0 and 1 are accepted.
        if (at < 0 || size_t(at) >= w.externalDirectories.size())
            return error = "an external entry given names no directory of the file's external table", kFailure;
        // If two entries are given for the same object, emplace keeps the first.
        w.given.emplace(xe->getObject(), e);
    }
    // Added before the directory's objects, and its position is kept because the file stores it
    // just ahead of the object section.
    int32_t infoPlace = w.addObject(infos.get(), nullptr);
    for (int32_t i = 0; i < directory->getObjectCount(); ++i)
        w.addObject(directory->getObject(i), directory->getObjectName(i).getText());

    // The class table starts with the entry classes; every string is collected before any
    // position into the string table is written.
    w.classes.addWithParents(kqDirEntry::getClassMetaSafe());
    kqMetaObject* entryClasses[] = {kqObjectDirEntry::getClassMetaSafe(), kqMemoryDirEntry::getClassMetaSafe(),
                                    kqExternalDirEntry::getClassMetaSafe(), kqExternalObjectEntry::getClassMetaSafe(),
                                    kqExternalInfoEntry::getClassMetaSafe(),
                                    kqExternalIndexedEntry::getClassMetaSafe()};
    for (kqMetaObject* m : entryClasses)
        w.classes.addWithParents(m);
    // Until nothing new is found: objects reached (what objects read blind refer to too),
    // then their blocks, then the blocks elements of blocks name, then the objects those hold.
    size_t walked = 0, collected = 0, scanned = 0;
    std::unordered_set<size_t> elementHeld; // blocks only elements of other blocks were seen naming
    // SIZE_MAX forces a first pass, and the loop ends after a pass that adds no entry. The cursors
    // walked, collected and scanned keep their values between passes, so an entry is not handled
    // twice by the same step.
    for (size_t known = SIZE_MAX; known != w.entries.size();)
    {
        known = w.entries.size();
        // The size is read again on each turn because addReached appends to the list being walked;
        // this is what makes the discovery breadth first.
        for (; walked < w.entries.size(); ++walked)
        {
            if (w.entries[walked].kind != Writer::kObject)
                continue;
            kqForEachReachedObject(
                w.entries[walked].object,
                [](kqObject* r, void* user)
                {
                    if (r)
                        static_cast<Writer*>(user)->addReached(r);
                },
                &w);
            if (const kqKQBBlindObject* b = w.blindOf(w.entries[walked].object))
                w.collectBlind(*b);
        }
        // Objects settle their storage before their blocks are listed (serialising runs it again).
        size_t objects = w.entries.size();
        // Stops at the count taken above. Entries that collecting adds beyond it wait for the next
        // pass, where their own references are walked before they are prepared.
        for (size_t j = collected; j < objects; ++j)
            if (w.entries[j].kind == Writer::kObject)
            {
                w.entries[j].object->clean();
                w.entries[j].object->preWrite();
                w.entries[j].object->prepareWrite();
                w.entries[j].object->addRef(); // some are the build's own temporaries
                restore.prepared.push_back(w.entries[j].object);
            }
        // A separate loop, so that the objects up to the count are all prepared before the blocks
        // of the first one are listed.
        for (; collected < objects; ++collected)
            if (w.entries[collected].kind == Writer::kObject)
                collectObject(w, w.entries[collected].object);
        // A block of memory references names blocks of its own: listed too (and theirs), or
        // the elements would be written as "not in directory" and read back empty. Objects a
        // block of object references listed that way holds are written with it, as are
        // those a field's block holds.
        for (; scanned < w.entries.size(); ++scanned)
        {
            // Copied out: listing what the block names grows the entries.
            if (w.entries[scanned].kind != Writer::kMemory)
                continue;
            kqMetaField* kind = w.entries[scanned].elementKind;
            const void* address = w.entries[scanned].address;
            uint32_t size = w.entries[scanned].size;
            if (auto* ref = dynamic_cast<kqMemoryRefMetaField*>(kind))
            {
                // The elements are stepped over in memory, so the element size has to match the
                // in-memory reference value; other layouts are left alone.
                if (uint32_t ts = ref->computeTypeSize(); ts == sizeof(kqMemoryRefValue))
                    for (uint32_t i = 0; i < size / ts; ++i)
                    {
                        // Whatever lies between the old and the new end of the list was first
                        // named by an element of this block. A block already listed through a
                        // field is not marked. New entries have higher positions, so the same scan
                        // reaches them later and follows chains of blocks to their end.
                        size_t before = w.entries.size();
                        ref->collectReferences(static_cast<const uint8_t*>(address) + size_t(i) * ts, &w);
                        for (size_t k = before; k < w.entries.size(); ++k)
                            elementHeld.insert(k);
                    }
            }
            else if (dynamic_cast<kqObjectRefMetaField*>(kind) && elementHeld.count(scanned))
                for (uint32_t i = 0; i < size / sizeof(kqObject*); ++i)
                    if (kqObject* o = static_cast<kqObject* const*>(address)[i])
                        w.addReached(o);
        }
    }
    // The objects are serialised here for their side effects: w.collecting is still set, so
    // strings and classes are gathered while the bytes themselves are thrown away. The final bytes
    // are made later through the entries' writeContents and writeData.
    size_t objectCount = w.entries.size();
    std::vector<uint8_t> scratch;
    for (size_t j = 0; j < objectCount; ++j)
    {
        if (w.entries[j].kind != Writer::kObject)
            continue;
        kqObject* o = w.entries[j].object;
        // What its reader would refuse to make is not written (the file could not be read).
        if (!kqKQBMayMakeClass(o->getMeta()))
            return error = std::string("an object of class ") + o->getClassName() +
                           " cannot be written: binary files may not make objects of it",
                   kFailure;
        scratch.assign(o->computeSerializedSize(), 0);
        if (o->serialize(scratch.data(), scratch.size(), &w, w.swap) < 0)
            return error = std::string("an object of class ") + o->getClassName() + " cannot be written", kFailure;
        uint32_t t;
        // A serialised object begins with its class's position in the class table. It is in the
        // file's byte order, so it is turned back before being kept as a host number.
        memcpy(&t, scratch.data(), 4);
        w.entries[j].typeIndex = int32_t(w.swap ? rev32(t) : t);
    }
    // Indexed entries name the classes of the other file's entry and object.
    for (Writer::Entry& e : w.entries)
        if (e.kind == Writer::kIndexed)
        {
            // An entry without a known class gets -1, since position 0 is a real class.
            e.typeIndex = e.entryType ? w.classes.addWithParents(e.entryType) : -1;
            e.objectTypeIndex = e.objectType ? w.classes.addWithParents(e.objectType) : -1;
        }
    // Every class of the program is listed now; an object read blind is of its own class.
    w.blindBase = w.classes.entries.count;
    // Runs after the ordinary classes are complete, as blind classes are placed behind them in the
    // table: with 40 ordinary classes, the first blind one is number 40.
    for (Writer::Entry& e : w.entries)
        if (const kqKQBBlindObject* b = e.kind == Writer::kObject ? w.blindOf(e.object) : nullptr)
        {
            // The ancestor must already be listed, because the blind class's record names it as
            // parent and takes its stored fields from it.
            if (w.classes.indexOf(b->cls->known) < 0)
                return error = "an object read blind is no longer of its class's known ancestor", kFailure;
            e.typeIndex = w.addBlindClass(b->cls.get());
            for (const kqKQBBlindObject::Value& v : b->values)
                for (size_t i = 0; i < v.texts.size(); ++i)
                    if (!v.nulls[i])
                        w.pending.insert(v.texts[i]);
        }
    for (const Writer::Entry& e : w.entries)
    {
        if (!e.name.empty())
            w.pending.insert(e.name);
        // These kinds refer outside the file by name, so both names need a place in the string
        // table.
        if (e.kind == Writer::kExternal || e.kind == Writer::kExternalObject || e.kind == Writer::kInfo)
            w.pending.insert(e.directoryName), w.pending.insert(e.entryName);
    }
    for (Writer::Entry& e : w.entries)
        if (e.kind == Writer::kMemory && !e.elementKind->isPlainValue())
        {
            // The image is built into a buffer that is dropped; the call is made so that strings
            // inside the block's elements are gathered before the table is fixed. Blocks of plain
            // values have none and are skipped.
            std::vector<uint8_t> tmp;
            Out o{tmp, w.swap};
            if (!w.blockImage(e, o))
                return error = w.error, kFailure;
        }
    w.strings.assign(w.pending.begin(), w.pending.end());
    // Sorting makes string positions depend on the set of strings alone, not on the order in which
    // they were met.
    std::sort(w.strings.begin(), w.strings.end());
    // From here on strings are looked up rather than gathered, so whatever adds a string has to
    // run above this line.
    w.collecting = false;
    // Entry positions are stored as signed 32-bit numbers, which sets this limit.
    if (w.entries.size() > 0x7fffffff)
        return error = "too many entries", kFailure;

    // Entry records.
    std::vector<std::vector<uint8_t>> records;
    kqMemoryPool* temp = kqObjectPoolById(kqPoolId::kTemporary);
    // The file the entries' slots are given: this write is its codec.
    kqSmartPointer<kqKQBFile> slots;
    slots.adopt(kqKQBFile::instantiateFromPool(temp ? temp : kqObjectPoolById(kqPoolId::kDefault)));
    if (!slots.get())
        return error = "no memory for the file's working state", kFailure;
    // The codec is the local writer, which is declared earlier and so outlives slots.
    slots->_entryCodec = &w;
    // The entries are kept after their records are made, because a second loop asks the same
    // objects to write their contents.
    std::vector<kqSmartPointer<kqDirEntry>> made(w.entries.size());
    for (size_t j = 0; j < w.entries.size(); ++j)
    {
        const Writer::Entry& e = w.entries[j];
        kqSmartPointer<kqDirEntry>& entry = made[j];
        if (e.kind == Writer::kObject)
        {
            auto* oe = static_cast<kqObjectDirEntry*>(kqMetaObject::createInstance(kqObjectDirEntry::getClassMetaSafe(), temp));
            if (oe)
            {
                // Asking for the index is also what lists the pool, so this has to happen before
                // the pool table is built. Without pool tables the handle is -1.
                oe->_memoryPoolHandle = options.poolTables ? w.getMemoryPoolIndex(e.object->getMemoryPool()) : -1;
                oe->setRef(e.object);
            }
            entry.adopt(oe);
        }
        else if (e.kind == Writer::kMemory)
        {
            auto* me = static_cast<kqMemoryDirEntry*>(kqMetaObject::createInstance(kqMemoryDirEntry::getClassMetaSafe(), temp));
            if (me)
            {
                me->_memSize = int32_t(w.storedBlockSize(e));
                me->_memTypeIndex = w.kindPosition(e.elementKind);
                me->_refCounted = e.counted;
                // Elements widened in memory (references, names) are stored at 4 bytes and
                // aligned as a 32-bit writer aligns them: the file does not follow the host.
                bool widened = e.elementKind->computeTypeSize() != e.elementKind->getImageSize();
                // A block of references aligned to 8 in memory is stored as 4, one aligned to 2
                // stays 2, and a block of plain values aligned to 16 keeps its 16.
                me->_alignment = widened && e.alignment > 4 ? 4 : e.alignment;
                me->_memoryPoolHandle = -1;
            }
            entry.adopt(me);
        }
        else if (e.kind == Writer::kExternalObject)
        {
            auto* xe = static_cast<kqExternalObjectEntry*>(
                kqMetaObject::createInstance(kqExternalObjectEntry::getClassMetaSafe(), temp));
            if (xe)
            {
                xe->_resolveNamespace = e.directoryName.c_str();
                xe->_resolveName = e.entryName.c_str();
            }
            entry.adopt(xe);
        }
        else if (e.kind == Writer::kExternal)
        {
            auto* xe = static_cast<kqExternalDirEntry*>(
                kqMetaObject::createInstance(kqExternalDirEntry::getClassMetaSafe(), temp));
            if (xe)
            {
                xe->_directoryName = e.directoryName.c_str();
                xe->_entryName = e.entryName.c_str();
                // Only the names identify the target here, so no position is given.
                xe->_entryIndex = -1;
            }
            entry.adopt(xe);
        }
        else if (e.kind == Writer::kInfo)
        {
            auto* xe = static_cast<kqExternalInfoEntry*>(
                kqMetaObject::createInstance(kqExternalInfoEntry::getClassMetaSafe(), temp));
            if (xe)
            {
                // For this kind the writer's entry carries the key in entryName and the
                // information object's name in directoryName.
                xe->_key = e.entryName.c_str();
                xe->_infoName = e.directoryName.c_str();
                xe->_directoryIndex = e.directoryIndex;
            }
            entry.adopt(xe);
        }
        else if (e.kind == Writer::kIndexed)
        {
            auto* xe = static_cast<kqExternalIndexedEntry*>(
                kqMetaObject::createInstance(kqExternalIndexedEntry::getClassMetaSafe(), temp));
            if (xe)
            {
                xe->_directoryIndex = e.directoryIndex;
                xe->_entryIndex = e.entryIndex;
                xe->_entryTypeIndex = e.typeIndex;
                xe->_objectTypeIndex = e.objectTypeIndex;
            }
            entry.adopt(xe);
        }
        else
            entry.adopt(static_cast<kqDirEntry*>(kqMetaObject::createInstance(kqDirEntry::getClassMetaSafe(), temp)));
        // One test serves all the branches above: a failed creation reaches here as an empty
        // pointer, whichever class was asked for.
        if (!entry.get())
            return error = "no memory for an entry", kFailure;
        if (!e.name.empty())
            entry->_name = e.name.c_str();
        // The position, the preparation and the count come before serialising, because the record
        // is made from the entry's state at that moment. Contents are written in a later loop,
        // once all the entries have been counted.
        entry->_index = int32_t(j);
        entry->prepareWriteEntry(slots.get());
        if (entry->countForWrite(slots.get()) != kSuccess)
            return error = w.error.empty() ? "an entry cannot be counted" : w.error, kFailure;
        std::vector<uint8_t> r(entry->computeSerializedSize());
        if (entry->serialize(r.data(), r.size(), &w, w.swap) < 0)
            return error = "an entry cannot be written", kFailure;
        records.push_back(std::move(r));
    }
    // Alike records are written once while their number fits the 16-bit index table.
    std::vector<uint32_t> index(records.size());
    std::vector<uint32_t> unique;
    bool shared = options.shareEntries;
    if (shared)
    {
        std::map<std::vector<uint8_t>, uint32_t> seen;
        for (size_t i = 0; i < records.size(); ++i)
        {
            // For records A, B, A this leaves unique as 0, 1 and index as 0, 1, 0. Records match
            // on their whole bytes, and positions are given out in order of first appearance.
            auto [it, fresh] = seen.emplace(records[i], uint32_t(unique.size()));
            if (fresh)
                unique.push_back(uint32_t(i));
            index[i] = it->second;
        }
        // Exceeding the limit is not an error: the file falls back to one record per entry and has
        // no index table.
        if (unique.size() > std::min<uint32_t>(options.maxSharedRecords, 0xFFFF))
            shared = false;
    }
    if (!shared)
    {
        // A sharing attempt that was given up has left a partial list behind, so both lists are
        // rebuilt from the start.
        unique.clear();
        for (size_t i = 0; i < records.size(); ++i)
            unique.push_back(uint32_t(i)), index[i] = uint32_t(i);
    }

    // Object and memory sections, through each entry's write slots in position order.
    for (size_t j = 0; j < made.size(); ++j)
        if (made[j]->writeContents(slots.get()) != kSuccess || made[j]->writeData(slots.get()) != kSuccess)
            return error = w.error.empty() ? "an entry cannot be written" : w.error, kFailure;
    std::vector<uint8_t>& objects = w.objectsOut;
    std::vector<uint8_t>& memory = w.memoryOut;
    uint32_t memoryCount = w.memoryCount;
    // Contents can record an error in the writer without returning failure, so it is tested once
    // more before the buffers are used.
    if (!w.error.empty())
        return error = w.error, kFailure;

    // Tables.
    std::vector<uint8_t> strTable, mfTable, moTable, depTable, hnTable, poolTable, entryBuf, indexBuf;
    {
        Out o{strTable, w.swap};
        // The 8 covers the size and count words, and each string adds a 4-byte length, its
        // characters and a terminator. Strings "ab" and "c" give 8 + 7 + 6 = 21.
        uint32_t size = 8;
        for (const std::string& s : w.strings)
            size += 4 + uint32_t(s.size()) + 1;
        o.u32(size);
        o.u32(uint32_t(w.strings.size()));
        for (const std::string& s : w.strings)
        {
            o.u32(uint32_t(s.size()) + 1);
            o.text(s.c_str(), s.size() + 1);
        }
    }
    {
        Out o{mfTable, w.swap};
        // The fixed records come first and the names after them, in the same order, so the nth
        // name belongs to the nth record.
        for (kqMetaField* k : w.kinds)
        {
            o.u32(uint32_t(strlen(k->getClassName())) + 1);
            o.u32(1);
            o.u32(0);
        }
        for (kqMetaField* k : w.kinds)
            o.text(k->getClassName(), strlen(k->getClassName()) + 1);
    }
    // Fields that kqObject itself declares are left out of the class records' field lists but
    // still counted in each class's total.
    int32_t baseFields = kqObject::getClassMetaSafe()->getMetaFieldCount();
    {
        Out o{moTable, w.swap};
        std::vector<uint8_t> parts;
        Out po{parts, w.swap};
        // Blind classes were numbered from the old count, so a class added since would shift them
        // and make the entries point at the wrong records.
        if (w.classes.entries.count != w.blindBase)
            return error = "the class table grew while the objects were written", kFailure;
        std::string tooWide; // a field the table's 16-bit size cannot give
        // One class record and its variable part; a blind class adds its chain's fields to
        // those its known ancestor stores.
        auto writeClass = [&](const char* name, int32_t parent, kqMetaObject* m,
                              const std::vector<kqKQBBlindClass::Field>& extra)
        {
            std::vector<kqMetaField*> fields;
            int32_t nonStatic = 0;
            for (int32_t i = baseFields; i < m->getMetaFieldCount(); ++i)
            {
                kqMetaField* f = m->getIndexedMetaField(i);
                // The total counts all non-static fields, including those not stored, so it can be
                // larger than the number of fields listed.
                nonStatic += f->getStatic() ? 0 : 1;
                if (storedField(f))
                    fields.push_back(f);
            }
            // Length with terminator, rounded up to even so that the 16-bit field data after the
            // name stays aligned: "abc" takes 4 bytes, and "ab" takes 3 plus one zero.
            uint32_t nameLength = (uint32_t(strlen(name)) + 2) & ~1u;
            o.u32(nameLength);
            o.u32(1);
            o.u32(0);
            o.u32(uint32_t(fields.size() + extra.size()));
            // A class without a parent passes -1, written as 0xFFFFFFFF.
            o.u32(uint32_t(parent));
            o.u32(uint32_t(baseFields + nonStatic + int32_t(extra.size())));
            po.text(name, strlen(name) + 1);
            po.zeros(nameLength - strlen(name) - 1);
            for (kqMetaField* f : fields)
            {
                po.u16(uint16_t(w.kindPosition(f)));
                po.u16(uint16_t(f->_internalIndex));
                // The size the 32-bit writer gives: the field's size in its memory.
                uint32_t tableSize = kqKQBTableSize(f);
                // Only noted here, as the lambda cannot end the build; the test after the class
                // loops does. If several fields are too wide, the last one is named.
                if (tableSize > 0xffff)
                    tooWide = std::string(m->getName()) + "->" + f->name();
                po.u16(uint16_t(tableSize));
            }
            for (size_t k = 0; k < extra.size(); ++k)
            {
                po.u16(uint16_t(w.kindPosition(extra[k].kind)));
                // Values of a blind class are numbered after its known ancestor's fields: with 12
                // of those, the first is 12 and the next 13.
                po.u16(uint16_t(m->getMetaFieldCount() + int32_t(k)));
                uint32_t tableSize = kqKQBTableSizeOfImage(extra[k].kind, extra[k].size);
                if (tableSize > 0xffff)
                    tooWide = std::string(name) + " (a value of an object read blind)";
                po.u16(uint16_t(tableSize));
            }
        };
        for (int32_t c = 0; c < w.classes.entries.count; ++c)
        {
            kqMetaObject* m = w.classes.entries[c];
            writeClass(m->getName(), m->_parent ? w.classes.indexOf(m->_parent) : -1, m, {});
        }
        for (const kqKQBBlindClass* b : w.blindClasses)
        {
            std::vector<kqKQBBlindClass::Field> extra;
            b->fields(extra);
            // The parent is the nearest blind class if there is one, otherwise the known ancestor,
            // which is the class whose own fields are listed ahead of the extra ones.
            writeClass(b->name.c_str(), b->parent ? w.blindIndex[b->parent.get()] : w.classes.indexOf(b->known), b->known,
                       extra);
        }
        if (!tooWide.empty())
            return error = "field " + tooWide + " is larger in memory than the class table can say", kFailure;
        // The variable parts follow all the fixed records, so a class's six-word record can be
        // found by position: class n starts 24 * n bytes into the table.
        moTable.insert(moTable.end(), parts.begin(), parts.end());
    }
    // The external directory and dependency tables.
    std::vector<uint8_t> extTable;
    bool hasExternal = false, hasDependencies = false;
    if (writeOutsideTables(w, directory, options, extTable, depTable, hasExternal, hasDependencies, error) != kSuccess)
        return kFailure;
    if (!w.hashNames.empty())
    {
        Out o{hnTable, w.swap};
        // The 12 covers the three leading words. One name "ab" adds 4 for its hash and 3 for its
        // text, giving 19. All the hashes come first, then the texts in the same order.
        uint32_t size = 12;
        for (auto& [k, v] : w.hashNames)
            size += 4 + uint32_t(v.size()) + 1;
        o.u32(size);
        o.u32(1);
        o.u32(uint32_t(w.hashNames.size()));
        for (auto& [k, v] : w.hashNames)
            o.u32(k);
        for (auto& [k, v] : w.hashNames)
            o.text(v.c_str(), v.size() + 1);
    }
    if (options.poolTables)
    {
        Out o{poolTable, w.swap};
        uint32_t size = 8;
        // A pool without a name is written as an empty string, so it keeps its place and later
        // positions do not shift.
        for (kqMemoryPool* p : w.pools)
            size += uint32_t(strlen(p->getName() ? p->getName() : "")) + 1;
        o.u32(size);
        o.u32(uint32_t(w.pools.size()));
        for (kqMemoryPool* p : w.pools)
        {
            const char* n = p->getName() ? p->getName() : "";
            o.text(n, strlen(n) + 1);
        }
        // A second block with its own size word maps each pool number to itself; for three pools
        // its size is 16.
        o.u32(4 + 4 * uint32_t(w.pools.size()));
        for (size_t i = 0; i < w.pools.size(); ++i)
            o.u32(uint32_t(i));
    }
    for (uint32_t u : unique)
        entryBuf.insert(entryBuf.end(), records[u].begin(), records[u].end());
    if (shared)
    {
        Out o{indexBuf, w.swap};
        // Two words and then 16 bits per entry, so five entries take 18 bytes. Entry positions
        // stay the same as without sharing; only the stored records are fewer.
        o.u32(8 + 2 * uint32_t(index.size()));
        o.u32(uint32_t(index.size()));
        for (uint32_t v : index)
            o.u16(uint16_t(v));
    }

    // Header, then the sections in file order.
    Out h{bytes, w.swap};
    uint32_t objectRecords = 0;
    // Counted from the entries rather than from the records, since several objects may share one
    // record.
    for (const Writer::Entry& e : w.entries)
        objectRecords += e.kind == Writer::kObject ? 1 : 0;
    // Twelve words make up the header, each section's size paired with its count. The magic is the
    // eleventh, at byte 40, which is where kqKQBIsHeader looks for it.
    h.u32(uint32_t(entryBuf.size()));
    h.u32(uint32_t(unique.size()));
    h.u32(uint32_t(moTable.size()));
    h.u32(uint32_t(w.classes.entries.count + int32_t(w.blindClasses.size())));
    h.u32(uint32_t(objects.size()));
    h.u32(objectRecords);
    h.u32(uint32_t(memory.size()));
    h.u32(memoryCount);
    h.u32(uint32_t(mfTable.size()));
    h.u32(uint32_t(w.kinds.size()));
    h.u32(kqKQBFormat::kMagic);
    // A table that is not present adds no bytes to the file, so its flag is what tells a reader
    // whether to expect it.
    h.u32(kqKQBFormat::kVersion | kqKQBFormat::kFlagInfo | (shared ? kqKQBFormat::kFlagShared : 0) |
          (options.poolTables ? kqKQBFormat::kFlagPools : 0) | (hasDependencies ? kqKQBFormat::kFlagDependencies : 0) |
          (w.hashNames.empty() ? 0 : kqKQBFormat::kFlagHandleNames) | (hasExternal ? kqKQBFormat::kFlagExternal : 0));
    // The list gives the file order; tables that were not filled are empty and add nothing.
    for (auto* part : {&strTable, &mfTable, &moTable, &extTable, &depTable, &hnTable, &poolTable, &entryBuf, &indexBuf})
        bytes.insert(bytes.end(), part->begin(), part->end());
    h.u32(uint32_t(infoPlace));
    bytes.insert(bytes.end(), objects.begin(), objects.end());
    bytes.insert(bytes.end(), memory.begin(), memory.end());
    // Reports the number of entries, not of records, so sharing does not change it.
    if (options.positionsWritten)
        *options.positionsWritten = uint32_t(w.entries.size());
    return kSuccess;
}

kqResult kqKQBWriteFile(kqObjectDirectory* directory, const char* path, const kqKQBWriteOptions& options,
                        std::string& error)
{
    std::vector<uint8_t> bytes;
    if (!path)
        return error = "no path", kFailure;
    // A copy, so the caller's options stay as they were. The path is filled in only if the caller
    // has not set one of its own.
    kqKQBWriteOptions named = options;
    if (!named.path)
        named.path = path;
    // The whole file is built in memory first, so a failed build does not touch the path.
    if (kqKQBBuildFile(directory, named, bytes, error) != kSuccess)
        return kFailure;
    // Past a file-size limit the write fails and its temporary file goes, not the process.
    kqIgnoreFileSizeSignal();
    return kqKQZWriteBytes(path, bytes, error);
}

bool kqKQBIsHeader(const void* bytes, size_t count, bool* otherOrder)
{
    // 44 bytes reach just past the magic word at offset 40, so a caller can test a file from a
    // short first read.
    if (!bytes || count < 44)
        return false;
    uint32_t word;
    memcpy(&word, static_cast<const uint8_t*>(bytes) + 40, 4);
    // Set before the magic is confirmed, so it has meaning only when the function returns true.
    // Bytes that match in neither order also set it to true.
    if (otherOrder)
        *otherOrder = word != kqKQBFormat::kMagic;
    return word == kqKQBFormat::kMagic || rev32(word) == kqKQBFormat::kMagic;
}

} // namespace Vyx::Core
