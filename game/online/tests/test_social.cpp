// Brags and the social wrapper: the dialog login and its permission, the brag table (types,
// switches, counters), the wall post's parameters, the avatar photo as JPEG, an expired token,
// and a tweet too long for the service.
#include <gtest/gtest.h>

#include <png.h>

#include "game/online/FacebookConnect.h"
#include "game/online/FriendMonitor.h"
#include "game/online/tests/support_mail.h"
#include "game/online/tests/support_survey.h"
#include "game/progress/PlayerProgress.h"
#include "platform/social/tests/support_social.h"

namespace {

namespace fs = std::filesystem;
using namespace onlinetest;

constexpr const char* kAppId = "tunelark-app";

// Makes a real PNG for the avatar tests to upload and returns false when libpng could not write
// it, so callers wrap it in ASSERT_TRUE. Width and height set the size the JPEG is later checked
// against; the pixel values are a plain repeating pattern.
bool writePng(const std::string& path, uint32_t width, uint32_t height)
{
    png_image image;
    // libpng's simplified API wants the struct zeroed before its version is set, as it keeps its
    // own state pointer in there.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    // RGBA takes four bytes a pixel. Widening to size_t first keeps the product out of 32-bit
    // arithmetic.
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 7);
    // A row stride of 0 lets libpng work it out from the width, which suits the tightly packed
    // buffer.
    return png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr) != 0;
}

// Joins a local provider, scripted dialogs, the player's progress and the two singletons under
// test. Facebook calls end up in provider.calls(), tweets in the lobby's log, and the text of a
// brag in mails.
struct SocialTest : MainLoopFixture
{
    void SetUp() override
    {
        MainLoopFixture::SetUp();
        // A fatal assertion in the base SetUp leaves just that function, so this one has to stop
        // by itself.
        if (HasFatalFailure())
            return;
        // Started before socialSettings() is called, which reads the provider's base URL.
        ASSERT_TRUE(provider.start(0));
        provider.addApp(socialtest::kAppKey, socialtest::kUser);
        // The provider and the wrapper's settings read the same `now`, so a test that moves it
        // ages a token on both sides at once.
        provider.setClock([this] { return now.load(); });
        FacebookConnect::instance()->configure(socialSettings(socialtest::kAppKey));
        FriendMonitor::Settings fm;
        fm.progress = &progress;
        fm.runLoop = &loop;
        // Records the mail, then builds a readable body. A brag of type 0 without arguments gives
        // its body key, " from ", the sender and six times " [?]". A tweetBody that is not empty
        // replaces all of that.
        fm.formatter = [this](const BragMail& mail) {
            mails.push_back(mail);
            if (!tweetBody.empty())
                return BragText{"subject", tweetBody};
            std::string body = mail.bodyKey + " from " + mail.sender;
            for (const std::string& a : mail.args)
                body += " [" + a + "]";
            return BragText{mail.subjectKey, body};
        };
        FriendMonitor::instance()->configure(fm);
    }
    void TearDown() override
    {
        // The singletons hold pointers to this fixture's progress, loop and dialogs, and the
        // formatter captures `this`, so both go before the fixture does. The provider stops after
        // its client is gone.
        FriendMonitor::destroy();
        FacebookConnect::destroy();
        provider.stop();
        MainLoopFixture::TearDown();
    }
    // Settings for one application key; an empty key is the case without an application. Folders
    // and clock are the same at each call, which is how a second FacebookConnect finds the session
    // the first one sealed.
    SocialSettings socialSettings(const std::string& key)
    {
        SocialSettings s;
        s.providerUrl = provider.baseUrl();
        s.appKey = key;
        s.appId = kAppId;
        s.imageUrl = "http://127.0.0.1/picture.png";
        s.homeUrl = "http://127.0.0.1/";
        s.keyFolder = keys.path;
        s.documentsFolder = documents();
        s.dialogs = &dialogs;
        s.runLoop = &loop;
        s.clock = [this] { return now.load(); };
        return s;
    }
    // The scripted dialog login of the wrapper, with its permission dialog after it.
    bool logIn()
    {
        FacebookConnect* fb = FacebookConnect::instance();
        fb->startSession();
        fb->launchLogInDialog();
        // The connection comes before the permission. Waiting for isConnected() alone would let a
        // test post while the permission dialog is still to be answered.
        return runUntil([&] { return fb->isConnected() && fb->session()->hasPermission("publish_stream"); });
    }
    // Runs until the provider has seen `count` calls and the session's worker is idle.
    bool providerCalls(size_t count)
    {
        // The provider may have counted a call whose reply the worker has yet to handle, hence the
        // second condition. The count is a lower bound, so tests that must rule out surplus calls
        // compare provider.calls() or callCount() afterwards.
        return runUntil([&] {
            return provider.callCount() >= count && FacebookConnect::instance()->session()->pending() == 0;
        });
    }
    AccountCredentials& account() { return *AccountCredentials::getInstance(); }
    int32_t counter(int32_t index) const { return progress.readCounter(index); }

