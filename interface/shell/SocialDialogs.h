#pragma once
// The social client's dialog host in the shell: the login and permission dialogs are the
// delegate's Yes/No pop-up. The shell has no view the provider's sign-in page could show in
// (the kit's web view is not part of the shell, and it loads only http and https, so the
// provider's redirect back to the login's own address would never reach it): the pop-up asks
// the player, and on Yes the host asks for the provider's page itself, off the main thread,
// and hands the session the address the provider redirects to. No, a page that does not
// redirect, or a failed request answer "" (cancelled). Main thread; one dialog at a time.
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/social/vxs.h"

namespace Vyx::Kit {
class RunLoop;
}

namespace Vyx::Shell {

class AppDelegate;

class SocialDialogs : public vxs::DialogHost
{
public:
    // The localisation keys of the two questions (the permission dialog's address names a scope).
    static constexpr const char* kLogInText = "POPUP_socialLogIn";
    static constexpr const char* kPermissionText = "POPUP_socialPermission";

    // Asks for the provider's page without following its redirect: the address it redirects
    // to, or "" for any other answer. Any thread. The default is vxs::httpCall.
    using Fetch = std::function<std::string(const std::string& address)>;
    static std::string fetchRedirect(const std::string& address);

    SocialDialogs(AppDelegate& delegate, Kit::RunLoop& loop, Fetch fetch = {});
    // Waits for a request under way; its answer is dropped.
    ~SocialDialogs() override;
    SocialDialogs(const SocialDialogs&) = delete;
    SocialDialogs& operator=(const SocialDialogs&) = delete;

    void open(const std::string& address, std::function<void(const std::string& redirected)> done) override;
    // A dialog is shown or its request is under way.
    bool isOpen() const { return bool(_done); }

private:
    void approve(const std::string& address);
    void answer(const std::string& redirected);

    AppDelegate& _delegate;
    Kit::RunLoop& _loop;
    Fetch _fetch;
    std::function<void(const std::string&)> _done;
    // The pop-up is up (not yet answered, no request under way).
    bool _asking = false;
    unsigned _shown = 0; // counts the dialogs shown: a late cancellation finds only its own
    std::thread _request;
    std::shared_ptr<bool> _alive;
};

} // namespace Vyx::Shell
