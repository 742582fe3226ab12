#pragma once
// The play-flow screens' online side over the game's online layer: the connection manager's
// state, the social wrapper's account and log-in dialog, the friend monitor's brags and the
// mailer's tell-a-friend mail. The program installs it (PlayOnline::install) while its world
// runs the active online layer; otherwise the null form stays. Main thread.
#include "interface/play/PlayOnline.h"

namespace Vyx::Online {

class GamePlayOnline : public Play::PlayOnline
{
public:
    // The connection manager exists and its lobby connection is up; its state (0 … 5).
    bool connected() const override;
    int32_t connectionPhase() const override;

    bool facebookConnected() const override;
    void launchFacebookLogIn() override;

    // Nothing is sent while not connected (the friend monitor's rule).
    void brag(int32_t kind, const std::vector<std::string>& args) override;
    void shareBrag(int32_t kind, const std::vector<std::string>& args, BragEnded ended) override;

    void emailTellAFriend(const Shell::VQViewController* screen) override;

    // The store's queries (storePopulated, songListBanners, purchasesPopulated, storeClosed,
    // storeVersionTooOld, hasContentPacksForSale) are the store front's: they go here.

    // makeLeaderBoard, makeFeaturedArtistDetails and makeTutorialList: the base's (by class).
};

} // namespace Vyx::Online
