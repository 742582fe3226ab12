// The router's receive path reads datagrams from any host: every first byte, length and field
// must be refused or taken without a crash, a read past the datagram or unbounded state. Two
// routers over in-memory sockets are associated once; each input arrives at the second one
// from its peer's address and from a stranger's, and the router reads until it has drained
// its socket. A delivered payload must name its peer and fit the buffer; the table stays
// within its cap.
#include <cstdint>
#include <cstring>

#include "online/zqCore/zqCore.h"
#include "online/zqSocket/tests/support_router.h"

namespace {
struct World
{
    World()
        : sa(zqAddr("198.51.100.1:1000"), 512), sb(zqAddr("198.51.100.2:2000"), 512), a(&sa, sa.getAddr()),
          b(&sb, sb.getAddr())
    {
        sa.link(&sb);
        sb.link(&sa);
        a.router.connect(a.handleFor(sb.getAddr()));
        for (int i = 0; i < 20; ++i)
            step();
    }
    void drain(zqSocketRouter& r)
    {
        for (int i = 0; i < 1024; ++i)
        {
            uint8_t buffer[ZQ_MAX_DATAGRAM_SIZE];
            zqReference<zqAddrHandle> h;
            const int n = r.receiveFrom(h, buffer, sizeof buffer);
            if (n == -2 && r.getAssociationCount() <= zqSocketRouter::kMaxAssociations)
                return;
            if (n >= 0 && (!h || n > int(ZQ_MAX_DATAGRAM_SIZE)))
                __builtin_trap();
            if (r.getAssociationCount() > zqSocketRouter::kMaxAssociations)
                __builtin_trap();
        }
    }
    void step()
    {
        a.router.pump();
        b.router.pump();
        drain(a.router);
        drain(b.router);
    }
    zqMemorySocket sa, sb;
    routertest::Host a, b;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = (zqCore::init(1), true);
    static World world;
    static uint32_t runs = 0;
    (void)started;
    if (size == 0 || size > zqMemorySocket::kSlotBytes)
        return 0;
    world.sb.push(world.sa.getAddr(), data, uint32_t(size));
    world.sb.push(zqAddr("192.0.2.7:3000"), data, uint32_t(size));
    world.drain(world.b.router);
    world.drain(world.a.router);
    if (++runs % 64 == 0)
        world.step();
    return 0;
}
