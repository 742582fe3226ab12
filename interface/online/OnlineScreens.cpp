#include "interface/online/OnlineScreens.h"

#include "interface/kit/foundation/ClassRegistry.h"
#include "interface/online/boards/LeaderBoardViewController.h"
#include "interface/online/boards/LeaderBoardViewerViewControllers.h"
#include "interface/online/boards/LeaderboardNameViewController.h"
#include "interface/online/mail/ComparisonScoreListViewController.h"
#include "interface/online/mail/MailScreens.h"
#include "interface/online/store/StoreViewController.h"
#include "interface/online/artists/ArtistDetailsViewControllers.h"
#include "interface/online/artists/ArtistListViewControllers.h"
#include "interface/online/store/ContentPackBrowserViewController.h"
#include "interface/online/store/DownloadProgressViewController.h"
#include "interface/online/community/AccountNamePromptViewController.h"
#include "interface/online/community/CommunityViewController.h"
#include "interface/online/community/VELTAccountViewController.h"

namespace Vyx::Online {

void registerOnlineClasses()
{
    [[maybe_unused]] Kit::ClassRegistry& registry = Kit::ClassRegistry::shared();
    registry.registerController<LeaderBoardViewController>("LeaderBoardViewController");
    registry.registerController<LeaderBoardViewerMainViewController>("LeaderBoardViewerMainViewController");
    registry.registerController<LeaderBoardViewerSongViewController>("LeaderBoardViewerSongViewController");
    registry.registerController<LeaderboardNameViewController>("LeaderboardNameViewController");
    registry.registerController<PlayerProfileViewController>("PlayerProfileViewController");
    registry.registerController<ComparisonScoreListViewController>("ComparisonScoreListViewController");
    registry.registerController<MailBoxViewController>("MailBoxViewController");
    registry.registerController<MailBoxViewMessageViewController>("MailBoxViewMessageViewController");
    registry.registerController<MailBoxComposeViewController>("MailBoxComposeViewController");
    registry.registerController<StoreViewController>(StoreViewController::kClass);
    registry.registerController<ContentPackBrowserViewController>("ContentPackBrowserViewController");
    registry.registerController<DownloadProgressViewController>("DownloadProgressViewController");
    registry.registerController<FeaturedArtistListViewController>("FeaturedArtistListViewController");
    registry.registerController<PopularArtistListViewController>("PopularArtistListViewController");
    registry.registerController<FeaturedArtistDetailsViewController>("FeaturedArtistDetailsViewController");
    registry.registerController<PopularArtistDetailsViewController>("PopularArtistDetailsViewController");
    registry.registerController<CommunityViewController>("CommunityViewController");
    registry.registerController<VELTAccountViewController>("VELTAccountViewController");
    registry.registerController<AccountNamePromptViewController>("AccountNamePromptViewController");
}

} // namespace Vyx::Online
