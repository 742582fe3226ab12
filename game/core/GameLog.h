#pragma once
// The game's error line until print channels arrive: "ERROR(%s): %s : %d : %s\n" with the
// area, the source file, the line and the message. Tests install a sink to read the lines.
#include <functional>
#include <string>

namespace Vyx::Game {

using GameLogSink = std::function<void(const std::string& line)>;

// Installs a sink (empty restores standard error); answers the previous one.
GameLogSink setGameLogSink(GameLogSink sink);

void gameError(const char* area, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

} // namespace Vyx::Game

#define VQ_ERROR(AREA, ...) ::Vyx::Game::gameError(AREA, __FILE__, __LINE__, __VA_ARGS__)
