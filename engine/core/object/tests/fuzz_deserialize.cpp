// Random records into deserialize, through the in-memory directory, in both byte orders.
#define KQ_TEST_CLASSES_IMPLEMENT
#include <cstring>

#include "engine/core/object/tests/support_classes.h"
#include "engine/core/object/tests/support_directory.h"
#include "engine/core/system/kqReportHandler.h"

using namespace Vyx::Core;
using namespace Vyx::Core::Test;

namespace
{
int quiet(int, const char*)
{
    return 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The static runs this once per process, so the registered kinds carry over from one input to
    // the next.
    static bool once = []
    {
        kqReportHandler::setOutputFunction(&quiet);
        kqRegisterMetaFieldKinds();
        return true;
    }();
    (void)once;
    // Two control bytes come before the record. In byte 0, bit 0 picks the byte order, bit 1
    // in-place strings and bit 2 a shortened ordinal table; byte 1 sets the block size.
    if (size < 2)
        return 0;
    bool swap = data[0] & 1;
    kqTestDirectory dir;
    dir.inPlaceStrings = (data[0] & 2) != 0;
    // A few table entries the record may name: an object, a memory block, strings.
    kqTestChild* child = kqTestChild::instantiateFromPool(nullptr);
    dir.addObject(child);
    int32_t block[4] = {1, 2, 3, 4};
    // The remainder is 0 to 16, never more than the 16 bytes of block; a byte of 20 gives 3.
    dir.addMemory(block, data[1] % 17, nullptr, 4, false);
    dir.insertString("a");
    dir.insertString("b");
    kqMetaObject* meta = kqAllKinds::getClassMetaSafe();
    dir.getTypeIndex(meta);
    if (data[0] & 4)
        dir.ordinals[0].resize(dir.ordinals[0].size() / 2);
    kqObject* o = kqMetaObject::createInstanceRaw(meta, nullptr);
    if (o)
    {
        o->deserialize(data + 2, size - 2, &dir, swap);
        o->instantiateAfterRead();
        o->release();
    }
    // Let go after o, whose fields may have been pointed at this child through the directory.
    child->release();
    return 0;
}
