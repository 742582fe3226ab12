#pragma once
// What the test network's own tests share: the skip and a socket that closes itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/netlab/zqNetLab.h"

// Skips the test, saying why, when the network cannot be built here.
#define ZQ_NETLAB_REQUIRE()                                                         \
    do                                                                             \
    {                                                                              \
        const std::string why_ = zqnetlab::Network::missingPrerequisite();          \
        if (!why_.empty())                                                         \
            GTEST_SKIP() << why_;                                                  \
    } while (0)

class Fd
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    operator int() const { return m_fd; }

private:
    int m_fd;
};
