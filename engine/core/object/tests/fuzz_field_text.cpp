// Random texts into the text reader of every field kind (generic fields and a class
// holding one field of each kind), then the value written back as text.
#define KQ_TEST_CLASSES_IMPLEMENT
#include <string>

#include "engine/core/object/tests/support_classes.h"
#include "engine/core/system/kqReportHandler.h"

using namespace Vyx::Core;
using namespace Vyx::Core::Test;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool once = []
    {
        kqReportHandler::setOutputFunction([](int, const char*) { return 0; });
        kqRegisterMetaFieldKinds();
        kqAllKinds::getClassMetaSafe();
        return true;
    }();
    (void)once;
    if (size < 1)
        return 0;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    kqAllKinds* o = kqAllKinds::instantiateFromPool(nullptr);
    kqMetaObject* meta = o->getMeta();
    int32_t n = meta->getMetaFieldCount();
    kqMetaField* f = meta->getIndexedMetaField(data[0] % n);
    int32_t used = f->fromTextInObject(o, text.c_str(), nullptr);
    if (used < 0 || size_t(used) > text.size())
        __builtin_trap();
    kqStringRef back = f->toTextInObject(o, nullptr);
    (void)back;
    // The element readers of the generic fields, over a value buffer as large as any.
    int32_t generics = kqGetStaticMetaFieldCount();
    if (generics > 0)
    {
        kqMetaField* g = kqGetStaticMetaField(data[0] % generics);
        alignas(16) uint8_t value[64] = {};
        if (g && g->_size <= sizeof(value) && !dynamic_cast<kqRefMetaField*>(g) &&
            !dynamic_cast<kqBitFieldMetaField*>(g))
        {
            g->fromText(value, text.c_str(), nullptr);
            kqStringRef t = g->toText(value, nullptr);
            (void)t;
        }
    }
    o->release();
    return 0;
}
