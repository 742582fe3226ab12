// A whole game message through a notification of its own name.
#include <gtest/gtest.h>

#include "interface/shell/GameNotifications.h"

using namespace Vyx::Shell;
namespace Kit = Vyx::Kit;

// The post reaches its observers before it returns, since no loop runs here. Both observers raise
// the same counter, so a total of 1 also proves that the other name stayed silent. The copy is
// shallow: changing sent.mValue to 9 afterwards leaves 8 in the received message, but mpData still
// points to the same int.
TEST(ObjectMessageWrapper, PostsACopyUnderItsKeyToTheNamedObservers)
{
    Kit::NotificationCentre centre;
    int data = 0;
    int seen = 0;
    Vyx::Game::ObjectMessage got{};
    const int32_t id = centre.addObserver("avatarMessage", [&](const Kit::Notification& n) {
        ++seen;
        EXPECT_EQ(n.sender, nullptr);
        EXPECT_EQ(n.userInfo.values().size(), 1u);
        if (auto* wrapper = static_cast<ObjectMessageWrapper*>(n.userInfo.pointer(kObjectMessageKey)))
            got = wrapper->msg();
    });
    const int32_t other = centre.addObserver("somethingElse", [&](const Kit::Notification&) { ++seen; });
    Vyx::Game::ObjectMessage sent{30, 8, &data};
    ObjectMessageWrapper::postObjectMessage(sent, "avatarMessage", centre);
    sent.mValue = 9; // the wrapper held a copy
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(got.mType, 30);
    EXPECT_EQ(got.mValue, 8);
    EXPECT_EQ(got.mpData, &data);
    centre.removeObserver(id);
    centre.removeObserver(other);
}
