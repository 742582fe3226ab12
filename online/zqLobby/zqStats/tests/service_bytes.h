#pragma once
// Request-byte tables: each row runs one operation against the lobby test server and
// compares the request it received with the row's hex.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "online/zqLobby/tests/lobby_fixture.h"

namespace servicetest {

inline std::vector<uint8_t> hex(const std::string& text)
{
    std::vector<uint8_t> out;
    std::string digits;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits.push_back(c);
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(uint8_t(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return out;
}

inline std::string toHex(const std::vector<uint8_t>& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (uint8_t b : bytes)
    {
        s.push_back(digits[b >> 4]);
        s.push_back(digits[b & 15]);
        s.push_back(' ');
    }
    return s;
}

// Little-endian hex of a value, for building rows.
inline std::string le(uint64_t v, int n)
{
    std::vector<uint8_t> b;
    for (int i = 0; i < n; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
    return toHex(b);
}

struct Row
{
    const char* name;
    std::function<void(zqLobbyService&, zqReference<zqRemoteTask>&)> run;
    std::string bytes;
};

// Runs every row on one connected lobby; each must send exactly its bytes and finish.
inline void checkRows(const std::vector<Row>& rows)
{
    lobbytest::Lobby lobby;
    ASSERT_TRUE(lobby.connect()) << lobby.server.getError();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        lobby.server.clearRequestLog();
        zqReference<zqRemoteTask> task;
        row.run(*lobby.service, task);
        ASSERT_TRUE(task);
        ASSERT_TRUE(lobby.pumpUntil([&] { return task->getStatus() != ZQ_PENDING; }));
        ASSERT_EQ(lobby.server.getRequestLog().size(), 1u);
        EXPECT_EQ(toHex(lobby.server.getRequestLog()[0]), toHex(hex(row.bytes)));
        EXPECT_EQ(lobby.server.getError(), "");
    }
    EXPECT_EQ(lobby.finish(), 0u);
}

// A reply's records as the server sends them, for reading records directly.
inline zqReference<zqByteBuffer> replyBytes(const std::vector<uint8_t>& bytes)
{
    return zqReference<zqByteBuffer>(new zqByteBuffer(bytes.data(), uint32_t(bytes.size())));
}

} // namespace servicetest
