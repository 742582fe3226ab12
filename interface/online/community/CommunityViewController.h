#pragma once
// The community hub, opened from the main menu while logged in: the leaderboards, a social
// entry that does nothing, the tell-a-friend mail, the customer-support page (through an
// action sheet) and the VELT account screen, over the social client's log-in button. Main
// thread.
#include <cstdint>
#include <memory>
#include <string>

#include "interface/shell/widgets/VQViewController.h"

namespace Vyx::Kit {
class ActionSheet;
class Button;
} // namespace Vyx::Kit

namespace Vyx::Online {

class CommunityViewController : public Shell::VQViewController
{
public:
    // The general counter saved as "totalTimesVisitedLeaderboards".
    static constexpr int32_t kLeaderboardVisits = 5;
    static constexpr float kLogInX = 177, kLogInY = 82, kLogInWidth = 100, kLogInHeight = 50;
    static constexpr const char* kOpenTitle = "Open in Safari";
    static constexpr const char* kCancelTitle = "Cancel";

    const char* className() const override { return "CommunityViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;
    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;

    void gotoLeaderboardList();
    void gotoFacebookRegistry() {}
    void gotoEmailTellAFriend();
    void gotoCustomerSupport();
    void actionSheetClickedButtonAtIndex(int32_t index);
    void openSafari();
    void gotoVELT();

    const std::shared_ptr<Kit::ActionSheet>& actionSheet() const { return _actionSheet; }
    const std::string& urlString() const { return _urlString; }
    Kit::Button* logInButton() const { return _logInButton.get(); }
    // The log-in button's look follows the social session.
    void updateLogInButtonImage();

private:
    void open(const char* className, const char* nib);

    std::shared_ptr<Kit::ActionSheet> _actionSheet;
    std::string _urlString;
    std::shared_ptr<Kit::Button> _logInButton;
};

} // namespace Vyx::Online
