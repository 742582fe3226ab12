#include "online/zqNet/zqUPnP/zqUPnPReplies.h"

#include <cstring>
#include <strings.h>

#include "online/zqPlatform/zqPlatformLog.h"

namespace {
const char* const kSearchChannel = "zqnet/upnp";
const char* const kDeviceChannel = "zqnet/upnpdevice";
const char kHttp[] = "http://";
const uint32_t kHttpLength = sizeof kHttp - 1;

bool isTagEnd(char c)
{
    return c == '>' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// An absolute URL value ("http://host[/path]"): its host must be the trusted IP; the path is
// what follows the host (possibly empty).
bool readAbsolute(const char* value, uint32_t length, const zqInetAddr& trusted, zqAddr& host, const char*& path,
                  uint32_t& pathLength, const char* what)
{
    const char* start = value + kHttpLength;
    const char* end = value + length;
    const char* slash = static_cast<const char*>(memchr(start, '/', size_t(end - start)));
    const char* hostEnd = slash ? slash : end;
    if (!zqUPnPReplies::readHost(start, uint32_t(hostEnd - start), host))
        return false;
    if (host.getAddress() != trusted)
    {
        ZQ_LOG_WARN(kDeviceChannel, "Description [%s] names another host than the device. Refused.", what);
        return false;
    }
    path = hostEnd;
    pathLength = uint32_t(end - hostEnd);
    return true;
}
} // namespace

namespace zqUPnPReplies {

bool hasOkStatus(const char* text)
{
    if (!text || strncmp(text, "HTTP/1.", 7) != 0 || text[7] < '0' || text[7] > '9' || text[8] != ' ')
        return false;
    if (strncmp(text + 9, "200", 3) != 0)
        return false;
    const char after = text[12];
    return after == ' ' || after == '\r' || after == '\n' || after == '\0';
}

bool isSafePath(const char* path, uint32_t length, uint32_t maxLength)
{
    if (!path || length == 0 || length > maxLength)
        return false;
    for (uint32_t i = 0; i < length; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        if (c <= 0x20 || c == 0x7f)
            return false;
    }
    return true;
}

bool readHost(const char* host, uint32_t length, zqAddr& address)
{
    if (!host || length == 0 || length > kMaxHostLength)
        return false;
    char text[kMaxHostLength + 1];
    memcpy(text, host, length);
    text[length] = '\0';
    zqAddr parsed;
    if (strchr(text, ':'))
    {
        if (!parsed.set(text))
            return false;
    }
    else
    {
        zqInetAddr ip;
        if (!ip.set(text))
            return false;
        parsed.set(ip, 0);
    }
    address = parsed;
    return true;
}

bool findElement(const char* text, const char* name, const char*& value, uint32_t& length, bool& found)
{
    found = false;
    const size_t nameLength = strlen(name);
    const char* at = text;
    while ((at = strchr(at, '<')) != nullptr)
    {
        if (strncmp(at + 1, name, nameLength) == 0 && isTagEnd(at[1 + nameLength]))
            break;
        ++at;
    }
    if (!at)
        return false;
    found = true;
    const char* close = strchr(at + 1 + nameLength, '>');
    if (!close)
        return false;
    const char* start = close + 1;
    const char* end = strstr(start, "</");
    if (!end || strncmp(end + 2, name, nameLength) != 0 || end[2 + nameLength] != '>')
        return false;
    value = start;
    length = uint32_t(end - start);
    return true;
}

bool readSearchResponse(const char* text, const zqInetAddr& sender, zqAddr& device, char* path, uint32_t pathSize,
                        uint32_t* pathLength)
{
    if (!hasOkStatus(text))
    {
        ZQ_LOG_WARN(kSearchChannel, "Discovery response without an HTTP/1.x 200 status line");
        return false;
    }
    // The LOCATION header, at the start of a line, its name in any case.
    const char* line = strchr(text, '\n');
    const char* location = nullptr;
    while (line)
    {
        ++line;
        if (strncasecmp(line, "LOCATION:", 9) == 0)
        {
            location = line + 9;
            break;
        }
        line = strchr(line, '\n');
    }
    if (!location)
    {
        ZQ_LOG_WARN(kSearchChannel, "no LOCATION header found in discovery response");
        return false;
    }
    while (*location == ' ' || *location == '\t')
        ++location;
    if (strncmp(location, kHttp, kHttpLength) != 0)
    {
        ZQ_LOG_WARN(kSearchChannel, "no http:// token found in discovery response");
        return false;
    }
    const char* host = location + kHttpLength;
    const char* lineEnd = host + strcspn(host, "\r\n");
    const char* slash = static_cast<const char*>(memchr(host, '/', size_t(lineEnd - host)));
    if (!slash)
    {
        ZQ_LOG_WARN(kSearchChannel, "No fetch path found after URL");
        return false;
    }
    zqAddr address;
    if (!readHost(host, uint32_t(slash - host), address))
        return false;
    if (address.getAddress() != sender)
    {
        ZQ_LOG_WARN(kSearchChannel, "Discovery response names another host than its sender. Ignored.");
        return false;
    }
    if (*lineEnd != '\r')
    {
        ZQ_LOG_WARN(kSearchChannel, "No carriage return after fetch location");
        return false;
    }
    const uint32_t length = uint32_t(lineEnd - slash);
    if (!isSafePath(slash, length, pathSize - 1))
    {
        ZQ_LOG_WARN(kSearchChannel, "Description path in discovery response is too long or holds unsafe bytes");
        return false;
    }
    memcpy(path, slash, length);
    path[length] = '\0';
    if (pathLength)
        *pathLength = length;
    device = address;
    return true;
}

bool readDescription(const char* text, Description& d)
{
    if (!hasOkStatus(text))
        return false;
    const zqInetAddr trusted = d.device.getAddress();
    zqAddr device = d.device;

    // URL base.
    const char* value = nullptr;
    uint32_t length = 0;
    bool found = false;
    if (!findElement(text, "URLBase", value, length, found))
    {
        if (found)
            ZQ_LOG_WARN(kDeviceChannel, "Tag %s is improperly formatted", "<URLBase");
        return false;
    }
    if (length == 0 || length < kHttpLength || strncmp(value, kHttp, kHttpLength) != 0)
    {
        ZQ_LOG_WARN(kDeviceChannel, "Description [URLBase tag] is improperly formatted. Missing http://");
        return false;
    }
    zqAddr baseHost;
    const char* basePath = nullptr;
    uint32_t basePathLength = 0;
    if (!readAbsolute(value, length, trusted, baseHost, basePath, basePathLength, "URLBase"))
        return false;
    device = baseHost;
    if (basePathLength && !isSafePath(basePath, basePathLength, kControlURLSize - 1))
    {
        ZQ_LOG_WARN(kDeviceChannel, "Description [URLBase tag] holds an unsafe path");
        return false;
    }

    // Service type.
    const char* service = strstr(text, "WANIPConnection:1");
    bool ipService = true;
    if (!service)
    {
        service = strstr(text, "WANPPPConnection:1");
        ipService = false;
    }
    if (!service)
    {
        ZQ_LOG_WARN(kDeviceChannel, "No service type found.");
        return false;
    }

    // Control URL, after the service type.
    if (!findElement(service, "controlURL", value, length, found))
    {
        if (found)
            ZQ_LOG_WARN(kDeviceChannel, "Tag %s is improperly formatted", "<controlURL");
        else
            ZQ_LOG_WARN(kDeviceChannel, "ControlURL specifier tag is missing");
        return false;
    }
    if (length == 0)
    {
        ZQ_LOG_WARN(kDeviceChannel, "ControlURL specifier tag is missing");
        return false;
    }
    const char* controlPath = value;
    uint32_t controlLength = length;
    if (length >= kHttpLength && strncmp(value, kHttp, kHttpLength) == 0)
    {
        zqAddr controlHost;
        if (!readAbsolute(value, length, trusted, controlHost, controlPath, controlLength, "controlURL"))
            return false;
        device = controlHost;
    }
    if (!isSafePath(controlPath, controlLength, kControlURLSize - 1))
    {
        ZQ_LOG_WARN(kDeviceChannel, "ControlURL is empty, too long or holds unsafe bytes");
        return false;
    }

    // Joining.
    char joined[kControlURLSize];
    if (basePathLength == 0 || basePathLength + controlLength > kControlURLSize - 1)
    {
        memcpy(joined, controlPath, controlLength);
        joined[controlLength] = '\0';
    }
    else
    {
        memcpy(joined, basePath, basePathLength);
        uint32_t at = basePathLength;
        const char* rest = controlPath;
        uint32_t restLength = controlLength;
        if (basePath[basePathLength - 1] == '/' && rest[0] == '/')
        {
            ++rest;
            --restLength;
        }
        memcpy(joined + at, rest, restLength);
        joined[at + restLength] = '\0';
    }
    memcpy(d.controlURL, joined, sizeof joined);
    d.ipService = ipService;
    d.device = device;
    return true;
}

bool readExternalAddress(const char* text, zqInetAddr& address)
{
    if (!hasOkStatus(text))
        return false;
    const char* value = nullptr;
    uint32_t length = 0;
    bool found = false;
    if (!findElement(text, "NewExternalIPAddress", value, length, found))
    {
        if (found)
            ZQ_LOG_WARN(kDeviceChannel, "Tag %s is improperly formatted", "<NewExternalIPAddress");
        else
            ZQ_LOG_WARN(kDeviceChannel, "NewExternalIPAddress specifier tag is missing");
        return false;
    }
    if (length == 0)
    {
        ZQ_LOG_WARN(kDeviceChannel, "NewExternalIPAddress specifier tag is missing");
        return false;
    }
    if (length > kMaxHostLength)
        return false;
    char buffer[kMaxHostLength + 1];
    memcpy(buffer, value, length);
    buffer[length] = '\0';
    zqInetAddr parsed;
    if (!parsed.set(buffer))
        return false;
    address = parsed;
    ZQ_LOG_INFO(kDeviceChannel, "External address on device determined to be: %s", buffer);
    return true;
}

int readMappingOwner(const char* text, zqInetAddr& owner)
{
    if (!hasOkStatus(text))
        return 2;
    const char* value = nullptr;
    uint32_t length = 0;
    bool found = false;
    if (!findElement(text, "NewInternalClient", value, length, found))
    {
        if (found)
            ZQ_LOG_WARN(kDeviceChannel, "Tag %s is improperly formatted", "<NewInternalClient");
        else
            ZQ_LOG_WARN(kDeviceChannel, "NewInternalClient specifier tag is missing");
        return 0;
    }
    if (length == 0)
    {
        ZQ_LOG_WARN(kDeviceChannel, "NewInternalClient specifier tag is missing");
        return 0;
    }
    if (length > kMaxHostLength)
        return 0;
    char buffer[kMaxHostLength + 1];
    memcpy(buffer, value, length);
    buffer[length] = '\0';
    zqInetAddr parsed;
    if (!parsed.set(buffer))
        return 0;
    owner = parsed;
    return 1;
}

} // namespace zqUPnPReplies
