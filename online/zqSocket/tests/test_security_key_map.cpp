/*
 * Checks that zqSecurityKeyMap keeps the first key given for an ID, tells its one listener before
 * a key goes, and writes no key into the log. Recorder is that listener: it looks the ID up from
 * inside the callback, which shows whether the entry is still there at that moment.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online/zqSocket/zqSecurityKeyMap.h"
#include "online/zqtest/zqTestLog.h"

using zqtest::SdkScope;

namespace {
struct Recorder : zqSecurityKeyMapListener
{
    void onSecurityIDRemoved(const zqSecurityID& id) override
    {
        zqSecurityKey key;
        stillThere.push_back(map->get(id, key));
        ++calls;
    }
    // Must be set before a key is removed, since the callback reads through it.
    zqSecurityKeyMap* map = nullptr;
    int calls = 0;
    std::vector<bool> stillThere;
};
zqSecurityKey key(uint8_t fill)
{
    zqSecurityKey k;
    for (uint32_t i = 0; i < ZQ_SECURITY_KEY_SIZE; ++i)
        k.getBytes()[i] = uint8_t(fill + i);
    return k;
}
zqSecurityID id(uint8_t first)
{
    uint8_t bytes[8] = {first, 0, 0, 0, 0, 0, 0, 7};
    return zqSecurityID(bytes);
}
} // namespace

TEST(SecurityKeyMap, RegisterKeepsTheFirstKey)
{
    SdkScope sdk;
    zqSecurityKeyMap map;
    EXPECT_TRUE(map.registerKey(id(1), key(0x10)));
    EXPECT_FALSE(map.registerKey(id(1), key(0x40)));
    zqSecurityKey got;
    ASSERT_TRUE(map.get(id(1), got));
    // The refused second registration must leave the stored key as it was.
    EXPECT_TRUE(got == key(0x10));
    EXPECT_TRUE(map.contains(id(1)));
    EXPECT_FALSE(map.contains(id(2)));
    EXPECT_FALSE(map.get(id(2), got));
}

TEST(SecurityKeyMap, ListenerIsToldBeforeRemoval)
{
    SdkScope sdk;
    zqSecurityKeyMap map;
    Recorder recorder;
    recorder.map = &map;
    map.registerListener(&recorder);
    map.registerKey(id(1), key(1));
    EXPECT_FALSE(map.unregisterKey(id(2)));
    // Removing an unknown ID fails without a callback.
    EXPECT_EQ(recorder.calls, 0);
    EXPECT_TRUE(map.unregisterKey(id(1)));
    ASSERT_EQ(recorder.calls, 1);
    EXPECT_TRUE(recorder.stillThere[0]);
    zqSecurityKey got;
    EXPECT_FALSE(map.get(id(1), got));

    for (uint8_t i = 1; i <= 3; ++i)
        map.registerKey(id(i), key(i));
    map.clear();
    // clear reports each key it drops: one call from unregisterKey and three from here make 4.
    EXPECT_EQ(recorder.calls, 4);
    EXPECT_EQ(map.getSize(), 0u);
    // Null takes the listener off, so the next clear leaves the count at 4 and recorder can be
    // registered again without a message.
    map.registerListener(nullptr);
    map.registerKey(id(4), key(4));
    map.clear();
    EXPECT_EQ(recorder.calls, 4);

    Recorder second;
    map.registerListener(&recorder);
    map.registerListener(&second);
    EXPECT_EQ(sdk.log.count("Only one listener is allowed at once."), 1u);
}

TEST(SecurityKeyMap, NoKeyInTheLog)
{
    SdkScope sdk;
    zqSecurityKeyMap map;
    zqSecurityID sid;
    zqSecurityKey k;
    ASSERT_TRUE(zqSecurityKeyMap::initKey(sid, k));
    map.registerKey(sid, k);
    // Runs get, contains and unregisterKey as well, so that whatever they log is searched too.
    zqSecurityKey got;
    map.get(sid, got);
    map.contains(sid);
    map.unregisterKey(sid);
    char hex[64];
    k.toString(hex, sizeof hex);
    std::string plain;
    // Spaces are dropped here and from each log line, so a key printed in groups is still found.
    for (const char* c = hex; *c; ++c)
        if (*c != ' ')
            plain += *c;
    ASSERT_EQ(plain.size(), 32u);
    for (const auto& line : sdk.log.lines)
    {
        std::string squeezed;
        for (char c : line.message)
            if (c != ' ')
                squeezed += c;
        // Looks for the first 8 hex digits, 4 bytes, so a partly printed key fails too.
        EXPECT_EQ(squeezed.find(plain.substr(0, 8)), std::string::npos) << line.message;
    }
    // Shows that the log was being recorded; with no lines the loop above would pass without
    // checking anything.
    EXPECT_GT(sdk.log.count("Created zqSecurityID: "), 0u);
}