    zqtest::ProviderServer provider;
    // Built from the provider, so it has to be declared after it.
    socialtest::ScriptedDialogs dialogs{provider};
    PlayerProgress progress;
    std::atomic<int64_t> now{1700000000};
    std::vector<BragMail> mails;
    // While empty, the formatter builds the body from the mail.
    std::string tweetBody;
};

TEST_F(SocialTest, OnlyADialogLoginAsksPublishStream)
{
    ASSERT_TRUE(logIn());
    // Two authorizations from one login: the first asks no permission, the second publish_stream.
    EXPECT_EQ(provider.authorizations(), (std::vector<std::string>{"", "publish_stream"}));
    EXPECT_FALSE(FacebookConnect::instance()->isFirstLogIn());
    // The next launch resumes the sealed session: no dialog at all.
    FacebookConnect::destroy();
    // A new instance over the same key folder. It is connected as soon as startSession() returns,
    // without the loop having run.
    FacebookConnect::instance()->configure(socialSettings(socialtest::kAppKey));
    FacebookConnect::instance()->startSession();
    EXPECT_TRUE(FacebookConnect::instance()->isConnected());
    // The predicate never holds, so the loop runs for the whole time given. A late dialog or call
    // would turn up in it and change the counts checked next. Other tests here prove that nothing
    // happens in the same way.
    runUntil([] { return false; }, 20);
    EXPECT_EQ(provider.authorizations().size(), 2u);
    EXPECT_EQ(dialogs.opened.size(), 2u);
}

TEST_F(SocialTest, WithoutAnApplicationKeyThereIsNoSessionAndNothingIsPosted)
{
    // Replaces the configuration SetUp made with one that has an empty key.
    FacebookConnect::instance()->configure(socialSettings(""));
    FacebookConnect::instance()->startSession();
    FacebookConnect::instance()->launchLogInDialog();
    EXPECT_FALSE(FacebookConnect::instance()->isConnected());
    EXPECT_TRUE(dialogs.opened.empty());
    ASSERT_TRUE(online());
    FriendMonitor::instance()->brag(0, nullptr);
    runUntil([] { return false; }, 20);
    EXPECT_EQ(provider.callCount(), 0u);
    // The count is of brags made while online, not of posts that went out.
    EXPECT_EQ(progress.readBragCount(), 1);
}

