#pragma once
// Loopback plumbing the tests, benchmarks and fuzzers share.
#include <cstdint>

namespace zqtest {

// A listening TCP socket on 127.0.0.1 at a port of the system's choosing (into *port);
// -1 on failure.
int listenOnLoopback(uint16_t* port, int backlog = 1);

} // namespace zqtest
