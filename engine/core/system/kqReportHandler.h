#pragma once
// One process-wide report facility: a printf-style call per severity, a severity-name
// prefix and one replaceable output function. Levels decide what is produced, what is
// printed and what asks the caller to stop in the debugger.
#include <cstdarg>

#include "engine/core/object/kqRegistration.h"

namespace Vyx::Core {

class kqRegistry;

enum ReportType : int
{
    kInternalError = 0,
    kError = 1,
    kWarning = 2,
    kNotice = 3,
    kInfo = 4,
    kDetail = 5,
};

// A registered class without fields; every operation is static.
class kqReportHandler : public kqObject
{
    KQ_DECLARE_CLASS(kqReportHandler, kqObject)
public:
    // Returns 1 when the caller should stop in the debugger.
    using OutputFunction = int (*)(int severity, const char* text);

    static constexpr int kMessageBufferSize = 1024;
    static constexpr int kReportBufferSize = 2048;

    static int reportInternalError(const char* format, ...) KQ_PRINTF_FORMAT(1, 2);
    static int reportError(const char* format, ...) KQ_PRINTF_FORMAT(1, 2);
    static int reportWarning(const char* format, ...) KQ_PRINTF_FORMAT(1, 2);
    static int reportNotice(const char* format, ...) KQ_PRINTF_FORMAT(1, 2);
    static int reportInfo(const char* format, ...) KQ_PRINTF_FORMAT(1, 2);
    static int reportDetail(const char* format, ...) KQ_PRINTF_FORMAT(1, 2);
    static int report(int severity, const char* format, va_list args) KQ_PRINTF_FORMAT(2, 0);

    static const char* getTypeName(int severity);
    // The ReportType of an enumerator name such as "kNotice"; 1 when unknown.
    static int parseReportType(const char* text);

    static void setErrorLevel(int level);
    static int getErrorLevel();
    static void setNotifyLevel(int level);
    static int getNotifyLevel();
    static void setBreakOnError(bool on);
    static bool getBreakOnError();

    static void setOutputFunction(OutputFunction fn);
    static OutputFunction getOutputFunction();
    static OutputFunction getDefaultOutputFunction();
    static int defaultOutput(int severity, const char* text);

    // Core start-up: the levels and break switch from "Core/@errorReportLevel",
    // "Core/@notifyReportLevel" and "Core/@breakOnError"; absent keys keep the levels.
    static void readConfiguration(kqRegistry* registry);

    // A break request stops the program only under a debugger, unless this asks for it.
    static void setTrapWithoutDebugger(bool on);
    static bool getTrapWithoutDebugger();
    static bool isDebuggerAttached();
};

// Formats into a 1024-byte buffer, writes it to standard output and flushes; returns 0.
int kqPrintf(const char* format, ...) KQ_PRINTF_FORMAT(1, 2);

} // namespace Vyx::Core
