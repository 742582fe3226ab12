/*
 * Fills the shared class registry with the profile, tutorial and avatar screens, so that other
 * code can make a screen from its name string without including its header. A single function does
 * all the work, and it has to run before anything asks the registry for one of these names. The
 * tutorial list, for example, makes its slideshow by name and opens nothing when the registry
 * returns no matching controller.
 */
#include "interface/profile/ProfileScreens.h"

#include "interface/kit/foundation/ClassRegistry.h"
#include "interface/profile/stats/CareerStatsViewController.h"
#include "interface/profile/stats/GeneralStatsViewController.h"
#include "interface/profile/stats/InstrumentStatsViewController.h"
#include "interface/profile/CreditsViewController.h"
#include "interface/profile/TutorialViewControllers.h"
#include "interface/profile/stats/SongStatsViewControllers.h"
#include "interface/profile/AvatarHomeViewController.h"
#include "interface/profile/avatar/AvatarGeneticViewController.h"
#include "interface/profile/avatar/AvatarOutfitsViewController.h"
#include "interface/profile/avatar/AvatarPieceViewController.h"
#include "interface/profile/avatar/PhotoSelectionViewController.h"
#include "interface/profile/avatar/AvatarSlideBoard.h"

namespace Vyx::Profile {

void registerProfileClasses()
{
    [[maybe_unused]] Kit::ClassRegistry& registry = Kit::ClassRegistry::shared();
    // The strings are matched at run time, so a name here and the name given to makeController()
    // have to agree letter for letter. A mismatch still compiles and shows up when the screen is
    // asked for.
    registry.registerController<CareerStatsViewController>("CareerStatsViewController");
    registry.registerController<GeneralStatsViewController>("GeneralStatsViewController");
    registry.registerController<InstrumentStatsViewController>("InstrumentStatsViewController");
    registry.registerController<CreditsViewController>("CreditsViewController");
    registry.registerController<TutorialListViewController>("TutorialListViewController");
    registry.registerController<TutorialSlideshowViewController>("TutorialSlideshowViewController");
    registry.registerController<SongStatsViewController>("SongStatsViewController");
    registry.registerController<SongStatsDetailsViewController>("SongStatsDetailsViewController");
    registry.registerController<AvatarHomeViewController>("AvatarHomeViewController");
    registry.registerController<PhotoSelectionViewController>("PhotoSelectionViewController");
    registry.registerController<AvatarOutfitsViewController>("AvatarOutfitsViewController");
    registry.registerController<AvatarPartTypeViewController>("AvatarPartTypeViewController");
    registerSlideBoardClasses();
    registry.registerController<AvatarPieceViewController>("AvatarPieceViewController");
    registry.registerController<AvatarGeneticViewController>("AvatarGeneticViewController");
}

} // namespace Vyx::Profile
