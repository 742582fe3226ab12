// The account hub of a named account with a linked Twitter account (the VELT, Facebook and
// Twitter rows, the Twitter publishing row, the header and the Done footer), drawn through
// vxt on a 320x480 surfaceless EGL surface on the virtual kit clock from the built data
// folder's interface bundle, compared with golden/<case>.png within 2 per channel on all but
// 0.1 % of the pixels. VYX_GOLDEN_UPDATE=1 writes the PNGs instead.
#include "interface/online/community/AccountNamePromptViewController.h"
#include "interface/online/tests/support_account_world.h"
#include "interface/play/tests/support_play_golden.h"

using namespace Vyx;

namespace {

using AccountGolden = Play::Test::PlayGoldenTest;

} // namespace

TEST_F(AccountGolden, TheHubOfANamedAccount)
{
    KQ_OPEN_GL_DEVICE();
    Play::Test::GoldenDrawing drawing;
    {
        Online::Test::AccountWorld world;
        world.account.setAccountName("PlayerOne");
        world.account.mValidAccount = true;
        world.account.setTwitterAccountName("bird@example.com");
        world.account.mValidTwitterAccount = true;
        world.show(std::make_shared<Online::AccountNamePromptViewController>(), Online::AccountNamePromptViewController::kNib);
        world.passSeconds(1);
        expectGolden(world.window, "account_hub_es2");
    }
}
