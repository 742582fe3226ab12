/*
 * Lets the player write a mail: the typed recipient and body go to the mail service, the returned
 * task id is kept, and the screen pops when a notification reports that task done. Observing
 * starts in viewWillAppear and ends in viewDidDisappear, so a completion posted while the screen
 * is away is not acted on here. The handler can run off the main thread, which is why the task id
 * is atomic and the pop is handed over together with the _alive flag.
 */
#include "interface/online/mail/MailScreens.h"

#include "interface/kit/control/TextField.h"
#include "interface/kit/control/TextView.h"
#include "interface/kit/controller/NavigationController.h"
#include "interface/kit/foundation/NotificationCentre.h"
#include "interface/online/mail/MailSupport.h"
#include "interface/play/SongSelectionViewController.h"
#include "interface/shell/Localization.h"

namespace Vyx::Online {

MailBoxComposeViewController::MailBoxComposeViewController() { setNibName(kNibName); }

MailBoxComposeViewController::~MailBoxComposeViewController()
{
    // The flag is a shared object of its own, so a holder can still read it after this screen is
    // destroyed.
    _alive->store(false);
    if (_observer)
        Kit::NotificationCentre::defaultCentre().removeObserver(_observer);
}

void MailBoxComposeViewController::registerNibConnections(Kit::NibConnections& connections)
{
    VQViewController::registerNibConnections(connections);
    connections.outlet("recipientTextField", _recipient);
    connections.outlet("bodyTextView", _body);
    connections.action("sendMail", [this](Kit::Control&) { sendMail(); });
}

void MailBoxComposeViewController::viewDidLoad()
{
    VQViewController::viewDidLoad();
    setTitle(Shell::localizedString("ComposeMessage"));
}

void MailBoxComposeViewController::viewDidUnload()
{
    _recipient.reset(), _body.reset();
    VQViewController::viewDidUnload();
}

void MailBoxComposeViewController::viewWillAppear(bool animated)
{
    VQViewController::viewWillAppear(animated);
    if (!_observer)
        _observer = Kit::NotificationCentre::defaultCentre().addObserver(
            std::string(), [this](const Kit::Notification& n) { receiveOrbweaveMessage(n); });
}

void MailBoxComposeViewController::viewDidDisappear(bool animated)
{
    VQViewController::viewDidDisappear(animated);
    if (_observer)
        Kit::NotificationCentre::defaultCentre().removeObserver(_observer);
    // Zero means not registered: the next viewWillAppear registers again and the destructor has
    // nothing to remove.
    _observer = 0;
}

void MailBoxComposeViewController::sendMail()
{
    const std::string recipient = _recipient ? _recipient->text() : std::string();
    // The body's plain text stands where the task wants a mail record (it begins with no mail
    // header), so the task refuses it; the screen keeps its text.
    const std::string body = _body ? _body->text() : std::string();
    // The record pointer points into the local body, so it is valid only until this method
    // returns.
    _sendTaskId = mailScreens().sendMail(recipient, body.c_str());
}

void MailBoxComposeViewController::receiveOrbweaveMessage(const Kit::Notification& n)
{
    const uint32_t id = uint32_t(n.userInfo.integer("taskId"));
    // Zero is both the initial id and the answer when no task started, so it must never count as a
    // match.
    if (n.name == "OrbweaveSendMailTaskDone" && id != 0 && id == _sendTaskId.load())
        Mail::onMainAndWait(_alive, [this] {
            if (Kit::NavigationController* navigation = navigationController())
                navigation->popViewController(true);
        });
}

void MailBoxComposeViewController::goBack()
{
    Play::playMenu().playBackSound();
    if (Kit::NavigationController* navigation = navigationController())
        navigation->popViewController(true);
}

} // namespace Vyx::Online
