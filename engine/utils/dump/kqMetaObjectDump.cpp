#include "engine/utils/dump/kqMetaObjectDump.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/files/kqFile.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/object/kqObjectMemory.h"

namespace Vyx::Utils
{

using namespace Core;

namespace
{

const char* nameOf(const kqMetaObject* meta)
{
    return meta && meta->_name.c_str() ? meta->_name.c_str() : "";
}

const char* yesNo(bool value)
{
    return value ? "true" : "false";
}

void sortByName(std::vector<kqMetaObject*>& classes)
{
    std::sort(classes.begin(), classes.end(),
              [](const kqMetaObject* a, const kqMetaObject* b) { return strcmp(nameOf(a), nameOf(b)) < 0; });
}

// Output as it goes; the first failed write is remembered.
struct Report
{
    kqFile* file;
    bool failed = false;
    template <class... A> void line(const char* format, A... args)
    {
        if (!failed && file->printf(format, args...) < 0)
            failed = true;
    }
};

void writeField(Report& out, kqMetaField* f)
{
    uint32_t p = f->_properties;
    out.line("\t\t%s - %s\n", f->getClassName(), f->_fieldName.c_str() ? f->_fieldName.c_str() : "");
    out.line("\t\tReset: %d\n", int(p & 3));
    out.line("\t\tPersistent: %s\n", yesNo(p & (1u << 2)));
    out.line("\t\tShallowCopy: %d\n", int((p >> 3) & 7));
    out.line("\t\tDeepCopy: %d\n", int((p >> 6) & 7));
    out.line("\t\tIsAlikeExactly: %d\n", int((p >> 9) & 3));
    out.line("\t\tIsAlikeDeep: %d\n", int((p >> 11) & 3));
    out.line("\t\tIsAlikeShallow: %d\n", int((p >> 13) & 3));
    out.line("\t\tHasInvariance: %s\n", yesNo(p & (1u << 15)));
    out.line("\t\tHasPoolName: %s\n", yesNo(p & (1u << 24)));
    out.line("\t\tMutable: %s\n", yesNo(p & (1u << 25)));
    out.line("\t\tStatic: %s\n", yesNo(f->getStatic()));
    out.line("\t\tAlignment: %d\n", int(f->getRequiredAlignment()));
    out.line("\t\tSize: %d\n", int(f->getSize()));
    out.line("\t\tTypeSize: %d\n", int(f->computeTypeSize()));
    if (const void* value = f->getDefault())
    {
        kqStringRef text = f->toText(value, nullptr);
        out.line("\t\tDefault: %s\n", text.c_str() ? text.c_str() : "");
    }
    if (f->isOfType(kqRefMetaField::getClassMetaSafe()))
    {
        auto* r = static_cast<kqRefMetaField*>(f);
        out.line("\t\tConstruct: %s\n", yesNo(r->_construct));
        out.line("\t\tDestruct: %s\n", yesNo(r->_destruct));
        out.line("\t\tReConstruct: %s\n", yesNo(r->_reconstruct));
        out.line("\t\tRefCounted: %s\n", yesNo(r->_refCounted));
    }
    if (f->isOfType(kqMemoryRefMetaField::getClassMetaSafe()))
    {
        auto* m = static_cast<kqMemoryRefMetaField*>(f);
        out.line("\t\tReleaseOnCopy: %s\n", yesNo(m->_releaseOnCopy));
        out.line("\t\tReleaseOnReset: %s\n", yesNo(m->_releaseOnReset));
        out.line("\t\tMemSize: %d\n", int(m->_memSize));
        if (m->_memType)
            out.line("\t\tMemType: %s\n", m->_memType->getClassName());
    }
    // A reference field that names no class has no class to print: the line is left out.
    if (f->isOfType(kqObjectRefMetaField::getClassMetaSafe()))
        if (kqMetaObject* target = static_cast<kqObjectRefMetaField*>(f)->_metaObject)
            out.line("\t\tMetaObject: %s\n", nameOf(target));
}

void writeClass(Report& out, kqMetaObject* c)
{
    out.line("%s\n", nameOf(c));
    out.line("\tSize: %d\n", int(c->_sizeofSize));
    if (c->_parent)
        out.line("\tParent: %s\n", nameOf(c->_parent));
    out.line("\tProps: 0x%x\n", unsigned(c->_properties.load(std::memory_order_acquire)));
    out.line("\tAlignment: %d\n", int(c->_requiredAlignment));
    if (const char* pool = c->getMemoryPoolName())
        out.line("\tPool: %s\n", pool);
    if (kqMetaGetter proxy = c->getWriteProxyFunction())
        out.line("\tWriteProxy: %s\n", nameOf(proxy()));
    if (kqMetaGetter proxy = c->getAbstractProxyFunction())
        out.line("\tAbstractProxy: %s\n", nameOf(proxy()));
    std::vector<kqMetaObject*> children;
    for (int32_t i = 0; i < c->getChildCount(); ++i)
        if (kqMetaObject* child = c->getChild(i))
            children.push_back(child);
    sortByName(children);
    out.line("\tChildren: %d\n", int(children.size()));
    for (size_t i = 0; i < children.size(); ++i)
        out.line("\t\t%d: %s\n", int(i), nameOf(children[i]));
    int32_t fields = c->getMetaFieldCount();
    out.line("\tFields: %d\n", int(fields));
    for (int32_t i = 0; i < fields; ++i)
        if (kqMetaField* f = c->getIndexedMetaField(i))
            writeField(out, f);
}

} // namespace

kqResult dumpMetaObjects(const char* path)
{
    kqMetaObject* root = kqObject::getClassMetaSafe();
    kqFile* file = kqFile::instantiateFromPool(kqObjectPoolById(kqPoolId::kTemporary));
    if (!root || !file)
    {
        if (file)
            file->release();
        return kFailure;
    }
    kqResult result = file->open(path, kqFile::kModeWrite);
    if (result == kSuccess)
    {
        std::vector<kqMetaObject*> classes;
        int32_t n = root->getDescendantCount();
        for (int32_t i = 0; i < n; ++i)
            if (kqMetaObject* meta = root->getDescendant(i))
                classes.push_back(meta);
        sortByName(classes);
        Report out{file};
        for (kqMetaObject* c : classes)
            writeClass(out, c);
        if (file->close() != kSuccess || out.failed)
            result = kFailure;
    }
    file->release();
    return result;
}

} // namespace Vyx::Utils
