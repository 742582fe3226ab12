// The composer stand-in: xdg-email's arguments, whether it is found on the PATH, and the null
// back end that cannot send mail.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/mail/kqPlatformMail.h"

using namespace Vyx::Platform;
namespace fs = std::filesystem;

namespace {

// Replaces PATH for the length of a block and puts the earlier state back on exit, also when a
// failed assertion leaves the test early.
struct PathScope
{
    explicit PathScope(const std::string& path)
    {
        const char* old = std::getenv("PATH");
        had = old != nullptr;
        // Copied before setenv, which may invalidate the pointer getenv returned. The had flag
        // keeps an unset PATH apart from an empty one, so the destructor can unset it again.
        saved = old ? old : "";
        ::setenv("PATH", path.c_str(), 1);
    }
    ~PathScope()
    {
        if (had)
            ::setenv("PATH", saved.c_str(), 1);
        else
            ::unsetenv("PATH");
    }
    bool had;
    std::string saved;
};

} // namespace

TEST(MailComposer, ArgumentsOfAMessage)
{
    MailMessage m;
    m.subject = "Hi";
    m.body = "<b>bold</b>\nnext line";
    m.bodyIsHtml = true;
    // Two good addresses around two refused ones: the order of the good ones must survive, and the
    // refused ones must be reported in their own order.
    m.recipients = {"a@example.org", "--attach=/etc/shadow", "", "b@example.org"};
    std::vector<std::string> refused;
    // The HTML goes as the body's text: xdg-email takes plain text only.
    EXPECT_EQ(MailComposer::arguments(m, &refused),
              (std::vector<std::string>{"xdg-email", "--utf8", "--subject", "Hi", "--body", "<b>bold</b>\nnext line",
                                        "a@example.org", "b@example.org"}));
    EXPECT_EQ(refused, (std::vector<std::string>{"--attach=/etc/shadow", ""}));
    EXPECT_EQ(MailComposer::arguments(MailMessage{}), (std::vector<std::string>{"xdg-email", "--utf8"}));
}

TEST(MailComposer, FoundOnlyOnThePath)
{
    char pattern[] = "/tmp/vq_mail_XXXXXX";
    const fs::path folder = ::mkdtemp(pattern);
    {
        // The PATH holds just the new empty folder, so an xdg-email installed on the host cannot
        // change the result.
        PathScope path(folder.string());
        EXPECT_FALSE(isProgramOnPath("xdg-email"));
        EXPECT_FALSE(MailComposer::canSendMail());
        MailMessage m;
        EXPECT_FALSE(MailComposer::compose(m));
        const fs::path program = folder / "xdg-email";
        // The temporary stream closes at the end of the statement, so the script is complete
        // before it is made executable and run. It names /bin/sh by full path and so needs nothing
        // from the PATH.
        std::ofstream(program) << "#!/bin/sh\nexit 0\n";
        EXPECT_FALSE(isProgramOnPath("xdg-email")) << "not executable";
        ::chmod(program.c_str(), 0755);
        EXPECT_TRUE(isProgramOnPath("xdg-email"));
        EXPECT_TRUE(MailComposer::canSendMail());
        // Goes through the default opener and starts the script as a real process.
        EXPECT_TRUE(MailComposer::compose(m));
        EXPECT_FALSE(isProgramOnPath("/bin/sh"));
        EXPECT_FALSE(isProgramOnPath(""));
    }
    fs::remove_all(folder);
}

TEST(MailComposer, TheNullBackEndCannotSendMail)
{
    MailComposer::setOpener(MailComposer::nullOpener());
    EXPECT_FALSE(MailComposer::canSendMail());
    EXPECT_FALSE(MailComposer::compose(MailMessage{}));
    // The second opener's lambda holds this vector by reference, so that opener has to be replaced
    // before the test returns.
    std::vector<std::vector<std::string>> runs;
    MailComposer::setOpener({[] { return true; }, [&](const std::vector<std::string>& argv) {
                                 runs.push_back(argv);
                                 return true;
                             }});
    MailMessage m;
    m.recipients = {"x@example.org"};
    EXPECT_TRUE(MailComposer::compose(m));
    EXPECT_EQ(runs, (std::vector<std::vector<std::string>>{{"xdg-email", "--utf8", "x@example.org"}}));
    // The opener outlives the test, so the default is put back for the tests that run after this
    // one.
    MailComposer::setOpener({});
}
