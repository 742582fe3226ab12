#pragma once
// tunelark --window --shell --message-log FILE: every ObjectMessage the screens post, one JSON
// line each ({"type":T,"subtype":S,"data":D}), written as it is posted. The data is the number
// the message carries, the bone name of the instrument's attach and release messages as text,
// and "address" for the messages that carry a record's address.
#include <cstdio>
#include <functional>
#include <string>

#include "game/core/Object.h"

namespace Vyx::App {

// The line of one message (no newline).
std::string messageLogLine(const Game::ObjectMessage& message);

// Opens FILE and puts itself before the screens' poster, which it still calls; the previous
// poster comes back when it goes. False (with the reason) when FILE cannot be written.
class MessageLog
{
public:
    MessageLog() = default;
    ~MessageLog();
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;
    bool open(const std::string& path, std::string& error);

private:
    FILE* _file = nullptr;
    std::function<void(const Game::ObjectMessage&)> _previous;
};

} // namespace Vyx::App
