/*
 * Fills the shared class registry with the leader board, profile, community and account screens,
 * so that code holding just a class name can make them. The registration has to run before the
 * first of these screens is asked for by name.
 */
#include "interface/online/OnlineScreens.h"

#include "interface/kit/foundation/ClassRegistry.h"
#include "interface/online/boards/LeaderBoardViewController.h"
#include "interface/online/boards/LeaderBoardViewerViewControllers.h"
#include "interface/online/boards/LeaderboardNameViewController.h"
#include "interface/online/community/AccountNamePromptViewController.h"
#include "interface/online/community/CommunityViewController.h"
#include "interface/online/community/VELTAccountViewController.h"

namespace Vyx::Online {

void registerOnlineClasses()
{
    [[maybe_unused]] Kit::ClassRegistry& registry = Kit::ClassRegistry::shared();
    // The string is the look-up key, and the compiler does not check it against the class. After
    // renaming a class, change the string here together with the places that ask for it.
    registry.registerController<LeaderBoardViewController>("LeaderBoardViewController");
    registry.registerController<LeaderBoardViewerMainViewController>("LeaderBoardViewerMainViewController");
    registry.registerController<LeaderBoardViewerSongViewController>("LeaderBoardViewerSongViewController");
    registry.registerController<LeaderboardNameViewController>("LeaderboardNameViewController");
    registry.registerController<PlayerProfileViewController>("PlayerProfileViewController");
    registry.registerController<CommunityViewController>("CommunityViewController");
    registry.registerController<VELTAccountViewController>("VELTAccountViewController");
    registry.registerController<AccountNamePromptViewController>("AccountNamePromptViewController");
}

} // namespace Vyx::Online
