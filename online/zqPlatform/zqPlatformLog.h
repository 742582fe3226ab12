#pragma once
// The SDK's log and assertion channel. Lines go only to registered outputs, each with up
// to five channel filters; with no output registered a log call costs one test. Outputs
// are registered and removed while the SDK is stopped: the list is read without a lock by
// every thread that logs.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#define ZQ_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))

enum zqLogLevel : int32_t
{
    ZQ_LOG_LEVEL_INFO = 0,
    ZQ_LOG_LEVEL_WARNING = 1,
    ZQ_LOG_LEVEL_ERROR = 2,
};

// Compares two texts ignoring the case of ASCII letters (other bytes compare as they are):
// negative, zero or positive as strcmp would.
int zqCompareNoCase(const char* a, const char* b);

// Writes bytes that came from outside (a peer, a file) as log-safe text: printable ASCII
// stays, a backslash becomes "\\" and every other byte "\xNN". Always terminated when size > 0;
// returns the characters written (the text is cut at a whole escape).
size_t zqEscapeForLog(const void* bytes, size_t length, char* out, size_t size);

class zqLogOutput
{
public:
    static constexpr int kMaxChannels = 5;
    static constexpr size_t kMaxProcessName = 255;

    zqLogOutput();
    virtual ~zqLogOutput();
    zqLogOutput(const zqLogOutput&) = delete;
    zqLogOutput& operator=(const zqLogOutput&) = delete;

    // Keeps the filter pointer (not a copy) and registers the output at the head of the
    // list. False when all five slots are taken or the SDK is running.
    bool addChannel(const char* filter);
    // Clears the first slot whose filter equals the text ignoring case; the output leaves the
    // list with its last filter. False when no slot matched or the SDK is running.
    bool removeChannel(const char* filter);
    void setProcessName(const char* name);
    const char* getProcessName() const { return m_processName; }
    bool isRegistered() const { return m_listHead != nullptr; }

    // The default writes one system-log record, copied to standard error.
    virtual void output(int32_t level, const char* channel, const char* file, const char* function,
                        int32_t line, const char* message);

    // Walks the filters of every registered output (used by zqLogMessage).
    static void dispatch(int32_t level, const char* channel, const char* file, const char* function,
                         int32_t line, const char* message);
    static bool anyRegistered();
    // The SDK core closes the list while it runs and opens it again when it stops.
    static void setRegistrationOpen(bool open);
    static bool isRegistrationOpen();

private:
    void link();
    void unlink();

    zqLogOutput* m_previous = nullptr;
    zqLogOutput* m_next = nullptr;
    zqLogOutput** m_listHead = nullptr;
    const char* m_channels[kMaxChannels] = {};
    char m_processName[kMaxProcessName + 1] = {};
};

// True when the filter's components are a leading run of the channel's components.
bool zqLogFilterMatches(const char* filter, const char* channel);

void zqLogMessage(int32_t level, const char* prefix, const char* channel, const char* file,
                  const char* function, int32_t line, const char* format, ...) ZQ_PRINTF_FORMAT(7, 8);
void zqLogMessageV(int32_t level, const char* prefix, const char* channel, const char* file,
                   const char* function, int32_t line, const char* format, va_list args);

// Logs a failed condition at error level and returns; never stops the program. Returns the
// condition value so callers can branch on it.
bool zqHandleAssert(bool condition, const char* conditionText, const char* file, const char* function,
                    int32_t line, const char* format, ...) ZQ_PRINTF_FORMAT(6, 7);

int zqFprintf(FILE* stream, const char* format, ...) ZQ_PRINTF_FORMAT(2, 3);

// A caller's log site: level, file, function, line and prefix, then a channel and text.
struct zqLogContext
{
    int32_t level;
    const char* file;
    const char* function;
    int32_t line;
    const char* prefix;

    void log(const char* channel, const char* format, ...) const ZQ_PRINTF_FORMAT(3, 4);
    bool check(bool condition, const char* format, ...) const ZQ_PRINTF_FORMAT(3, 4);
};

#define ZQ_LOG_INFO(channel, ...)                                                                          \
    zqLogMessage(ZQ_LOG_LEVEL_INFO, "info/", channel, __FILE__, __func__, __LINE__, __VA_ARGS__)
#define ZQ_LOG_WARN(channel, ...)                                                                          \
    zqLogMessage(ZQ_LOG_LEVEL_WARNING, "warn/", channel, __FILE__, __func__, __LINE__, __VA_ARGS__)
#define ZQ_LOG_ERR(channel, ...)                                                                           \
    zqLogMessage(ZQ_LOG_LEVEL_ERROR, "err/", channel, __FILE__, __func__, __LINE__, __VA_ARGS__)
// Evaluates to the condition; a false one is reported with the text.
// The condition is tested in line; only a failure makes the call.
#define ZQ_ASSERT(condition, ...)                                                                          \
    (static_cast<bool>(condition) || zqHandleAssert(false, #condition, __FILE__, __func__, __LINE__, __VA_ARGS__))
// An assertion whose condition text is given apart (for reports without a live expression).
#define ZQ_ASSERT_TEXT(condition, text, ...)                                                               \
    (static_cast<bool>(condition) || zqHandleAssert(false, text, __FILE__, __func__, __LINE__, __VA_ARGS__))
