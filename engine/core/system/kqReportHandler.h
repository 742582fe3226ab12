#pragma once
// One process-wide report facility: a printf-style call per severity, a severity-name
// prefix and one replaceable output function. Levels decide what is produced, what is
// printed and what asks the caller to stop in the debugger.
#include <cstdarg>

#include "engine/core/base/kqBase.h"

namespace Vyx::Core {

enum ReportType : int
{
    kInternalError = 0,
    kError = 1,
    kWarning = 2,
    kNotice = 3,
    kInfo = 4,
    kDetail = 5,
};

class kqReportHandler
{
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
};

// Formats into a 1024-byte buffer, writes it to standard output and flushes; returns 0.
int kqPrintf(const char* format, ...) KQ_PRINTF_FORMAT(1, 2);

} // namespace Vyx::Core
