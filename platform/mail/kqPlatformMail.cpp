/*
 * Passes a mail message to an external composer program run as a new process. compose checks the
 * opener in force, builds the argument list and hands it to the opener's run function, which by
 * default spawns the program through the PATH. The opener is one object shared by the whole
 * process, and canSendMail, compose and setOpener hold gLock while they use it.
 */
#include "platform/mail/kqPlatformMail.h"

#include <spawn.h>
#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <sstream>
#include <thread>

extern char** environ;

namespace Vyx::Platform {

namespace {

// Not recursive: an opener function that calls canSendMail, compose or setOpener on the same
// thread would try to lock it twice.
std::mutex gLock;

// Starts the program and reaps it on a thread of its own, so no zombie is left and the
// caller never waits for the mail program.
bool spawnDetached(const std::vector<std::string>& argv)
{
    if (argv.empty())
        return false;
    // The pointers borrow argv's strings, so argv has to outlive the spawn call.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return false;
    std::thread([pid] {
        int status = 0;
        // A signal can interrupt the wait; without the retry the child could stay a zombie. The
        // exit status is dropped, so a program that starts and then fails still counts as started.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
        {
        }
    }).detach();
    return true;
}

MailOpener xdgOpener()
{
    return {[] { return isProgramOnPath(MailComposer::kProgram); }, spawnDetached};
}

} // namespace

bool isProgramOnPath(const std::string& name)
{
    // A name with a slash is a path, not something to look up, so "/bin/sh" gives false even where
    // it exists.
    if (name.empty() || name.find('/') != std::string::npos)
        return false;
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    std::string folder;
    // Empty pieces are skipped: "/usr/bin::/bin" tries two folders, and an unset PATH tries none.
    while (std::getline(folders, folder, ':'))
        if (!folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0)
            return true;
    return false;
}

MailOpener& MailComposer::opener()
{
    static MailOpener current = xdgOpener();
    return current;
}

void MailComposer::setOpener(MailOpener opener)
{
    std::lock_guard<std::mutex> hold(gLock);
    // Each member falls back separately, so neither is left empty; calling an empty std::function
    // throws.
    const MailOpener xdg = xdgOpener();
    MailComposer::opener() = {opener.available ? std::move(opener.available) : xdg.available,
                              opener.run ? std::move(opener.run) : xdg.run};
}

MailOpener MailComposer::nullOpener()
{
    return {[] { return false; }, [](const std::vector<std::string>&) { return false; }};
}

bool MailComposer::canSendMail()
{
    std::lock_guard<std::mutex> hold(gLock);
    return opener().available();
}

std::vector<std::string> MailComposer::arguments(const MailMessage& message, std::vector<std::string>* refused)
{
    std::vector<std::string> argv{kProgram, "--utf8"};
    if (!message.subject.empty())
        argv.insert(argv.end(), {"--subject", message.subject});
    if (!message.body.empty())
        argv.insert(argv.end(), {"--body", message.body});
    for (const std::string& to : message.recipients)
    {
        // A recipient is a separate argument; one that starts like an option would be read as one.
        if (to.empty() || to[0] == '-')
        {
            if (refused)
                refused->push_back(to);
            continue;
        }
        argv.push_back(to);
    }
    return argv;
}

bool MailComposer::compose(const MailMessage& message)
{
    // Held through run, so setOpener cannot swap the opener between the check and the start.
    std::lock_guard<std::mutex> hold(gLock);
    if (!opener().available())
        return false;
    return opener().run(arguments(message));
}

} // namespace Vyx::Platform
