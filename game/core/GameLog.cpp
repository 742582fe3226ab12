/*
 * Formats an error into one line and hands it to the installed sink, or to standard error when
 * none is set.
 */
#include "game/core/GameLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "game/core/LockedHook.h"

namespace Vyx::Game {

namespace {
LockedHook<GameLogSink> sinkHook;
} // namespace

GameLogSink setGameLogSink(GameLogSink sink) { return sinkHook.set(std::move(sink)); }

void gameError(const char* area, const char* file, int line, const char* format, ...)
{
    // A buffer per call: errors come from more than one thread.
    va_list args;
    va_start(args, format);
    va_list again;
    // The measuring pass consumes args, so the second formatting pass needs its own copy, taken
    // beforehand.
    va_copy(again, args);
    int size = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    // A negative size, meaning a formatting error, leaves the message empty; the line still goes
    // out with its area, file and number.
    std::string message(size > 0 ? size_t(size) : 0, '\0');
    if (size > 0)
        vsnprintf(message.data(), message.size() + 1, format, again);
    va_end(again);
    const char* slash = strrchr(file, '/');
    std::string text = "ERROR(" + std::string(area) + "): " + (slash ? slash + 1 : file) + " : " +
                       std::to_string(line) + " : " + message + "\n";
    if (GameLogSink sink = sinkHook.get())
        sink(text);
    else
        fputs(text.c_str(), stderr);
}

} // namespace Vyx::Game
