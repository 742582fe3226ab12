#pragma once
// The leaderboard name screen: the player types a name of their own for the anonymous
// account; Done creates an account of that name with the stored password. The old anonymous
// account is deleted and every score uploaded again only once the creation is Done: a screen
// left while it is pending hands the attempt to a helper that outlives it (PendingNameChange),
// so a creation that fails later deletes nothing. And the player profile screen, which shows
// the name of a leaderboard row. Main thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "interface/shell/widgets/VQViewController.h"

namespace Vyx::Kit {
class Button;
class Label;
class TextField;
struct Notification;
} // namespace Vyx::Kit

namespace Vyx::Online {

// A name of 6 or more characters, each a letter, mark or digit of any script or one of "_.-".
bool isValidLeaderboardName(const std::string& name);
// The name cut to its first 64 characters (code points) when it has 65 or more.
std::string cutLeaderboardName(const std::string& name);

class LeaderboardNameViewController : public Shell::VQViewController
{
public:
    static constexpr size_t kMinimumName = 6, kLongestName = 64;

    ~LeaderboardNameViewController() override;
    const char* className() const override { return "LeaderboardNameViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;
    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void emailBoxChanged();
    void doneChangingAccountName();
    void registerPressed();
    // Any thread: a task notification; its handlers run on the main thread, the poster waiting.
    void receiveOrbweaveMessage(const Kit::Notification& n);
    void handleCreateAccountSucceed();
    void handleCreateAccountFail();
    void closePopUp();
    void closePopUpAndGoBackToLeaderboards();

    const std::shared_ptr<Kit::TextField>& accountNameTextField() const { return _accountNameTextField; }
    const std::shared_ptr<Kit::Button>& doneButton() const { return _doneButton; }
    const std::shared_ptr<Kit::Button>& emailCheckImg() const { return _emailCheckImg; }
    const std::optional<std::string>& anonymousName() const { return _anonymousName; }
    uint32_t currOrbweaveTask() const { return _currOrbweaveTask; }

private:
    void observe();
    void stopObserving();

    std::shared_ptr<Kit::TextField> _accountNameTextField;
    std::shared_ptr<Kit::Button> _doneButton, _emailCheckImg;
    std::optional<std::string> _anonymousName;
    // Written on the main thread, read by the game thread's deliveries.
    std::atomic<uint32_t> _currOrbweaveTask{0};
    // The creation of _currOrbweaveTask was Done.
    bool _created = false;
    int32_t _observer = 0;
};

// A creation still pending when its screen went: on Done the account is marked valid and
// saved, the old account deleted and every score uploaded again; on Failed the old name and
// the anonymous flag come back and the log-in starts again. Nothing is shown either way.
class PendingNameChange
{
public:
    static void keep(uint32_t taskId, std::string anonymousName);
    // The attempts waiting for their task.
    static size_t pendingCount();
    // Tests: every attempt dropped without acting.
    static void forgetAll();
};

class PlayerProfileViewController : public Shell::VQViewController
{
public:
    const char* className() const override { return "PlayerProfileViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;
    void viewDidLoad() override;
    void viewDidUnload() override;

    const std::string& playerName() const { return _playerName; }
    void setPlayerName(std::string name) { _playerName = std::move(name); }
    const std::shared_ptr<Kit::Label>& playerNameLabel() const { return _playerNameLabel; }

private:
    std::string _playerName;
    std::shared_ptr<Kit::Label> _playerNameLabel;
};

} // namespace Vyx::Online
