// The mailer over a recorded composer: the tell-a-friend and contact mails' xdg-email
// arguments, the song link that splits back into the same names, and the fallback pop-up of a
// device that cannot send mail, which ends the self-owned mailer when it closes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/GameServices.h"
#include "game/online/Mailer.h"
#include "game/play/ScoreMessages.h"
#include "platform/mail/kqPlatformMail.h"

using namespace Vyx::Game;

namespace {

// Runs the mailer with its outside world replaced by recorders, so each test can compare the exact
// arguments or pop-up it produced. SetUp installs the pop-up host, the opener, the text sources
// and the sound sink, which all refer back to the fixture. Tests change canSend, song or score
// before calling the mailer and then read runs, popUps and sounds. TearDown takes every hook out
// again and checks that no mailer is still alive.
struct RecordedPopUps : PopUpHost
{
    void showOkPopUp(const std::string& textKey, std::function<void()> onClose) override
    {
        shown.push_back(textKey);
        // Kept rather than called, so that a test decides when the player closes the pop-up.
        close = std::move(onClose);
    }
    void closePopUp() override { ++closed; }
    void showActivityAlert(const std::string&, const std::string&) override {}
    void dismissActivityAlert() override {}
    std::vector<std::string> shown;
    std::function<void()> close;
    int closed = 0;
};

struct MailerTest : ::testing::Test
{
    void SetUp() override
    {
        gameServices().popUps = &popUps;
        Vyx::Platform::MailComposer::setOpener(
            {[this] { return canSend; }, [this](const std::vector<std::string>& argv) {
                 runs.push_back(argv);
                 return true;
             }});
        Mailer::Sources s;
        // The brackets show in the result that a text went through the lookup and is not the bare
        // key.
        s.localized = [](const std::string& key) { return "<" + key + ">"; };
        s.templateText = [](const std::string& name) -> std::optional<std::string> {
            // The line breaks, spaces and tab around this text are there to be trimmed; the
            // expected bodies begin at "<p>" and end at "</p>".
            if (name == Mailer::kBodyTemplate)
                return std::string("\n  <p>I played <a href=\"%TUNELARK_URL%\">%SONGNAME%</a> by %ARTISTNAME%: %SCORE% on "
                                   "my %DEVICE%.</p>\r\n\t");
            if (name == Mailer::kAlternateBodyTemplate)
                return std::string("Get it: %TUNELARK_URL% (%SCORE%, %SONGNAME%)");
            return std::nullopt;
        };
        s.lastSong = [this](std::string& title, std::string& artist, int32_t& last) {
            title = song;
            // The parameter hides the member of the same name, hence this->.
            artist = this->artist;
            last = score;
        };
        s.deviceModel = [] { return std::string("x86_64"); };
        s.supportAddress = "help@tunelark.example";
        Mailer::setSources(s);
        previousSink = setGlobalSoundSink([this](GlobalSound sound) { sounds.push_back(sound); });
    }
    void TearDown() override
    {
        // The hooks outlive the fixture unless they are removed, and their lambdas hold a pointer
        // to it.
        setGlobalSoundSink(previousSink);
        Mailer::setSources({});
        Vyx::Platform::MailComposer::setOpener({});
        resetGameServices();
        EXPECT_EQ(Mailer::liveCount(), 0);
    }
    bool canSend = true;
    std::vector<std::vector<std::string>> runs;
    RecordedPopUps popUps;
    std::string song = "Hello, Goodbye";
    std::string artist = "A=B & Co";
    int32_t score = 123456;
    std::vector<GlobalSound> sounds;
    GlobalSoundSink previousSink;
};

} // namespace

// Inside the link the names are percent-encoded, so the comma in "Hello, Goodbye" becomes %2C and
// cannot be taken for the separator before artist. The visible text keeps the names as they are.
TEST_F(MailerTest, TellAFriendGivesXdgEmailItsArguments)
{
    Mailer::emailTellAFriend(nullptr);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], (std::vector<std::string>{
                           "xdg-email", "--utf8", "--subject", "<MAIL_tellAFriendSubject>", "--body",
                           "<p>I played <a href=\"tunelark://song=Hello%2C%20Goodbye,artist=A%3DB%20%26%20Co\">Hello, "
                           "Goodbye</a> by A=B & Co: 123456 on my x86_64.</p>"}));
    EXPECT_TRUE(popUps.shown.empty());
}

TEST_F(MailerTest, WithoutASongTheAlternateTemplateAndTheBareScheme)
{
    song.clear();
    score = 0;
    Mailer::emailTellAFriend(nullptr);
    ASSERT_EQ(runs.size(), 1u);
    // With no recipient the body is the last argument.
    EXPECT_EQ(runs[0].back(), "Get it: tunelark:// (0, %SONGNAME%)");
}

