// The mail screens drawn through vxt on a 320x480 surfaceless EGL surface on the virtual kit
// clock from the built data folder's interface bundle: the inbox list with its three sections
// and a new-content message with its link, compared with golden/<case>.png within 2 per
// channel on all but 0.1 % of the pixels. VYX_GOLDEN_UPDATE=1 writes the PNGs instead.
#include "interface/online/tests/support_mail_world.h"
#include "interface/play/tests/support_play_golden.h"

using namespace Vyx;

namespace {

using MailGolden = Play::Test::PlayGoldenTest;

} // namespace

TEST_F(MailGolden, TheInboxAndANewContentMessage)
{
    KQ_OPEN_GL_DEVICE();
    Play::Test::GoldenDrawing drawing;
    {
        Online::Test::MailWorld world;
        world.add(5, 1, "http://127.0.0.1/news", "Welcome to the demo");
        auto pack = world.add(7, 2, "Store", "A new pack is in the store");
        world.add(0, 3, "PlayerTwo", "New look")->setWasRead(true);
        world.show(std::make_shared<Online::MailBoxViewController>(), Online::MailBoxViewController::kNibName);
        world.passSeconds(1);
        expectGolden(world.window, "mail_inbox_es2");
        auto message = std::make_shared<Online::MailBoxViewMessageViewController>();
        message->setEntry(pack);
        message->setCanDelete(false);
        world.show(message, Online::MailBoxViewMessageViewController::kNibName);
        world.passSeconds(1);
        expectGolden(world.window, "mail_message_new_content_es2");
    }
}