TEST_F(SocialTest, TheBragTableOfTypesSwitchesAndCounters)
{
    ASSERT_TRUE(logIn());
    ASSERT_TRUE(online());
    // Type 4 uploads this picture; without it that row would send no call.
    ASSERT_TRUE(writePng(documents() + "/avatarFullBody.png", 8, 8));
    // The two switches are account settings chosen for the row, not properties of the type.
    // Between them the rows cover both on, both off and one of each.
    struct Row
    {
        int32_t type;
        bool facebook;
        bool twitter;
        int32_t typeCounter; // the general counter the type adds to, -1 for none
    } rows[] = {{0, true, false, 14},  {1, true, true, 17},   {2, false, true, 15}, {3, false, false, 15},
                {4, true, false, 16},  {5, true, false, -1},  {6, false, true, -1}, {7, true, true, -1}};
    // Running totals, since neither the provider's calls nor the posted notifications are cleared
    // between rows. Rows 0, 1, 4, 5 and 7 make 5 calls; rows 1, 2, 6 and 7 make 4 tweets.
    int32_t brags = 0, facebookMessages = 0;
    size_t calls = 0, tweets = 0;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.type);
        account().mPublishToFacebook = row.facebook;
        account().mPublishToTwitter = row.twitter;
        // Read again for each row because types can share a counter: types 2 and 3 both add to 15,
        // so the second finds it already raised by the first.
        const int32_t before = row.typeCounter >= 0 ? counter(row.typeCounter) : 0;
        FriendMonitor::instance()->brag(row.type, nullptr);
        ++brags;
        facebookMessages += row.facebook ? 1 : 0;
        calls += row.facebook ? 1 : 0;
        tweets += row.twitter ? 1 : 0;
        // The loop has not run since brag(), so these counters must be raised inside the call
        // itself, before any reply.
        EXPECT_EQ(progress.readBragCount(), brags);
        EXPECT_EQ(progress.readSocial(Progress::SC_SocialMessages), facebookMessages);
        if (row.typeCounter >= 0)
        {
            EXPECT_EQ(counter(row.typeCounter), before + 1);
        }
        ASSERT_TRUE(providerCalls(calls));
        ASSERT_TRUE(runUntil([&] { return endsOf("PostTwitterMessageTask Done") == tweets; }));
        // One mail a brag, even for type 3 with both switches off: the text is made whether or not
        // it is sent.
        ASSERT_EQ(mails.size(), size_t(brags));
        EXPECT_EQ(mails.back().subjectKey, FriendMonitor::subjectKey(row.type));
        EXPECT_EQ(mails.back().bodyKey, FriendMonitor::bodyKey(row.type));
        EXPECT_EQ(mails.back().sender, kName);
    }
    const auto sent = provider.calls();
    ASSERT_EQ(sent.size(), 5u);
    // Types 0 and 1 came first, so the third Facebook call is that of type 4.
    EXPECT_EQ(sent[2].method, "photos.upload"); // type 4, the avatar
    for (size_t i : {0u, 1u, 3u, 4u})
        EXPECT_EQ(sent[i].method, "facebook.Stream.publish");
    // A type outside the table counts nothing.
    FriendMonitor::instance()->brag(8, nullptr);
    FriendMonitor::instance()->brag(-1, nullptr);
    EXPECT_EQ(progress.readBragCount(), brags);
}

TEST_F(SocialTest, ABragsTextIsTheMailTextFormattersTemplate)
{
    mailtest::FakeMailText text;
    text.texts = {{"MailSubject_HighScore", "%S.NAME has a new high score"},
                  {"MailBody_HighScore", "%S.NAME scored %ARG.0 on %ARG.1 (%P.RANKNAME.GUITAR, %S.RANKNAME.BASS)."},
                  {"MailBody_Challenge", "%ARG.0%ARG.1"}};
    // Has no formatter, so this configure() drops the fixture's and the text comes from the
    // templates.
    FriendMonitor::Settings fm;
    fm.progress = &progress;
    fm.runLoop = &loop;
    fm.mailText = &text;
    FriendMonitor::instance()->configure(fm);
    ASSERT_TRUE(logIn());
    ASSERT_TRUE(online());
    account().mPublishToFacebook = true;
    account().mPublishToTwitter = false;
    const std::vector<std::string> args = {"12,345", "Open Strings"};
    FriendMonitor::instance()->brag(0, &args);
    // Arguments not given stay "?"; a key without a template stands for itself.
    FriendMonitor::instance()->brag(1, nullptr);
    FriendMonitor::instance()->brag(2, nullptr);
    ASSERT_TRUE(providerCalls(3));
    const auto sent = provider.calls();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].params.at("message"), std::string(kName) + " scored 12,345 on Open Strings (Club, Cellar).");
    // The template is two arguments side by side, and neither was given.
    EXPECT_EQ(sent[1].params.at("message"), "??");
    EXPECT_EQ(sent[2].params.at("message"), "MailBody_GuitarLevelUp");
    // The wall post's message carries just the body, so the subject is checked by formatting a
    // mail directly.
    const BragText subject = FriendMonitor::formatMail(FriendMonitor::instance()->makeMail(0, &args), &text);
    EXPECT_EQ(subject.subject, std::string(kName) + " has a new high score");
    EXPECT_TRUE(mails.empty()) << "the test's own formatter was replaced";
}

TEST_F(SocialTest, ABragOfflineDoesNothing)
{
    ASSERT_TRUE(logIn());
    FriendMonitor::instance()->brag(0, nullptr);
    runUntil([] { return false; }, 20);
    // Unlike a brag made online with nowhere to post, an offline one is not even counted, and the
    // formatter is not called.
    EXPECT_EQ(progress.readBragCount(), 0);
    EXPECT_EQ(provider.callCount(), 0u);
    EXPECT_TRUE(mails.empty());
}

