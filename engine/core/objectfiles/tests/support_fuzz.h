#pragma once
// What the object-file fuzz harnesses start once: a memory context, quiet reports, every
// class a seed names (the Core's, the test classes) and the object-file services.
#include "engine/core/catalogue/kqCoreLists.h"
#include "engine/core/catalogue/kqCoreRegistration.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/object/tests/support_classes.h"
#include "engine/core/objectfiles/kqObjectFiles.h"
#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Core::Test
{

inline int quietReports(int, const char*)
{
    return 0;
}

inline bool startFuzzServices()
{
    kqGetMemoryParameters().defaultPoolSize = 16 << 20;
    kqGetMemorySettings().started = true;
    kqMemoryContext::startUp();
    kqReportHandler::setOutputFunction(&quietReports);
    kqCoreRegisterMetaObjects();
    kqAllKinds::getClassMetaSafe();
    kqTestChild::getClassMetaSafe();
    kqObjectList::getClassMetaSafe();
    kqIntList::getClassMetaSafe();
    kqStringObjectHashTable::getClassMetaSafe();
    kqStringIntHashTable::getClassMetaSafe();
    kqObjectFilesStartUp(nullptr);
    return kqFileContext::getInstance() != nullptr;
}

} // namespace Vyx::Core::Test
