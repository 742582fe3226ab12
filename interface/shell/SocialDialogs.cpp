#include "interface/shell/SocialDialogs.h"

#include <map>

#include "engine/core/system/kqReportHandler.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/shell/AppDelegate.h"
#include "interface/shell/Localization.h"

namespace Vyx::Shell {

std::string SocialDialogs::fetchRedirect(const std::string& address)
{
    std::string location;
    const vxs::Response reply = vxs::httpCall("GET", address, {}, {}, &location);
    if (reply.status >= 300 && reply.status < 400 && !location.empty())
        return location;
    Core::kqPrintf("ERROR:(SocialDialogs) the provider's page did not send the login back (%d%s%s)\n", reply.status,
                   reply.error.empty() ? "" : ": ", reply.error.c_str());
    return {};
}

SocialDialogs::SocialDialogs(AppDelegate& delegate, Kit::RunLoop& loop, Fetch fetch)
    : _delegate(delegate), _loop(loop), _fetch(fetch ? std::move(fetch) : Fetch(&fetchRedirect)),
      _alive(std::make_shared<bool>(true))
{
}

SocialDialogs::~SocialDialogs()
{
    *_alive = false;
    if (_request.joinable())
        _request.join();
}

void SocialDialogs::open(const std::string& address, std::function<void(const std::string&)> done)
{
    if (!done)
        return;
    if (_done)
    {
        // The one shown keeps its answer to come; the new one is cancelled.
        Core::kqPrintf("ERROR:(SocialDialogs) a social dialog is already open\n");
        done({});
        return;
    }
    // Only the provider's web address is asked for: any other scheme would reach a file or a program.
    if (address.rfind("http://", 0) != 0 && address.rfind("https://", 0) != 0)
    {
        Core::kqPrintf("ERROR:(SocialDialogs) not a web address: the dialog is cancelled\n");
        done({});
        return;
    }
    const size_t query = address.find('?');
    std::map<std::string, std::string> fields;
    const bool permission = query != std::string::npos &&
                            vxs::parseQuery(address.substr(query + 1), &fields) && !fields["scope"].empty();
    _done = std::move(done);
    _asking = true;
    const unsigned mine = ++_shown;
    // Another pop-up shown over this one closes it unanswered: once its buttons go, an
    // unanswered dialog is cancelled, or the session would wait for it for good.
    auto gone = std::shared_ptr<void>(nullptr, [this, mine, alive = std::weak_ptr<bool>(_alive)](void*) {
        const std::shared_ptr<bool> live = alive.lock();
        if (!live || !*live)
            return;
        _loop.queue().post([this, mine, alive] {
            const std::shared_ptr<bool> still = alive.lock();
            if (still && *still && _asking && _shown == mine)
            {
                Core::kqPrintf("ERROR:(SocialDialogs) the dialog was closed unanswered: it is cancelled\n");
                answer({});
            }
        });
    });
    _delegate.showYesNoPopUp(
        localizedString(permission ? kPermissionText : kLogInText),
        // Closing the pop-up lets its buttons, and these actions, go: what they use is copied first.
        [this, address, gone] {
            SocialDialogs* self = this;
            const std::string asked = address;
            self->_asking = false;
            self->_delegate.closeCommonPopup();
            self->approve(asked);
        },
        [this, gone] {
            SocialDialogs* self = this;
            self->_asking = false;
            self->_delegate.closeCommonPopup();
            self->answer({});
        });
    gone.reset();
    if (!_delegate.isPopUpShown())
    {
        Core::kqPrintf("ERROR:(SocialDialogs) the dialog cannot be shown: it is cancelled\n");
        answer({});
    }
}

void SocialDialogs::approve(const std::string& address)
{
    if (_request.joinable())
        _request.join(); // the last one has posted its answer already
    std::weak_ptr<bool> alive = _alive;
    _request = std::thread([this, alive, address] {
        const std::string redirected = _fetch(address);
        _loop.queue().post([this, alive, redirected] {
            const std::shared_ptr<bool> live = alive.lock();
            if (live && *live)
                answer(redirected);
        });
    });
}

void SocialDialogs::answer(const std::string& redirected)
{
    _asking = false;
    std::function<void(const std::string&)> done = std::move(_done);
    _done = nullptr;
    if (done)
        done(redirected);
}

} // namespace Vyx::Shell
