// Reading a binary object file's class table: its classes matched by name to this
// program's, its fields by position, and the sizes records hold them at.
#include "engine/core/objectfiles/kqKQBReaderState.h"

namespace Vyx::Core::kqKQBRead
{

// Which size the table gives its fields: the kinds whose two sizes differ tell (a memory
// reference 8 or 4, a vector 12 or 8, a handle 4 or 8); a table telling both is refused.
// A table none of whose fields tells reads alike either way. What does not fit the
// table is left to readClasses to refuse.
bool Reader::chooseSizes(const uint8_t* table, uint32_t size, uint32_t count)
{
    Cursor r{table, size, 0, swap};
    Cursor v{table, size, size_t(count) * 24, swap};
    bool table32 = false, image = false;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t w[6] = {};
        for (uint32_t& x : w)
            r.u32(x);
        if (!v.take(w[0]) || uint64_t(w[3]) * 6 > v.n - v.at)
            break;
        for (uint32_t k = 0; k < w[3]; ++k)
        {
            uint16_t type = 0, internal = 0, bytes = 0;
            v.u16(type), v.u16(internal), v.u16(bytes);
            int vote = kqKQBSizeVote(type < kinds.size() ? kinds[type] : nullptr, bytes);
            table32 = table32 || vote > 0;
            image = image || vote < 0;
        }
    }
    if (table32 && image)
        return fail("the class table gives some fields their size in memory and others their size in records");
    tableSizes = !image;
    return true;
}

