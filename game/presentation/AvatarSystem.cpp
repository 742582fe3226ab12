/*
 * Owns the game's avatars and the loaded lists of pieces, piece types and gender configurations,
 * and changes what an avatar wears. Requests arrive as messages at receive(), which acts on the
 * player's avatar and then publishes a snapshot of what it wears, so readers need not walk the
 * live avatar. Wearing runs from equipPiece(), which settles which neighbouring pieces are
 * covered, to attachPiece(), which takes off the old piece of the type, loads the new one, adds it
 * to the scene and tints it. Load counts on pieces and holder counts on textures decide when a
 * part file or texture goes back, so pieces must come off through removeEntry(). A new
 * configuration strips the avatar, gives it its own skeleton copy and a new combiner, and only
 * then dresses it.
 */
#include "game/presentation/AvatarSystem.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "engine/anim/actor/kqActor2.h"
#include "engine/anim/animation/kqAnimCast.h"
#include "engine/anim/system/kqAnimationSystem2.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/sg/bounds/kqBoundsTraversals.h"
#include "engine/sg/nodes/kqNodeClasses.h"
#include "engine/sg/transform/kqTransform.h"
#include "game/core/ContentPacks.h"
#include "game/core/FileSystem.h"
#include "game/core/GameLog.h"
#include "game/core/GameServices.h"
#include "game/core/GameplayServices.h"
#include "game/core/MemorySystem.h"
#include "game/core/ObjectMessenger.h"
#include "game/data/StoreData.h"
#include "game/data/SystemData.h"
#include "game/presentation/AnimatedModel.h"
#include "game/presentation/RenderSystem.h"
#include "game/presentation/RenderTargets.h"
#include "game/ui2d/ExternalImageSystem.h"
#include "game/ui2d/SpriteData.h"

