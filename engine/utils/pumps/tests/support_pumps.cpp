/*
 * Registers the target class's fields by name, so pumps and files can reach them, and reads .kqx
 * bodies from memory. The invariance function of _watched raises one counter, which outlives a
 * test, so a test sets it to zero before counting.
 */
#include "engine/utils/pumps/tests/support_pumps.h"

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/system/kqBitMask.h"

namespace Vyx::Utils::Test
{

using namespace Core;

int& invarianceCalls()
{
    static int calls = 0;
    return calls;
}

namespace
{
void countCall(kqObject*, kqMetaField*)
{
    ++invarianceCalls();
}
} // namespace

KQ_IMPLEMENT_CLASS(kqPumpTarget)
KQ_FIELDS(kqPumpTarget)
{
    KQ_FIELD(_f);
    KQ_FIELD(_i);
    KQ_FIELD(_b);
    KQ_FIELD(_v3);
    KQ_FIELD(_v4);
    KQ_FIELD(_m);
    KQ_FIELD(_s);
    KQ_FIELD(_o);
    KQ_FIELD(_mask);
    KQ_FIELD(_watched).get()->setInvarianceFunction(&countCall);
    KQ_FIELD(_values).elements<kqFloatMetaField>();
}

kqObjectDirectory* readKqx(const std::string& body, kqResult* result)
{
    const std::string text = "<kqx>" + body + "</kqx>";
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    kqKQXFile* file = kqKQXFile::instantiateFromPool();
    kqResult r = file->readText(text.data(), text.size(), "ram:/pumps.kqx", d);
    // The directory is returned whatever the result, and the caller releases it.
    if (result)
        *result = r;
    file->release();
    return d;
}

} // namespace Vyx::Utils::Test
