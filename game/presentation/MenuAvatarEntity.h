#pragma once
// The player's avatar in the menu scene: it idles in the main menu, walks between the avatar
// editor's views, fidgets, poses in the photo booth and puts its guitar down or picks it up.
// The interface drives it with messages of type 30; each view plays a transition and the idle
// after it on channel 1 and cuts the menu camera set to the view's camera.
#include <cstdint>
#include <string>

#include "engine/core/strings/kqStringRef.h"
#include "game/presentation/ModelEntity.h"

namespace Vyx::Anim {
class kqAnimation2;
}

namespace Vyx::Game {

struct ContentPack;

// What the menu avatar reads of the player's avatar: its gender and the photo booth's shot
// settings by gender (poses and camera names; null past a list).
class MenuAvatarSource
{
public:
    virtual ~MenuAvatarSource() = default;
    virtual int32_t gender() const = 0;
    virtual int32_t poseCount(int32_t gender) const = 0;
    virtual const char* poseAnimation(int32_t gender, int32_t index) const = 0;
    virtual bool poseHoldsInstrument(int32_t gender, int32_t index) const = 0;
    virtual const char* shotCamera(int32_t gender, int32_t index) const = 0;
};

// Until the avatar system answers: the default gender (1) and no shot settings.
MenuAvatarSource& defaultMenuAvatarSource();
// The source a menu avatar made without one reads (null: the default one); answers the one
// it replaces. The source outlives every entity that reads it.
MenuAvatarSource* setMenuAvatarSource(MenuAvatarSource* source);

// The photo screen's selection ({30, 12, record}; the sender owns it).
struct PhotoBoothSelection
{
    int32_t pose = 0;
    int32_t background = 0;
    int32_t camera = 0;
    int32_t headShotX = 0;
    int32_t headShotY = 0;
};

class MenuAvatarEntity : public ModelEntity
{
public:
    static constexpr int32_t kMessageType = 30;
    static constexpr int32_t kViewCount = 34;       // views with a camera
    static constexpr int32_t kIndexCount = 36;      // the menu animation index table
    static constexpr int32_t kEntryCount = 40;      // animation entries per gender
    static constexpr int32_t kIdleActionCount = 10; // index 28 of the index table
    static constexpr const char* kGuitarBone = "Bone_Guitar_Body";
    static constexpr const char* kMoveAnimation = "Avatar_move";

    // source: null for the installed one (setMenuAvatarSource).
    MenuAvatarEntity(int32_t x, int32_t y, int32_t z, const AnimatedModel::ModelInfo& info,
                     MenuAvatarSource* source = nullptr);
    ~MenuAvatarEntity() override;
    MenuAvatarEntity(const MenuAvatarEntity&) = delete;
    MenuAvatarEntity& operator=(const MenuAvatarEntity&) = delete;

    void update() override;
    // The rim light's focus one unit above the entity, then the model.
    void draw() const override;
    void receive(const ObjectMessage& message) override;
    // A view of 0-33 (others change nothing).
    void showView(int32_t view);

    // The tables, shared with the interface screens (null / "" / -1 outside them).
    static const char* cameraOfView(int32_t view);
    static int32_t menuAnimationIndex(int32_t index);
    static const char* firstAnimation(int32_t gender, int32_t entry);
    static const char* followUpAnimation(int32_t gender, int32_t entry);

    // The state every menu avatar shares: the view last shown and the gender whose menu
    // animations the model holds (both -1 at program start).
    static int32_t currentView();
    static int32_t preloadedGender();
    static void resetSharedState();
    // A new menu scene's model holds no animations yet; the view stays, so that the first
    // preload starts the avatar where the guitar was put down.
    static void forgetPreloadedGender();

    const std::string& queuedAnimation() const { return _queued; }
    const std::string& followUpIdle() const { return _followUp; }
    const char* pendingBoneLock() const { return _pendingLock.c_str(); }
    bool hasPendingBoneLock() const { return !_pendingLock.isNull(); }

private:
    int32_t gender() const;
    // The first name of the entry: queued behind a pending lock (looping stopped), else played
    // once on channel 1.
    void startEntry(int32_t entry, bool cut);
    void playOnce(const char* name, bool cut);
    void showCamera(int32_t view, int32_t slot) const;
    void preload();
    void pose(const PhotoBoothSelection& selection);
    void forEachName(int32_t gender, void (AnimatedModel::*op)(const char*));

    MenuAvatarSource* _source;
    std::string _queued;
    std::string _followUp;
    std::string _channel1;
    Core::kqStringRef _pendingLock;
    Core::kqSmartPointer<Anim::kqAnimation2> _savedLock;
};

// The entity factory's avatar maker: the menu avatar at the position from the default-avatar
// record, made with new (its owner deletes it); the pack is not read. Null when not made.
SceneEntity* makeMenuAvatarEntity(const int32_t position[3], const AnimatedModel::ModelInfo& info,
                                  const ContentPack* pack);

} // namespace Vyx::Game
