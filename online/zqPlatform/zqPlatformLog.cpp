/*
 * Turns log calls and failed assertions into lines of text and hands them to the registered
 * outputs whose filters match. Text is formatted in fixed-size stack buffers, the channel name is
 * built from prefix and channel, and the list of outputs is then walked to deliver the line. The
 * outputs form a linked list without a lock, so a flag refuses channel changes while registration
 * is closed. zqLogMessageV reports a cut message or channel name through the same path and so
 * re-enters itself.
 */
#include "online/zqPlatform/zqPlatformLog.h"

#include <atomic>
#include <cstring>
#include <syslog.h>

namespace {
// Counts the terminator, so 255 characters of text fit.
constexpr size_t kMessageSize = 256;
constexpr size_t kComponentLimit = 63;

// Head of the list, newest output first. Only link and unlink change it, and readers take no lock,
// so it must not change while another thread may log.
zqLogOutput* gOutputs = nullptr;
std::atomic<bool> gRegistrationOpen{true};

char upperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

// Next component of a channel path: skips separators, returns its start and length.
const char* nextComponent(const char* p, size_t* length)
{
    // Runs of separators collapse and either slash counts: "//a\b" gives "a", then "b", then
    // length 0, which the caller takes as the end.
    while (*p && isSeparator(*p))
        ++p;
    const char* start = p;
    while (*p && !isSeparator(*p))
        ++p;
    *length = size_t(p - start);
    return start;
}

// vsnprintf into a log-sized buffer; a null format is an empty text. Returns the full length.
int formatInto(char (&message)[kMessageSize], const char* format, va_list args)
{
    if (!format)
    {
        message[0] = 0;
        return 0;
    }
    return vsnprintf(message, kMessageSize, format, args);
}

bool componentsEqual(const char* a, size_t al, const char* b, size_t bl)
{
    if (al != bl)
        return false;
    for (size_t i = 0; i < al; ++i)
        if (upperAscii(a[i]) != upperAscii(b[i]))
            return false;
    return true;
}
} // namespace

int zqCompareNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        const unsigned char ca = static_cast<unsigned char>(upperAscii(*a));
        const unsigned char cb = static_cast<unsigned char>(upperAscii(*b));
        if (ca != cb || ca == 0)
            return int(ca) - int(cb);
    }
}

size_t zqEscapeForLog(const void* bytes, size_t length, char* out, size_t size)
{
    if (!out || size == 0)
        return 0;
    static const char kHex[] = "0123456789abcdef";
    const auto* in = static_cast<const unsigned char*>(bytes);
    size_t written = 0;
    // Null bytes skip the loop and leave an empty text, whatever the length.
    for (size_t i = 0; in && i < length; ++i)
    {
        char piece[4];
        size_t n = 0;
        const unsigned char c = in[i];
        if (c == '\\')
        {
            piece[0] = '\\';
            piece[1] = '\\';
            n = 2;
        }
        else if (c >= 0x20 && c < 0x7f)
            piece[n++] = char(c);
        else
        {
            piece[0] = '\\';
            piece[1] = 'x';
            piece[2] = kHex[c >> 4];
            piece[3] = kHex[c & 15];
            n = 4;
        }
        // The 1 keeps room for the terminator. With size 5, "a" followed by byte 0x0a stops here,
        // as 1 + 4 + 1 is 6, and the result is "a"; size 6 holds the whole escape.
        if (written + n + 1 > size)
            break;
        memcpy(out + written, piece, n);
        written += n;
    }
    out[written] = 0;
    return written;
}

// Walks both paths in step. "warn/platform" matches "warn/platform/socket", but not the other way
// round, because the channel then runs out first. An empty filter matches every channel.
bool zqLogFilterMatches(const char* filter, const char* channel)
{
    const char* f = filter;
    const char* c = channel;
    for (;;)
    {
        size_t fl = 0;
        const char* fc = nextComponent(f, &fl);
        if (fl == 0)
            return true; // every filter component matched
        f = fc + fl;
        if (fl > kComponentLimit)
            continue; // too long to compare: skipped without using a channel component
        size_t cl = 0;
        const char* cc = nextComponent(c, &cl);
        if (cl == 0)
            return false; // the channel has fewer components
        c = cc + cl;
        if (cl > kComponentLimit)
            continue; // passed over as matching
        if (!componentsEqual(fc, fl, cc, cl))
            return false;
    }
}

