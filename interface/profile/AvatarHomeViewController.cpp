/*
 * Opens the profile screens behind the hub's buttons and posts messages to the game when the hub
 * appears and when it is left. Each button handler ends in open(), which makes the screen by class
 * name and pushes it. The messages go through a hook in the shared services and are dropped when
 * none is set.
 */
#include "interface/profile/AvatarHomeViewController.h"

#include "game/core/ObjectMessenger.h"
#include "interface/kit/nib/Nib.h"
#include "interface/play/PlayOnline.h"
#include "interface/play/PostGameSupport.h"
#include "interface/play/SongSelectionViewController.h"
#include "game/progress/PlayerProgress.h"
#include "interface/shell/Localization.h"

namespace Vyx::Profile {

namespace {

constexpr const char* kClass = "AvatarHomeViewController";

// The data may be a real pointer or a small number packed into one, as in pop(), so the receiver
// has to know from the message how to read it.
void post(int32_t type, int32_t value, const void* data = nullptr)
{
    if (Shell::VQViewController::services().post)
        Shell::VQViewController::services().post(Game::ObjectMessage(type, value, const_cast<void*>(data)));
}

} // namespace

void AvatarHomeViewController::registerNibConnections(Kit::NibConnections& connections)
{
    VQViewController::registerNibConnections(connections);
    // The names must match the actions in the nib exactly, including the capital in
    // "PhotoBoothPressed". The handlers hold a bare this, so they must not be called once the
    // controller is gone.
    connections.action("avatarCustomPressed", [this](Kit::Control&) { avatarCustomPressed(); });
    connections.action("PhotoBoothPressed", [this](Kit::Control&) { PhotoBoothPressed(); });
    connections.action("statsScreenPressed", [this](Kit::Control&) { statsScreenPressed(); });
    connections.action("helpPressed", [this](Kit::Control&) { helpPressed(); });
    connections.action("creditsPressed", [this](Kit::Control&) { creditsPressed(); });
}

void AvatarHomeViewController::viewDidLoad()
{
    VQViewController::viewDidLoad();
    setRender3DBackground(true);
    setTitle(Shell::localizedString("AvatarHome"));
}

void AvatarHomeViewController::viewWillAppear(bool animated)
{
    VQViewController::viewWillAppear(animated);
    post(30, 22, nullptr);
    if (Shell::avatarStateChanged)
    {
        // Cleared as the message goes out, so one change is posted once; the next appearance finds
        // 0 and sends only the first message.
        Shell::avatarStateChanged = 0;
        post(30, 0, nullptr);
    }
}

void AvatarHomeViewController::pop()
{
    VQViewController::pop();
    // The 4 travels in the pointer itself and is not an address, so it must never be read through.
    post(30, 7, reinterpret_cast<const void*>(intptr_t(4)));
    post(30, 17, kBone);
}

void AvatarHomeViewController::open(const char* className, const char* nib)
{
    Play::playMenu().playSelectSound();
    std::shared_ptr<Shell::VQViewController> next = Play::PlayOnline::screenByClass(className, nib, kClass);
    // Without a screen the function ends before the back button is turned off, which would leave
    // the player stuck on the hub. The sound has played by then.
    if (!next)
        return;
    pushViewController(next, true);
    enableBackButton(false);
}

void AvatarHomeViewController::avatarCustomPressed()
{
    // Counted before the screen is made, so a visit counts even if it cannot be opened. Without
    // progress the count is skipped and the screen still opens.
    if (Game::Progress::PlayerProgress* progress = Play::currentProgress())
        progress->bumpCounter(kAvatarEditorVisits);
    open("AvatarOutfitsViewController", "AvatarOutfits");
}

void AvatarHomeViewController::PhotoBoothPressed() { open("PhotoSelectionViewController", "PhotoSelection"); }

void AvatarHomeViewController::statsScreenPressed() { open("CareerStatsViewController", "CareerStats"); }

void AvatarHomeViewController::helpPressed() { open("TutorialListViewController", "TutorialList"); }

void AvatarHomeViewController::creditsPressed() { open("CreditsViewController", "Credits"); }

} // namespace Vyx::Profile
