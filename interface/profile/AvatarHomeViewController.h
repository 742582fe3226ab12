#pragma once
// The profile hub: the menu avatar behind five buttons (outfits, photo booth, statistics,
// tutorials, credits). A changed avatar is saved here: the first appearance after a change
// asks the game to save it. Leaving sends the avatar back into its main-menu move. Main thread.
#include <cstdint>

#include "interface/shell/widgets/VQViewController.h"

namespace Vyx::Profile {

class AvatarHomeViewController : public Shell::VQViewController
{
public:
    static constexpr const char* kBone = "Bone_Guitar_Body";
    // The general counter saved as "totalTimesVisitedAvatarEditor".
    static constexpr int32_t kAvatarEditorVisits = 3;

    const char* className() const override { return "AvatarHomeViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void pop() override;

    void avatarCustomPressed();
    void PhotoBoothPressed();
    void statsScreenPressed();
    void helpPressed();
    void creditsPressed();

private:
    // The select sound, then the screen of that class from its nib pushed animated; the back
    // button is off until the hub appears again. A class not built is logged, nothing pushed.
    void open(const char* className, const char* nib);
};

} // namespace Vyx::Profile
