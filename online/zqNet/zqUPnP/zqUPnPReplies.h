#pragma once
// Readers of what a gateway sends: the search answer, the device description and the SOAP
// replies. Each works on a NUL-terminated text and reads nothing past its terminator.
//
// A gateway is trusted only at the IP address its search answer came from: every URL it
// hands out (LOCATION, URLBase, controlURL) may name that IP with any port, and any other
// host makes the reply unreadable, so a forged or compromised answer cannot point the game's
// requests at a third host. Paths go into request lines, so they must be short and free of
// CR, LF, spaces and control bytes.
#include <cstdint>

#include "online/zqCore/zqSocket/zqAddr.h"

namespace zqUPnPReplies {

inline constexpr uint32_t kMaxHostLength = 21;        // "255.255.255.255:65535"
inline constexpr uint32_t kDescriptionPathSize = 64;  // 63 characters and the terminator
inline constexpr uint32_t kControlURLSize = 128;      // 127 characters and the terminator

// The text opens with an "HTTP/1.x 200" status line.
bool hasOkStatus(const char* text);
// 1 to maxLength bytes, none of them a space, a control byte or DEL.
bool isSafePath(const char* path, uint32_t length, uint32_t maxLength);
// Reads "a.b.c.d" or "a.b.c.d:port" of 1 to 21 characters (no port: 0).
bool readHost(const char* host, uint32_t length, zqAddr& address);
// The value of the first <name ...>value</name> element: the start tag must be the whole
// name (followed by '>' or a space) and the value must end with the matching end tag.
// Missing tag: false with found false; a tag without its end: false with found true.
bool findElement(const char* text, const char* name, const char*& value, uint32_t& length, bool& found);

// A search answer from sender: status line, then a LOCATION header naming the sender's IP.
// On success the device address (port 0 when none) and the description path.
bool readSearchResponse(const char* text, const zqInetAddr& sender, zqAddr& device, char* path, uint32_t pathSize,
                        uint32_t* pathLength);

struct Description
{
    zqAddr device;          // in: the address the search answer gave; out: with URLBase's port
    bool ipService = true; // WANIPConnection:1 (else WANPPPConnection:1)
    char controlURL[kControlURLSize] = {};
};
bool readDescription(const char* text, Description& description);
bool readExternalAddress(const char* text, zqInetAddr& address);
// 2: no entry for the port (no 200 status); 1: the owner was read; 0: unreadable.
int readMappingOwner(const char* text, zqInetAddr& owner);

} // namespace zqUPnPReplies
