#pragma once
// What the play-flow screens ask of the online layer, the store and the mail in one place:
// the connection, the Facebook account and its brags, the tell-a-friend mail, the store's
// song-list banners and its class queries, and the online screens they push (made by class
// name, so a screen not built yet is logged and nothing is pushed). The installed form is the
// null one (offline, no Facebook, no catalogue) until the program installs another; tests
// install the recording form. Main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/online/FriendMonitor.h"

namespace Vyx::Game::Data {
class HostedArtist;
}

namespace Vyx::Shell {
class VQViewController;
}

namespace Vyx::Play {

// One song-list banner of the store catalogue.
struct SongListBanner
{
    const Game::Data::HostedArtist* artist = nullptr;
    std::string fileName;
};

// The settings a leaderboard screen is given before its push, in this order.
struct LeaderBoardRequest
{
    std::string title;
    int32_t songIndex = -1;
    int32_t instrument = 0;
    bool isSongLeaderBoard = false;
};

// What a leaderboard screen made by class name takes; a class that is not one gets nothing.
class LeaderBoardSettings
{
public:
    virtual ~LeaderBoardSettings() = default;
    virtual void setTitleOfLeaderBoard(const std::string& title) = 0;
    virtual void setSongIndex(int32_t index) = 0;
    virtual void setInstrument(int32_t instrument) = 0;
    virtual void setIsSongLeaderBoard(bool on) = 0;
};

// What the featured-artist screen takes after its push.
class HostedArtistSettings
{
public:
    virtual ~HostedArtistSettings() = default;
    virtual void setHostedArtist(const Game::Data::HostedArtist* artist) = 0;
};

class PlayOnline
{
public:
    // Brag kinds.
    static constexpr int32_t kBragHighScore = 0, kBragChallenge = 1, kBragGuitarLevelUp = 2, kBragBassLevelUp = 3;
    // Connection phases of the connection manager.
    static constexpr int32_t kPhaseAuthenticating = 4, kPhaseConnectingLobby = 5;

    virtual ~PlayOnline() = default;

    // The installed form (never null); install(nullptr) puts the null form back.
    static PlayOnline& current();
    static void install(std::shared_ptr<PlayOnline> online);

    // The connection manager: exists and its lobby connection is up; its phase (0 idle … 5).
    virtual bool connected() const { return false; }
    virtual int32_t connectionPhase() const { return 0; }

    // FacebookConnect.
    virtual bool facebookConnected() const { return false; }
    virtual void launchFacebookLogIn() {}

    // FriendMonitor's brag (it does nothing offline).
    virtual void brag(int32_t kind, const std::vector<std::string>& args) { (void)kind, (void)args; }
    // The same brag with its outcome, told once on the main thread (the null form sends nothing).
    using BragEnded = std::function<void(Game::BragOutcome)>;
    virtual void shareBrag(int32_t kind, const std::vector<std::string>& args, BragEnded ended);

    // Mailer's tell-a-friend mail over the screen.
    virtual void emailTellAFriend(const Shell::VQViewController* screen) { (void)screen; }

    // StoreManager: the catalogue loaded, and its song-list banners in catalogue order.
    virtual bool storePopulated() const { return false; }
    virtual std::vector<SongListBanner> songListBanners() const { return {}; }

    // InAppPurchaseManager: the platform store's product list has arrived.
    virtual bool purchasesPopulated() const { return false; }

    // StoreViewController's class queries.
    virtual bool storeClosed() const { return false; }
    virtual bool storeVersionTooOld() const { return false; }
    virtual bool hasContentPacksForSale(const Game::Data::HostedArtist* artist) const
    {
        (void)artist;
        return false;
    }

    // The online screens, made by class name from their nibs and set up; null (logged as the
    // screen's error, "ERROR:(<from>) no class <name>") when the class is not registered.
    virtual std::shared_ptr<Shell::VQViewController> makeLeaderBoard(const LeaderBoardRequest& request,
                                                                     const char* from);
    virtual std::shared_ptr<Shell::VQViewController> makeFeaturedArtistDetails(const char* from);
    virtual std::shared_ptr<Shell::VQViewController> makeTutorialList(const char* from);

    // A screen of a registered class from its nib, or null with the error logged.
    static std::shared_ptr<Shell::VQViewController> screenByClass(const char* className, const char* nib,
                                                                  const char* from);
};

// The test form: answers what it is told and records every call.
class RecordingPlayOnline : public PlayOnline
{
public:
    struct Brag
    {
        int32_t kind = 0;
        std::vector<std::string> args;
    };

    bool isConnected = false;
    int32_t phase = 0;
    bool isFacebookConnected = false;
    bool isStorePopulated = false;
    bool arePurchasesPopulated = false;
    bool isStoreClosed = false;
    bool isVersionTooOld = false;
    std::vector<SongListBanner> banners;
    std::vector<const Game::Data::HostedArtist*> artistsWithPacks;
    // What a shared brag answers while connected (offline: nothing sent); held until
    // endBrags() while holdBragOutcomes is set.
    Game::BragOutcome bragOutcome = Game::BragOutcome::Posted;
    bool holdBragOutcomes = false;
    std::vector<BragEnded> heldBragEnds;
    void endBrags(Game::BragOutcome outcome);

    // What was asked.
    std::vector<Brag> brags;
    std::vector<LeaderBoardRequest> leaderBoards;
    int32_t logInDialogs = 0, tellAFriendMails = 0, featuredArtistScreens = 0, tutorialListScreens = 0;

    bool connected() const override { return isConnected; }
    int32_t connectionPhase() const override { return phase; }
    bool facebookConnected() const override { return isFacebookConnected; }
    void launchFacebookLogIn() override { ++logInDialogs; }
    void brag(int32_t kind, const std::vector<std::string>& args) override;
    void shareBrag(int32_t kind, const std::vector<std::string>& args, BragEnded ended) override;
    void emailTellAFriend(const Shell::VQViewController*) override { ++tellAFriendMails; }
    bool storePopulated() const override { return isStorePopulated; }
    std::vector<SongListBanner> songListBanners() const override { return banners; }
    bool purchasesPopulated() const override { return arePurchasesPopulated; }
    bool storeClosed() const override { return isStoreClosed; }
    bool storeVersionTooOld() const override { return isVersionTooOld; }
    bool hasContentPacksForSale(const Game::Data::HostedArtist* artist) const override;
    std::shared_ptr<Shell::VQViewController> makeLeaderBoard(const LeaderBoardRequest& request,
                                                             const char* from) override;
    std::shared_ptr<Shell::VQViewController> makeFeaturedArtistDetails(const char* from) override;
    std::shared_ptr<Shell::VQViewController> makeTutorialList(const char* from) override;
};

} // namespace Vyx::Play
