// kq dump FILE: the objects of an object file in directory order, with every stored field,
// then the file's dependencies and memory blocks. The text is stable for golden tests.
#include <cstring>
#include <string>

#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "tools/kq/kqCommandTable.h"
#include "tools/kq/kqCommands.h"
#include "tools/kq/kqObjectFileCommands.h"

namespace Vyx::Tools
{

using namespace Vyx::Core;

namespace
{

// An object by its place in the directory, else by class.
std::string refText(kqObjectDirectory* d, kqObject* target)
{
    if (!target)
        return "(null)";
    for (int32_t i = 0; i < d->getObjectCount(); ++i)
        if (d->getObject(i) == target)
        {
            const char* name = d->getObjectName(i).getText();
            return "object " + std::to_string(i) + (name && *name ? std::string(" \"") + name + "\"" : "");
        }
    return std::string("<") + target->getClassName() + ">";
}

std::string fieldText(kqObjectDirectory* d, kqObject* object, kqMetaField* field)
{
    if (auto* ref = dynamic_cast<kqObjectRefMetaField*>(field))
    {
        std::string text;
        for (uint32_t i = 0; i < ref->elementCount(); ++i)
            text += (i ? " " : "") + refText(d, ref->slots(object)[i]);
        return text;
    }
    if (auto* mem = dynamic_cast<kqMemoryRefMetaField*>(field))
    {
        kqMemoryRefValue* m = mem->value(object);
        return m->_block ? std::to_string(m->_size) + " bytes" : "(none)";
    }
    if (auto* vec = dynamic_cast<kqVectorMetaField*>(field))
        return std::to_string(vec->value(object)->_count) + " elements";
    if (dynamic_cast<kqRawRefMetaField*>(field) || dynamic_cast<kqVirtualCFuncMetaField*>(field))
        return "(address)";
    kqStringRef text = field->toTextInObject(object, nullptr);
    return text.c_str() ? text.c_str() : "(none)";
}

int commandDump(int argc, const char* const* argv, FILE* out, FILE* err)
{
    const char* path = nullptr;
    for (int i = 0; i < argc; ++i)
    {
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
    kqLoadedFile file(path);
    for (const std::string& warning : file.warnings())
        fprintf(err, "kq dump: %s\n", warning.c_str());
    if (!file.directory())
    {
        fprintf(err, "kq dump: %s\n", file.error().c_str());
        return kExitFailure;
    }
    kqObjectDirectory* d = file.directory();
    fprintf(out, "directory \"%s\": %d objects\n", d->_name.getText() ? d->_name.getText() : "",
            d->getObjectCount());
    for (int32_t i = 0; i < d->getObjectCount(); ++i)
    {
        kqObject* object = d->getObject(i);
        const char* name = d->getObjectName(i).getText();
        fprintf(out, "object %d \"%s\" %s\n", i, name ? name : "",
                object ? object->getClassName() : "(null)");
        kqMetaObject* meta = object ? object->getMeta() : nullptr;
        for (int32_t f = 0; meta && f < meta->getMetaFieldCount(); ++f)
        {
            kqMetaField* field = meta->getIndexedMetaField(f);
            if (!field->isPersistent() || field->getStatic())
                continue;
            fprintf(out, "  %s = %s\n", field->name() ? field->name() : "",
                    fieldText(d, object, field).c_str());
        }
    }
    for (int32_t i = 0; i < d->getDependencyCount(); ++i)
    {
        kqObjectDirectory* dep = d->getDependency(i);
        fprintf(out, "dependency \"%s\" %s\n", dep->_name.getText() ? dep->_name.getText() : "",
                dep->_path.c_str() ? dep->_path.c_str() : "");
    }
    for (int32_t i = 0; i < d->getMemoryCount(); ++i)
        fprintf(out, "memory %d: %u bytes\n", i, d->getMemory(i)->_size);
    return kExitOk;
}

} // namespace

} // namespace Vyx::Tools

KQ_TOOL_COMMAND(dump, "dump", "dump FILE", "print the objects of an object file with their fields",
                &Vyx::Tools::commandDump)
