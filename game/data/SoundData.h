#pragma once
// Sounds: one Sound per named sound with the wave files it may play; the GlobalSounds object
// names the sounds of fixed moments. A sound set prepared from a loaded file is sorted by
// the hash of the names.
#include <vector>

#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/strings/kqStringRef.h"
#include "engine/core/system/kqNamedObject.h"
#include "game/data/GameEnums.h"

namespace Vyx::Core {
class kqObjectDirectory;
}

namespace Vyx::Game::Data {

using namespace Vyx::Core;

class Sound;

class SoundDefinition : public kqObject
{
    KQ_DECLARE_CLASS(SoundDefinition, kqObject)
public:
    Sound* _waveParams; // not counted: the sound owns its definitions
    kqStringRef _waveFileName;
    kqObject* _sound;
    float _pan;
};

class Sound : public kqNamedObject
{
    KQ_DECLARE_CLASS(Sound, kqNamedObject)
public:
    // Run-time part: the hash of the name and one definition per file name (with the stereo
    // pans of a two-file stereo sound). Answers false when a definition cannot be made.
    bool prepare();
    int32_t getDefinitionCount() const { return int32_t(_definitions._count); }
    SoundDefinition* getDefinition(int32_t index) const;

    kqVectorValue _filenames; // strings
    MultiMode _multiMode;
    float _volume;
    float _speed;
    float _pan;
    int32_t _priority;
    bool _looping;
    SoundCategory _category;
    bool _allowSpeedModifier;
    bool _loadInGame;
    bool _loadInMenus;
    bool _loadInStore;
    bool _loadInDuroRuredo;
    bool _loadInPostGame;
    kqVectorValue _definitions; // SoundDefinition, not stored
    uint32_t _sortHash;         // not stored
};

#define VQ_GLOBAL_SOUNDS(X) \
    X(_missNote) \
    X(_highwayIntro) \
    X(_pauseDrumstickClick) \
    X(_UIError) \
    X(_UISelect) \
    X(_UIBack) \
    X(_UIPlayGame) \
    X(_UICrowdLoop) \
    X(_songComplete) \
    X(_whammyLoop) \
    X(_loseMulti) \
    X(_starPowerActivate) \
    X(_starPowerDeactivate) \
    X(_starPowerAcquireFull) \
    X(_starPower50) \
    X(_starPowerSnapshot) \
    X(_starPowerSnapshotFinal) \
    X(_postGameEndSongFlash) \
    X(_postGameMenuWhoosh) \
    X(_postGameStar1Hit) \
    X(_postGameStar2Hit) \
    X(_postGameStar3Hit) \
    X(_postGameStar4Hit) \
    X(_postGameStar5Hit) \
    X(_postGameCounterSlideOut) \
    X(_postGameCounterLoop) \
    X(_postGameCounterNonLoop) \
    X(_postGameXPMeterSlam) \
    X(_postGameXPMeterSlide) \
    X(_storeCancelBuy) \
    X(_storeWannaBuy) \
    X(_storeConfirmBuy) \
    X(_storePreviewButton) \
    X(_storeStartUp) \
    X(_storeArtistLock) \
    X(_avatarAccessorySelect) \
    X(_avatarFaceShaveSelect) \
    X(_avatarGenFoleySelect) \
    X(_avatarHairCutSelect) \
    X(_photoboothSelect) \
    X(_photoboothCameraShot) \
    X(_duroRuredoHum) \
    X(_duroRuredoSlideUp) \
    X(_duroRuredoSlideDown) \
    X(_lightningBolts) \
    X(_starRankGain) \
    X(_fiveStarRankGain) \
    X(_crowdTrigger)

class GlobalSounds : public kqObject
{
    KQ_DECLARE_CLASS(GlobalSounds, kqObject)
public:
#define VQ_GLOBAL_SOUND_MEMBER(name) Sound* name;
    VQ_GLOBAL_SOUNDS(VQ_GLOBAL_SOUND_MEMBER)
#undef VQ_GLOBAL_SOUND_MEMBER
};

// What the sound manager keeps of a loaded sound file: its first GlobalSounds and every
// Sound with a file name of the directory's dependencies (the directory itself when it has
// none), prepared and sorted by hash. Holds one reference on each.
struct SoundSet
{
    GlobalSounds* global = nullptr;
    std::vector<Sound*> sounds;

    SoundSet() = default;
    SoundSet(const SoundSet&) = delete;
    SoundSet& operator=(const SoundSet&) = delete;
    ~SoundSet() { clear(); }
    void take(kqObjectDirectory* directory);
    void clear();
    // The sound of a name: the hash (which ignores case) narrows the search, then the name
    // must match exactly; null when none.
    Sound* find(const char* name) const;
};

} // namespace Vyx::Game::Data