namespace Vyx::Game {

using Data::Avatar;
using Data::AvatarConfig;
using Data::AvatarPiece;
using Data::AvatarPieceType;

namespace {

constexpr const char* kArea = "Avatar";
constexpr const char* kPieceTypesFile = "Kqx/AvatarPieceTypes.kqx";
constexpr const char* kPiecesFile = "Kqx/AvatarPieces.kqx";
constexpr const char* kConfigFile = "Kqx/AvatarConfig.kqx";
constexpr const char* kShotSettingsFile = "Kqx/AvatarShotSettings.kqx";
constexpr const char* kPaletteFile = "Kqx/PickerPaletteList.kqx";

// Published with release and read with acquire, so a thread that sees the pointer also sees the
// constructed object. That says nothing of the lists, which load() fills after the pointer is out.
std::atomic<AvatarSystem*> theSystem{nullptr};
std::atomic<bool> theHighDetail{true};
bool theStressTestRunning = false;

GamePool* poolOf(int32_t id) { return MemorySystem::getInstance().getPool(id); }

// Sets a field that owns one reference. The new value is retained before the old one is released,
// so assigning a field its own value cannot drop the last reference on the way. A null value just
// empties the field.
template <class T> void assignRef(T*& field, T* value)
{
    Core::kqAddRefObject(value);
    T* old = field;
    field = value;
    Core::kqReleaseObject(old);
}

// Null equals nothing here, not even another null, so an unnamed object is never found by name.
// Avatar names go through this comparison without case; piece, type and file names go through the
// exact one below.
bool sameNoCase(const char* a, const char* b) { return a && b && strcasecmp(a, b) == 0; }
bool sameText(const char* a, const char* b) { return a && b && strcmp(a, b) == 0; }
const char* nameOf(const Core::kqNamedObject* o) { return o ? o->getNameOrNull() : nullptr; }
bool isEmpty(const Core::kqStringRef& s) { return !s.c_str() || !*s.c_str(); }

// Every change of an avatar's scene graph: the load fade reset and the render context held.
class SceneEdit
{
public:
    SceneEdit() : _render(*gameServices().render)
    {
        _render.resetAfterLoad();
        _held = _render.acquireLoadContext();
    }
    ~SceneEdit()
    {
        // Gives back only a context the constructor really obtained. The class cannot be copied,
        // so one acquire is never matched by two releases.
        if (_held)
            _render.releaseLoadContext();
    }
    SceneEdit(const SceneEdit&) = delete;
    SceneEdit& operator=(const SceneEdit&) = delete;

private:
    RenderSystem& _render;
    bool _held;
};

// Null when the avatar or its actor is missing, and also when the actor's animation system is not
// a combiner, so callers need just the one test.
Anim::kqAnimationCombiner2* combinerOf(const Avatar* avatar)
{
    return avatar && avatar->_actor ? Anim::kqAsA<Anim::kqAnimationCombiner2>(avatar->_actor->_animationSystem)
                                    : nullptr;
}

AnimatedModel* modelOf(const Avatar* avatar)
{
    return avatar ? static_cast<AnimatedModel*>(avatar->_modelWrapper) : nullptr;
}

// A piece tied to no reward is available from the start; one with a reward waits for its unlock.
bool isAvailable(const AvatarPiece* piece) { return !piece->_reward || piece->_reward->_unlocked; }

// A pack's piece is read from the pack's own device.
ContentPack packOf(const AvatarPiece* piece)
{
    // A piece without a content pack yields a default ContentPack. The callers then pass a null
    // pack pointer and the plain mode instead of this object, so the default is never used to find
    // a file.
    ContentPack pack;
    if (const Data::ContentPackInfo* info = piece ? piece->_contentPack : nullptr)
    {
        pack.deviceName = info->_archiveName.c_str() ? info->_archiveName.c_str() : "";
        pack.packNumber = info->_id;
        pack.descriptor = const_cast<Data::ContentPackInfo*>(info);
    }
    return pack;
}

// The folder follows the detail setting at the moment of the call. loadPiece() and releasePiece()
// each build the path anew, so the setting has to be the same at both ends for the unload to name
// the file that was loaded.
std::string partPath(const AvatarPiece* piece, int32_t variant)
{
    return std::string(AvatarSystem::partFolder()) + piece->getFileName(variant) + ".kqz";
}

SaveBridge& saves() { return *gameServices().saves; }

} // namespace

// ---- the singleton ----------------------------------------------------------------------

AvatarSystem::AvatarSystem()
{
    _boundsTraversal = Sg::kqTraversalRemoveBounds::instantiateFromPool(poolOf(MP_AVATAR));
}

AvatarSystem::~AvatarSystem()
{
    // Messages are cut off first, so none reaches a half-dismantled system. unload(true) then
    // drops the pieces and the avatars, and payloads whose messages were never delivered go last.
    ObjectMessenger::getInstance().unsubscribe(this, kMessageType);
    unload(true);
    Core::kqReleaseObject(_boundsTraversal);
    std::lock_guard<std::mutex> hold(_payloadLock);
    _payloads.clear();
}

AvatarSystem* AvatarSystem::getInstance()
{
    if (AvatarSystem* s = theSystem.load(std::memory_order_acquire))
        return s;
    auto* s = new AvatarSystem;
    // The pointer is stored before load() runs: a call of getInstance() made during loading gets
    // this object instead of building a second one. The subscription waits until after load(), so
    // the first message finds the lists filled.
    theSystem.store(s, std::memory_order_release);
    s->load();
    ObjectMessenger::getInstance().subscribe(s, kMessageType);
    return s;
}

// Never creates the system, so the answer is null before the first getInstance() and after
// destroyInstance().
AvatarSystem* AvatarSystem::peekInstance() { return theSystem.load(std::memory_order_acquire); }

void AvatarSystem::destroyInstance()
{
    // The pointer is cleared before the delete, so peekInstance() already answers null while the
    // destructor runs. Calling this with no system does nothing, as deleting null is allowed.
    AvatarSystem* s = theSystem.exchange(nullptr, std::memory_order_acq_rel);
    delete s;
}

void AvatarSystem::setHighDetail(bool high) { theHighDetail.store(high, std::memory_order_release); }
bool AvatarSystem::isHighDetail() { return theHighDetail.load(std::memory_order_acquire); }
const char* AvatarSystem::partFolder() { return isHighDetail() ? "AvatarPartsHigh/" : "AvatarPartsLow/"; }

// ---- loading ------------------------------------------------------------------------------

namespace {
// A missing data file leaves its list empty, unreported.
Core::kqObjectDirectory* loadIfThere(const char* path, GamePool* pool, int32_t mode)
{
    FileSystem& files = FileSystem::getInstance();
    return files.fileExists(path) ? files.loadFile(path, pool, mode) : nullptr;
}
} // namespace

// Fills the lists and takes a reference on each type, piece and configuration it keeps, so the
// directory can be released straight after the walk. The files themselves are given back by
// unload(), which has to name them with the same paths and modes.
void AvatarSystem::load()
{
    FileSystem& files = FileSystem::getInstance();
    GamePool* pool = poolOf(MP_AVATAR);
    if (Core::kqObjectDirectory* d = loadIfThere(kPieceTypesFile, pool, FileSystem::kPlain))
    {
        for (Core::kqObject* o : *d)
            if (auto* type = Anim::kqAsA<AvatarPieceType>(o))
            {
                type->addRef();
                _pieceTypes.push_back(type);
            }
        d->release();
    }
    if (Core::kqObjectDirectory* d = loadIfThere(kPiecesFile, pool, FileSystem::kWithSongPacks))
    {
        // A piece without a type is left out altogether. Code further down, such as the type's own
        // piece list and the cover rules, works through the type, and unload() empties the list
        // that appendPiece() fills here.
        for (Core::kqObject* o : *d)
            if (auto* piece = Anim::kqAsA<AvatarPiece>(o); piece && piece->_type)
            {
                piece->_type->appendPiece(piece);
                piece->addRef();
                _pieces.push_back(piece);
            }
        d->release();
    }
    if (Core::kqObjectDirectory* d = loadIfThere(kConfigFile, pool, FileSystem::kPlain))
    {
        for (Core::kqObject* o : *d)
        {
            auto* config = Anim::kqAsA<AvatarConfig>(o);
            if (!config)
                continue;
            // A gender other than 0 or 1 was stored past the two configurations.
            if (config->_gender != Data::GENDER_Male && config->_gender != Data::GENDER_Female)
            {
                VQ_ERROR(kArea, "%s: a configuration of gender %d is refused", kConfigFile, int(config->_gender));
                continue;
            }
            // A missing file or an empty list leaves _skeleton null. The configuration is still
            // accepted: setAvatarConfig() then runs with no skeleton and starts no default
            // animation.
            if (!isEmpty(config->_skeletonFile))
            {
                const std::string path = std::string("Skeletons/") + config->_skeletonFile.c_str() + ".kqz";
                if (Core::kqObjectDirectory* s = files.fileExists(path) ? files.loadFile(path, pool, FileSystem::kPlain) : nullptr)
                {
                    auto* info = static_cast<Anim::kqSkeleton2Info*>(
                        s->getObjectOfType(Anim::kqSkeleton2Info::getClassMetaSafe(), 0));
                    // The configuration holds its own reference on the first skeleton of the list,
                    // so releasing the directory below does not take it away.
                    if (info && info->_skeletonList && info->_skeletonList->size() > 0)
                        assignRef(config->_skeleton, (*info->_skeletonList)[0]);
                    s->release();
                }
            }
            if (!isEmpty(config->_defaultAnimationFile))
            {
                const std::string path = std::string("Animations/") + config->_defaultAnimationFile.c_str() + ".kqz";
                if (Core::kqObjectDirectory* a = files.fileExists(path) ? files.loadFile(path, pool, FileSystem::kPlain) : nullptr)
                {
                    auto* info = static_cast<Data::AnimationInfo*>(
                        a->getObjectOfType(Data::AnimationInfo::getClassMetaSafe(), 0));
                    if (info)
                        assignRef(config->_defaultAnimation, info->_actorAnimation);
                    a->release();
                }
            }
            config->addRef();
            // The replaced one's files were unloaded by no one: they stayed loaded for good
            // (decision 1737).
            if (AvatarConfig* replaced = _configs[config->_gender])
            {
                releaseConfigFiles(replaced);
                replaced->release();
            }
            _configs[config->_gender] = config; // the later of two of one gender wins
        }
        d->release();
    }
    if (Core::kqObjectDirectory* d = loadIfThere(kShotSettingsFile, pool, FileSystem::kPlain))
    {
        // With several settings in the file the last one stays. The pointer is borrowed: no
        // reference is added, and unload() just sets it to null.
        for (Core::kqObject* o : *d)
            if (auto* shot = Anim::kqAsA<Data::AvatarShotSetting>(o))
                _shotSettings = shot;
        d->release();
    }
    if (Core::kqObjectDirectory* d = loadIfThere(kPaletteFile, pool, FileSystem::kPlain))
    {
        _paletteList = static_cast<Data::PickerPaletteList*>(
            d->getObjectOfType(Data::PickerPaletteList::getClassMetaSafe(), 0));
        d->release();
    }
    // Needed after a reload too: avatars survive unload(false), which emptied the snapshot, and
    // readers would otherwise find no player until the next message.
    publishWornSnapshot();
}

// Each reference is dropped before the file it came from is unloaded. An avatar may still hold
// this configuration afterwards; its _skeleton is then null, which scaleBone() checks for.
void AvatarSystem::releaseConfigFiles(AvatarConfig* config)
{
    FileSystem& files = FileSystem::getInstance();
    assignRef(config->_skeleton, static_cast<Anim::kqSkeleton2*>(nullptr));
    if (!isEmpty(config->_skeletonFile))
        files.unloadFile(std::string("Skeletons/") + config->_skeletonFile.c_str() + ".kqz");
    assignRef(config->_defaultAnimation, static_cast<Anim::kqAnimation2*>(nullptr));
    if (!isEmpty(config->_defaultAnimationFile))
        files.unloadFile(std::string("Animations/") + config->_defaultAnimationFile.c_str() + ".kqz");
}

// Takes everything apart in the reverse of its dependencies: worn pieces first, while their types
// and packs still exist, then configurations, pieces and types. With destroy false the avatars
// stay, bare and with their animations stopped, ready for another load().
void AvatarSystem::unload(bool destroy)
{
    FileSystem& files = FileSystem::getInstance();
    {
        // Emptied first: no reader takes a piece that is about to go.
        std::lock_guard<std::mutex> hold(_wornLock);
        _worn = {};
    }
    for (Avatar* avatar : _avatars)
    {
        // Goes through removeEntry() rather than just clearing the avatar's list, so that each
        // piece's load count falls and its part file and textures are given back. Taking the last
        // entry each time keeps the remaining indices unchanged.
        while (avatar->getPieceCount() > 0)
            removeEntry(avatar, avatar->getPieceCount() - 1);
        // The stored instruments are pieces of the files going now.
        for (AvatarPiece*& stored : avatar->_activeInstrumentPiece)
            assignRef(stored, static_cast<AvatarPiece*>(nullptr));
        if (!destroy)
            stopAvatarAnimations(avatar);
    }
    if (destroy)
    {
        for (Avatar* avatar : _avatars)
            avatar->release();
        _avatars.clear();
    }
    for (AvatarPiece* piece : _pieces)
        assignRef(piece->_reward, static_cast<Data::Reward*>(nullptr));
    for (AvatarConfig*& config : _configs)
    {
        if (!config)
            continue;
        releaseConfigFiles(config);
        config->release();
        config = nullptr;
    }
    for (AvatarPiece* piece : _pieces)
        piece->release();
    _pieces.clear();
    files.unloadFile(kPiecesFile, FileSystem::kWithSongPacks);
    for (AvatarPieceType* type : _pieceTypes)
    {
        // The type's list is emptied before the type is released, because the pieces it names have
        // already been released above.
        type->clearPieces();
        type->release();
    }
    _pieceTypes.clear();
    for (const char* file : {kPieceTypesFile, kConfigFile, kShotSettingsFile, kPaletteFile})
        files.unloadFile(file);
    _shotSettings = nullptr;
    _paletteList = nullptr;
}

// ---- avatars ------------------------------------------------------------------------------

Avatar* AvatarSystem::findAvatar(const char* name)
{
    // Looks the name up without case and creates the avatar when there is none, so asking for an
    // avatar is enough to make it exist. Null comes back only when the creation fails. Code that
    // must not create one walks _avatars itself, as publishWornSnapshot() does.
    for (Avatar* avatar : _avatars)
        if (sameNoCase(avatar->getNameOrNull(), name))
            return avatar;
    return createAvatar(name);
}

// Both objects must exist or neither is kept. The new avatar has no configuration yet: its gender
// reads as the default and attachPiece() refuses every piece until setAvatarConfig() has run. The
// creation reference of the avatar belongs to _avatars and is released by unload(true).
Avatar* AvatarSystem::createAvatar(const char* name)
{
    GamePool* pool = poolOf(MP_PERMANENT);
    Anim::kqActor2* actor = Anim::kqActor2::instantiateFromPool(pool);
    Avatar* avatar = Avatar::instantiateFromPool(pool);
    if (!actor || !avatar)
    {
        Core::kqReleaseObject(actor);
        Core::kqReleaseObject(avatar);
        VQ_ERROR(kArea, "no memory for the avatar \"%s\"", name ? name : "");
        return nullptr;
    }
    actor->setName(name);
    avatar->setName(name);
    avatar->_actor = actor; // the creation reference goes to the field
    _avatars.push_back(avatar);
    avatar->resetPalette();
    return avatar;
}

int32_t AvatarSystem::getAvatarGender(const Avatar* avatar) const
{
    // An avatar without configuration read through null.
    return avatar && avatar->_config ? int32_t(avatar->_config->_gender) : kDefaultGender;
}

// Guards the two-element array, so any other number answers null instead of reading past it. Null
// also means that no configuration of that gender was loaded.
AvatarConfig* AvatarSystem::getConfig(int32_t gender) const
{
    return gender == 0 || gender == 1 ? _configs[gender] : nullptr;
}

// ---- finders ------------------------------------------------------------------------------

AvatarPieceType* AvatarSystem::findPieceType(const char* name) const
{
    for (AvatarPieceType* type : _pieceTypes)
        if (sameText(type->getNameOrNull(), name))
            return type;
    return nullptr;
}

// Answers the first match in file order, whatever its gender. findPiece() below is the one that
// also checks the gender.
AvatarPiece* AvatarSystem::findPieceOfType(const char* typeName) const
{
    for (AvatarPiece* piece : _pieces)
        if (sameText(nameOf(piece->_type), typeName))
            return piece;
    return nullptr;
}

// Either variant's file name identifies the piece, so a name taken from the alternate file leads
// to the same piece as the ordinary one.
AvatarPiece* AvatarSystem::findPieceByFile(const char* file) const
{
    for (AvatarPiece* piece : _pieces)
        if (sameText(piece->getFileName(0), file) || sameText(piece->getFileName(1), file))
            return piece;
    return nullptr;
}

AvatarPiece* AvatarSystem::findPiece(const char* file, const char* typeName, int32_t gender) const
{
    for (AvatarPiece* piece : _pieces)
        if ((sameText(piece->getFileName(0), file) || sameText(piece->getFileName(1), file)) &&
            sameText(nameOf(piece->_type), typeName) && piece->_gender == gender)
            return piece;
    return nullptr;
}

AvatarPiece* AvatarSystem::getWornPiece(const Avatar* avatar, const char* typeName) const
{
    if (!avatar)
        return nullptr;
    // Instruments are answered from the stored slots, not from the worn entries. The slot of the
    // inactive instrument keeps its piece, so the answer can be a piece that is not on the body at
    // the moment. An instrument type other than 0 or 1 has no slot and answers null.
    if (const AvatarPieceType* type = findPieceType(typeName); type && type->_instrumentType != Data::INSTRUMENT_Unknown)
        return type->_instrumentType == 0 || type->_instrumentType == 1 ? avatar->_activeInstrumentPiece[type->_instrumentType]
                                                                         : nullptr;
    for (int32_t i = 0; i < avatar->getPieceCount(); ++i)
        if (AvatarPiece* piece = avatar->getEntry(i)->_piece; piece && sameText(nameOf(piece->_type), typeName))
            return piece;
    return nullptr;
}

// Looks at the actual entries only, so unlike getWornPiece() it never reports a stored but
// inactive instrument. The variant comes along because a piece has to be released with the variant
// it was loaded in. An empty result stands for none worn, or no avatar.
AvatarSystem::WornEntry AvatarSystem::findWornEntry(const Avatar* avatar, const AvatarPieceType* type) const
{
    for (int32_t i = 0; avatar && i < avatar->getPieceCount(); ++i)
        if (const Data::AssignedAvatarPiece* e = avatar->getEntry(i); e->_piece && e->_piece->_type == type)
            return {e->_piece, e->_alt ? 1 : 0};
    return {};
}

AvatarSystem::WornSnapshot AvatarSystem::getWornSnapshot() const
{
    std::lock_guard<std::mutex> hold(_wornLock);
    return _worn;
}

// Applies the rules of getWornPiece() to the published snapshot instead of the live avatar. The
// result is therefore as old as the last publishWornSnapshot().
AvatarPiece* AvatarSystem::getShownWornPiece(const char* typeName) const
{
    const AvatarPieceType* type = findPieceType(typeName);
    std::lock_guard<std::mutex> hold(_wornLock);
    if (type && type->_instrumentType != Data::INSTRUMENT_Unknown)
        return type->_instrumentType == 0 || type->_instrumentType == 1 ? _worn.instruments[type->_instrumentType] : nullptr;
    for (AvatarPiece* piece : _worn.pieces)
        if (sameText(nameOf(piece->_type), typeName))
            return piece;
    return nullptr;
}

int32_t AvatarSystem::getShownPlayerGender() const
{
    std::lock_guard<std::mutex> hold(_wornLock);
    return _worn.gender;
}

// Builds the new snapshot outside the lock and only moves it in under it, so readers wait for no
// more than the move. load() and receive() call this; equipPiece() and setAvatarConfig() do not,
// so a change made by calling them directly shows up with the next message.
void AvatarSystem::publishWornSnapshot()
{
    WornSnapshot next;
    // Never makes the player (findAvatar would): a system without one publishes none.
    const Avatar* player = nullptr;
    for (const Avatar* avatar : _avatars)
        if (!player && sameNoCase(avatar->getNameOrNull(), kPlayerName))
            player = avatar;
    if (player)
    {
        next.hasPlayer = true;
        next.gender = getAvatarGender(player);
        next.instruments[0] = player->_activeInstrumentPiece[0];
        next.instruments[1] = player->_activeInstrumentPiece[1];
        for (int32_t i = 0; i < player->getPieceCount(); ++i)
            if (AvatarPiece* piece = player->getEntry(i)->_piece)
                next.pieces.push_back(piece);
    }
    std::lock_guard<std::mutex> hold(_wornLock);
    _worn = std::move(next);
}

// ---- messages -----------------------------------------------------------------------------

void AvatarSystem::receive(const ObjectMessage& message)
{
    if (message.mType != kMessageType)
        return;
    // The cases leave by break and not by return, because the snapshot is published after the
    // switch. A new case has to do the same, or readers keep seeing the old outfit.
    switch (message.mValue)
    {
    case kSave: saves().saveAvatar(); break;
    case kWearPiece: wearPieceMessage(message.data<AvatarPiece>()); break;
    case kSetHeight:
        // Height and girth travel as whole hundredths: a message number of 105 sets 1.05.
        if (Avatar* player = getPlayerAvatar())
            player->_height = float(message.number()) / 100.0f;
        break;
    case kSetGirth:
        if (Avatar* player = getPlayerAvatar())
            setGirth(player, float(message.number()) / 100.0f);
        break;
    case kSetGender: setGenderMessage(message.number()); break;
    case kPieceColor:
        // The message carries only an address. takePayload() looks it up among the payloads still
        // held, and an unknown address gives null and the message is ignored, so the pointer is
        // never followed unchecked.
        if (std::unique_ptr<ColorPayload> payload = takePayload(message.mpData))
            applyPieceColor(*payload);
        break;
    case kSlideSize3GS:
    case kSlideSize2G: {
        auto* render = dynamic_cast<GameRenderSystem*>(gameServices().render);
        auto* targets = render ? dynamic_cast<RenderTargets*>(render->getPlugin()) : nullptr;
        const Data::SystemData* system = Data::SystemDataManager::get() ? Data::SystemDataManager::get()->getData() : nullptr;
        // The slide size is set only on the fixed pipeline, and only when both the render targets
        // and the system data are there; otherwise the targets keep the size they have.
        if (!targets || !system || gameServices().render->isProgrammablePipeline())
            break;
        if (message.mValue == kSlideSize3GS)
            targets->setSlideSize(*render, system->_slideWidth3GS, system->_slideHeight3GS);
        else
            targets->setSlideSize(*render, system->_slideWidth2G, system->_slideHeight2G);
        break;
    }
    case kActiveInstrument:
        // Saving is off during the switch because one instrument comes off before the other goes
        // on, and a save made in between would hold neither as worn.
        saves().setAvatarSavingEnabled(false);
        if (Avatar* player = getPlayerAvatar())
            setActiveInstrument(player, message.number());
        saves().setAvatarSavingEnabled(true);
        break;
    case kEquipMissingDefaults:
        if (Avatar* player = getPlayerAvatar())
            equipMissingDefaultPieces(player);
        break;
    case kSkinColor:
    case kEyeColor:
        if (std::unique_ptr<ColorPayload> payload = takePayload(message.mpData))
            setPaletteColor(message.mValue == kSkinColor ? kSkinSlot : kEyeSlot, payload->rgb);
        break;
    default: break;
    }
    publishWornSnapshot();
}

// Handles one piece of a possibly longer queue. The pending count falls even when the piece is
// refused or null; otherwise a single stale piece would keep the count above zero, and saving
// would stay blocked.
void AvatarSystem::wearPieceMessage(AvatarPiece* piece)
{
    saves().setAvatarSavingEnabled(false);
    // A piece queued before a content-pack change went with its file: wearing it read freed
    // memory. Only a piece of the loaded lists is worn (decision 1735).
    if (piece && std::find(_pieces.begin(), _pieces.end(), piece) == _pieces.end())
    {
        VQ_ERROR(kArea, "a queued piece is none of the loaded pieces (unloaded since): not worn");
        piece = nullptr;
    }
    if (piece)
        if (Avatar* player = getPlayerAvatar())
            equipPiece(player, piece);
    int32_t pending = _pendingPieces.load(std::memory_order_acquire);
    // Lowers the count by one but never below zero. A failed exchange reloads pending with the
    // current value, so the test against zero is made afresh each time. After the loop pending
    // holds the value before the decrement: 3 becomes 2 with no notice, 1 becomes 0 and reports
    // completion below, and 0 was not part of a counted load.
    while (pending > 0 && !_pendingPieces.compare_exchange_weak(pending, pending - 1, std::memory_order_acq_rel))
    {
    }
    if (pending == 1)
    {
        postGameNotification("AvatarCompletelyLoaded");
        saves().setSavingBlocked(false);
    }
    saves().setAvatarSavingEnabled(true);
}

void AvatarSystem::setGenderMessage(int32_t gender)
{
    if (gender != Data::GENDER_Male && gender != Data::GENDER_Female)
    {
        VQ_ERROR(kArea, "gender %d refused", int(gender));
        return;
    }
    saves().setAvatarSavingEnabled(false);
    // Stored before the notification goes out, so whoever answers it already reads the new gender.
    _selectedGender.store(gender, std::memory_order_release);
    // The save manager answers (setSkipDefaultPieces) before the post returns.
    postGameNotification("UpdateDisableCreateDefaultAvatar");
    if (Avatar* player = getPlayerAvatar())
        setAvatarConfig(player, _configs[gender]);
    // The skip applies to this one change: setAvatarConfig() above has read it by now, and
    // clearing it lets the next configuration change put the default pieces on again.
    setSkipDefaultPieces(false);
    postGameNotification("GenderSelected");
    saves().setAvatarSavingEnabled(true);
}

// ---- colour senders -----------------------------------------------------------------------

bool AvatarSystem::paletteColor(int32_t palette, uint32_t index, float rgb[3]) const
{
    // Palette and entry indices come from saves: both are checked against the lists.
    if (!_paletteList || palette < 0 || palette >= _paletteList->size())
        return false;
    const Data::PickerPalette* colours = (*_paletteList)[palette];
    if (!colours || index >= uint32_t(colours->size()) || !(*colours)[int32_t(index)])
        return false;
    const Math::kqVec3f& c = (*colours)[int32_t(index)]->_color;
    // A colour outside 0-255 from the picker file tinted a texel past its channel's bits.
    for (float v : {c.x, c.y, c.z})
        if (!(v >= 0.0f && v <= 255.0f))
            return false;
    rgb[0] = c.x / 255.0f;
    rgb[1] = c.y / 255.0f;
    rgb[2] = c.z / 255.0f;
    return true;
}

// The layer number doubles as the palette number: layer 0 reads palette 0 and layer 1 palette 1.
// The choice is stored on the type, not the piece, so all pieces of a type share it. With
// recomposite false just the avatar's palette changes, which is enough for a piece about to be
// attached, since attachPiece() tints it with every slot.
void AvatarSystem::setPieceColor(int32_t layer, uint32_t paletteIndex, AvatarPiece* piece, bool queued, bool recomposite)
{
    if (!piece || (layer != 0 && layer != 1) || (layer == 1 && !piece->_secondaryColorExists))
        return;
    AvatarPieceType* type = piece->_type;
    auto payload = std::make_unique<ColorPayload>();
    if (!paletteColor(layer, paletteIndex, payload->rgb))
    {
        VQ_ERROR(kArea, "palette %d entry %u refused", int(layer), paletteIndex);
        return;
    }
    if (type)
    {
        Data::storeSelectedPaletteIndex(*type, layer, paletteIndex);
        payload->slot = int32_t(layer == 0 ? type->_firstColorIndex : type->_secondColorIndex);
    }
    payload->type = type;
    payload->recomposite = recomposite;
    sendPayload(kPieceColor, std::move(payload), queued);
}

void AvatarSystem::setEyeColor(uint32_t paletteIndex, bool queued)
{
    auto payload = std::make_unique<ColorPayload>();
    if (paletteColor(kEyePalette, paletteIndex, payload->rgb))
        sendPayload(kEyeColor, std::move(payload), queued);
    else
        VQ_ERROR(kArea, "eye palette entry %u refused", paletteIndex);
}

void AvatarSystem::setSkinColor(uint32_t paletteIndex, bool queued)
{
    auto payload = std::make_unique<ColorPayload>();
    if (paletteColor(kSkinPalette, paletteIndex, payload->rgb))
        sendPayload(kSkinColor, std::move(payload), queued);
    else
        VQ_ERROR(kArea, "skin palette entry %u refused", paletteIndex);
}

// Queued, the piece is worn when the messenger delivers the message, and wearPieceMessage() checks
// then whether it is still loaded. Unqueued, the whole change has happened by the time this
// returns.
void AvatarSystem::wearPiece(AvatarPiece* piece, bool queued)
{
    if (!piece)
        return;
    const ObjectMessage message(kMessageType, kWearPiece, piece);
    if (queued)
        ObjectMessenger::getInstance().post(message);
    else
        ObjectMessenger::getInstance().broadcast(message);
}

// One static record per layer was filled by every call: a save load queues both layers of
// every piece before any is delivered, so each message carried the last piece's colours.
void AvatarSystem::sendPayload(int32_t subtype, std::unique_ptr<ColorPayload> payload, bool queued)
{
    // The raw address serves as the key in the message. Moving the unique_ptr into the list leaves
    // the object where it is, so the key stays valid. The payload must be in the list before the
    // message is sent, since a broadcast is received before the call returns.
    ColorPayload* data = payload.get();
    {
        std::lock_guard<std::mutex> hold(_payloadLock);
        _payloads.push_back({std::move(payload), !queued});
    }
    const ObjectMessage message(kMessageType, subtype, data);
    const bool sent = queued ? ObjectMessenger::getInstance().post(message) : ObjectMessenger::getInstance().broadcast(message);
    // Taking back by address after the receiver had freed it took a payload queued meanwhile
    // at the same address: one sent at once is only read by its receiver, freed here.
    if (!sent || !queued)
        dropPayload(data); // not delivered (or delivered already): nothing is left behind
}

// Hands the receiver a payload of its own in both cases. A broadcast one is copied and its
// original left for sendPayload() to remove; a queued one has no sender waiting any more and is
// moved out of the list. A second take of a queued payload therefore finds nothing.
std::unique_ptr<AvatarSystem::ColorPayload> AvatarSystem::takePayload(const void* data)
{
    std::lock_guard<std::mutex> hold(_payloadLock);
    for (auto it = _payloads.begin(); it != _payloads.end(); ++it)
        if (it->payload.get() == data)
        {
            if (it->atOnce)
                return std::make_unique<ColorPayload>(*it->payload);
            std::unique_ptr<ColorPayload> taken = std::move(it->payload);
            _payloads.erase(it);
            return taken;
        }
    return nullptr; // not one of ours
}

void AvatarSystem::dropPayload(const ColorPayload* data)
{
    std::lock_guard<std::mutex> hold(_payloadLock);
    for (auto it = _payloads.begin(); it != _payloads.end(); ++it)
        if (it->payload.get() == data)
        {
            _payloads.erase(it);
            return;
        }
}

// The slot comes from the piece type's data and is checked against the avatar's palette before it
// is used as an index and later as a bit number. A payload without a type cannot be narrowed to
// one type, so every worn piece is tinted again.
void AvatarSystem::applyPieceColor(const ColorPayload& payload)
{
    Avatar* player = getPlayerAvatar();
    if (!player || payload.slot < 0 || payload.slot >= player->getPaletteCount())
        return;
    player->getPalette()[payload.slot] = Math::kqVec4f{payload.rgb[0], payload.rgb[1], payload.rgb[2], 1.0f};
    if (payload.recomposite)
        recompositeWorn(player, payload.slot, payload.type, payload.type == nullptr);
}

// Serves the skin and eye slots. No single type owns these, so the colour change goes to all worn
// pieces and not just to one type.
void AvatarSystem::setPaletteColor(int32_t slot, const float rgb[3])
{
    Avatar* player = getPlayerAvatar();
    if (!player || slot < 0 || slot >= player->getPaletteCount())
        return;
    player->getPalette()[slot] = Math::kqVec4f{rgb[0], rgb[1], rgb[2], 1.0f};
    recompositeWorn(player, slot, nullptr, true);
}

void AvatarSystem::recompositeWorn(Avatar* avatar, int32_t slot, const AvatarPieceType* onlyType, bool every)
{
    std::vector<AvatarPiece*> worn;
    for (int32_t i = 0; i < avatar->getPieceCount(); ++i)
        if (AvatarPiece* piece = avatar->getEntry(i)->_piece; piece && (every || piece->_type == onlyType))
            worn.push_back(piece);
    // The mask names the one changed slot: slot 26 gives 1 << 26, or 0x4000000. attachPiece()
    // passes all bits instead, because a freshly loaded piece has not been tinted at all.
    for (AvatarPiece* piece : worn)
        compositePiece(avatar, piece, avatar->getPalette(), avatar->getPaletteCount(), 1u << slot);
}

// ---- body ---------------------------------------------------------------------------------

void AvatarSystem::setGirth(Avatar* avatar, float girth)
{
    // The girth is remembered even when there is nothing to scale yet, so the value is kept for an
    // avatar without configuration or skeleton.
    avatar->_girth = girth;
    if (!avatar->_config || !avatar->_config->_girthScales || !avatar->_skeleton)
        return;
    const Data::AvatarBoneScaleList& scales = *avatar->_config->_girthScales;
    for (int32_t i = 0; i < scales.size(); ++i)
    {
        const Data::AvatarBoneScale* s = scales[i];
        const int32_t bone = s && s->_boneName.c_str() ? avatar->_skeleton->findBone(s->_boneName.c_str()) : -1;
        if (bone < 0)
            continue;
        // A _yRatio of -1 means the third axis follows _ratio. With girth 0.2, _ratio 0.5 and
        // _yRatio -1 the scale is (1, 1.1, 1.1); with _yRatio 0.25 it is (1, 1.1, 1.05). A girth
        // of 0 restores the shared skeleton's shape.
        const float z = s->_yRatio == -1.0f ? s->_ratio : s->_yRatio;
        scaleBone(avatar, bone, Math::kqVec3f{1.0f, 1.0f + girth * s->_ratio, 1.0f + girth * z});
    }
}

// Changes only the avatar's own skeleton copy and reads the shared one as the unscaled reference.
// Without either skeleton, or for a bone index out of range, nothing happens.
void AvatarSystem::scaleBone(Avatar* avatar, int32_t bone, const Math::kqVec3f& scale)
{
    Anim::kqSkeleton2* own = avatar ? avatar->_skeleton : nullptr;
    const Anim::kqSkeleton2* shared = avatar && avatar->_config ? avatar->_config->_skeleton : nullptr;
    if (!own || !shared || bone < 0 || bone >= own->getBoneCount())
        return;
    // The count of skinned bones before this one named another bone's inverse joint for a
    // bone without blend matrix, or ran past the array: such bones are skipped.
    if (own->getBone(bone)->_blendMatrixIndex == -1)
        return;
    // The inverse joints are packed: only bones with a blend matrix have one. The entry is the
    // number of such bones before this one. With blend indices 0, -1, 1 the bone at index 2 uses
    // entry 1.
    int32_t entry = 0;
    for (int32_t i = 0; i < bone; ++i)
        if (own->getBone(i)->_blendMatrixIndex != -1)
            ++entry;
    if (entry >= own->getInverseJointCount() || entry >= shared->getInverseJointCount())
        return;
    Math::kqMatrix44f& m = own->getInverseJoints()[entry];
    // Starts from the shared matrix every time, so scales do not pile up: setting 1.1 twice still
    // gives 1.1, not 1.21.
    m = shared->getInverseJoints()[entry];
    for (int32_t row = 0; row < 4; ++row)
    {
        // Points are row vectors here, with the translation in row 3, so multiplying the columns
        // applies the scale after the inverse joint, in the bone's own space. Row 3 has to be
        // scaled along with the rest for the same reason.
        m.at(row, 0) *= scale.x;
        m.at(row, 1) *= scale.y;
        m.at(row, 2) *= scale.z;
    }
}

// The bone's position is row 3 of its combiner matrix, carried through the avatar's transform when
// it has one. An unknown bone or a missing combiner or skeleton answers the origin, which a caller
// cannot tell from a bone that really stands there.
Math::kqVec3f AvatarSystem::getBonePosition(const Avatar* avatar, const char* bone) const
{
    Anim::kqAnimationCombiner2* combiner = combinerOf(avatar);
    const int32_t index = combiner && avatar->_skeleton && bone ? avatar->_skeleton->findBone(bone) : -1;
    if (index < 0 || index >= combiner->getBoneMatrixCount())
        return Math::kqVec3f{0.0f, 0.0f, 0.0f};
    const Math::kqMatrix44f& m = combiner->getBoneMatrices()[index];
    Math::kqVec3f p{m.at(3, 0), m.at(3, 1), m.at(3, 2)};
    if (avatar->_transform)
    {
        const Math::kqMatrix44f& t = avatar->_transform->_m;
        p = Math::kqVec3f{p.x * t.at(0, 0) + p.y * t.at(1, 0) + p.z * t.at(2, 0) + t.at(3, 0),
                          p.x * t.at(0, 1) + p.y * t.at(1, 1) + p.z * t.at(2, 1) + t.at(3, 1),
                          p.x * t.at(0, 2) + p.y * t.at(1, 2) + p.z * t.at(2, 2) + t.at(3, 2)};
    }
    return p;
}

// ---- counters -----------------------------------------------------------------------------

int32_t AvatarSystem::countOutfitPieces() const
{
    // Pieces of both genders count here, while the instrument counters below take gender 0 only;
    // the two kinds of total are not directly comparable.
    int32_t n = 0;
    for (const AvatarPieceType* type : _pieceTypes)
        if (!sameText(type->getNameOrNull(), kInstrumentTypeName))
            n += type->getPieceCount();
    return n;
}

int32_t AvatarSystem::countAvailableOutfitPieces() const
{
    int32_t n = 0;
    for (const AvatarPieceType* type : _pieceTypes)
        if (!sameText(type->getNameOrNull(), kInstrumentTypeName))
            for (int32_t i = 0; i < type->getPieceCount(); ++i)
                n += type->getPiece(i) && isAvailable(type->getPiece(i)) ? 1 : 0;
    return n;
}

namespace {
// Counts only the pieces of gender 0, so an instrument listed for both genders counts once. A null
// type counts as empty, which lets the callers pass on a failed lookup unchecked.
int32_t countOfType(const AvatarPieceType* type, bool availableOnly)
{
    int32_t n = 0;
    for (int32_t i = 0; type && i < type->getPieceCount(); ++i)
        if (const AvatarPiece* p = type->getPiece(i); p && p->_gender == 0 && (!availableOnly || isAvailable(p)))
            ++n;
    return n;
}
// Kind 0 is the guitar type and 1 the bass type. Any other kind gives null, and so a count of 0.
const AvatarPieceType* instrumentKind(const AvatarSystem& system, int32_t kind)
{
    return kind == 0 ? system.findPieceType("ISGuitar") : kind == 1 ? system.findPieceType("ISBass") : nullptr;
}
} // namespace

// Adds up the child types of the instrument type. Pieces attached directly to the parent type are
// not counted.
int32_t AvatarSystem::countInstruments() const
{
    const AvatarPieceType* parent = findPieceType(kInstrumentTypeName);
    int32_t n = 0;
    for (int32_t i = 0; parent && parent->_children && i < parent->_children->size(); ++i)
        n += countOfType((*parent->_children)[i], false);
    return n;
}

int32_t AvatarSystem::countInstrumentsOfKind(int32_t kind) const { return countOfType(instrumentKind(*this, kind), false); }

int32_t AvatarSystem::countAvailableInstruments(int32_t kind) const { return countOfType(instrumentKind(*this, kind), true); }

int32_t AvatarSystem::countAvailableInstrumentsAllKinds() const
{
    const AvatarPieceType* parent = findPieceType(kInstrumentTypeName);
    int32_t n = 0;
    for (int32_t i = 0; parent && parent->_children && i < parent->_children->size(); ++i)
        n += countOfType((*parent->_children)[i], true);
    return n;
}

// Appends to the list without clearing it. Instruments are left out of the first loop and taken
// from the stored slots, so the inactive one is included although it is not worn.
void AvatarSystem::collectPiecesToSave(const Avatar* avatar, std::vector<AvatarPiece*>& out) const
{
    for (int32_t i = 0; i < avatar->getPieceCount(); ++i)
        if (AvatarPiece* p = avatar->getEntry(i)->_piece; p && p->_type && p->_type->_instrumentType == Data::INSTRUMENT_Unknown)
            out.push_back(p);
    // The active instrument goes last. attachPiece() makes the instrument it attaches the active
    // one, so wearing the list again in this order ends with the right one in hand. An
    // _activeInstrument other than 1 is treated as 0.
    const int32_t active = avatar->_activeInstrument == 1 ? 1 : 0;
    if (AvatarPiece* other = avatar->_activeInstrumentPiece[1 - active])
        out.push_back(other);
    if (AvatarPiece* current = avatar->_activeInstrumentPiece[active])
        out.push_back(current);
}

void AvatarSystem::stopAvatarAnimations(Avatar* avatar)
{
    if (Anim::kqAnimationCombiner2* combiner = combinerOf(avatar))
        combiner->removeAllAnimationStates();
}

void AvatarSystem::randomizeOutfit(Avatar* avatar)
{
    const int32_t gender = getAvatarGender(avatar);
    for (AvatarPieceType* type : _pieceTypes)
    {
        // The draw below repeats until it hits a piece of the right gender, so a type without one
        // must be skipped or the loop would never end. This also keeps an empty type away from the
        // modulo by zero.
        bool any = false;
        for (int32_t i = 0; i < type->getPieceCount() && !any; ++i)
            any = type->getPiece(i) && type->getPiece(i)->_gender == gender;
        if (!any)
            continue;
        AvatarPiece* pick = nullptr;
        while (!pick)
            if (AvatarPiece* p = type->getPiece(rand() % type->getPieceCount()); p && p->_gender == gender)
                pick = p;
        equipPiece(avatar, pick);
    }
}

// Dresses the avatar at random a hundred times, fifty in each gender. The gender is flipped at the
// start of both passes, so with both configurations loaded the avatar ends in the gender it began
// with. The flag turns a nested call away.
void AvatarSystem::runOutfitStressTest(Avatar* avatar)
{
    if (theStressTestRunning)
        return;
    theStressTestRunning = true;
    for (int32_t pass = 0; pass < 2; ++pass)
    {
        setAvatarGender(avatar, 1 - getAvatarGender(avatar));
        for (int32_t round = 0; round < 50; ++round)
            randomizeOutfit(avatar);
    }
    theStressTestRunning = false;
}

// ---- pieces -------------------------------------------------------------------------------

int32_t AvatarSystem::findEntryIndex(const Avatar* avatar, const AvatarPiece* piece) const
{
    for (int32_t i = 0; i < avatar->getPieceCount(); ++i)
        if (avatar->getEntry(i)->_piece == piece)
            return i;
    return -1;
}

// The piece and its variant are copied out first, as the entry is gone after removePiece(). The
// scene edit ends before releasePiece(), so the render context is not held while files unload, and
// the geometry has left the avatar before its file goes.
void AvatarSystem::removeEntry(Avatar* avatar, int32_t index)
{
    const Data::AssignedAvatarPiece* entry = avatar->getEntry(index);
    if (!entry)
        return;
    AvatarPiece* piece = entry->_piece;
    const int32_t variant = entry->_alt ? 1 : 0;
    {
        SceneEdit edit;
        avatar->removePiece(index);
    }
    releasePiece(piece, variant);
}

void AvatarSystem::removeWorn(Avatar* avatar, AvatarPiece* piece)
{
    if (const int32_t i = findEntryIndex(avatar, piece); i >= 0)
        removeEntry(avatar, i);
}

// A worn piece with _cover set covers the types listed as neighbours of its own type. Answers
// whether one of them covers the given type, which decides between a piece's ordinary and
// alternate file.
bool AvatarSystem::isWornCoverOf(const Avatar* avatar, const AvatarPieceType* type) const
{
    for (int32_t i = 0; i < avatar->getPieceCount(); ++i)
    {
        const AvatarPiece* worn = avatar->getEntry(i)->_piece;
        if (!worn || !worn->_cover || !worn->_type || !worn->_type->_neighbors)
            continue;
        const Data::AvatarPieceTypeList& covered = *worn->_type->_neighbors;
        for (int32_t k = 0; k < covered.size(); ++k)
            if (covered[k] == type)
                return true;
    }
    return false;
}

// Brings the neighbours in line first, then attaches the piece. A cover sends the worn pieces of
// its neighbour types to their alternate files; a plain piece replacing a cover sends them back to
// the ordinary ones. The piece itself uses its alternate file only if it has one and a worn cover
// lies over its type.
int32_t AvatarSystem::equipPiece(Avatar* avatar, AvatarPiece* piece)
{
    if (!avatar || !piece)
        return kRefused;
    if (piece->_cover)
        switchCoveredPieces(avatar, piece, 1);
    else if (const WornEntry same = findWornEntry(avatar, piece->_type); same.piece && same.piece->_cover)
        switchCoveredPieces(avatar, same.piece, 0); // the new piece takes the cover's place
    const int32_t variant = !isEmpty(piece->_altFile) && isWornCoverOf(avatar, piece->_type) ? 1 : 0;
    int32_t code = attachPiece(avatar, piece, variant);
    // Only a failed load is retried, and once. Taking everything off and on again lets go of the
    // loaded parts before the second attempt. A refusal would come out the same again, so it is
    // returned as it is.
    if (code == kFailed)
    {
        reattachAllPieces(avatar);
        code = attachPiece(avatar, piece, variant);
    }
    return code;
}

// Puts a piece on in exactly the given variant and leaves the cover rules to its callers, which is
// why switchCoveredPieces() can use it without looping back. An avatar without configuration or of
// the other gender is refused before anything is taken off.
int32_t AvatarSystem::attachPiece(Avatar* avatar, AvatarPiece* piece, int32_t variant)
{
    if (!avatar || !piece || !avatar->_config || piece->_gender != avatar->_config->_gender)
        return kRefused;
    // The old piece of the type comes off before the new one loads, so both need not be in memory
    // together. If the load then fails, the type is left empty and the caller has to deal with it.
    if (const WornEntry same = findWornEntry(avatar, piece->_type); same.piece)
        removeWorn(avatar, same.piece);
    const int32_t code = loadPiece(piece, variant);
    if (code != kOn)
        return code;
    {
        SceneEdit edit;
        avatar->addPiece(piece, variant);
    }
    const int32_t b = piece->_type ? int32_t(piece->_type->_instrumentType) : -1;
    if (b == 0 || b == 1)
    {
        // Attaching an instrument also makes it the active one. The other instrument leaves the
        // body, but its slot still holds a reference, and setActiveInstrument() can bring it back
        // later.
        avatar->_activeInstrument = Data::Instrument(b);
        assignRef(avatar->_activeInstrumentPiece[b], piece); // the other slot keeps its piece
        if (AvatarPiece* other = avatar->_activeInstrumentPiece[1 - b])
            unequipPiece(avatar, other);
    }
    // Tinted with all slots, since the texture may just have come from its file and carry none of
    // the avatar's colours. This is also why setPieceColor() may skip tinting for a piece not yet
    // worn.
    compositePiece(avatar, piece, avatar->getPalette(), avatar->getPaletteCount(), 0xffffffffu);
    reattachHeadAccessories(avatar);
    if (_boundsTraversal && avatar->_actor)
        _boundsTraversal->apply(avatar->_actor);
    return kOn;
}

void AvatarSystem::unequipPiece(Avatar* avatar, AvatarPiece* piece)
{
    if (!avatar || !piece)
        return;
    // The covered pieces get their ordinary files back while the cover is still listed as worn.
    // That works because the variant is given outright and isWornCoverOf() is not asked.
    if (piece->_cover)
        switchCoveredPieces(avatar, piece, 0);
    removeWorn(avatar, piece);
}

// Takes the piece off without touching its neighbours: pieces under a cover stay in their
// alternate files. unequipPiece() is the one that puts them back.
void AvatarSystem::detachPiece(Avatar* avatar, AvatarPiece* piece)
{
    if (avatar && piece)
        removeWorn(avatar, piece);
}

// Reloads the worn pieces of the neighbour types in the wanted variant, skipping those already in
// it and those with no alternate file. Answers false only when a piece failed to load even after
// everything was taken off and on again; the types after it are then left as they were.
bool AvatarSystem::switchCoveredPieces(Avatar* avatar, AvatarPiece* piece, int32_t variant)
{
    if (!piece->_type || !piece->_type->_neighbors)
        return true;
    const Data::AvatarPieceTypeList& covered = *piece->_type->_neighbors;
    for (int32_t k = 0; k < covered.size(); ++k)
    {
        const WornEntry worn = findWornEntry(avatar, covered[k]);
        if (!worn.piece || worn.variant == variant || isEmpty(worn.piece->_altFile))
            continue;
        AvatarPiece* target = worn.piece;
        // The piece must be off before it goes on in the other variant. While its load count is
        // above zero, loadPiece() just raises the count and would keep the scene of the old file.
        removeWorn(avatar, target);
        if (attachPiece(avatar, target, variant) != kFailed)
            continue;
        reattachAllPieces(avatar);
        if (attachPiece(avatar, target, variant) == kFailed)
            return false;
    }
    return true;
}

void AvatarSystem::reattachAllPieces(Avatar* avatar)
{
    // The list is copied first because the avatar's entries change during both loops. All pieces
    // come off before any goes on, so load counts can reach zero and memory is really given back;
    // then they return in their old order through equipPiece(), which works out the variants
    // again.
    std::vector<AvatarPiece*> worn;
    for (int32_t i = 0; i < avatar->getPieceCount(); ++i)
        worn.push_back(avatar->getEntry(i)->_piece);
    for (AvatarPiece* piece : worn)
        unequipPiece(avatar, piece);
    for (AvatarPiece* piece : worn)
        equipPiece(avatar, piece);
}

// Pieces over one part file share its image infos: the first one's release took the texture
// the others still wore, so each texture goes back with the last piece holding it.
void AvatarSystem::releaseOwnImages(Data::AvatarPieceImageInfo* info)
{
    for (int32_t i = 0; i < info->getImageCount(); ++i)
    {
        // Images that are not in the map were loaded by someone else and are left alone. For a
        // texture shared by two pieces the count goes from 2 to 1 with the first release and the
        // texture stays; the second release brings it to 0 and unloads it.
        auto held = _ownImageHolders.find(info->getImage(i));
        if (held == _ownImageHolders.end() || --held->second > 0)
            continue;
        // The key is copied before the erase, after which the iterator may no longer be used.
        ExternalImageInfo* image = held->first;
        _ownImageHolders.erase(held);
        ExternalImageSystem::getInstance().unloadImage(image);
    }
}

// Loads a piece's part file and counts its wearers. Success means exactly one later releasePiece()
// is owed. On failure the count is unchanged and the piece's scene and images are as before, so
// nothing must be released.
int32_t AvatarSystem::loadPiece(AvatarPiece* piece, int32_t variant)
{
    if (!piece)
        return kRefused;
    // These need no file work: a piece already loaded, a blend piece, and a piece with no file
    // name for this variant. They are still counted, so that releasePiece() can treat all pieces
    // alike.
    if (piece->_loadCount > 0 || piece->isBlendPiece() || piece->isFileNameEmpty(variant))
    {
        ++piece->_loadCount;
        return kOn;
    }
    FileSystem& files = FileSystem::getInstance();
    const std::string path = partPath(piece, variant);
    const ContentPack pack = packOf(piece);
    const ContentPack* from = piece->_contentPack ? &pack : nullptr;
    const int32_t mode = from ? FileSystem::kOneContentPack : FileSystem::kPlain;
    int32_t result = kFailed;
    // While the part loads, memory running short fails the load (retried once by the caller)
    // instead of stopping the program with the report.
    for (int32_t id : {MP_MODEL, MP_IMAGE, MP_SHADER})
        MemorySystem::setPoolReportEnabled(id, false);
    Core::kqObjectDirectory* d = files.fileExists(path, from) ? files.loadFile(path, poolOf(MP_MODEL), mode, from) : nullptr;
    if (d)
    {
        Data::AvatarPieceImageInfo* info = Data::AvatarPieceImageInfo::instantiateFromPool(poolOf(MP_MODEL));
        bool complete = info != nullptr;
        for (int32_t i = 0; complete && i < d->getDependencyCount(); ++i)
            if (Core::kqObjectDirectory* dependency = d->getDependency(i))
                for (Core::kqObject* o : *dependency)
                    if (auto* image = Anim::kqAsA<ExternalImageInfo>(o))
                    {
                        // No image system's hook loaded it (the headless and scene programs):
                        // the avatar system loads it, and gives it back with the last piece.
                        auto held = _ownImageHolders.find(image);
                        // Loads the texture only if nobody has loaded it or tried to. The new map
                        // entry starts at 0 and is raised just below together with the append, so
                        // the count matches the number of image infos naming the image.
                        if (held == _ownImageHolders.end() && !image->_image && !image->_loadedCalled)
                        {
                            ExternalImageSystem::getInstance().loadImage(image);
                            if (image->_image)
                                held = _ownImageHolders.emplace(image, 0).first;
                        }
                        complete = image->_image != nullptr; // its texture failed to load
                        if (!complete)
                            break;
                        if (held != _ownImageHolders.end())
                            ++held->second;
                        info->appendImage(image);
                    }
        auto* scene = static_cast<Sg::kqSceneInfo*>(d->getObjectOfType(Sg::kqSceneInfo::getClassMetaSafe(), 0));
        if (complete)
        {
            assignRef(piece->_scene, scene);
            assignRef(piece->_imageInfo, info);
            result = kOn;
        }
        // Each image in info was counted as it was appended, so this gives back just what this
        // attempt took. The image that failed was neither counted nor appended.
        if (!complete && info)
            releaseOwnImages(info);
        Core::kqReleaseObject(info);
        d->release();
        if (!complete)
        {
            VQ_ERROR(kArea, "%s: a texture did not load; the piece is not worn", path.c_str());
            files.unloadFile(path, mode, from);
        }
    }
    else
        result = files.fileExists(path, from) ? kFailed : kOn; // missing: worn without geometry
    for (int32_t id : {MP_MODEL, MP_IMAGE, MP_SHADER})
        MemorySystem::setPoolReportEnabled(id, true);
    if (result == kOn)
        ++piece->_loadCount;
    return result;
}

// Undoes one loadPiece(). Only the last wearer's release does any work, and the count is held at
// zero if it would go below. The variant has to be the one the piece was loaded in, because the
// path to unload is built from it.
void AvatarSystem::releasePiece(AvatarPiece* piece, int32_t variant)
{
    if (!piece || --piece->_loadCount > 0)
        return;
    piece->_loadCount = 0;
    if (piece->isBlendPiece() || piece->isFileNameEmpty(variant))
        return;
    // Textures, image info and scene are let go before the part file they came from is unloaded.
    if (piece->_imageInfo)
        releaseOwnImages(piece->_imageInfo);
    assignRef(piece->_imageInfo, static_cast<Data::AvatarPieceImageInfo*>(nullptr));
    assignRef(piece->_scene, static_cast<Sg::kqSceneInfo*>(nullptr));
    const ContentPack pack = packOf(piece);
    const ContentPack* from = piece->_contentPack ? &pack : nullptr;
    FileSystem::getInstance().unloadFile(partPath(piece, variant), from ? FileSystem::kOneContentPack : FileSystem::kPlain,
                                         from);
}

// Moves an avatar to another configuration: strips it, replaces skeleton and combiner, then
// dresses it. The configuration it already has is ignored, so calling again does not reset the
// outfit, and a null one leaves everything in place.
void AvatarSystem::setAvatarConfig(Avatar* avatar, AvatarConfig* config)
{
    if (!avatar || !config || avatar->_config == config)
        return;
    while (avatar->getPieceCount() > 0)
        removeEntry(avatar, avatar->getPieceCount() - 1);
    // A stored instrument of the other gender stayed: switching instruments to it took the
    // worn one off and put nothing on (it is refused), and it was saved with this gender
    // (decision 1736).
    for (AvatarPiece*& stored : avatar->_activeInstrumentPiece)
        if (stored && stored->_gender != config->_gender)
            assignRef(stored, static_cast<AvatarPiece*>(nullptr));
    Anim::kqAnimationCombiner2* old = combinerOf(avatar);
    Anim::kqSkeleton2* oldSkeleton = old ? old->_skeleton : nullptr;
    AnimatedModel* model = modelOf(avatar);
    // The lock's animation is held only by the old combiner's state, which the new combiner
    // frees as it takes the actor: held here until it is locked again on the new one.
    Anim::kqAnimation2* boneLock = model ? model->findBoneLockAnimation() : nullptr;
    Core::kqAddRefObject(boneLock);
    // Animations keep bindings to the skeletons they played on, and the avatar's old skeleton copy
    // is about to go. The model's animations, both default animations and the locked one all drop
    // theirs first, or they would keep bindings to a skeleton that no longer exists.
    if (oldSkeleton)
    {
        if (model)
            model->removeSkeletonBindings(oldSkeleton);
        for (AvatarConfig* c : _configs)
            if (c && c->_defaultAnimation)
                c->_defaultAnimation->removeBindings(oldSkeleton);
        if (boneLock)
            boneLock->removeBindings(oldSkeleton);
    }
    if (model)
        model->removeChannelStates(AnimatedModel::kBaseChannel);

    // The avatar's own skeleton: girth scaling never changes the shared one.
    auto* skeleton = config->_skeleton ? static_cast<Anim::kqSkeleton2*>(config->_skeleton->createCopy(1)) : nullptr;
    if (Anim::kqAnimationCombiner2* combiner = Anim::kqAnimationCombiner2::instantiateFromPool(poolOf(MP_PERMANENT)))
    {
        // A configuration without skeleton passes null here; the avatar still gets a new combiner
        // but plays no default animation.
        combiner->setSkeleton(skeleton);
        if (avatar->_actor)
        {
            avatar->_actor->setAnimationSystem(combiner);
            avatar->_actor->setName(avatar->getNameOrNull());
        }
        combiner->removeAllAnimationStates();
        if (config->_defaultAnimation && skeleton)
        {
            Anim::kqAnimationPlayParameters start;
            start.setAnimation(config->_defaultAnimation);
            start.priority = 1;
            Core::kqResult r = Core::kSuccess;
            combiner->addAnimation(r, start);
            combiner->update(0);
            config->_defaultAnimation->_priority = 1;
        }
        // Drops the creation reference. From here on the combiner lives by what the actor holds.
        combiner->release();
    }
    // Must come before any piece is put on: attachPiece() compares the piece's gender with the
    // avatar's configuration and would refuse them all against the old one.
    assignRef(avatar->_config, config);
    assignRef(avatar->_skeleton, skeleton);
    // Gives back the reference createCopy() returned, now that the avatar holds its own. It also
    // covers the null skeleton.
    Core::kqReleaseObject(skeleton);

    if (!getSkipDefaultPieces())
    {
        if (config->_defaultPieces && config->_defaultPieces->size() > 0)
        {
            for (int32_t i = 0; i < config->_defaultPieces->size(); ++i)
            {
                AvatarPiece* piece = (*config->_defaultPieces)[i];
                if (!piece)
                    continue;
                if (piece->_type)
                {
                    // The saved colours go into the palette at once and without tinting, so that
                    // equipPiece() below tints the new texture a single time with the colours
                    // already in place.
                    setPieceColor(0, Data::loadSelectedPaletteIndex(*piece->_type, 0), piece, false, false);
                    setPieceColor(1, Data::loadSelectedPaletteIndex(*piece->_type, 1), piece, false, false);
                }
                // A piece put on by default counts as worn at least once; a higher stored number
                // is left alone.
                if (Data::loadTimesWorn(*piece) == 0)
                    Data::storeTimesWorn(*piece, 1);
                equipPiece(avatar, piece);
            }
        }
        else
            for (AvatarPieceType* type : _pieceTypes)
                for (int32_t i = 0; i < type->getPieceCount(); ++i)
                    if (AvatarPiece* piece = type->getPiece(i); piece && piece->_gender == config->_gender)
                        equipPiece(avatar, piece);
    }
    if (boneLock && model)
        model->relockBone(boneLock);
    Core::kqReleaseObject(boneLock);
}

// A gender with no loaded configuration, or a number other than 0 or 1, leaves the avatar as it
// is.
void AvatarSystem::setAvatarGender(Avatar* avatar, int32_t gender)
{
    if (AvatarConfig* config = getConfig(gender))
        setAvatarConfig(avatar, config);
}

void AvatarSystem::applyDefaultConfig(Avatar* avatar) { setAvatarGender(avatar, kDefaultGender); }

// Puts on a default piece only where the avatar has none of that type, so chosen pieces are kept.
// The type is looked up again by name in the loaded list, and a default whose type is not there is
// skipped.
void AvatarSystem::equipMissingDefaultPieces(Avatar* avatar)
{
    if (!avatar || !avatar->_config || !avatar->_config->_defaultPieces)
        return;
    const Data::AvatarPieceList& defaults = *avatar->_config->_defaultPieces;
    for (int32_t i = 0; i < defaults.size(); ++i)
    {
        AvatarPiece* piece = defaults[i];
        const AvatarPieceType* type = piece ? findPieceType(nameOf(piece->_type)) : nullptr;
        if (!piece || !type)
            continue;
        if (type->_instrumentType == 0 || type->_instrumentType == 1)
        {
            // A stored instrument counts as present even while it is not worn. Filling an empty
            // slot also makes that instrument active: with a guitar stored and no bass, the
            // default bass goes on and the guitar leaves the body but stays in its slot.
            if (!avatar->_activeInstrumentPiece[type->_instrumentType])
                equipPiece(avatar, piece);
        }
        else if (!getWornPiece(avatar, type->getNameOrNull()))
            equipPiece(avatar, piece);
    }
}

void AvatarSystem::setActiveInstrument(Avatar* avatar, int32_t instrument)
{
    if (!avatar || (instrument != 0 && instrument != 1) || instrument == avatar->_activeInstrument)
        return;
    // With nothing stored for the wanted instrument the switch is dropped before anything comes
    // off, so the avatar keeps the instrument it holds.
    AvatarPiece* stored = avatar->_activeInstrumentPiece[instrument];
    if (!stored)
        return;
    if (AvatarPiece* other = avatar->_activeInstrumentPiece[1 - instrument])
        unequipPiece(avatar, other);
    avatar->_activeInstrument = Data::Instrument(instrument);
    equipPiece(avatar, stored);
}

// Only records the piece as the active instrument and takes the other one off. The piece itself is
// not attached here, unlike in setActiveInstrument(). Pieces that are not instruments 0 or 1 are
// ignored.
void AvatarSystem::setActiveInstrumentPiece(Avatar* avatar, AvatarPiece* piece)
{
    const int32_t b = avatar && piece && piece->_type ? int32_t(piece->_type->_instrumentType) : -1;
    if (b != 0 && b != 1)
        return;
    avatar->_activeInstrument = Data::Instrument(b);
    assignRef(avatar->_activeInstrumentPiece[b], piece);
    if (AvatarPiece* other = avatar->_activeInstrumentPiece[1 - b])
        unequipPiece(avatar, other);
}

void AvatarSystem::reattachHeadAccessories(Avatar* avatar)
{
    for (int32_t i = 0; i < avatar->getPieceCount(); ++i)
    {
        // Copied by value, because the entry does not outlive removePiece().
        const Data::AssignedAvatarPiece entry = *avatar->getEntry(i);
        if (!entry._piece || !sameText(nameOf(entry._piece->_type), kHeadAccessoriesName))
            continue;
        SceneEdit edit;
        // Uses the avatar's own removePiece() and addPiece() rather than removeEntry() and
        // attachPiece(). The load count never moves, so the part stays loaded, and attachPiece(),
        // which calls this, is not entered again. Both steps share one scene edit.
        avatar->removePiece(i);
        avatar->addPiece(entry._piece, entry._alt ? 1 : 0);
        // Stops after the first match: the entries have changed, so going on with the old index
        // could skip one or meet the same piece again.
        return;
    }
}

} // namespace Vyx::Game