zqLogOutput::zqLogOutput() = default;

// Does not look at the registration flag, so an output must be destroyed only while no other
// thread can be logging.
zqLogOutput::~zqLogOutput()
{
    unlink();
}

void zqLogOutput::setRegistrationOpen(bool open)
{
    gRegistrationOpen.store(open);
}

bool zqLogOutput::isRegistrationOpen()
{
    return gRegistrationOpen.load();
}

bool zqLogOutput::anyRegistered()
{
    return gOutputs != nullptr;
}

void zqLogOutput::link()
{
    // m_listHead doubles as the registered mark. Without this test a second filter could link the
    // output in front of itself, and dispatch would never reach the end of the list.
    if (m_listHead)
        return;
    m_previous = nullptr;
    m_next = gOutputs;
    if (gOutputs)
        gOutputs->m_previous = this;
    gOutputs = this;
    m_listHead = &gOutputs;
}

void zqLogOutput::unlink()
{
    if (!m_listHead)
        return;
    if (m_previous)
        m_previous->m_next = m_next;
    else
        *m_listHead = m_next;
    if (m_next)
        m_next->m_previous = m_previous;
    m_previous = m_next = nullptr;
    m_listHead = nullptr;
}

// The text behind filter must live as long as its slot. Duplicates are not detected: adding the
// same filter twice takes two slots, and each needs its own removeChannel.
bool zqLogOutput::addChannel(const char* filter)
{
    if (!filter)
        return false;
    if (!isRegistrationOpen())
    {
        // Other threads walk the list while the SDK runs.
        zqFprintf(stderr, "zqLogOutput::addChannel(%s) refused: the SDK is running\n", filter);
        return false;
    }
    for (const char*& slot : m_channels)
    {
        if (!slot)
        {
            slot = filter;
            link();
            return true;
        }
    }
    return false;
}

bool zqLogOutput::removeChannel(const char* filter)
{
    if (!filter)
        return false;
    if (!isRegistrationOpen())
    {
        zqFprintf(stderr, "zqLogOutput::removeChannel(%s) refused: the SDK is running\n", filter);
        return false;
    }
    for (const char*& slot : m_channels)
    {
        if (slot && zqCompareNoCase(slot, filter) == 0)
        {
            slot = nullptr;
            bool any = false;
            for (const char* s : m_channels)
                any = any || s != nullptr;
            if (!any)
                unlink();
            return true;
        }
    }
    return false;
}

void zqLogOutput::setProcessName(const char* name)
{
    if (!name)
        name = "";
    const size_t length = strlen(name);
    const size_t kept = length > kMaxProcessName ? kMaxProcessName : length;
    memcpy(m_processName, name, kept);
    m_processName[kept] = 0;
    if (length > kMaxProcessName)
        zqLogMessage(ZQ_LOG_LEVEL_WARNING, "warn/", "zqPlatformLog", __FILE__, "setProcessName", __LINE__,
                     "Process name truncated (%s).", m_processName);
}

void zqLogOutput::output(int32_t level, const char* /*channel*/, const char* file, const char* /*function*/,
                         int32_t line, const char* message)
{
    // The level shows only as text, since each record goes to syslog as LOG_INFO.
    const char* levelText = level == ZQ_LOG_LEVEL_ERROR ? "\nERROR: " : level == ZQ_LOG_LEVEL_WARNING ? "\nWARNING: " : " ";
    const char* name = file ? file : "";
    if (const char* cut = strrchr(name, '\\'))
        name = cut + 1;
    const char* identity = m_processName[0] ? m_processName : "zqLog";
    // Opened and closed around each record so that every output can use its own identity, although
    // the syslog connection is shared by the whole process.
    openlog(identity, LOG_PERROR | LOG_PID, LOG_LOCAL0);
    syslog(LOG_INFO, "%s(%u):%s%s\n", name, unsigned(line), levelText, message);
    closelog();
}

void zqLogOutput::dispatch(int32_t level, const char* channel, const char* file, const char* function,
                           int32_t line, const char* message)
{
    // An output gets the line once for each filter that matches: "warn" and "warn/platform" both
    // match "warn/platform/socket", so output runs twice.
    for (zqLogOutput* out = gOutputs; out; out = out->m_next)
        for (const char* filter : out->m_channels)
            if (filter && zqLogFilterMatches(filter, channel))
                out->output(level, channel, file, function, line, message);
}

