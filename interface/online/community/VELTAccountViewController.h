#pragma once
// The VELT account screen: an introduction with a register button, then the e-mail, the
// date of birth and a password, each a page that slides into the scroll view; the last Done
// starts the VELT registration task. The confirmation page and the registered flag come only
// with that task's Done; a task not started, or failed, says "VELT_unavailable" and leaves the
// flag clear. Main thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "interface/online/community/AccountForm.h"

namespace Vyx::Kit {
struct Notification;
}

namespace Vyx::Online {

class VELTAccountViewController : public AccountForm
{
public:
    enum MenuState : int32_t
    {
        kEmailPage = 0,
        kDatePage = 1,
        kPasswordPage = 2,
        kRegistering = 3,
        kDone = 4,
    };
    static constexpr const char* kEmailNib = "AccountLinkingVELT";
    static constexpr const char* kDateNib = "AccountDateOfBirthVELT";
    static constexpr const char* kPasswordNib = "AccountPasswordCreationVELT";
    static constexpr const char* kRegisteredNib = "VELTRegistered";
    static constexpr const char* kUnavailableText = "VELT_unavailable";
    static constexpr const char* kTaskDone = "OrbweaveRegisterVELTAccountTaskDone";
    static constexpr const char* kTaskFailed = "OrbweaveRegisterVELTAccountTaskFailed";

    VELTAccountViewController();
    ~VELTAccountViewController() override;
    const char* className() const override { return "VELTAccountViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;
    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void veltRegisterClicked();
    void showEmailNib();
    void insertOverlay(const std::string& nib, float y, bool animated);
    void doneButtonClicked();
    void scrollViewDidEndScrollingAnimation(Kit::ScrollView& scroll);
    void receiveOrbweaveMessage(const Kit::Notification& notification);

    int32_t menuState() const { return _menuState; }
    uint32_t currentTask() const { return _currentTask; }
    const std::string& email() const { return _email; }
    const std::string& age() const { return _age; }
    const std::string& password() const { return _password; }
    Kit::Button* veltRegisterButton() const { return _veltRegisterButton.get(); }
    Kit::ScrollView* mainScrollView() const { return _mainScrollView.get(); }
    Kit::View* veltRegisterView() const { return _veltRegisterView.get(); }

protected:
    void wireFields(const std::string& page) override;

private:
    void startRegistration();
    void registrationEnded(bool done);
    void stopObserving();

    std::shared_ptr<Kit::View> _veltRegisterView;
    std::shared_ptr<Kit::Button> _veltRegisterButton;
    std::string _email, _age, _password;
    int32_t _menuState = kEmailPage;
    std::atomic<uint32_t> _currentTask{0};
    int32_t _observer = 0;
    std::shared_ptr<std::atomic<bool>> _alive;
};

} // namespace Vyx::Online
