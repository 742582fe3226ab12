#pragma once
// What the game and the engine report, as a person at the command line reads it: the game's
// error lines without the source file and line they come from, and the data files they name
// given as the user's own files (under the data folder the run reads), not the game's inner
// paths. Installed for one command's run, the previous sinks back when it goes.
#include <filesystem>
#include <string>

#include "engine/core/system/kqReportHandler.h"
#include "game/core/GameLog.h"

namespace Vyx::App {

class ShownMessages
{
public:
    explicit ShownMessages(const std::filesystem::path& dataFolder);
    ~ShownMessages();
    ShownMessages(const ShownMessages&) = delete;
    ShownMessages& operator=(const ShownMessages&) = delete;

    // "ERROR(area): File.cpp : 12 : message" as "tunelark: message", its file names the user's.
    std::string gameLine(const std::string& line) const;
    // A report's text with its file names the user's.
    std::string userPaths(const std::string& text) const;

private:
    static int engineOutput(int severity, const char* text);
    std::filesystem::path _data;
    Game::GameLogSink _previousSink;
    Core::kqReportHandler::OutputFunction _previousOutput;
    std::string _lastReport;
};

} // namespace Vyx::App
