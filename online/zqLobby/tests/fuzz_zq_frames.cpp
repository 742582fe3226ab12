// Server bytes into the lobby service: the framing, decryption, message types, pushes and
// task replies. The input is a flag byte, then records of a kind byte, a length byte and that
// many bytes: raw stream bytes, a plain frame, an encrypted frame under the next server
// counter, or one under a repeated counter with a wrong check value when asked.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "online/zqCore/zqCore.h"
#include "online/zqCore/zqCrypto/zqTomcrypt.h"
#include "online/zqLobby/zqLobbyService.h"
#include "online/zqtest/zqTestNet.h"

namespace {
const uint8_t kKey[24] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};

struct Record : zqResultRecord
{
    bool deserialize(const zqReference<zqByteBuffer>& b) override
    {
        uint32_t n = 0;
        const bool ok = b->read(value) && b->readArrayStart(ZQ_BUFFER_UINT16, &n);
        b->readArrayEnd();
        return ok;
    }
    uint32_t sizeOf() const override { return uint32_t(sizeof(Record)); }
    uint32_t value = 0;
};

void put32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(x >> (8 * i)));
}

void encrypted(std::vector<uint8_t>& out, uint32_t counter, uint32_t check, const uint8_t* body, size_t n)
{
    std::vector<uint8_t> block;
    put32(block, check);
    block.insert(block.end(), body, body + n);
    if (block.size() < 5)
        block.resize(5, 0);
    while (block.size() % 8)
        block.push_back(0);
    uint8_t seed[4] = {uint8_t(counter), uint8_t(counter >> 8), uint8_t(counter >> 16), uint8_t(counter >> 24)};
    uint8_t iv[24];
    unsigned long ivLength = sizeof iv;
    hash_memory(find_hash("tiger"), seed, 4, iv, &ivLength);
    symmetric_CBC cbc;
    cbc_start(find_cipher("3des"), iv, kKey, 24, 0, &cbc);
    cbc_encrypt(block.data(), block.data(), block.size(), &cbc);
    cbc_done(&cbc);
    put32(out, uint32_t(block.size() + 5));
    out.push_back(1);
    put32(out, counter);
    out.insert(out.end(), block.begin(), block.end());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = (zqCore::init(1), true);
    static uint16_t port = 0;
    static int listener = zqtest::listenOnLoopback(&port, 8);
    (void)started;
    if (size < 1 || listener < 0)
        return 0;
    const uint8_t flags = data[0];
    const bool encrypt = flags & 1;
    zqLobbyServiceOptions options;
    options.allowPlain = true;
    options.connection.rejectPlainAfterLogin = flags & 2;
    options.connection.requireRisingCounter = flags & 4;
    options.checkValue = 0x11223344u;
    options.maxEarlyResults = 8;
    uint8_t info[ZQ_AUTH_INFO_SIZE] = {};
    memcpy(info + ZQ_AUTH_INFO_KEY_OFFSET, kKey, 24);

    zqLobbyPushHandler handler;
    zqLobbyService* service = zqMemory::create<zqLobbyService>();
    service->setOptions(options);
    service->setPushHandler(&handler);
    if (service->connect(zqAddr(zqInetAddr::getLoopback(), port), info, encrypt))
    {
        pollfd p{listener, POLLIN, 0};
        const int client = ::poll(&p, 1, 1000) > 0 ? ::accept(listener, nullptr, nullptr) : -1;
        for (int i = 0; i < 100 && service->getStatus() == ZQ_LOBBY_CONNECTING; ++i)
            service->pump();
        Record results[3];
        zqReference<zqRemoteTask> tasks[15];
        const int launches = flags >> 4;
        for (int i = 0; i < launches && service->getTaskManager(); ++i)
        {
            zqByteBuffer request(16, true);
            zqTaskRequestBuffer::writeTaskHeader(request, 99, uint8_t(i));
            if (service->getTaskManager()->launchTask(tasks[i], request) == 0)
                tasks[i]->setTaskResult(results, 3);
        }
        std::vector<uint8_t> stream;
        uint32_t counter = 1;
        for (size_t at = 1; at + 2 <= size;)
        {
            const uint8_t kind = data[at] & 3;
            const bool twist = data[at] & 4;
            size_t n = data[at + 1];
            at += 2;
            if (n > size - at)
                n = size - at;
            const uint8_t* body = data + at;
            at += n;
            if (kind == 0)
                stream.insert(stream.end(), body, body + n);
            else if (kind == 1)
            {
                put32(stream, uint32_t(n + 1));
                stream.push_back(0);
                stream.insert(stream.end(), body, body + n);
            }
            else if (kind == 2)
                encrypted(stream, twist ? counter - 1 : counter++, options.checkValue, body, n);
            else
                encrypted(stream, counter++, twist ? 0 : options.checkValue ^ 1u, body, n);
        }
        if (client >= 0)
        {
            uint8_t drain[512];
            while (::recv(client, drain, sizeof drain, MSG_DONTWAIT) > 0)
            {
            }
            for (size_t sent = 0; sent < stream.size();)
            {
                const ssize_t k = ::send(client, stream.data() + sent, stream.size() - sent, MSG_NOSIGNAL);
                if (k <= 0)
                    break;
                sent += size_t(k);
                service->pump();
            }
            for (int i = 0; i < 8; ++i)
                service->pump();
            ::close(client);
        }
        service->disconnect();
    }
    zqMemory::destroy(service);
    return 0;
}
