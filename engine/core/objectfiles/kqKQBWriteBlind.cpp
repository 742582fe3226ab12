// Objects read blind, written again: their classes after the program's, and the values
// they keep beyond their known ancestor's, as the file they came from stored them.
#include "engine/core/objectfiles/kqKQBWriterState.h"

namespace Vyx::Core::kqKQBWrite
{

int32_t Writer::addBlindClass(const kqKQBBlindClass* c)
{
    if (auto it = blindIndex.find(c); it != blindIndex.end())
        return it->second;
    if (c->parent)
        addBlindClass(c->parent.get());
    int32_t at = blindBase + int32_t(blindClasses.size());
    blindClasses.push_back(c);
    blindIndex.emplace(c, at);
    return at;
}

// A blind object's values beyond its known ancestor's, as the file stores them.
void Writer::blindValues(const kqKQBBlindObject& b, Out& out)
{
    std::vector<kqKQBBlindClass::Field> fields;
    b.cls->fields(fields);
    for (size_t k = 0; k < fields.size(); ++k)
    {
        const kqKQBBlindClass::Field& f = fields[k];
        const kqKQBBlindObject::Value* v = k < b.values.size() ? &b.values[k] : nullptr;
        size_t start = out.b.size();
        uint32_t words = f.size / 4;
        if (dynamic_cast<kqStringMetaField*>(f.kind))
            for (uint32_t i = 0; i < words; ++i)
                out.u32(uint32_t(v && i < v->texts.size() && !v->nulls[i] ? insertString(v->texts[i].c_str()) : -1));
        else if (dynamic_cast<kqObjectRefMetaField*>(f.kind))
            for (uint32_t i = 0; i < words; ++i)
                out.u32(uint32_t(v && i < v->objects.size() && v->objects[i] ? findEntry(v->objects[i]) : -1));
        else if (f.kind->isPlainValue() && v && v->bytes.size() == f.size)
        {
            out.b.insert(out.b.end(), v->bytes.begin(), v->bytes.end());
            if (swap)
                kqKQBSwapStoredValue(f.kind, out.b.data() + start, f.size);
        }
        else if (dynamic_cast<kqVectorMetaField*>(f.kind) && words >= 2)
        {
            const kqKQBBlindObject::Block* kb = v && !v->blocks.empty() ? &v->blocks[0] : nullptr;
            int32_t at = kb && kb->block ? findEntry(kb->block) : -1;
            out.u32(uint32_t(at));
            out.u32(at >= 0 ? v->count : 0);
        }
        else if (dynamic_cast<kqMemoryRefMetaField*>(f.kind))
            for (uint32_t i = 0; i < words; ++i)
            {
                const kqKQBBlindObject::Block* kb = v && i < v->blocks.size() ? &v->blocks[i] : nullptr;
                int32_t at = -1;
                if (kb && kb->block)
                    at = findEntry(kb->block);
                else if (kb && kb->onlyPool)
                    at = -2 - getMemoryPoolIndex(kb->onlyPool);
                out.u32(uint32_t(at));
            }
        else if (dynamic_cast<kqHandleMetaField*>(f.kind))
            for (uint32_t i = 0; i < words; ++i)
            {
                uint32_t hash = 0;
                if (v && v->bytes.size() >= 4 * size_t(i + 1))
                    memcpy(&hash, v->bytes.data() + 4 * i, 4);
                if (v && i < v->texts.size() && !v->nulls[i])
                    recordHashName(hash, v->texts[i].c_str());
                out.u32(hash);
            }
        else if (dynamic_cast<kqRawRefMetaField*>(f.kind))
            for (uint32_t i = 0; i < words; ++i)
                out.u32(uint32_t(v && i < v->texts.size() && !v->nulls[i] ? findEntry(&v->texts[i]) : -1));
        else if (auto* compound = dynamic_cast<kqCompoundMetaField*>(f.kind); compound && v && !v->memory.empty())
        {
            uint32_t ts = compound->computeTypeSize(), ss = compound->getImageSize();
            out.b.resize(start + round4(f.size));
            for (uint32_t i = 0; ts && ss && (i + 1) * ss <= f.size && size_t(i + 1) * ts <= v->memory.size(); ++i)
                if (compound->writeRawFieldMem(v->memory.data() + size_t(i) * ts, out.b.data() + start + size_t(i) * ss,
                                               this, swap) < 0)
                    error = "a value of an object read blind cannot be written";
        }
        else if (dynamic_cast<kqRefMetaField*>(f.kind))
            for (uint32_t i = 0; i < words; ++i)
                out.u32(uint32_t(-1));
        out.zeros(start + round4(f.size) - out.b.size());
    }
}

// The blocks, raw addresses, strings and objects a blind object's values name.
void Writer::collectBlind(const kqKQBBlindObject& b)
{
    std::vector<kqKQBBlindClass::Field> fields;
    b.cls->fields(fields);
    for (size_t k = 0; k < b.values.size(); ++k)
    {
        const kqKQBBlindObject::Value& v = b.values[k];
        for (kqObject* o : v.objects)
            if (o)
                addReached(o);
        for (const kqKQBBlindObject::Block& kb : v.blocks)
        {
            if (kb.onlyPool)
                getMemoryPoolIndex(kb.onlyPool);
            if (!kb.block || !kb.kind)
                continue;
            auto* ref = dynamic_cast<kqObjectRefMetaField*>(kb.kind);
            addMemory(kb.block, kb.bytes, kb.kind, kb.alignment, ref && ref->counted());
            if (uint32_t ts = kb.kind->computeTypeSize(); ref && ts == sizeof(kqObject*))
                for (uint32_t i = 0; i < kb.bytes / ts; ++i)
                    if (kqObject* o = static_cast<kqObject* const*>(kb.block)[i])
                        addReached(o);
        }
        if (k >= fields.size())
            continue;
        if (dynamic_cast<kqRawRefMetaField*>(fields[k].kind))
            for (size_t i = 0; i < v.texts.size(); ++i)
                if (!v.nulls[i])
                    if (int32_t at = addPointer(&v.texts[i]); at >= 0)
                        entries[size_t(at)].name = v.texts[i];
        if (uint32_t ts = fields[k].kind->computeTypeSize(); !v.memory.empty() && ts)
            for (size_t at = 0; at + ts <= v.memory.size(); at += ts)
                fields[k].kind->collectReferences(v.memory.data() + at, this);
    }
}

} // namespace Vyx::Core::kqKQBWrite