// What came of a brag, told once on the main loop: posted when every post it sent went
// through; failed when one was answered 500 or could not be sent; nothing sent offline or with
// both publishing switches off.
TEST_F(SocialTest, ABragTellsWhatCameOfIt)
{
    ASSERT_TRUE(logIn());
    ASSERT_TRUE(writePng(documents() + "/avatarFullBody.png", 8, 8));
    std::vector<BragOutcome> told;
    auto brag = [&](int32_t type) {
        // Cleared first, so that `told` holds the outcomes of the latest brag alone.
        told.clear();
        FriendMonitor::instance()->brag(type, nullptr, [&told](BragOutcome o) { told.push_back(o); });
    };
    brag(2);
    // Already told when brag() returns, as the loop has not run in between.
    ASSERT_EQ(told, std::vector<BragOutcome>{BragOutcome::NothingSent}) << "offline";
    ASSERT_TRUE(online());
    struct Case
    {
        const char* what;
        int32_t type;
        bool facebook, twitter;
        int failures; // the provider's next answers made 500
        // Once removed, the picture is not written again, so the row that needs it must stand
        // before the one that removes it.
        bool removePicture;
        // One outcome covers the whole brag: with both switches on, a wall post answered 500 makes
        // it Failed whatever became of the tweet.
        BragOutcome outcome;
    } cases[] = {
        {"wall post", 2, true, false, 0, false, BragOutcome::Posted},
        {"wall post answered 500", 3, true, false, 1, false, BragOutcome::Failed},
        {"tweet", 2, false, true, 0, false, BragOutcome::Posted},
        {"both", 3, true, true, 0, false, BragOutcome::Posted},
        {"both, the wall post answered 500", 3, true, true, 1, false, BragOutcome::Failed},
        {"photo", FriendMonitor::kAvatarUpdate, true, false, 0, false, BragOutcome::Posted},
        {"photo without the picture", FriendMonitor::kAvatarUpdate, true, false, 0, true, BragOutcome::Failed},
        {"both switches off", 2, false, false, 0, false, BragOutcome::NothingSent},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        account().mPublishToFacebook = c.facebook;
        account().mPublishToTwitter = c.twitter;
        provider.failNext(c.failures);
        if (c.removePicture)
            fs::remove(documents() + "/avatarFullBody.png");
        brag(c.type);
        ASSERT_TRUE(runUntil([&] { return !told.empty(); }));
        // Runs on after the first outcome so that a second one would show; the comparison below
        // allows exactly one.
        runUntil([] { return false; }, 20);
        EXPECT_EQ(told, std::vector<BragOutcome>{c.outcome});
    }
    told.clear();
    FriendMonitor::instance()->brag(9, nullptr, [&told](BragOutcome o) { told.push_back(o); });
    EXPECT_EQ(told, std::vector<BragOutcome>{BragOutcome::NothingSent}) << "a type outside the table";
}

TEST_F(SocialTest, ArgumentsAreTheFirstSixEachCutAtSixtyThreeBytesOnACharacterBoundary)
{
    ASSERT_TRUE(online());
    const std::string e = "\xC3\xA9"; // two bytes
    // 31 characters of two bytes make 62. With the leading "a" that is 63, the limit, and the last
    // character added below takes the argument to 65.
    std::string long62;
    for (int i = 0; i < 31; ++i)
        long62 += e;
    // The explicit length of 8 keeps the bytes after the NUL, where a plain literal would end at
    // "nul". "seven" is one argument too many and is dropped.
    const std::vector<std::string> args = {"one", std::string(70, 'x'), "a" + long62 + e, std::string("nul\0here", 8),
                                           "", "six", "seven"};
    const BragMail mail = FriendMonitor::instance()->makeMail(1, &args);
    EXPECT_EQ(mail.args[0], "one");
    EXPECT_EQ(mail.args[1], std::string(63, 'x'));
    EXPECT_EQ(mail.args[2], "a" + long62); // 63 bytes; the next character would split
    EXPECT_EQ(mail.args[3], "?");         // no C form
    // An argument given as empty stays empty; "?" stands for one that is missing or holds a NUL.
    EXPECT_EQ(mail.args[4], "");
    EXPECT_EQ(mail.args[5], "six");
    const BragMail none = FriendMonitor::instance()->makeMail(1, nullptr);
    for (const std::string& a : none.args)
        EXPECT_EQ(a, "?");
    // An anonymous account signs with a fixed name in place of its own.
    account().mAnonymousAccount = true;
    EXPECT_EQ(FriendMonitor::instance()->makeMail(0, nullptr).sender, "Tunelark iPhone");
}

