/*
 * Writes messages as JSON lines by wrapping the screens' shared post function: open saves the
 * current poster and installs one that logs and then passes the message on, and the destructor
 * puts the saved one back. messageLogLine picks the form of the data field from the message's type
 * and subtype.
 */
#include "app/MessageLog.h"

#include <cerrno>
#include <cstring>

#include "interface/shell/widgets/VQViewController.h"

namespace Vyx::App {

namespace {
// A JSON string of plain text: quotes, backslashes and control characters escaped.
std::string quoted(const char* text)
{
    std::string out = "\"";
    for (const char* p = text; *p; ++p)
    {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\')
            out += '\\', out += char(c);
        else if (c < 0x20)
        {
            char hex[8];
            snprintf(hex, sizeof hex, "\\u%04x", c);
            out += hex;
        }
        else
            out += char(c);
    }
    return out + "\"";
}
} // namespace

std::string messageLogLine(const Game::ObjectMessage& m)
{
    std::string data;
    // Type 30's instrument attach (16) and release (17) carry a bone name; the booth's shot
    // (30, 12) and the screenshot request (34) the address of a record.
    if (m.mType == 30 && (m.mValue == 16 || m.mValue == 17) && m.mpData)
        data = quoted(static_cast<const char*>(m.mpData));
    else if ((m.mType == 30 && m.mValue == 12) || m.mType == 34)
        data = m.mpData ? "\"address\"" : "0";
    else
        data = std::to_string(reinterpret_cast<intptr_t>(m.mpData));
    return "{\"type\":" + std::to_string(m.mType) + ",\"subtype\":" + std::to_string(m.mValue) + ",\"data\":" + data + "}";
}

MessageLog::~MessageLog()
{
    if (!_file)
        return;
    // Put back before the file is closed, because the installed poster writes to that file.
    Shell::VQViewController::services().post = _previous;
    fclose(_file);
}

bool MessageLog::open(const std::string& path, std::string& error)
{
    _file = fopen(path.c_str(), "w");
    if (!_file)
        return error = path + ": cannot be written: " + strerror(errno), false;
    Shell::VQViewController::Services& s = Shell::VQViewController::services();
    _previous = s.post;
    auto next = s.post;
    FILE* file = _file;
    // Captures the file and the old poster by value, not this object. The flush keeps the line
    // even if handling the message crashes.
    s.post = [file, next](const Game::ObjectMessage& m) {
        fprintf(file, "%s\n", messageLogLine(m).c_str());
        fflush(file);
        if (next)
            next(m);
    };
    return true;
}

} // namespace Vyx::App
