#include "engine/core/system/kqReportHandler.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/text/kqRegistry.h"

namespace Vyx::Core {

namespace {
// Plain words read from any thread; atomics keep the sanitizers honest without a lock.
std::atomic<int> gErrorLevel{kError};
std::atomic<int> gNotifyLevel{kNotice};
std::atomic<bool> gBreakOnError{false};
std::atomic<kqReportHandler::OutputFunction> gOutput{&kqReportHandler::defaultOutput};
std::atomic<bool> gTrapWithoutDebugger{false};
std::once_flag gLineBuffered;

// "Core/@..." read as a level name; true when the attribute itself exists (exists() answers
// for the element, which holds whether or not the attribute is there).
bool readLevel(kqRegistry& registry, const char* path, const char* fallback, int* level)
{
    if (!registry.findValue(path))
        return false;
    char text[64];
    snprintf(text, sizeof text, "%s", fallback);
    registry.getValueText(path, text, sizeof text);
    *level = kqReportHandler::parseReportType(text);
    return true;
}

const char* const kTypeNames[] = {"INTERNAL ERROR", "ERROR", "WARNING", "NOTICE", "INFO", "DETAIL"};
const char* const kEnumeratorNames[] = {"kInternalError", "kError", "kWarning", "kNotice", "kInfo", "kDetail"};
} // namespace

int kqReportHandler::report(int severity, const char* format, va_list args)
{
    if (gErrorLevel.load() < severity && gNotifyLevel.load() < severity)
        return 0;
    char message[kMessageBufferSize];
    int n = vsnprintf(message, sizeof message, format, args);
    if (n < 0)
        message[0] = '\0';
    char text[kReportBufferSize];
    snprintf(text, sizeof text, "%s: %s\n", getTypeName(severity), message);
    return gOutput.load()(severity, text);
}

#define KQ_DEFINE_REPORT(name, severity)                   \
    int kqReportHandler::name(const char* format, ...)     \
    {                                                      \
        va_list args;                                      \
        va_start(args, format);                            \
        int r = report(severity, format, args);            \
        va_end(args);                                      \
        return r;                                          \
    }
KQ_DEFINE_REPORT(reportInternalError, kInternalError)
KQ_DEFINE_REPORT(reportError, kError)
KQ_DEFINE_REPORT(reportWarning, kWarning)
KQ_DEFINE_REPORT(reportNotice, kNotice)
KQ_DEFINE_REPORT(reportInfo, kInfo)
KQ_DEFINE_REPORT(reportDetail, kDetail)
#undef KQ_DEFINE_REPORT

const char* kqReportHandler::getTypeName(int severity)
{
    if (severity < 0 || severity >= int(KQ_ARRAY_COUNT(kTypeNames)))
        return "UNKNOWN";
    return kTypeNames[severity];
}

int kqReportHandler::parseReportType(const char* text)
{
    if (text)
        for (int i = 0; i < int(KQ_ARRAY_COUNT(kEnumeratorNames)); ++i)
            if (strcmp(text, kEnumeratorNames[i]) == 0)
                return i;
    return kError;
}

void kqReportHandler::setErrorLevel(int level) { gErrorLevel = level; }
int kqReportHandler::getErrorLevel() { return gErrorLevel; }
void kqReportHandler::setNotifyLevel(int level) { gNotifyLevel = level; }
int kqReportHandler::getNotifyLevel() { return gNotifyLevel; }
void kqReportHandler::setBreakOnError(bool on) { gBreakOnError = on; }
bool kqReportHandler::getBreakOnError() { return gBreakOnError; }

void kqReportHandler::setOutputFunction(OutputFunction fn) { gOutput = fn ? fn : &defaultOutput; }
kqReportHandler::OutputFunction kqReportHandler::getOutputFunction() { return gOutput; }
kqReportHandler::OutputFunction kqReportHandler::getDefaultOutputFunction() { return &defaultOutput; }

int kqReportHandler::defaultOutput(int severity, const char* text)
{
    int result = (gErrorLevel.load() >= severity && gBreakOnError.load()) ? 1 : 0;
    // Reports go to the error stream: a program's standard output holds its results alone
    // (decision 762).
    if (gNotifyLevel.load() >= severity)
    {
        fputs(text, stderr);
        fflush(stderr);
    }
    return result;
}

void kqReportHandler::readConfiguration(kqRegistry* registry)
{
    if (!registry)
        return;
    // What is already written goes out before the buffering changes.
    std::call_once(gLineBuffered,
                   []
                   {
                       fflush(stdout);
                       setvbuf(stdout, nullptr, _IOLBF, kReportBufferSize);
                   });
    int level = 0;
    if (readLevel(*registry, "Core/@errorReportLevel", "kError", &level))
        gErrorLevel = level;
    if (readLevel(*registry, "Core/@notifyReportLevel", "kNotice", &level))
        gNotifyLevel = level;
    bool breakOnError = false;
    registry->getBool("Core/@breakOnError", breakOnError);
    gBreakOnError = breakOnError;
}

void kqReportHandler::setTrapWithoutDebugger(bool on) { gTrapWithoutDebugger = on; }
bool kqReportHandler::getTrapWithoutDebugger() { return gTrapWithoutDebugger; }

bool kqReportHandler::isDebuggerAttached()
{
    FILE* status = fopen("/proc/self/status", "re");
    if (!status)
        return false;
    char line[256];
    long tracer = 0;
    while (fgets(line, sizeof line, status))
        if (strncmp(line, "TracerPid:", 10) == 0)
        {
            tracer = strtol(line + 10, nullptr, 10);
            break;
        }
    fclose(status);
    return tracer != 0;
}

void kqCoreBreak()
{
    // Without a debugger a trap would end the program: a break request is only a report then.
    if (kqReportHandler::getTrapWithoutDebugger() || kqReportHandler::isDebuggerAttached())
        raise(SIGTRAP);
}

KQ_IMPLEMENT_CLASS(kqReportHandler)
KQ_NO_FIELDS(kqReportHandler)

int kqPrintf(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        buffer[0] = '\0';
    printf("%s", buffer);
    fflush(stdout);
    return 0;
}

} // namespace Vyx::Core
