/*
 * Answers type 30 messages by playing menu animations and cutting menu cameras, with constant
 * tables that turn a view number into a camera name and an animation entry. An entry has two
 * names: the first plays once, the second loops after it from _followUp when update() finds the
 * base channel done. If a bone lock is pending, or the request is message 8, the first name waits
 * in _queued, and update() then takes lock, queued name and follow-up in that order. The current
 * view and the preloaded gender are shared between entities.
 */
#include "game/presentation/MenuAvatarEntity.h"

#include <new>
#include <utility>

#include "engine/anim/animation/kqAnimation2.h"
#include "game/core/GameLog.h"
#include "game/core/GameServices.h"
#include "game/core/MemorySystem.h"
#include "game/core/ObjectMessenger.h"
#include "game/data/VenueData.h"
#include "game/presentation/CameraManager.h"
#include "game/presentation/CameraSetEntity.h"
#include "game/presentation/SceneModelSlots.h"

namespace Vyx::Game {

namespace {

const char* const kCameras[MenuAvatarEntity::kViewCount] = {
    "Av_HomeIdle_In",       "Mm_SubMenuToAvatarHome", "Av_BodyToHead_In",    "Av_BodyToTorso_In",
    "Av_BodyToLtArm_In",    "Av_BodyToRtArm_In",      "Av_BodyToLegs_In",    "Av_BodyToFeet_In",
    "Av_BodyToGuitar_In",   "Av_HomeIdle_Out",        "Mm_AvatarHomeToSubMenu", "Av_BodyToHead_Out",
    "Av_BodyToTorso_Out",   "Av_BodyToLtArm_Out",     "Av_BodyToRtArm_Out",  "Av_BodyToLegs_Out",
    "Av_BodyToFeet_Out",    "Av_BodyToGuitar_Out",    "Av_HomePan",          "Av_HeadPan",
    "Av_TorsoPan",          "Av_LtArmPan",            "Av_RtArmPan",         "Av_LegsPan",
    "Av_FeetPan",           "Av_GuitarPan",           "Mm_Option1ToSubMenu", "Mm_Option2ToSubMenu",
    "Mm_Option3ToSubMenu",  "Mm_Option4ToSubMenu",    "Mm_SubMenuToOption1", "Mm_SubMenuToOption2",
    "Mm_SubMenuToOption3",  "Mm_SubMenuToOption4",
};

// Maps a position to an entry of kShared. Position 18 + n gives idle action n, so position 20
// gives entry 31. Position 28 is the exception: it holds the number of idle actions. Entries 3 and
// 4 do not occur here, so a view cannot start them, but messages 7 and 8 can.
const int32_t kIndices[MenuAvatarEntity::kIndexCount] = {
    1,  2,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, // views
    29, 30, 31, 32, 33, 34, 35, 36, 37, 38,                                 // idle actions
    MenuAvatarEntity::kIdleActionCount,
    22, 23, 24, 25, 26, 27, 28, // fidgets by part type
};

// The entries without their gender's prefix; entries 29-38 are each gender's own.
const char* const kShared[MenuAvatarEntity::kEntryCount][2] = {
    {"MainMenu_Idle", "MainMenu_Idle"},
    {"Avatar_HomeIdle", "Avatar_HomeIdle"},
    {"Avatar_HomeToBody", "Avatar_BodyPartIdle"},
    {"MainMenu_MMToHome", "Avatar_HomeIdle"},
    {"MainMenu_HomeToMM", "MainMenu_Idle"},
    {"Avatar_BodyToHead", "Avatar_HeadIdle"},
    {"Avatar_BodyToTorso", "Avatar_TorsoIdle"},
    {"Avatar_BodyToLtArm", "Avatar_LtArmIdle"},
    {"Avatar_BodyToRtArm", "Avatar_RtArmIdle"},
    {"Avatar_BodyToLegs", "Avatar_LegsIdle"},
    {"Avatar_BodyToFeet", "Avatar_FeetIdle"},
    {"Avatar_BodyToGuitar", "Avatar_GuitarIdle"},
    {"Avatar_HomeIdle", "Avatar_HomeIdle"},
    {"Avatar_BodyToHome", "Avatar_HomeIdle"},
    {"Avatar_HeadToBody", "Avatar_BodyPartIdle"},
    {"Avatar_TorsoToBody", "Avatar_BodyPartIdle"},
    {"Avatar_LtArmToBody", "Avatar_BodyPartIdle"},
    {"Avatar_RtArmToBody", "Avatar_BodyPartIdle"},
    {"Avatar_LegsToBody", "Avatar_BodyPartIdle"},
    {"Avatar_FeetToBody", "Avatar_BodyPartIdle"},
    {"Avatar_GuitarToBody", "Avatar_BodyPartIdle"},
    {"Avatar_Body_Fidget_01", "Avatar_BodyPartIdle"},
    {"Avatar_Head_Fidget_01", "Avatar_HeadIdle"},
    {"Avatar_Torso_Fidget_01", "Avatar_TorsoIdle"},
    {"Avatar_LtArm_Fidget_01", "Avatar_LtArmIdle"},
    {"Avatar_RtArm_Fidget_01", "Avatar_RtArmIdle"},
    {"Avatar_Legs_Fidget_01", "Avatar_LegsIdle"},
    {"Avatar_Feet_Fidget_01", "Avatar_FeetIdle"},
    {nullptr, nullptr},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {"Avatar_BodyPartIdle", "Avatar_BodyPartIdle"},
};
const char* const kIdleActions[2][MenuAvatarEntity::kIdleActionCount] = {
    {"ArmRaise", "BackKick", "BigStrum", "FollowRhythm", "JumpCircle", "Kick", "QuickJump", "ReadyToRock",
     "ReadyToRock2", "SlowTempo"},
    {"ArmRaise_T", "ArmStretch_I", "Bored_I", "GuitarSwing", "JumpCirlce_T", "LeanBack_I", "PointBreak_I",
     "SingleJump", "SlowKick_T", "SlowSpin_T"},
};
// Must match the ten empty rows of kShared, 29 to 38. A row added above them shifts this number
// and the entry numbers in kIndices.
constexpr int32_t kFirstIdleAction = 29;
constexpr int32_t kMainMenuFromHome = 4;
constexpr int32_t kBodyToGuitar = 11;

// Both tables as full names, made once: [gender][entry][first, follow-up].
struct Names
{
    std::string name[2][MenuAvatarEntity::kEntryCount][2];
    // Entry 31 of gender 0 becomes Male_MainMenu_BigStrum and Male_MainMenu_Idle. Entry 28 has
    // null names and keeps empty strings, which preloading skips and startEntry() takes as nothing
    // to play.
    Names()
    {
        for (int32_t g = 0; g < 2; ++g)
        {
            const std::string prefix = g == 0 ? "Male_" : "Female_";
            for (int32_t e = 0; e < MenuAvatarEntity::kEntryCount; ++e)
                for (int32_t k = 0; k < 2; ++k)
                {
                    const int32_t action = e - kFirstIdleAction;
                    if (action >= 0 && action < MenuAvatarEntity::kIdleActionCount)
                        name[g][e][k] = prefix + "MainMenu_" + (k == 0 ? kIdleActions[g][action] : "Idle");
                    else if (kShared[e][k])
                        name[g][e][k] = prefix + kShared[e][k];
                }
        }
    }
};
const Names& names()
{
    // Built at the first call and not changed afterwards, so the c_str() pointers that the lookups
    // hand out stay valid until static objects are destroyed.
    static const Names n;
    return n;
}

int32_t theCurrentView = -1;
int32_t thePreloadedGender = -1;

GamePool* animationPool() { return MemorySystem::getInstance().getPool(MP_ANIMATION); }

bool isGender(int32_t g) { return g == 0 || g == 1; }

struct NoAvatar : MenuAvatarSource
{
    int32_t gender() const override { return 1; }
    int32_t poseCount(int32_t) const override { return 0; }
    const char* poseAnimation(int32_t, int32_t) const override { return nullptr; }
    bool poseHoldsInstrument(int32_t, int32_t) const override { return true; }
    const char* shotCamera(int32_t, int32_t) const override { return nullptr; }
};

// What a message asked for that the tables do not have: reported, nothing changes.
void refuse(const char* what, int32_t index)
{
    VQ_ERROR("MenuAvatar", "%s %d refused: outside the menu avatar's tables", what, int(index));
}

} // namespace

MenuAvatarSource& defaultMenuAvatarSource()
{
    static NoAvatar none;
    return none;
}

namespace {
MenuAvatarSource* theInstalledSource = nullptr;
}

MenuAvatarSource* setMenuAvatarSource(MenuAvatarSource* source) { return std::exchange(theInstalledSource, source); }

const char* MenuAvatarEntity::cameraOfView(int32_t view)
{
    return view >= 0 && view < kViewCount ? kCameras[view] : nullptr;
}

int32_t MenuAvatarEntity::menuAnimationIndex(int32_t index)
{
    return index >= 0 && index < kIndexCount ? kIndices[index] : -1;
}

const char* MenuAvatarEntity::firstAnimation(int32_t gender, int32_t entry)
{
    // Out of range gives an empty string, not null, so callers can test the first character; an
    // entry without a name looks the same to them.
    return isGender(gender) && entry >= 0 && entry < kEntryCount ? names().name[gender][entry][0].c_str() : "";
}

const char* MenuAvatarEntity::followUpAnimation(int32_t gender, int32_t entry)
{
    return isGender(gender) && entry >= 0 && entry < kEntryCount ? names().name[gender][entry][1].c_str() : "";
}

int32_t MenuAvatarEntity::currentView() { return theCurrentView; }
int32_t MenuAvatarEntity::preloadedGender() { return thePreloadedGender; }

void MenuAvatarEntity::forgetPreloadedGender() { thePreloadedGender = -1; }

// Clearing the view as well makes the next preload() only load animations, without placing the
// guitar or restarting a view.
void MenuAvatarEntity::resetSharedState()
{
    theCurrentView = -1;
    thePreloadedGender = -1;
}

MenuAvatarEntity::MenuAvatarEntity(int32_t x, int32_t y, int32_t z, const AnimatedModel::ModelInfo& info,
                                   MenuAvatarSource* source)
    : ModelEntity(x, y, z, info, 2), _source(source                 ? source
              : theInstalledSource ? theInstalledSource
                                   : &defaultMenuAvatarSource())
{
    // Nothing is drawn until an animation starts: startEntry(), update() and pose() clear the
    // flag.
    flags |= kHiddenFlag;
    if (model())
        model()->loadAnimation(kMoveAnimation, animationPool());
    ObjectMessenger::getInstance().subscribe(this, kMessageType);
}

MenuAvatarEntity::~MenuAvatarEntity() { ObjectMessenger::getInstance().unsubscribe(this, kMessageType); }

// A gender the avatar reports outside 0-1 reads as the default one.
int32_t MenuAvatarEntity::gender() const
{
    // preload() indexes the name table with this result unchecked, so it has to be 0 or 1.
    const int32_t g = _source->gender();
    return isGender(g) ? g : 1;
}

// With cut, the blend time is 0 for this one play() call; the override then goes back to -1 so
// that later animations do not cut too.
void MenuAvatarEntity::playOnce(const char* name, bool cut)
{
    AnimatedModel* m = model();
    if (!m)
        return;
    if (cut)
        m->setBlendTimeOverride(0);
    m->play(name, AnimatedModel::kForward, false, AnimatedModel::kBaseChannel, -1, -1);
    if (cut)
        m->setBlendTimeOverride(-1);
}

void MenuAvatarEntity::update()
{
    AnimatedModel* m = model();
    // Tested before ModelEntity::update() advances the model, so a finished channel gets its next
    // animation and moves on within the same call.
    if (m && m->isChannelDone(AnimatedModel::kBaseChannel))
    {
        if (hasPendingBoneLock())
        {
            // The bone is locked before the next animation starts, so that it is held where the
            // finished one left it.
            m->lockBone(_pendingLock.c_str(), nullptr);
            _pendingLock = Core::kqStringRef();
        }
        if (!_queued.empty())
        {
            flags &= ~kHiddenFlag;
            _channel1 = std::exchange(_queued, {});
            playOnce(_channel1.c_str(), true);
            // Points into _channel1, so it has to be set again after each change of that string.
            channel1Animation = _channel1.c_str();
        }
        else if (!_followUp.empty())
        {
            flags &= ~kHiddenFlag;
            _channel1 = std::exchange(_followUp, {});
            // Looping, unlike a queued name, so it holds the channel until another entry replaces
            // it or its looping is stopped.
            m->play(_channel1.c_str(), AnimatedModel::kForward, true, AnimatedModel::kBaseChannel, -1, -1);
            channel1Animation = _channel1.c_str();
        }
    }
    ModelEntity::update();
}

void MenuAvatarEntity::draw() const
{
    if (const Math::kqMatrix44f* world = worldMatrix())
    {
        const float focus[3] = {world->m[12], world->m[13], world->m[14] + 1.0f};
        gameServices().render->setLightTargetPoint(focus);
    }
    ModelEntity::draw();
}

void MenuAvatarEntity::startEntry(int32_t entry, bool cut)
{
    const char* first = firstAnimation(gender(), entry);
    if (!*first)
        return;
    if (hasPendingBoneLock())
    {
        // A newer entry overwrites one still waiting. With looping off the current idle can end,
        // and update() then applies the lock and plays this name. The cut argument plays no part
        // here, since update() cuts to queued names anyway.
        _queued = first;
        if (model())
            model()->setChannelParameter(false, AnimatedModel::kBaseChannel);
    }
    else
    {
        playOnce(first, cut);
        flags &= ~kHiddenFlag;
    }
}

void MenuAvatarEntity::showCamera(int32_t view, int32_t slot) const
{
    SceneModelSlots* slots = SceneModelSlots::getInstance();
    if (!slots)
        return;
    // Stored even if no camera is found below, because pose() finds its camera set through
    // current.
    slots->current = slot;
    auto* set = dynamic_cast<CameraSetEntity*>(slots->at(slot));
    const char* name = slot == SceneModelSlots::kCameraSlot ? cameraOfView(view) : nullptr;
    if (const Data::CameraDatum* camera = set && name ? CameraManager::getInstance()->findCamera(name) : nullptr)
        set->setCamera(camera, 0, false);
}

void MenuAvatarEntity::showView(int32_t view)
{
    if (view < 0 || view >= kViewCount)
    {
        refuse("view", view);
        return;
    }
    _followUp.clear();
    // View 2 gives entry 5: Avatar_BodyToHead, with the gender's prefix, plays once and
    // Avatar_HeadIdle waits in _followUp.
    const int32_t entry = kIndices[view];
    startEntry(entry, entry == kBodyToGuitar);
    _followUp = followUpAnimation(gender(), entry);
    showCamera(view, SceneModelSlots::kCameraSlot);
}

// Visits a repeated name as often as it occurs, as the loading loop in preload() does, so load and
// unload calls match in number.
void MenuAvatarEntity::forEachName(int32_t g, void (AnimatedModel::*op)(const char*))
{
    AnimatedModel* m = model();
    for (int32_t e = 0; m && e < kEntryCount; ++e)
        for (int32_t k = 0; k < 2; ++k)
            if (const std::string& name = names().name[g][e][k]; !name.empty())
                (m->*op)(name.c_str());
}

void MenuAvatarEntity::preload()
{
    AnimatedModel* m = model();
    const int32_t g = gender();
    // A repeat for the same gender loads nothing. Without a model the shared gender stays
    // unchanged, so a later call still does the work.
    if (m && g != thePreloadedGender)
    {
        const bool first = thePreloadedGender == -1;
        if (isGender(thePreloadedGender))
            forEachName(thePreloadedGender, &AnimatedModel::unloadAnimation);
        for (int32_t other = 0; other < 2; ++other)
            for (int32_t i = 0; i < _source->poseCount(other); ++i)
                if (const char* name = _source->poseAnimation(other, i); name && *name)
                    m->unloadAnimation(name);
        GamePool* pool = animationPool();
        for (int32_t e = 0; e < kEntryCount; ++e)
            for (int32_t k = 0; k < 2; ++k)
                if (const std::string& name = names().name[g][e][k]; !name.empty())
                    m->loadAnimation(name.c_str(), pool);
        for (int32_t i = 0; i < _source->poseCount(g); ++i)
            if (const char* name = _source->poseAnimation(g, i); name && *name)
                m->loadAnimation(name, pool);
        m->loadAnimation(kMoveAnimation, pool);
        if (first && theCurrentView != -1)
        {
            // Start where the guitar has been put down, and leave it there.
            m->unlockBone(kGuitarBone);
            // Entry 4 is run to its end at once by one update and by finishing the channels. The
            // lock is taken at that end pose, and only then does showView() start the stored view,
            // so the guitar stays behind.
            playOnce(firstAnimation(g, kMainMenuFromHome), false);
            m->update();
            m->finishAllChannels();
            m->lockBone(kGuitarBone, nullptr);
            showView(theCurrentView);
        }
        // Set last, because the unloading above and first need the old value.
        thePreloadedGender = g;
    }
    MemorySystem::logMilestone("Avatar Animation Preload");
}

void MenuAvatarEntity::pose(const PhotoBoothSelection& selection)
{
    AnimatedModel* m = model();
    const int32_t g = gender();
    if (selection.pose < 0 || selection.pose >= _source->poseCount(g))
    {
        refuse("photo-booth pose", selection.pose);
        return;
    }
    // Otherwise update() would start the last entry's idle over the pose once the channel is done.
    _followUp.clear();
    flags &= ~kHiddenFlag;
    // Uses the slot that showCamera() last made current. A missing set, name or camera leaves the
    // shot as it is, and the pose still plays.
    if (SceneModelSlots* slots = SceneModelSlots::getInstance())
        if (auto* set = dynamic_cast<CameraSetEntity*>(slots->at(slots->current)))
            if (const char* name = _source->shotCamera(g, selection.camera))
                if (const Data::CameraDatum* camera = CameraManager::getInstance()->findCamera(name))
                    set->setCamera(camera, AnimatedModel::kStopped, false);
    if (!m)
        return;
    // A pose without the instrument keeps the guitar at the lock saved by message 13; a pose with
    // it frees the bone so that the animation can move it.
    if (!_source->poseHoldsInstrument(g, selection.pose))
        m->lockBone(kGuitarBone, _savedLock.get());
    else if (m->hasLockedBone())
        m->unlockBone(kGuitarBone);
    m->setBlendTimeOverride(0);
    m->play(_source->poseAnimation(g, selection.pose), AnimatedModel::kStopped, false, AnimatedModel::kBaseChannel,
            -1, -1);
    m->setBlendTimeOverride(-1);
}

void MenuAvatarEntity::receive(const ObjectMessage& message)
{
    if (message.mType != kMessageType)
    {
        ModelEntity::receive(message);
        return;
    }
    AnimatedModel* m = model();
    const int32_t number = message.number();
    switch (message.mValue)
    {
    case 4:
        if (number < 0 || number >= kViewCount)
            return refuse("view", number);
        // Range-checked above, so preload() can later hand the stored view to showView() as it is.
        theCurrentView = number;
        showView(number);
        break;
    case 6:
        if (number < 0 || number >= kViewCount)
            return refuse("camera view", number);
        showCamera(number, SceneModelSlots::kCameraSlot);
        break;
    case 7:
        if (number < 0 || number >= kEntryCount)
            return refuse("animation entry", number);
        _followUp.clear();
        // Takes an entry number instead of a view, and moves no camera.
        startEntry(number, number == kMainMenuFromHome);
        _followUp = followUpAnimation(gender(), number);
        break;
    case 8:
        if (number < 0 || number >= kEntryCount)
            return refuse("animation entry", number);
        // The request is dropped while an idle or a queued name is still waiting, so repeated
        // fidgets do not pile up.
        if (!_followUp.empty() || !_queued.empty())
            break;
        _queued = firstAnimation(gender(), number);
        // Lets the looping idle run out so that update() can play the queued name. Entry 22 plays
        // Avatar_Head_Fidget_01 and then goes back to Avatar_HeadIdle.
        if (!_queued.empty() && m)
            m->setChannelParameter(false, AnimatedModel::kBaseChannel);
        _followUp = followUpAnimation(gender(), number);
        break;
    case 9:
        preload();
        break;
    case 12:
        if (const auto* selection = message.data<const PhotoBoothSelection>())
            pose(*selection);
        break;
    case 13:
        if (m && hasPendingBoneLock())
        {
            // A lock still waiting is applied now, so that the search below can find it.
            m->finishAllChannels();
            m->lockBone(_pendingLock.c_str(), nullptr);
            _pendingLock = Core::kqStringRef();
        }
        _savedLock = m ? m->findBoneLockAnimation() : nullptr;
        break;
    case 14:
        if (m && !m->hasLockedBone())
            m->lockBone(kGuitarBone, _savedLock.get());
        _savedLock = nullptr;
        break;
    case 16:
        // Only recorded here: update() locks the bone when the channel is done, and entries
        // started before that are queued.
        if (const char* bone = message.data<const char>())
            _pendingLock = Core::kqStringRef(bone);
        break;
    case 17:
        // A lock not yet applied is just cancelled; the bone is unlocked only when none is
        // pending.
        if (hasPendingBoneLock())
            _pendingLock = Core::kqStringRef();
        else if (const char* bone = message.data<const char>(); bone && m)
            m->unlockBone(bone);
        break;
    case 21:
        // The follow-up stays, so its idle still starts when the channel is done.
        _queued.clear();
        break;
    case 22:
        theCurrentView = -1;
        break;
    default:
        break;
    }
}

SceneEntity* makeMenuAvatarEntity(const int32_t position[3], const AnimatedModel::ModelInfo& info,
                                  const ContentPack*)
{
    // A failed allocation gives null, as a missing position does. No source is passed, so the
    // entity takes the installed one or the default.
    return position ? new (std::nothrow) MenuAvatarEntity(position[0], position[1], position[2], info) : nullptr;
}

} // namespace Vyx::Game
