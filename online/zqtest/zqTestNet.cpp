/*
 * Opens a loopback listener in one chain of socket calls; on success the caller owns the
 * descriptor and must close it.
 */
#include "online/zqtest/zqTestNet.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zqtest {

int listenOnLoopback(uint16_t* port, int backlog)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    // sin_port is still 0, so bind picks a free port and getsockname writes it back into a.
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener, backlog) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length) != 0)
    {
        if (listener >= 0)
            ::close(listener);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return listener;
}

} // namespace zqtest
