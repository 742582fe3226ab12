// The seeds of fuzz_zq_auth_reply: one per reply type and per failure the reader tells
// apart. ZQ_WRITE_AUTH_SEEDS=1 writes them afresh from the test server; otherwise each seed
// must still give its error code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/system/tests/support_source_path.h"
#include "online/zqtest/tests/support_auth.h"
#include "online/zqtest/zqTestLog.h"

using namespace zqtest;

namespace {
// Cuts this source file's path at "online/zqtest/" to find the root of the tree. The path must
// contain that part, or the whole of it would stay in front of the corpus directory.
std::string corpus()
{
    const std::string self = Vyx::Core::Test::kqTestSourcePath(__FILE__);
    const std::string root = self.substr(0, self.find("online/zqtest/"));
    return root + "online/zqLobby/zqLobbyCommon/tests/corpus/fuzz_zq_auth_reply/";
}

// One row per corpus file. The number that ends each name is the reply type, one above the request
// type: request 10 gives login_11.
struct Seed
{
    const char* name;
    uint8_t request;
    AuthServer::Fault fault;
    const char* password; // of the account; the seeds are read with the key of "pw"
    uint32_t error;
};
// A new row needs its file written as well, because the test stops at the first seed it cannot
// open.
const Seed kSeeds[] = {
    {"create_1", ZQ_AUTH_CREATE_ACCOUNT, AuthServer::Fault::None, "pw", ZQ_AUTH_SUCCESS},
    {"change_3", ZQ_AUTH_CHANGE_PASSWORD, AuthServer::Fault::None, "pw", ZQ_AUTH_SUCCESS},
    {"delete_7", ZQ_AUTH_DELETE_ACCOUNT, AuthServer::Fault::None, "pw", ZQ_AUTH_SUCCESS},
    {"login_11", ZQ_AUTH_AUTHENTICATE, AuthServer::Fault::None, "pw", ZQ_AUTH_SUCCESS},
    {"login_wrong_password_11", ZQ_AUTH_AUTHENTICATE, AuthServer::Fault::None, "bad", ZQ_AUTH_BAD_TICKET},
    {"login_cut_11", ZQ_AUTH_AUTHENTICATE, AuthServer::Fault::CutAfterTicket, "pw", ZQ_AUTH_MALFORMED_REPLY},
    {"data_15", ZQ_AUTH_AUTHENTICATE_WITH_DATA, AuthServer::Fault::None, "pw", ZQ_AUTH_SUCCESS},
    {"anonymous_17", ZQ_AUTH_ANONYMOUS_TICKET, AuthServer::Fault::None, "pw", ZQ_AUTH_SUCCESS},
    {"anonymous_bad_magic_17", ZQ_AUTH_ANONYMOUS_TICKET, AuthServer::Fault::BadAnonymousMagic, "pw",
     ZQ_AUTH_MALFORMED_REPLY},
    {"error_200_11", ZQ_AUTH_AUTHENTICATE, AuthServer::Fault::Error200, "pw", 200},
    {"empty_11", ZQ_AUTH_AUTHENTICATE, AuthServer::Fault::EmptyReply, "pw", 0},
};

// The name "fuzz" must match the account made by the test. Any type without a case of its own
// becomes a plain login.
zqBitBuffer* request(uint8_t type)
{
    const zqSettings s;
    switch (type)
    {
    case ZQ_AUTH_CREATE_ACCOUNT: return zqAuthRequest::createAccount(s, 5310, "fuzz", "pw");
    case ZQ_AUTH_CHANGE_PASSWORD: return zqAuthRequest::changePassword(s, 5310, "fuzz", "pw", "pw");
    case ZQ_AUTH_DELETE_ACCOUNT: return zqAuthRequest::deleteAccount(s, 5310, "fuzz", "pw");
    case ZQ_AUTH_AUTHENTICATE_WITH_DATA: return zqAuthRequest::authenticateWithData(5310, "fuzz", 1, 2);
    case ZQ_AUTH_ANONYMOUS_TICKET: return zqAuthRequest::anonymousTicket(5310);
    default: return zqAuthRequest::authenticate(5310, "fuzz");
    }
}

// Reads a seed as a reply: byte 0 is the type, the rest the stream. The seed must not be empty,
// while a single byte stands for a type with an empty stream.
uint32_t run(const std::vector<uint8_t>& seed)
{
    zqAuthState state;
    uint8_t key[ZQ_AUTH_USER_KEY_SIZE];
    zqAuthCommon::getUserKey("pw", key);
    state.setUserKey(key);
    zqReference<zqBitBuffer> payload = new zqBitBuffer(seed.data() + 1, uint32_t((seed.size() - 1) * 8), true);
    return state.handleReply(seed[0], *payload, zqSettings().ticketMagic);
}
} // namespace

TEST(AuthReplySeeds, EveryReplyTypeAndFailureHasASeedGivingItsCode)
{
    SdkScope sdk;
    // Writing does not replace the check: the loop below then reads the new files back.
    if (std::getenv("ZQ_WRITE_AUTH_SEEDS"))
    {
        for (const Seed& s : kSeeds)
        {
            // A fresh server per seed keeps accounts and faults of one row out of the next.
            AuthServer server;
            zqAuthState scratch;
            // The create row must start without the account, the others need it. With the password
            // "bad" the ticket is sealed under a key that run, which uses "pw", cannot open.
            if (s.request != ZQ_AUTH_CREATE_ACCOUNT)
                exchange(server, scratch, ZQ_AUTH_CREATE_ACCOUNT,
                         zqAuthRequest::createAccount(zqSettings(), 5310, "fuzz", s.password));
            // Set after the account exists, so the fault strikes the recorded reply and not the
            // set-up.
            server.setFault(s.fault);
            const std::vector<uint8_t> bytes = requestBytes(s.request, request(s.request));
            uint8_t replyType = 0;
            std::vector<uint8_t> reply = server.handle(bytes.data(), bytes.size(), &replyType);
            // Puts the type in front, where run looks for it.
            reply.insert(reply.begin(), replyType);
            // The corpus directory must exist, as ofstream creates files but no directories.
            std::ofstream(corpus() + s.name, std::ios::binary).write(reinterpret_cast<const char*>(reply.data()),
                                                                      std::streamsize(reply.size()));
        }
    }
    for (const Seed& s : kSeeds)
    {
        std::ifstream in(corpus() + s.name, std::ios::binary);
        ASSERT_TRUE(in) << s.name;
        const std::vector<uint8_t> seed{std::istreambuf_iterator<char>(in), {}};
        ASSERT_FALSE(seed.empty()) << s.name;
        EXPECT_EQ(run(seed), s.error) << s.name;
    }
}
