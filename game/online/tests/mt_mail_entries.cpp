// Entries are read on the main thread while the game thread's notifications write them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "game/online/MailBoxEntry.h"

using namespace Vyx::Game;

TEST(MailBoxEntry, StateIsSharedBetweenThreads)
{
    auto e = std::make_shared<MailBoxEntry>();
    // The lambda holds its own reference to the entry, and both loops run unsynchronised so that
    // reads fall between the writes.
    std::thread writer([e] {
        for (int i = 0; i < 2000; ++i)
        {
            e->setLinkClickCount(i);
            e->setWasRead(i % 2 == 0);
            e->setHeader(MailHeader::make(uint8_t(i % 8), "k", "b"));
            e->setSender("s" + std::to_string(i));
        }
    });
    for (int i = 0; i < 2000; ++i)
    {
        const MailHeader h = e->header();
        // Zero is the header before the writer's first set; any other value but the magic number
        // would mean a half-written copy.
        EXPECT_TRUE(h.mMagicNum == 0 || h.mMagicNum == MailHeader::kMagic);
        (void)e->sender();
        (void)e->wasRead();
        (void)e->linkClickCount();
    }
    writer.join();
    // Only after the join is the last write, i = 1999, certain to be in.
    EXPECT_EQ(e->linkClickCount(), 1999);
}