TEST_F(SocialTest, TheWallPostsParameters)
{
    ASSERT_TRUE(logIn());
    FacebookConnect* fb = FacebookConnect::instance();
    fb->postOnWall("Hello, Goodbye");
    // The second argument only asks for a picture. The address in it is not sent; the settings'
    // imageUrl goes out instead, as the last check shows.
    fb->postOnWall("With a picture", "http://ignored.invalid/x.png");
    ASSERT_TRUE(providerCalls(2));
    const auto sent = provider.calls();
    ASSERT_EQ(sent.size(), 2u);
    const std::string link = std::string("apps/application.php?id=") + kAppId + "&ref=mf";
    // Compares the whole map, so a parameter too many fails as well.
    EXPECT_EQ(sent[0].params, (std::map<std::string, std::string>{
                                  {"message", "Hello, Goodbye"},
                                  {"caption", "Caption"},
                                  {"attachment", "{\"caption\":\"\",\"description\":\"\",\"properties\":{\"\":{\"text\":"
                                                 "\"Tunelark iPhone\",\"href\":\"" + link + "\"}}}"}}));
    EXPECT_EQ(sent[1].params.at("attachment"),
              "{\"caption\":\"\",\"description\":\"\",\"media\":[{\"type\":\"image\",\"src\":\"http://127.0.0.1/"
              "picture.png\",\"href\":\"http://127.0.0.1/\"}],\"properties\":{\"\":{\"text\":\"Tunelark iPhone\","
              "\"href\":\"" + link + "\"}}}");
}

TEST_F(SocialTest, LongSettingsKeepTheAttachmentWhole)
{
    SocialSettings s = socialSettings(socialtest::kAppKey);
    // The closing quote has to be escaped inside the JSON, and lies behind 5000 characters, where
    // a cut would lose it.
    s.imageUrl = "http://127.0.0.1/" + std::string(5000, 'i') + "\"";
    s.homeUrl = "http://127.0.0.1/" + std::string(3000, 'h');
    s.appId = std::string(2000, 'a');
    FacebookConnect::instance()->configure(s);
    for (const bool withImage : {false, true})
    {
        const std::string attachment = FacebookConnect::instance()->wallParameters("m", withImage).at("attachment");
        // The end of the last link, its quote and the three braces that close the attachment.
        // Finding them last shows that nothing was cut off.
        const std::string tail = "&ref=mf\"}}}";
        ASSERT_GT(attachment.size(), tail.size());
        EXPECT_EQ(attachment.substr(attachment.size() - tail.size()), tail) << withImage;
        // The raw address ends in i" but the attachment holds i\" so the unescaped form is found
        // in neither variant.
        EXPECT_EQ(attachment.find(s.imageUrl), std::string::npos) << "the quote is escaped";
        EXPECT_EQ(attachment.find(std::string(5000, 'i') + "\\\"") != std::string::npos, withImage);
        EXPECT_EQ(attachment.find(s.homeUrl) != std::string::npos, withImage);
        EXPECT_NE(attachment.find("id=" + s.appId + "&ref=mf"), std::string::npos);
    }
}

TEST_F(SocialTest, TheAvatarPhotoGoesAsAJpegOfItsSize)
{
    ASSERT_TRUE(logIn());
    ASSERT_TRUE(online());
    // Two different sizes, so swapped ones would show, and neither a multiple of 8: JPEG codes
    // blocks of 8 by 8, and a picture padded to 64 by 32 would fail the checks below.
    ASSERT_TRUE(writePng(documents() + "/avatarFullBody.png", 57, 31));
    FriendMonitor::instance()->brag(FriendMonitor::kAvatarUpdate, nullptr);
    ASSERT_TRUE(providerCalls(1));
    const auto sent = provider.calls();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "photos.upload");
    EXPECT_EQ(sent[0].dataType, "image/jpeg");
    EXPECT_EQ(sent[0].params.at("caption"), mails.back().bodyKey + " from " + kName + " [?] [?] [?] [?] [?] [?]");
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(vxs::jpegSize(sent[0].data, &width, &height));
    EXPECT_EQ(width, 57u);
    EXPECT_EQ(height, 31u);
    // Only a plain name of the Documents folder is read.
    ASSERT_TRUE(writePng(app.path + "/outside.png", 4, 4));
    for (const char* name : {"../outside.png", "/etc/passwd", "..", ""})
        FacebookConnect::instance()->uploadPhoto(name, "not sent");
    runUntil([] { return false; }, 20);
    EXPECT_EQ(provider.callCount(), 1u);
    // Without the picture no request goes, but the message still counts.
    fs::remove(documents() + "/avatarFullBody.png");
    FriendMonitor::instance()->brag(FriendMonitor::kAvatarUpdate, nullptr);
    runUntil([] { return false; }, 20);
    EXPECT_EQ(provider.callCount(), 1u);
    // The two avatar brags; the direct uploadPhoto() calls add nothing.
    EXPECT_EQ(progress.readSocial(Progress::SC_SocialMessages), 2);
}

