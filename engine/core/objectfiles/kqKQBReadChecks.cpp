// What a binary object file may hold, checked while it is read: classes files may make,
// containers whose counts fit their blocks, typed lists holding their class, blocks that never
// name themselves.
#include "engine/core/objectfiles/kqKQBReaderState.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Core
{

namespace kqKQBRead
{

// Containers index their blocks by the counts they hold: a list's count and capacity, a
// table's two arrays, must fit the blocks the file gave them. One that does not is made
// consistent (a list covers exactly its block, a table lets both arrays go) so that it can
// be released.
bool containerFits(kqObject* object)
{
    kqMetaObject* meta = object->getMeta();
    if (meta->isOfType(kqDataList::getClassMetaSafe()))
    {
        auto* list = static_cast<kqDataList*>(object);
        uint64_t room = list->_data._block ? list->_data._size : 0;
        int32_t element = list->getElementSize();
        if (list->_count >= 0 && list->_capacity >= list->_count && element > 0 &&
            uint64_t(list->_capacity) * uint64_t(element) <= room)
            return true;
        list->_count = list->_capacity = element > 0 ? int32_t(room / uint64_t(element)) : 0;
        return false;
    }
    if (meta->isOfType(kqHashTable::getClassMetaSafe()))
    {
        auto* keys = dynamic_cast<kqMemoryRefMetaField*>(meta->getField("_keys"));
        auto* values = dynamic_cast<kqMemoryRefMetaField*>(meta->getField("_values"));
        if (!keys || !values || !keys->_memType || !values->_memType)
            return false;
        uint32_t ks = keys->_memType->computeTypeSize(), vs = values->_memType->computeTypeSize();
        kqMemoryRefValue* k = keys->value(object);
        kqMemoryRefValue* v = values->value(object);
        uint32_t kb = k->_block ? k->_size : 0, vb = v->_block ? v->_size : 0;
        auto* table = static_cast<kqHashTable*>(object);
        if (ks && vs && kb % ks == 0 && vb % vs == 0 && kb / ks == vb / vs && table->getCount() >= 0 &&
            uint32_t(table->getCount()) <= kb / ks)
            return true;
        keys->releaseElements(k, 0);
        values->releaseElements(v, 0);
        k->freeBlock();
        v->freeBlock();
        table->_hashItemCount = 0;
        return false;
    }
    return true;
}

// A typed object list's users take its items as its element class: an item of another
// class the file put in one (anywhere in its block, as a count set later shows them all) is
// let go of, with the reference its slot took when the list counts them.
void Reader::dropMistypedItems(uint32_t p, kqObject* object)
{
    if (!object->isOfType(kqDataList::getClassMetaSafe()))
        return;
    auto* list = static_cast<kqDataList*>(object);
    kqMetaObject* element = list->getElementType();
    if (!element || element == kqObject::getClassMetaSafe() || list->getElementSize() != int32_t(sizeof(kqObject*)))
        return;
    auto* data = dynamic_cast<kqMemoryRefMetaField*>(object->getMeta()->getField("_data"));
    auto* kind = data ? dynamic_cast<kqObjectRefMetaField*>(data->_memType) : nullptr;
    auto** items = static_cast<kqObject**>(list->getData());
    if (!kind || !items)
        return;
    for (int32_t k = 0; k < list->_capacity; ++k)
        if (kqObject* item = items[k]; item && !item->isOfType(element))
        {
            kqReportHandler::reportWarning("kqb: %s: item %d of entry %u is a %s, not the class a %s holds",
                                           path.c_str(), k, p, item->getClassName(), object->getClassName());
            items[k] = nullptr;
            if (kind->counted())
                kqReleaseObject(item);
        }
}

// Pools, queues and the lists of address pairs keep state no file may set.
bool uncheckedContainer(kqMetaObject* meta)
{
    return kqKQZ::isUncheckedContainer(meta) && !meta->isOfType(kqHashTable::getClassMetaSafe());
}

// Blocks whose elements name each other in a circle (or a block itself) are refused.
bool Reader::noCircles()
{
    std::unordered_map<uint32_t, std::vector<uint32_t>> next;
    for (auto [from, to] : namings)
        if (from != UINT32_MAX)
            next[from].push_back(to);
    std::unordered_map<uint32_t, uint8_t> state; // 1 being walked, 2 done
    for (auto& [start, ignored] : next)
    {
        if (state[start])
            continue;
        std::vector<std::pair<uint32_t, size_t>> walk{{start, 0}};
        state[start] = 1;
        while (!walk.empty())
        {
            auto& [at, i] = walk.back();
            auto found = next.find(at);
            if (found == next.end() || i == found->second.size())
            {
                state[at] = 2;
                walk.pop_back();
                continue;
            }
            uint32_t to = found->second[i++];
            if (state[to] == 1)
                return fail("memory block " + std::to_string(at) + " names block " + std::to_string(to) +
                            ", which names it back");
            if (!state[to])
            {
                state[to] = 1;
                walk.emplace_back(to, 0);
            }
        }
    }
    return true;
}

} // namespace kqKQBRead

bool kqKQBMayMakeClass(kqMetaObject* meta)
{
    return kqKQXFile::mayMakeClass(meta) && !kqKQBRead::uncheckedContainer(meta);
}

} // namespace Vyx::Core
