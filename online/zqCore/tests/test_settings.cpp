/*
 * Checks the default settings and that checkHost, while the test secrets are in use, accepts
 * loopback hosts and refuses others with a single warning.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "online/zqCore/zqSettings.h"
#include "online/zqtest/zqTestLog.h"

using zqtest::SdkScope;

TEST(Settings, DefaultsAreTheTestServersValuesOnPort3074WithoutPlainFrames)
{
    zqSettings s;
    EXPECT_TRUE(s.usesTestSecrets());
    EXPECT_EQ(s.ticketMagic, ZQ_TEST_TICKET_MAGIC);
    EXPECT_EQ(s.checkValue, ZQ_TEST_CHECK_VALUE);
    EXPECT_EQ(std::memcmp(s.requestKey, ZQ_TEST_REQUEST_KEY, ZQ_REQUEST_KEY_SIZE), 0);
    EXPECT_EQ(s.authPort, 3074);
    EXPECT_EQ(s.lobbyPort, 3074);
    EXPECT_FALSE(s.allowPlain);
    EXPECT_FALSE(s.rejectPlainAfterLogin);
    EXPECT_FALSE(s.requireRisingCounter);
}

TEST(Settings, TestSecretsForAHostThatIsNotLoopbackWarnOnce)
{
    SdkScope sdk;
    // The warning is given once until reset, so an earlier test could have used it up.
    zqResetSettingsWarning();
    zqSettings s;
    struct Case
    {
        const char* host;
        bool safe;
    };
    const Case cases[] = {{"127.0.0.1", true}, {"127.9.8.7", true}, {"localhost", true},
                          {"10.0.0.1", false}, {"192.168.1.2", false}, {"auth.example", false}};
    for (const Case& c : cases)
        EXPECT_EQ(s.checkHost(c.host), c.safe) << c.host;
    // Three hosts were refused above for this one warning.
    EXPECT_EQ(sdk.log.count("test servers"), 1u);

    // With none of the three test values left, a host refused above is accepted.
    s.ticketMagic = 1;
    s.checkValue = 2;
    s.requestKey[0] ^= 0xff;
    EXPECT_FALSE(s.usesTestSecrets());
    EXPECT_TRUE(s.checkHost("10.0.0.1"));
    zqResetSettingsWarning();
}
