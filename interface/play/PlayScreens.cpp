/*
 * Enters the play-flow screens in the shared class registry, so that other code can make them from
 * a string without including their headers. It must run before the first of them is made by name,
 * because a lookup that finds nothing leaves the caller without a screen.
 */
#include "interface/play/PlayScreens.h"

#include "interface/kit/foundation/ClassRegistry.h"
#include "interface/play/GameSettingViewController.h"
#include "interface/play/PauseViewController.h"
#include "interface/play/PostGameSkillViewController.h"
#include "interface/play/PostGameStatsViewController.h"
#include "interface/play/SongOverViewController.h"
#include "interface/play/SongSelectionViewController.h"
#include "interface/play/challenges/ChallengeDetailsViewController.h"
#include "interface/play/challenges/ChallengeSuggestionViewController.h"
#include "interface/play/challenges/ChallengeViewerMainViewController.h"
#include "interface/play/challenges/ChallengeDetailFriendListViewController.h"
#include "interface/play/challenges/ChallengeListViewController.h"
#include "interface/play/challenges/ChallengeViewerSongListViewController.h"

namespace Vyx::Play {

void registerPlayClasses()
{
    Kit::ClassRegistry& registry = Kit::ClassRegistry::shared();
    // Each string is a lookup key, compared with the text the callers pass, so renaming a class
    // means changing its key and those callers together.
    registry.registerController<SongSelectionViewController>("SongSelectionViewController");
    registry.registerController<GameSettingViewController>("GameSettingViewController");
    // The results screens also find this one on the navigation stack by its className(), so that
    // text has to change along with the key.
    registry.registerController<PauseViewController>("PauseViewController");
    // The results bar makes this screen and the stats screen by these keys when the player
    // switches between them.
    registry.registerController<PostGameSkillViewController>("PostGameSkillViewController");
    registry.registerController<PostGameStatsViewController>("PostGameStatsViewController");
    registry.registerController<SongOverViewController>("SongOverViewController");
    registry.registerController<ChallengeDetailsViewController>("ChallengeDetailsViewController");
    registry.registerController<ChallengeSuggestionViewController>("ChallengeSuggestionViewController");
    registry.registerController<ChallengeViewerMainViewController>("ChallengeViewerMainViewController");
    registry.registerController<ChallengeDetailFriendListViewController>("ChallengeDetailFriendListViewController");
    registry.registerController<ChallengeListViewController>("ChallengeListViewController");
    registry.registerController<ChallengeViewerSongListViewController>("ChallengeViewerSongListViewController");
}

} // namespace Vyx::Play