bool Reader::readClasses(const uint8_t* table, uint32_t size, uint32_t count)
{
    if (uint64_t(count) * 24 > size)
        return fail("the class table's count does not fit its size");
    if (!chooseSizes(table, size, count))
        return false;
    Cursor r{table, size, 0, swap};
    Cursor v{table, size, size_t(count) * 24, swap};
    classes.resize(count);
    std::vector<int32_t> extra(count, 0);
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t w[6] = {};
        for (uint32_t& x : w)
            r.u32(x);
        FileClass& c = classes[i];
        const uint8_t* nameBytes = v.take(w[0]);
        const char* name = textIn(nameBytes, w[0]);
        if (!name)
            return fail("a class name runs past the class table");
        c.parent = int32_t(w[4]);
        if (c.parent != -1 && (c.parent < 0 || uint32_t(c.parent) >= i))
            return fail(std::string("class ") + name + " names a parent that does not come before it");
        c.stored = w[3];
        if (uint64_t(c.stored) * 6 > v.n - v.at)
            return fail(std::string("the fields of class ") + name + " run past the class table");
        c.meta = kqFindMetaObject(name);
        if (!c.meta && !options->blindObjects)
            return fail("kqKQBFile::readFile(" + path + ") - file contains a reference to class " + name +
                        " which does not exist in this linked executable\nIf you want to load it anyways, try to "
                        "put blindObjects = true in the CORE section of your quorin.xml");
        if (!c.meta && version < 8)
            return fail(std::string("class ") + name + " of a file of format version " + std::to_string(version) +
                        " cannot be read blind");
        if (!c.meta)
        {
            // A class this program lacks: its objects are read as its nearest known
            // ancestor, with the values the ancestor stores; its own values are skipped.
            // The description lives in this read only: no class is registered for it.
            blindFields += c.stored;
            if (++blindClasses > options->maxBlindClasses || blindFields > options->maxBlindFields)
                return fail(std::string("class ") + name +
                            " is one of too many unknown classes or fields of this file to read blind");
            int32_t a = c.parent;
            while (a >= 0 && !classes[size_t(a)].meta)
                a = classes[size_t(a)].parent;
            if (a < 0)
                return fail(std::string("class ") + name + " names no class of this program as its parent, so it cannot be read blind");
            kqMetaObject* parent = classes[size_t(a)].meta;
            if (parent->hasProperty(kqMetaObject::kAbstract))
                return fail("kqKQBFile::readFile(" + path + ") - file contains a reference to class " + name +
                            " which cannot be instantiated.\nIts parent (" + parent->getName() +
                            ") is an abstract class, so there is no way to give " + name + " a correct default behavior.");
            c.readAs = parent;
            c.ancestor = a;
            const FileClass& up = classes[size_t(c.parent)];
            if (c.stored < up.stored)
                return fail(std::string("class ") + name + " stores fewer fields than its parent, so it cannot be read blind");
            c.blind = std::make_shared<kqKQBBlindClass>();
            c.blind->name = name;
            c.blind->parent = up.blind;
            c.blind->known = parent;
            c.blindFrom = classes[size_t(a)].stored;
        }
        else
            c.readAs = c.meta;
        std::vector<kqMetaField*> running;
        {
            kqMetaObject* as = c.readAs;
            c.mayMake = kqKQBMayMakeClass(as);
            for (int32_t f = 0; f < as->getMetaFieldCount(); ++f)
            {
                kqMetaField* field = as->getIndexedMetaField(f);
                if (storedField(field))
                    running.push_back(field);
                kqMetaField* kind = nullptr;
                bool vector = false;
                if (auto* m = dynamic_cast<kqMemoryRefMetaField*>(field))
                    kind = m->_memType;
                else if (auto* v = dynamic_cast<kqVectorMetaField*>(field))
                    kind = v->_memType, vector = true;
                else
                    continue;
                c.blockFields.push_back(
                    {field, vector, kindOf(kind ? kind : kqCharMetaField::getGenericMetaFieldSafe())});
            }
        }
        int32_t s = int32_t(running.size());
        extra[i] = c.meta && s > int32_t(c.stored) ? s - int32_t(c.stored) : 0;
        const FileClass* known = c.meta ? nullptr : &classes[size_t(c.ancestor)];
        int32_t previous = -1;
        for (uint32_t k = 0; k < c.stored; ++k)
        {
            uint16_t type = 0, internal = 0, tableBytes = 0;
            v.u16(type), v.u16(internal), v.u16(tableBytes);
            kqMetaField* kind = type < kinds.size() ? kinds[type] : nullptr;
            // Records hold each value at its image size, whichever size the table gives.
            uint32_t bytes = kqKQBImageBytes(kind, tableBytes, tableSizes);
            if (bytes == UINT32_MAX)
                return fail(std::string("field ") + std::to_string(k) + " of class " + name + " has a size (" +
                            std::to_string(tableBytes) + ") that is not whole values of its kind");
            uint32_t part = (bytes + 3) & ~3u;
            c.partBytes.push_back(part);
            c.inlineText.push_back(version < 8 && kind && kqKQBHoldsText(kind));
            c.variable = c.variable || c.inlineText.back();
            c.storedKind.push_back(kind);
            c.storedSize.push_back(bytes);
            if (c.blind && k >= classes[size_t(c.parent)].stored)
                c.blind->own.push_back({c.storedKind.back(), bytes});
            c.recordBytes += part;
            // The nearest ancestor whose stored fields all come before value k.
            int32_t a = int32_t(i);
            while (a >= 0 && k < classes[size_t(a)].stored && classes[size_t(a)].parent >= 0)
                a = classes[size_t(a)].parent;
            int32_t target = int32_t(k) + extra[size_t(a)];
            // A blind class's values go where its known ancestor's went; its own ones nowhere.
            if (known)
                target = k < known->targetOf.size() ? known->targetOf[k] : -1;
            if (!c.meta && !kind)
                return fail(std::string("class ") + name + " has a field of a kind this program lacks, so it cannot be read blind");
            bool match = target >= 0 && target < s && target > previous && kind && !unsafeKind(running[size_t(target)]) &&
                         kindOf(running[size_t(target)]) == kind &&
                         running[size_t(target)]->getImageSize() == bytes;
            c.keep.push_back(match);
            c.targetOf.push_back(match ? target : -1);
            if (match)
            {
                c.ordinals.push_back(uint16_t(target));
                previous = target;
            }
        }
        if (c.recordBytes > 0x7fffffff)
            return fail("a class's records are too large");
    }
    return true;
}

} // namespace Vyx::Core::kqKQBRead
