// kq dump FILE: the objects of an object file in directory order, with every stored field,
// then the file's dependencies and memory blocks. The text is stable for golden tests.
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/containers/kqDataList.h"
#include "engine/core/containers/kqHashTable.h"

#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "tools/kq/kqCommandTable.h"
#include "tools/kq/kqCommands.h"
#include "tools/kq/kqKQZCommand.h"
#include "tools/kq/kqObjectFileCommands.h"

namespace Vyx::Tools
{

using namespace Vyx::Core;

namespace
{

// An object by its place in the directory, else by class.
std::string refText(kqObjectDirectory* d, kqObject* target)
{
    // The same text stands for an empty directory slot in commandDump's object lines.
    if (!target)
        return "(null)";
    // The index found here is the number commandDump prints after "object", so a reference can be
    // followed to its own entry in the output.
    for (int32_t i = 0; i < d->getObjectCount(); ++i)
        if (d->getObject(i) == target)
        {
            // An unnamed object shows its index alone: slot 3 named hull gives object 3 "hull",
            // without a name just object 3.
            const char* name = d->getObjectName(i).getText();
            return "object " + std::to_string(i) + (name && *name ? " \"" + kqEscaped(name) + "\"" : "");
        }
    // A target outside this directory has no index to show. Its class stands in, not its address,
    // which could change from run to run and break golden output.
    return std::string("<") + target->getClassName() + ">";
}

// Blocks longer than this show their first elements and how many more there are.
constexpr uint32_t kShownElements = 16;

// One element of a typed block: objects by their place and name, handles by name, values as text.
std::string elementText(kqObjectDirectory* d, kqMetaField* kind, const void* at)
{
    // Without a known element type the value can't be read, but the caller still gets one "?" per
    // element and a true count.
    if (!kind)
        return "?";
    // The element is a slot holding a pointer, so it is dereferenced once to reach the object.
    if (dynamic_cast<kqObjectRefMetaField*>(kind))
        return refText(d, *static_cast<kqObject* const*>(at));
    kqStringRef text = kind->toText(at, nullptr);
    return text.c_str() ? kqEscaped(text.c_str()) : "(none)";
}

// "N what: a, b, ... (and M more)", each element's text from its index.
template <class Text>
std::string listed(uint32_t count, const char* what, Text text)
{
    // With 18 elements the line is "18 elements: ", sixteen texts, then ", ... (2 more)". With
    // none it is just "0 elements", without a colon.
    std::string line = std::to_string(count) + " " + what;
    for (uint32_t i = 0; i < count && i < kShownElements; ++i)
        line += (i ? ", " : ": ") + text(i);
    if (count > kShownElements)
        line += ", ... (" + std::to_string(count - kShownElements) + " more)";
    return line;
}

std::string bytesText(const void* block, uint32_t size)
{
    // A null block counts as 0 bytes whatever size says, so the lambda never reads through it.
    const auto* bytes = static_cast<const uint8_t*>(block);
    return listed(block ? size : 0, "bytes", [&](uint32_t i) {
        // Two hex digits and the terminating zero fit in this buffer.
        char hex[4];
        snprintf(hex, sizeof hex, "%02x", bytes[i]);
        return std::string(hex);
    });
}

std::string elementsText(kqObjectDirectory* d, kqMetaField* kind, const void* block, uint32_t count,
                         uint32_t size)
{
    // A zero element size would put every element at the same address, so it is treated like a
    // missing block.
    if (!block || !size)
        return "0 elements";
    return listed(count, "elements", [&](uint32_t i) {
        // The index is widened before multiplying so that the offset into a large block does not
        // wrap at 32 bits.
        return elementText(d, kind, static_cast<const uint8_t*>(block) + size_t(i) * size);
    });
}

// Gives null both when the class has no field of that name and when the field is of another kind;
// callers test for it.
kqMemoryRefMetaField* storageField(kqObject* object, const char* name)
{
    kqMetaField* f = object->getMeta()->getField(name);
    return f ? dynamic_cast<kqMemoryRefMetaField*>(f) : nullptr;
}

// A list's or a hash table's own elements; empty for other objects.
std::string containerText(kqObjectDirectory* d, kqObject* object)
{
    if (auto* list = dynamic_cast<kqDataList*>(object))
    {
        // The field only supplies the element type; the data, count and element size come from the
        // list itself.
        kqMemoryRefMetaField* data = storageField(object, "_data");
        // A negative count becomes 0 here, since the cast alone would turn it into a huge unsigned
        // number.
        uint32_t count = list->getCount() > 0 ? uint32_t(list->getCount()) : 0;
        return elementsText(d, data ? data->_memType : nullptr, list->getData(), count,
                            uint32_t(list->getElementSize()));
    }
    if (auto* table = dynamic_cast<kqHashTable*>(object))
    {
        kqMemoryRefMetaField* keys = storageField(object, "_keys");
        kqMemoryRefMetaField* values = storageField(object, "_values");
        if (!keys || !values || !keys->_memType || !values->_memType)
            return "";
        const auto* k = static_cast<const uint8_t*>(keys->value(object)->_block);
        const auto* v = static_cast<const uint8_t*>(values->value(object)->_block);
        uint32_t ks = keys->elementSize(), vs = values->elementSize();
        // Valid slots are gathered first so that the count printed is of entries, not capacity.
        // With slots 1 and 5 valid out of 8 the line starts "2 entries", and n = 1 reads slot 5.
        // Null key or value storage leaves the list empty.
        std::vector<uint32_t> slots;
        for (uint32_t i = 0; k && v && i < table->getCapacity(); ++i)
            if (table->isValid(i))
                slots.push_back(i);
        return listed(uint32_t(slots.size()), "entries", [&](uint32_t n) {
            uint32_t i = slots[n];
            return elementText(d, keys->_memType, k + size_t(i) * ks) + " -> " +
                   elementText(d, values->_memType, v + size_t(i) * vs);
        });
    }
    return "";
}

// The storage a list or table shows as its elements.
bool isContainerStorage(kqObject* object, kqMetaField* field)
{
    const char* n = field->name() ? field->name() : "";
    if (dynamic_cast<kqDataList*>(object))
        return !strcmp(n, "_data");
    if (dynamic_cast<kqHashTable*>(object))
        return !strcmp(n, "_keys") || !strcmp(n, "_values");
    return false;
}

// Kinds that need their own layout are picked out by cast; whatever is left is turned into text by
// the field itself.
std::string fieldText(kqObjectDirectory* d, kqObject* object, kqMetaField* field)
{
    if (auto* ref = dynamic_cast<kqObjectRefMetaField*>(field))
    {
        std::string text;
        // A reference field may hold several slots; they are joined by spaces and, unlike blocks,
        // not cut at kShownElements.
        for (uint32_t i = 0; i < ref->elementCount(); ++i)
            text += (i ? " " : "") + refText(d, ref->slots(object)[i]);
        return text;
    }
    if (auto* mem = dynamic_cast<kqMemoryRefMetaField*>(field))
    {
        kqMemoryRefValue* m = mem->value(object);
        if (!m->_block)
            return "(none)";
        // Size 0 marks an untyped block. It and one-byte types are shown as hex, which also keeps
        // the division below from dividing by zero: 24 bytes of 8-byte elements give 3.
        uint32_t size = mem->_memType ? mem->elementSize() : 0;
        if (size <= 1)
            return bytesText(m->_block, m->_size);
        return elementsText(d, mem->_memType, m->_block, m->_size / size, size);
    }
    if (auto* vec = dynamic_cast<kqVectorMetaField*>(field))
    {
        kqVectorValue* v = vec->value(object);
        // The number of elements is the vector's own count, not worked out from the size of its
        // storage.
        return elementsText(d, vec->_memType, v->_storage._block, v->_count, vec->elementSize());
    }
    // Raw pointers and function addresses differ between runs, so a fixed word keeps the dump
    // comparable.
    if (dynamic_cast<kqRawRefMetaField*>(field) || dynamic_cast<kqVirtualCFuncMetaField*>(field))
        return "(address)";
    // Null text prints as "(none)", while an empty string prints as nothing after the equals sign.
    kqStringRef text = field->toTextInObject(object, nullptr);
    return text.c_str() ? kqEscaped(text.c_str()) : "(none)";
}

int commandDump(int argc, const char* const* argv, FILE* out, FILE* err)
{
    const char* path = nullptr;
    bool layout = false;
    for (int i = 0; i < argc; ++i)
    {
        if (strcmp(argv[i], "--layout") == 0)
        {
            layout = true;
            continue;
        }
        // A lone "-" is not an option and is taken as the path.
        if (argv[i][0] == '-' && argv[i][1])
        {
            fprintf(err, "kq dump: unknown option '%s'\n", kqEscaped(argv[i]).c_str());
            return kqUsage(err);
        }
        if (path)
        {
            fprintf(err, "kq dump: unexpected argument '%s'\n", kqEscaped(argv[i]).c_str());
            return kqUsage(err);
        }
        path = argv[i];
    }
    if (!path)
    {
        fprintf(err, "kq dump: missing FILE\n");
        return kqUsage(err);
    }
    // Tested after the loop, so --layout works before or after FILE; the object file is then not
    // loaded here.
    if (layout)
        return kqDumpKqzLayout(path, out, err);
    kqLoadedFile file(path);
    // Warnings are printed even when loading failed, and they do not change the exit code.
    for (const std::string& warning : file.warnings())
        fprintf(err, "kq dump: %s\n", warning.c_str());
    if (!file.directory())
    {
        fprintf(err, "kq dump: %s\n", file.error().c_str());
        return kExitFailure;
    }
    kqObjectDirectory* d = file.directory();
    fprintf(out, "directory \"%s\": %d objects\n", kqEscaped(d->_name.getText() ? d->_name.getText() : "").c_str(),
            d->getObjectCount());
    for (int32_t i = 0; i < d->getObjectCount(); ++i)
    {
        kqObject* object = d->getObject(i);
        const char* name = d->getObjectName(i).getText();
        fprintf(out, "object %d \"%s\" %s\n", i, kqEscaped(name ? name : "").c_str(),
                object ? object->getClassName() : "(null)");
        // A null object keeps its numbered line but has no meta, which skips its items and fields.
        kqMetaObject* meta = object ? object->getMeta() : nullptr;
        if (std::string items = object ? containerText(d, object) : ""; !items.empty())
            fprintf(out, "  items = %s\n", items.c_str());
        for (int32_t f = 0; meta && f < meta->getMetaFieldCount(); ++f)
        {
            kqMetaField* field = meta->getIndexedMetaField(f);
            // Container storage is left out because the items line already covers it.
            if (!field->isPersistent() || field->getStatic() || isContainerStorage(object, field))
                continue;
            fprintf(out, "  %s = %s\n", field->name() ? field->name() : "",
                    fieldText(d, object, field).c_str());
        }
    }
    for (int32_t i = 0; i < d->getDependencyCount(); ++i)
    {
        kqObjectDirectory* dep = d->getDependency(i);
        fprintf(out, "dependency \"%s\" %s\n", kqEscaped(dep->_name.getText() ? dep->_name.getText() : "").c_str(),
                kqEscaped(dep->_path.c_str() ? dep->_path.c_str() : "").c_str());
    }
    // Blocks are listed by index and cut after 16 bytes like other byte runs.
    for (int32_t i = 0; i < d->getMemoryCount(); ++i)
        fprintf(out, "memory %d: %s\n", i, bytesText(d->getMemory(i)->_block, d->getMemory(i)->_size).c_str());
    return kExitOk;
}

} // namespace

} // namespace Vyx::Tools

// The synopsis is what kqUsage prints after "usage: kq " when commandDump rejects its arguments.
KQ_TOOL_COMMAND(dump, "dump", "dump [--layout] FILE", "print the objects of an object file with their fields",
                &Vyx::Tools::commandDump)
