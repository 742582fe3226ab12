#pragma once
// The end of an anonymous account creation, as the application's delegate handles it: on
// "OrbweaveCreateAccountTaskDone" with status 700 the new account logs in, becomes the valid
// account and is saved; otherwise (a Failed, or Done with another status) the attempt is
// counted and a new identity tries again. Only the creations started here (through
// startAnonymousAccount) are its own: a screen's creation is the screen's to answer. Game
// thread (where task notifications are delivered).
#include <cstdint>
#include <vector>

namespace Vyx::Game {

class LocalNotificationCentre;

class OrbweaveAccountHandler
{
public:
    static constexpr int32_t kAccountCreated = 700;
    static constexpr const char* kDoneName = "OrbweaveCreateAccountTaskDone";
    static constexpr const char* kFailedName = "OrbweaveCreateAccountTaskFailed";

    explicit OrbweaveAccountHandler(LocalNotificationCentre& centre);
    ~OrbweaveAccountHandler();
    OrbweaveAccountHandler(const OrbweaveAccountHandler&) = delete;
    OrbweaveAccountHandler& operator=(const OrbweaveAccountHandler&) = delete;

    // A new anonymous identity in the credentials and its create-account task: the task's ID,
    // 0 when none was started (no identity could be made, or the starter refused: offline).
    static uint32_t startAnonymousAccount();

    // The creation ended with that status (Failed: anything but kAccountCreated).
    void accountCreationEnded(int32_t status);

private:
    LocalNotificationCentre& _centre;
    std::vector<int> _observers;
};

} // namespace Vyx::Game
