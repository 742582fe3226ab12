#include "interface/shell/save/ShellSaveStore.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "game/core/GameServices.h"
#include "game/core/ObjectMessenger.h"
#include "engine/core/strings/kqObjectHandleManager.h"
#include "game/presentation/AvatarSystem.h"
#include "interface/kit/foundation/NotificationCentre.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/shell/AppDelegate.h"
#include "interface/shell/GameNotifications.h"
#include "interface/shell/Localization.h"
#include "interface/shell/SaveDataBridge.h"
#include "interface/shell/ShellUtilities.h"
#include "interface/shell/save/GameLink.h"

namespace Vyx::Shell::Save {

namespace {

// A game message on the game's channel, where the screens and the game's own observers hear it.
void postGameMessage(const std::string& event)
{
    if (Game::NotificationCentre* centre = Game::gameServices().notifications)
        centre->post(kGameNotification, kGameMessageKey, event);
}

// Set while the stand-in's own game messages go out on the game's channel (the store hears
// them directly), so that its observer of the game's gender switch passes them by.
thread_local bool tRelaying = false;

// Message 30's reload of the avatar entity's animation set for the player's gender.
constexpr int32_t kReloadAnimations = 9;

// The game's avatar system, once it has loaded its pieces.
Game::AvatarSystem* gameAvatars()
{
    Game::AvatarSystem* avatars = Game::AvatarSystem::peekInstance();
    return avatars && !avatars->getPieces().empty() ? avatars : nullptr;
}

// A piece's stored name: the text of its object handle ("namespace.name").
std::string pieceName(const Game::Data::AvatarPiece& piece)
{
    Core::kqObjectHandleManager* manager = Core::kqObjectHandleManager::getCurrent();
    if (!manager)
        return "";
    const Core::kqHandle handle = manager->getHandleForObject(const_cast<Game::Data::AvatarPiece*>(&piece));
    const Core::kqStringRef text = handle.getText();
    return text.c_str() ? text.c_str() : "";
}

// A stored name back to one of the game's loaded pieces (null: none).
Game::Data::AvatarPiece* gamePiece(const std::string& name)
{
    Game::AvatarSystem* avatars = gameAvatars();
    Core::kqObjectHandleManager* manager = Core::kqObjectHandleManager::getCurrent();
    if (!avatars || !manager || name.empty())
        return nullptr;
    const Core::kqHandle handle = manager->getHandle(name.c_str());
    for (Game::Data::AvatarPiece* piece : avatars->getPieces())
        if (piece == handle.getObject())
            return piece;
    return nullptr;
}

// A stored piece, worn with its colours through the game's queue.
void wearInGame(const NullAvatarSystem::Worn& worn)
{
    Game::AvatarSystem* avatars = gameAvatars();
    Game::Data::AvatarPiece* piece = gamePiece(worn.refName);
    if (!avatars || !piece)
        return;
    avatars->setPieceColor(Game::AvatarSystem::kFirstLayerPalette, uint32_t(worn.firstPalette), piece, true, false);
    avatars->setPieceColor(Game::AvatarSystem::kSecondLayerPalette, uint32_t(worn.secondPalette), piece, true, true);
    avatars->wearPiece(piece, true);
}

// What the player wears in the game (its published snapshot), with each piece type's selected
// colours, into the stand-in that the save writes from. Nothing without a player.
void mirrorGameAvatar(NullAvatarSystem& stand)
{
    Game::AvatarSystem* avatars = gameAvatars();
    if (!avatars)
        return;
    const Game::AvatarSystem::WornSnapshot snapshot = avatars->getWornSnapshot();
    if (!snapshot.hasPlayer)
        return;
    std::vector<NullAvatarSystem::Worn> worn;
    auto add = [&worn](const Game::Data::AvatarPiece* piece) {
        std::string name = piece ? pieceName(*piece) : "";
        if (name.empty())
            return;
        NullAvatarSystem::Worn w{std::move(name), 0, 0};
        if (piece->_type)
            w.firstPalette = int32_t(Game::Data::loadSelectedPaletteIndex(*piece->_type, 0)),
            w.secondPalette = int32_t(Game::Data::loadSelectedPaletteIndex(*piece->_type, 1));
        worn.push_back(std::move(w));
    };
    // The instruments once each, after the outfit (the snapshot's entries hold them too).
    for (const Game::Data::AvatarPiece* piece : snapshot.pieces)
        if (!piece->_type || piece->_type->_instrumentType == Game::Data::INSTRUMENT_Unknown)
            add(piece);
    add(snapshot.instruments[0]);
    add(snapshot.instruments[1]);
    stand.mirror(snapshot.gender, std::move(worn));
}

ShellSaveParts makeParts()
{
    ShellSaveParts parts;
    std::vector<std::string> outfits[2];
    parts.avatar = std::make_unique<NullAvatarSystem>(std::vector<std::string>{}, outfits);
    const std::string documents = documentsFolder();
    const size_t slash = documents.rfind('/');
    parts.vault = openPasswordVault(slash == std::string::npos ? "Library" : documents.substr(0, slash) + "/Library",
                                    parts.vaultNote);
    parts.game.deviceId = deviceUniqueIdentifier();
    return parts;
}

// owner: the store the hooks serve, the target its retries are cancelled by when it goes.
SaveHooks hooksFor(ShellSaveParts& parts, const void* owner, Kit::RunLoop& loop, AppDelegate& delegate,
                   std::function<void(bool)> blocked)
{
    SaveHooks h;
    h.documents = documentsFolder();
    h.game = &parts.game;
    h.avatar = parts.avatar.get();
    h.inbox = &parts.inbox;
    h.vault = parts.vault.get();
    h.askClear = [&delegate](const std::string& key, std::function<void(bool)> answer) {
        auto shared = std::make_shared<std::function<void(bool)>>(std::move(answer));
        delegate.showYesNoPopUp(
            localizedString(key), [&delegate, shared] { delegate.closePopUp(), (*shared)(true); },
            [&delegate, shared] { delegate.closePopUp(), (*shared)(false); });
    };
    h.schedule = [&loop, owner](double seconds, std::function<void()> again) {
        loop.performAfter(owner, "load", seconds, std::move(again));
    };
    h.notify = [](const std::string& name) { Kit::NotificationCentre::defaultCentre().post(name); };
    h.setSavingBlocked = std::move(blocked);
    h.postGameMessage = postGameMessage;
    h.gather = gatherGameRecords;
    h.apply = applyGameRecords;
    return h;
}

} // namespace

ShellSaveStore::ShellSaveStore(Kit::RunLoop& loop, AppDelegate& delegate, std::function<void(bool)> setSavingBlocked)
    : ShellSaveParts(makeParts()),
      SaveDataManager(hooksFor(*this, this, loop, delegate, setSavingBlocked)),
      _loop(loop)
{
    fprintf(stderr, "save store: %s\n", vaultNote.c_str()); // once a run
    // The stand-in's messages reach the store at once and go out on the channel as well.
    avatar->gameMessage = [this](const std::string& m) {
        // The stand-in's own switch (the load's stored gender): the game's player takes the
        // gender too (it was built with the default one, which refused the stored pieces, and
        // the next save wrote the default avatar); the store's follower answers its messages.
        if (m == "UpdateDisableCreateDefaultAvatar")
            switchGameGender(avatar->gender());
        tRelaying = true;
        postGameMessage(m);
        tRelaying = false;
        gameMessage(m);
    };
    avatar->setSavingBlocked = std::move(setSavingBlocked);
    // Where the game's avatar system has loaded, the stored outfit is its (the stand-in alone
    // knew no piece, so none was ever saved or worn again).
    avatar->gameResolves = [](const std::string& name) { return gamePiece(name) != nullptr; };
    avatar->gameWear = wearInGame;
}

ShellSaveStore::~ShellSaveStore()
{
    stopFollowingGameGender();
    _loop.cancelPerforms(this);
}

void ShellSaveStore::followGameGender(SaveDataBridge& bridge)
{
    stopFollowingGameGender();
    _genderObserver = Kit::NotificationCentre::defaultCentre().addObserver(
        kGameNotification, [this, &bridge](const Kit::Notification& n) {
            Game::AvatarSystem* avatars = tRelaying ? nullptr : gameAvatars();
            if (!avatars)
                return;
            // The store is the main thread's: the work runs there, and the game thread waits.
            auto onMain = [this, &bridge](const std::function<void()>& work) {
                if (_loop.queue().isMainThread())
                    work();
                else
                    bridge.performOnMain([&work](SaveStore&) { work(); }, true);
            };
            const std::string event = n.userInfo.text(kGameMessageKey);
            const int32_t gender = avatars->getSelectedGender();
            if (event == "UpdateDisableCreateDefaultAvatar")
            {
                // Posted before the player is rebuilt, which waits for the answer.
                bool keep = false;
                onMain([this, gender, &keep] {
                    PassLock::Held between(_passLock);
                    keep = hasWearableOutfit(gender);
                });
                avatars->setSkipDefaultPieces(keep);
            }
            else if (event == "GenderSelected")
                onMain([this, gender] {
                    // A switch the stand-in asked for wears its outfit itself.
                    if (avatar->gender() == gender)
                        return;
                    {
                        PassLock::Held between(_passLock);
                        wearGenderOutfit(gender);
                    }
                    applyAvatar();
                });
        });
}

void ShellSaveStore::switchGameGender(int gender)
{
    Game::AvatarSystem* avatars = gameAvatars();
    if (!avatars || (gender != 0 && gender != 1) || avatars->getSelectedGender() == gender)
        return;
    // As the genetics screen switches: the gender, then the animation set for it.
    using Avatars = Game::AvatarSystem;
    Game::ObjectMessenger& messenger = Game::ObjectMessenger::getInstance();
    messenger.post(Game::ObjectMessage::withNumber(Avatars::kMessageType, Avatars::kSetGender, gender));
    messenger.post(Game::ObjectMessage(Avatars::kMessageType, kReloadAnimations));
}

void ShellSaveStore::stopFollowingGameGender()
{
    if (_genderObserver)
        Kit::NotificationCentre::defaultCentre().removeObserver(_genderObserver);
    _genderObserver = 0;
}

Game::Data::AvatarShot currentAvatarShot{0, 0, 0, 33, 33};
int32_t optionalColorIndices[4] = {0, 0, 0, 0};

void ShellSaveStore::load()
{
    {
        PassLock::Held between(_passLock);
        SaveDataManager::load();
    }
    // The booth's shot is the interface's: the records hold it only on its way to the file.
    currentAvatarShot = {game.shotPose, game.shotBackground, game.shotCamera, game.shotHeadX, game.shotHeadY};
    std::copy(std::begin(game.optionalColors), std::end(game.optionalColors), std::begin(optionalColorIndices));
    applyAvatar();
}

// Edits go through the game: the next save gathers the records from it again.
void ShellSaveStore::editRecords(const std::function<void(GameRecords&)>& edit)
{
    PassLock::Held between(_passLock);
    gatherGameRecords(game, false);
    edit(game);
    applyGameRecords(game);
}

int32_t ShellSaveStore::startRun(const Game::Progress::RunStart& run)
{
    PassLock::Held between(_passLock);
    const int32_t runs = startGameRun(run);
    if (runs < 0)
        return ++game.runCount;
    gatherGameRecords(game, false);
    return runs;
}

void ShellSaveStore::loadGameData()
{
    PassLock::Held between(_passLock);
    SaveDataManager::loadGameData();
}

void ShellSaveStore::saveAccountInfo()
{
    PassLock::Held between(_passLock);
    SaveDataManager::saveAccountInfo();
}

void ShellSaveStore::saveAvatarData()
{
    PassLock::Held between(_passLock);
    game.shotPose = currentAvatarShot.mPoseIndex, game.shotBackground = currentAvatarShot.mBGIndex;
    game.shotCamera = currentAvatarShot.mCameraIndex;
    game.shotHeadX = currentAvatarShot.mHeadshotX, game.shotHeadY = currentAvatarShot.mHeadshotY;
    std::copy(std::begin(optionalColorIndices), std::end(optionalColorIndices), std::begin(game.optionalColors));
    mirrorGameAvatar(*avatar);
    SaveDataManager::saveAvatarData();
}

void ShellSaveStore::saveGameDataOnSongComplete()
{
    PassLock::Held between(_passLock);
    SaveDataManager::saveGameDataOnSongComplete();
}

void ShellSaveStore::saveGameDataOnQuit()
{
    PassLock::Held between(_passLock);
    SaveDataManager::saveGameDataOnQuit();
}

void ShellSaveStore::saveUserSpentTime()
{
    PassLock::Held between(_passLock);
    SaveDataManager::saveUserSpentTime();
}

void ShellSaveStore::saveMailData()
{
    PassLock::Held between(_passLock);
    SaveDataManager::saveMailData();
}

// The stand-in's requests, applied a pass later until none is left.
void ShellSaveStore::applyAvatar()
{
    _loop.performAfter(this, "applyAvatar", 0.0, [this] {
        {
            // A wear goes on to the game's avatar system, whose lists a pass may change.
            PassLock::Held between(_passLock);
            avatar->applyPending();
        }
        if (avatar->pendingPieceCount() > 0 || isLoading())
            applyAvatar();
    });
}

} // namespace Vyx::Shell::Save
