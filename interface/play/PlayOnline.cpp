/*
 * Holds the one installed online layer and the parts of it that do more than give a fixed answer.
 * Callers reach it through current(), which falls back to an offline form, so they need no null
 * check. Screens are made by class name through the class registry, so nothing here depends on a
 * concrete online screen. The recording form notes each request first and then goes through the
 * same making code, while its shared brags can be held back and ended later by hand.
 */
#include "interface/play/PlayOnline.h"

#include <algorithm>

#include "engine/core/system/kqReportHandler.h"
#include "interface/kit/foundation/ClassRegistry.h"
#include "interface/shell/widgets/VQViewController.h"

namespace Vyx::Play {

namespace {

std::shared_ptr<PlayOnline>& installed()
{
    static std::shared_ptr<PlayOnline> online;
    return online;
}

} // namespace

PlayOnline& PlayOnline::current()
{
    // Built on the first call and kept to the end of the program, so the reference stays good
    // while nothing is installed. A reference to an installed form lasts only as long as its
    // owner, so don't keep one across install().
    static PlayOnline nullForm;
    std::shared_ptr<PlayOnline>& online = installed();
    return online ? *online : nullForm;
}

void PlayOnline::install(std::shared_ptr<PlayOnline> online) { installed() = std::move(online); }

std::shared_ptr<Shell::VQViewController> PlayOnline::screenByClass(const char* className, const char* nib,
                                                                   const char* from)
{
    // The cast gives null both for an unregistered name and for a class that is not a
    // VQViewController, so both end in the same logged error.
    auto screen = std::dynamic_pointer_cast<Shell::VQViewController>(
        Kit::ClassRegistry::shared().makeController(className));
    if (!screen)
    {
        Core::kqPrintf("ERROR:(%s) no class %s\n", from, className);
        return nullptr;
    }
    screen->setNibName(nib);
    return screen;
}

void PlayOnline::shareBrag(int32_t kind, const std::vector<std::string>& args, BragEnded ended)
{
    // A form whose brag() really sends must override shareBrag() too, because the outcome told
    // here is NothingSent whatever brag() did.
    brag(kind, args);
    if (ended)
        ended(Game::BragOutcome::NothingSent);
}

std::shared_ptr<Shell::VQViewController> PlayOnline::makeLeaderBoard(const LeaderBoardRequest& request,
                                                                     const char* from)
{
    std::shared_ptr<Shell::VQViewController> screen = screenByClass("LeaderBoardViewController", "LeaderBoard", from);
    // A screen that could not be made is null, and the cast of null is null, so the settings are
    // skipped and null is returned.
    if (auto* settings = dynamic_cast<LeaderBoardSettings*>(screen.get()))
    {
        settings->setTitleOfLeaderBoard(request.title);
        settings->setSongIndex(request.songIndex);
        settings->setInstrument(request.instrument);
        settings->setIsSongLeaderBoard(request.isSongLeaderBoard);
    }
    return screen;
}

std::shared_ptr<Shell::VQViewController> PlayOnline::makeFeaturedArtistDetails(const char* from)
{
    return screenByClass("FeaturedArtistDetailsViewController", "FeaturedArtistDetailsView", from);
}

std::shared_ptr<Shell::VQViewController> PlayOnline::makeTutorialList(const char* from)
{
    return screenByClass("TutorialListViewController", "TutorialList", from);
}

void RecordingPlayOnline::brag(int32_t kind, const std::vector<std::string>& args)
{
    // FriendMonitor brags only while the connection is up.
    if (isConnected)
        brags.push_back({kind, args});
}

void RecordingPlayOnline::shareBrag(int32_t kind, const std::vector<std::string>& args, BragEnded ended)
{
    // Offline this records nothing, since brag() checks the connection itself; the test below only
    // settles the outcome.
    brag(kind, args);
    if (!isConnected)
        return ended ? ended(Game::BragOutcome::NothingSent) : void();
    // Empty callbacks are held as well, which is why endBrags() tests each one before calling it.
    if (holdBragOutcomes)
        return heldBragEnds.push_back(std::move(ended));
    if (ended)
        ended(bragOutcome);
}

void RecordingPlayOnline::endBrags(Game::BragOutcome outcome)
{
    // The list is moved out before the loop, so a callback that shares another brag adds to a
    // fresh list and does not disturb the one being walked.
    std::vector<BragEnded> ends = std::move(heldBragEnds);
    heldBragEnds.clear();
    for (BragEnded& ended : ends)
        if (ended)
            ended(outcome);
}

bool RecordingPlayOnline::hasContentPacksForSale(const Game::Data::HostedArtist* artist) const
{
    return artist && std::find(artistsWithPacks.begin(), artistsWithPacks.end(), artist) != artistsWithPacks.end();
}

std::shared_ptr<Shell::VQViewController> RecordingPlayOnline::makeLeaderBoard(const LeaderBoardRequest& request,
                                                                             const char* from)
{
    leaderBoards.push_back(request);
    return PlayOnline::makeLeaderBoard(request, from);
}

std::shared_ptr<Shell::VQViewController> RecordingPlayOnline::makeFeaturedArtistDetails(const char* from)
{
    ++featuredArtistScreens;
    return PlayOnline::makeFeaturedArtistDetails(from);
}

std::shared_ptr<Shell::VQViewController> RecordingPlayOnline::makeTutorialList(const char* from)
{
    ++tutorialListScreens;
    return PlayOnline::makeTutorialList(from);
}

} // namespace Vyx::Play
