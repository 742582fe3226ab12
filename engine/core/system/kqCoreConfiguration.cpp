// The Core's sections of the built-in configuration document: start-up writes it to
// "ram:/quorin.xml", parses it into the registry and merges a host's configuration file
// over it. Every Core setting and its default is here and nowhere else.
#include "engine/core/system/kqCore.h"

namespace Vyx::Core
{

namespace
{
const char kBuiltIn[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<quorin>
  <Core errorReportLevel="kError"
        notifyReportLevel="kNotice"
        breakOnError="false"
        loadPlugins="true"
        failOnDllVersionMismatch="true"
        stringPoolStatisticsLevel="0"
        jobqueueProfileEventCount="1"
        jobqueueBatchDataHeapSize="256"
        jobqueueNumTempWorkers="0"
        jobqueueProcessorMask="0">
    <VirtualDevices/>
  </Core>
</quorin>
)";
} // namespace

const char* kqCoreBuiltInConfiguration()
{
    return kBuiltIn;
}

} // namespace Vyx::Core
