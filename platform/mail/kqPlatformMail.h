#pragma once
// The stand-in for the platform's mail composer: the desktop's composer reached through
// xdg-email (xdg-utils), which opens the user's mail program with the message filled in.
// Without xdg-email on the PATH the device cannot send mail. xdg-email takes plain text only,
// so an HTML body goes as its text. Tests replace the opener (what runs the program).
#include <functional>
#include <string>
#include <vector>

namespace Vyx::Platform {

struct MailMessage
{
    std::string subject;
    std::string body;
    bool bodyIsHtml = false;
    std::vector<std::string> recipients;
};

// What runs the composer program: whether it is there, and running it with its arguments
// (argv[0] the program's name) without waiting for the mail program; false when it did not start.
struct MailOpener
{
    std::function<bool()> available;
    std::function<bool(const std::vector<std::string>& argv)> run;
};

class MailComposer
{
public:
    static constexpr const char* kProgram = "xdg-email";

    // The opener in force: xdg-email on the PATH unless a test set its own.
    static MailOpener& opener();
    // Empty members put the xdg-email ones back.
    static void setOpener(MailOpener opener);
    // The null back end: never available.
    static MailOpener nullOpener();

    static bool canSendMail();
    // xdg-email's arguments: "--utf8", the subject and body when they are not empty, then the
    // recipients (one that could read as an option is left out, and so reported).
    static std::vector<std::string> arguments(const MailMessage& message, std::vector<std::string>* refused = nullptr);
    // Hands the message to the composer; false when it cannot send mail or did not start.
    static bool compose(const MailMessage& message);
};

// Whether an executable of that name is on the PATH.
bool isProgramOnPath(const std::string& name);

} // namespace Vyx::Platform