// The truncation warnings are logged from inside, so they come out before the line they concern.
// The nesting ends because the text "Message truncated." and its channel name both fit.
void zqLogMessageV(int32_t level, const char* prefix, const char* channel, const char* file,
                   const char* function, int32_t line, const char* format, va_list args)
{
    if (!zqLogOutput::anyRegistered())
        return;
    char message[kMessageSize];
    const int full = formatInto(message, format, args);
    if (full < 0)
        message[0] = 0;
    else if (size_t(full) > kMessageSize - 1)
        zqLogMessage(ZQ_LOG_LEVEL_WARNING, "warn/", "zqPlatformLog", __FILE__, "zqLogMessage", __LINE__,
                     "Message truncated.");
    char name[kMessageSize];
    // "warn/" and "platform/socket" give "warn/platform/socket". With the prefix alone the name is
    // "err/", which a filter "err" matches and "err/platform" does not.
    if (prefix && channel)
    {
        const int joined = snprintf(name, sizeof name, "%s%s", prefix, channel);
        // The warning repeats the long name and so is itself too long: "Message truncated." comes
        // out first, then this warning, then the line.
        if (joined >= 0 && size_t(joined) > kMessageSize - 1)
            zqLogMessage(ZQ_LOG_LEVEL_WARNING, "warn/", "zqPlatformLog", __FILE__, "zqLogMessage", __LINE__,
                         "Channel name truncated: %s%s", prefix, channel);
    }
    else
        snprintf(name, sizeof name, "%s", prefix ? prefix : (channel ? channel : ""));
    zqLogOutput::dispatch(level, name, file, function, line, message);
}

void zqLogMessage(int32_t level, const char* prefix, const char* channel, const char* file,
                  const char* function, int32_t line, const char* format, ...)
{
    if (!zqLogOutput::anyRegistered())
        return;
    va_list args;
    va_start(args, format);
    zqLogMessageV(level, prefix, channel, file, function, line, format, args);
    va_end(args);
}

namespace {
bool assertV(bool condition, const char* conditionText, const char* file, const char* function, int32_t line,
             const char* format, va_list args)
{
    if (condition)
        return true;
    if (!zqLogOutput::anyRegistered())
        return false;
    char message[kMessageSize];
    const int full = formatInto(message, format, args);
    if (full < 0)
        message[0] = 0;
    else if (size_t(full) > kMessageSize - 1)
        zqLogMessage(ZQ_LOG_LEVEL_WARNING, "warn/", "zqPlatformError", __FILE__, "zqHandleAssert", __LINE__,
                     "Assert Message truncated");
    // Without a condition text the wrapper adds 20 characters, so a message of more than 235 is
    // cut again, and reported again, in zqLogMessageV.
    if (conditionText)
        zqLogMessage(ZQ_LOG_LEVEL_ERROR, "err/", nullptr, file, function, line, "ZQ_ASSERT(%s) failed. \"%s\"",
                     conditionText, message);
    else
        zqLogMessage(ZQ_LOG_LEVEL_ERROR, "err/", nullptr, file, function, line, "ZQ_ASSERT failed. \"%s\"",
                     message);
    return false;
}
} // namespace

bool zqHandleAssert(bool condition, const char* conditionText, const char* file, const char* function,
                    int32_t line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const bool result = assertV(condition, conditionText, file, function, line, format, args);
    va_end(args);
    return result;
}

// Writes straight to the stream and bypasses the outputs, so addChannel and removeChannel can
// report a refusal even when no output is registered.
int zqFprintf(FILE* stream, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = vfprintf(stream, format, args);
    va_end(args);
    return result;
}

void zqLogContext::log(const char* channel, const char* format, ...) const
{
    if (!zqLogOutput::anyRegistered())
        return;
    char message[kMessageSize];
    va_list args;
    va_start(args, format);
    formatInto(message, format, args);
    va_end(args);
    // Passed through "%s" because the text is already formatted; a percent sign in it would
    // otherwise be read as a conversion.
    zqLogMessage(level, prefix, channel, file, function, line, "%s", message);
}

bool zqLogContext::check(bool condition, const char* format, ...) const
{
    if (condition)
        return true;
    char message[kMessageSize];
    va_list args;
    va_start(args, format);
    formatInto(message, format, args);
    va_end(args);
    zqHandleAssert(false, nullptr, file, function, line, "%s", message);
    return false;
}