TEST_F(SocialTest, AnExpiredTokenPostsNothing)
{
    ASSERT_TRUE(logIn());
    ASSERT_TRUE(online());
    now += 3600; // the provider's tokens live an hour
    // Exactly 3600 seconds on, the token already counts as expired, and isConnected() sees it
    // without the loop running.
    EXPECT_FALSE(FacebookConnect::instance()->isConnected());
    FriendMonitor::instance()->brag(0, nullptr);
    runUntil([] { return false; }, 20);
    EXPECT_EQ(provider.callCount(), 0u);
    EXPECT_EQ(progress.readBragCount(), 1);
}

TEST_F(SocialTest, ATweetOfOneHundredFortyOneCharactersIsInvalidPost)
{
    ASSERT_TRUE(online());
    account().mPublishToFacebook = false;
    account().mPublishToTwitter = true;
    // One character over the 140 a tweet may have.
    tweetBody = std::string(141, 't');
    // Drops what going online logged, so the single request left is the tweet's.
    lobby().clearRequestLog();
    FriendMonitor::instance()->brag(0, nullptr);
    ASSERT_TRUE(runUntil([&] { return endsOf("PostTwitterMessageTask Done") == 1; }));
    ASSERT_EQ(lobby().getRequestLog().size(), 1u);
    const std::string request(lobby().getRequestLog()[0].begin(), lobby().getRequestLog()[0].end());
    EXPECT_NE(request.find("Invalid Post"), std::string::npos);
    // The long text is replaced, not shortened: no run of even 139 of its characters is sent, and
    // the task still ends as Done.
    EXPECT_EQ(request.find(std::string(139, 't')), std::string::npos);
}

TEST_F(SocialTest, TheLobbyLinkTakesAProviderLinkToken)
{
    ASSERT_TRUE(logIn());
    ASSERT_TRUE(online());
    ASSERT_TRUE(account().setFacebookAccountName("Player On Facebook"));
    // Stands in for the lobby's own check by asking the provider. The service is compared first,
    // so a request for another one does not spend the token.
    lobby().setLinkTokenChecker([this](uint8_t service, const std::string&, const std::string& token) {
        return service == 36 && provider.useLinkToken(token, nullptr);
    });
    std::string token;
    FacebookConnect::instance()->requestLinkToken([&](const std::string& t) { token = t; });
    ASSERT_TRUE(runUntil([&] { return !token.empty(); }));
    uint32_t id = OrbweaveTaskManager::getInstance()->startRegisterFacebookAccountTask(token.c_str());
    ASSERT_NE(id, 0u);
    std::string end;
    const int a = centre.addInfoObserver("OrbweaveRegisterFacebookAccountTaskDone", [&](const NotificationInfo&) { end = "Done"; });
    const int b = centre.addInfoObserver("OrbweaveRegisterFacebookAccountTaskFailed", [&](const NotificationInfo&) { end = "Failed"; });
    ASSERT_TRUE(runUntil([&] { return !end.empty(); }));
    EXPECT_EQ(end, "Done");
    // Spent: the same token links nothing again.
    end.clear();
    id = OrbweaveTaskManager::getInstance()->startRegisterFacebookAccountTask(token.c_str());
    ASSERT_TRUE(runUntil([&] { return !end.empty(); }));
    EXPECT_EQ(end, "Failed");
    // The observers write to the local `end`, so they are removed before it goes out of scope.
    centre.removeObserver(a);
    centre.removeObserver(b);
}

} // namespace
