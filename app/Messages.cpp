#include "app/Messages.h"

#include <cstdio>

#include "game/core/FileSystem.h"

namespace Vyx::App {

namespace fs = std::filesystem;

namespace {

ShownMessages* theShown = nullptr;

bool isPathCharacter(char c)
{
    return c && c != ' ' && c != '\'' && c != '"' && c != ':' && c != ',' && c != '\n' && c != '(' && c != ')';
}

} // namespace

ShownMessages::ShownMessages(const fs::path& dataFolder)
{
    std::error_code error;
    _data = dataFolder.empty() ? dataFolder : fs::absolute(dataFolder, error);
    _previousSink = Game::setGameLogSink([this](const std::string& line) { fputs(gameLine(line).c_str(), stderr); });
    _previousOutput = Core::kqReportHandler::getOutputFunction();
    theShown = this;
    Core::kqReportHandler::setOutputFunction(&ShownMessages::engineOutput);
}

ShownMessages::~ShownMessages()
{
    Core::kqReportHandler::setOutputFunction(_previousOutput);
    Game::setGameLogSink(_previousSink);
    theShown = nullptr;
}

int ShownMessages::engineOutput(int severity, const char* text)
{
    ShownMessages* shown = theShown;
    const std::string line = shown ? shown->userPaths(text ? text : "") : std::string(text ? text : "");
    // The core packs' copy of a file fails as the file did: once is enough.
    if (shown)
    {
        if (line == shown->_lastReport)
            return 0;
        shown->_lastReport = line;
    }
    Core::kqReportHandler::OutputFunction next =
        shown && shown->_previousOutput ? shown->_previousOutput : Core::kqReportHandler::getDefaultOutputFunction();
    return next(severity, line.c_str());
}

std::string ShownMessages::gameLine(const std::string& line) const
{
    // "ERROR(area): file : line : message\n": the message is what the person needs.
    std::string message = line;
    if (line.rfind("ERROR(", 0) == 0)
    {
        size_t first = line.find(" : ");
        size_t second = first == std::string::npos ? first : line.find(" : ", first + 3);
        if (second != std::string::npos)
            message = line.substr(second + 3);
    }
    while (!message.empty() && message.back() == '\n')
        message.pop_back();
    message += '\n';
    return "tunelark: " + userPaths(message);
}

std::string ShownMessages::userPaths(const std::string& text) const
{
    if (_data.empty())
        return text;
    // A relative name with a folder and an extension is a data file: "Audio/KQZ/x.kqz" lives
    // under DATA/Data, "Data/..." and "Documents/..." under DATA.
    std::string out;
    size_t at = 0;
    while (at < text.size())
    {
        if (!isPathCharacter(text[at]))
        {
            out += text[at++];
            continue;
        }
        size_t end = at;
        while (end < text.size() && isPathCharacter(text[end]))
            ++end;
        std::string word = text.substr(at, end - at);
        const size_t slash = word.find('/'), dot = word.rfind('.');
        if (word[0] != '/' && slash != std::string::npos && slash > 0 && dot != std::string::npos && dot > slash &&
            dot + 1 < word.size())
        {
            // The game's start-up copies DATA/Data into its core packs: the copy's name is the
            // user's file.
            const std::string corePacks = std::string(Game::FileSystem::kCorePackRoot) + "/";
            if (word.rfind(corePacks, 0) == 0)
                word = (_data / "Data" / word.substr(corePacks.size())).string();
            else
            {
                const bool top = word.rfind("Data/", 0) == 0 || word.rfind("Documents/", 0) == 0;
                word = ((top ? _data : _data / "Data") / word).string();
            }
        }
        out += word;
        at = end;
    }
    return out;
}

} // namespace Vyx::App