TEST_F(MailerTest, ContactUsGoesToTheSupportAddress)
{
    Mailer::emailContactUs(nullptr);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], (std::vector<std::string>{"xdg-email", "--utf8", "--subject", "<MAIL_contactUsSubject>",
                                                 "help@tunelark.example"}));
}

TEST_F(MailerTest, TheSongLinkDecodesBackWhole)
{
    // The names contain the link's own separators, text that already looks like an escape, and
    // letters of more than one byte. "100%" and "%2C" come back whole only if the percent sign is
    // itself encoded.
    const std::pair<std::string, std::string> rows[] = {
        {"Hello, Goodbye", "A=B & Co"}, {"song=x,artist=y", ",,=="}, {"100%", "%2C"}, {"Ünïcødé", ""}, {"plain", "name"}};
    for (const auto& [s, a] : rows)
    {
        std::string readSong, readArtist;
        ASSERT_TRUE(readSongLink(Mailer::songLink(s, a), readSong, readArtist)) << s;
        EXPECT_EQ(readSong, s);
        EXPECT_EQ(readArtist, a);
    }
    std::string s, a;
    EXPECT_FALSE(readSongLink("tunelark://", s, a));
    EXPECT_FALSE(readSongLink("http://song=x,artist=y", s, a));
    // The two parts are found by their names, so their order does not matter.
    EXPECT_TRUE(readSongLink("tunelark://artist=Bo,song=Hi%20there", s, a));
    EXPECT_EQ(s, "Hi there");
    EXPECT_EQ(a, "Bo");
    // An escape with letters that are not hex digits, or one cut short, is kept as it stands.
    EXPECT_EQ(Mailer::percentDecode("%zz%4"), "%zz%4");
}

TEST_F(MailerTest, NoComposerShowsTheAlternatePromptAndClosingEndsTheMailer)
{
    canSend = false;
    Mailer::emailTellAFriend(nullptr);
    EXPECT_TRUE(runs.empty());
    // Fatal because calling popUps.close below would throw if no pop-up had stored a function in
    // it.
    ASSERT_EQ(popUps.shown, std::vector<std::string>{"MAIL_alternatePrompt"});
    // The call that made the mailer has returned, yet the mailer must live on until the pop-up's
    // function has run.
    EXPECT_EQ(Mailer::liveCount(), 1);
    popUps.close();
    EXPECT_EQ(Mailer::liveCount(), 0);
    EXPECT_EQ(popUps.closed, 1);
    EXPECT_EQ(sounds, std::vector<GlobalSound>{GlobalSound::UISelect});
}

TEST_F(MailerTest, AnOwnedMailerWithoutThePopUpAnswersNo)
{
    canSend = false;
    Mailer mailer;
    mailer.setBody("x", false);
    mailer.setSubject("s");
    EXPECT_FALSE(mailer.show(this));
    EXPECT_TRUE(popUps.shown.empty());
    // The same mailer is shown again after the refusal, so its subject and body must have survived
    // the first attempt.
    canSend = true;
    // An argument with a leading dash could be read as an option; this recipient is left out of
    // the arguments and the ordinary one is kept.
    mailer.addRecipient("-oProxyCommand=evil");
    mailer.addRecipient("friend@example.org");
    EXPECT_TRUE(mailer.show(this));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], (std::vector<std::string>{"xdg-email", "--utf8", "--subject", "s", "--body", "x",
                                                 "friend@example.org"}));
}

TEST_F(MailerTest, BodyReplacementIsLiteralOverTheWholeBody)
{
    Mailer mailer;
    mailer.replaceInBody("a", "b");
    EXPECT_FALSE(mailer.body());
    mailer.setBody("%X% and %X%%X%", true);
    // The replacement contains the pattern, so text just put in must not be searched again. One
    // match before "and" becomes two and the two after it become four.
    mailer.replaceInBody("%X%", "%X%%X%");
    EXPECT_EQ(*mailer.body(), "%X%%X% and %X%%X%%X%%X%");
    EXPECT_TRUE(mailer.bodyIsHtml());
    EXPECT_EQ(*Mailer::getBodyFromTxtFile(Mailer::kBodyTemplate),
              "<p>I played <a href=\"%TUNELARK_URL%\">%SONGNAME%</a> by %ARTISTNAME%: %SCORE% on my %DEVICE%.</p>");
    EXPECT_FALSE(Mailer::getBodyFromTxtFile("missing"));
}
