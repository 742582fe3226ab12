/*
 * Animates a performer through a song as a state machine: intro, playing, star-power intro, star
 * power and song over. receive() changes the state or stores a pending animation, update() watches
 * for finished channels and starts what comes next, and playDatum() does the starting for both.
 * Animations run on separate layers, so a face or an arm can change beside the base. A performer
 * made in a hidden scene preloads only song-over animations, has no timed track and listens to two
 * message types.
 */
#include "game/presentation/PerformerEntity.h"

#include "game/core/FileSystem.h"
#include "game/core/GameServices.h"
#include "game/core/MemorySystem.h"
#include "game/core/ObjectMessenger.h"
#include "game/data/ChartData.h"
#include "game/data/SystemData.h"
#include "game/play/ChartMessages.h"
#include "game/play/PlayerState.h"
#include "game/play/Scoring.h"
#include "game/play/SongSections.h"
#include "game/presentation/AnimationLibrary.h"

namespace Vyx::Game {

using namespace Data; // the AnimLayer values

namespace {

constexpr int32_t kGameplayEvents = 13;
constexpr int32_t kStarPowerOn = 8;
constexpr int32_t kStarPowerIntroDone = 10;
constexpr int32_t kSnapshot = 11;
constexpr int32_t kSlideShowOver = 12;
constexpr int32_t kRockMeterZone = 14;
constexpr int32_t kSongResult = 17;
constexpr int32_t kSongOverType = 21;
constexpr int32_t kCameraChanged = 28;
constexpr int32_t kCutBlend = 0;
constexpr int32_t kLayerBlend = -1;

bool theDrawPerformer = true;

bool sceneHidden() { return gameServices().render->isSceneHidden(); }

// Set 5.5 s before the song's end.
bool isSongEnding()
{
    StarPowerMeter* meter = StarPowerMeter::getInstance();
    return meter && meter->isEndOfSongReached();
}

float fretHandSpeed()
{
    Data::SystemDataManager* m = Data::SystemDataManager::get();
    const Data::SystemData* t = m ? m->getData() : nullptr;
    return t ? t->_fretHandAnimSpeed : 0.0f;
}

AnimationLibrary& library() { return *AnimationLibrary::getInstance(); }

GamePool* gameplayPool() { return MemorySystem::getInstance().getPool(MP_GAMEPLAY); }

} // namespace

void PerformerEntity::setDrawPerformer(bool on) { theDrawPerformer = on; }
bool PerformerEntity::isDrawPerformer() { return theDrawPerformer; }

// _hidden keeps how the scene was at construction; preloading, the track and the subscriptions
// follow it, while later methods ask sceneHidden() afresh.
PerformerEntity::PerformerEntity(int32_t instrument, int32_t gender, int32_t tempo, const int32_t position[3],
                                 const AnimatedModel::ModelInfo& info, RockMeterState* rockMeter, void* creationInfo,
                                 const std::string& animationFile, int32_t option, const char* name,
                                 const ContentPack* pack)
    : ModelEntity(position[0], position[1], position[2], info, option), _instrument(instrument), _male(gender == 0),
      _tempo(tempo), _rockMeter(rockMeter), _creationInfo(creationInfo), _hidden(sceneHidden()),
      _name(name ? name : "")
{
    if (_hidden)
    {
        library().preloadSongOverAnimations(model(), 0, _male);
        playDatum(library().getDefaultAnimation(1), false);
    }
    else
    {
        library().preloadAnimations(model(), 0, _male, _tempo);
        // Comes from the gameplay pool and must go back to that pool in the destructor. It can be
        // null, which is why update() tests it.
        _track = gameCreate<TimedEventPlayer>(gameplayPool(), this);
        // A song without its cue file (a loose chart's) has no timed animations, quietly.
        const std::string path = std::string(Data::ChartFiles::kFolder) + animationFile;
        if (_track && FileSystem::isSafePath(animationFile) && FileSystem::getInstance().fileExists(path, pack))
            _track->load(animationFile, pack, gameplayPool());
    }
    setState(kIntro);
    subscribe(true);
}

PerformerEntity::~PerformerEntity()
{
    subscribe(false);
    gameDestroy(_track, gameplayPool());
    _track = nullptr;
}

void PerformerEntity::subscribe(bool on)
{
    ObjectMessenger& m = ObjectMessenger::getInstance();
    auto change = [&](int32_t type) { on ? m.subscribe(this, type) : m.unsubscribe(this, type); };
    change(kSongResult);
    change(kSongOverType);
    // Remembered so that unsubscribing covers exactly the types taken here. A hidden performer
    // hears only the result and the song's end.
    if (on)
        _subscribedAll = !_hidden;
    if (_subscribedAll)
        for (int32_t type : {ChartMessages::kPerformerCueType, kCameraChanged, kRockMeterZone, kGameplayEvents})
            change(type);
}

int32_t PerformerEntity::tempoEntry() const { return AnimationLibrary::tempoEntry(_instrument, _tempo); }

void PerformerEntity::playDatum(const Data::AnimationDatum* datum, bool once, int32_t depth)
{
    AnimatedModel* m = model();
    if (!datum || !m)
        return;
    // Halted layers are cleared before anything starts, so a datum can halt a layer and fill it
    // again, itself or through a link.
    for (int32_t i = 0; datum->_haltLayers && i < datum->_haltLayers->size(); ++i)
        m->removeChannelStates(int32_t((*datum->_haltLayers)[i]));
    // Data may link a datum to itself or round a ring: links stop at a depth.
    if (depth < kLinkDepth)
        for (int32_t i = 0; datum->_linkedAnimations && i < datum->_linkedAnimations->size(); ++i)
            playDatum((*datum->_linkedAnimations)[i], false, depth + 1);
    // Links start first, so if one shares this datum's layer, this datum is the later start.
    // Without a file for the gender, the halts and links have still taken effect.
    const char* file = datum->fileFor(_male);
    if (!file)
        return;
    const int32_t layer = int32_t(datum->_layer);
    m->play(file, AnimatedModel::kForward, once ? false : datum->_loop, layer,
            _male ? datum->_hotFrameMale : datum->_hotFrameFemale, datum->_scaledDuration);
    auto* held = const_cast<Data::AnimationDatum*>(datum);
    switch (layer)
    {
    case ANIMLAYER_base:
        _currentBase = held;
        // Points into the datum's key and is no copy, so it is valid only as long as the datum is.
        channel1Animation = datum->_key.c_str();
        break;
    case ANIMLAYER_face:
        _currentFace = held;
        channel2Animation = datum->_key.c_str();
        break;
    case ANIMLAYER_handR:
        _currentHand = held;
        channel6Animation = datum->_key.c_str();
        break;
    default:
        break;
    }
}

void PerformerEntity::setState(int32_t s)
{
    AnimatedModel* m = model();
    const bool hidden = sceneHidden();
    // In a hidden scene these states are stored without playing, so the test needs kIntro and
    // kStarPower to bound them in the enum. kSongOver plays even here.
    if (hidden && s >= kIntro && s <= kStarPower)
    {
        _state = s;
        return;
    }
    switch (s)
    {
    case kIntro:
        if (m)
            m->setBlendTimeOverride(kCutBlend);
        playDatum(library().getIntroAnimation(tempoEntry()), false);
        playDatum(library().getRandomFacialAnimation(2), false);
        playDatum(library().getNeckArmAnimation(), false);
        if (m)
            m->setBlendTimeOverride(kLayerBlend);
        break;
    case kPlaying:
        // A pending base is a cue that came outside kPlaying or the animation that the star-power
        // intro interrupted. Without one the tempo's default plays.
        playDatum(_pendingBase ? _pendingBase.get() : library().getDefaultAnimation(tempoEntry()), false);
        if (m)
            m->setBlendTimeOverride(kLayerBlend);
        break;
    case kStarPowerIntro:
        // Saved before playDatum() can replace _currentBase, so that kPlaying can resume it.
        _pendingBase = _currentBase.get();
        playDatum(library().pickStarPowerIntro(_instrument, _tempo), false);
        break;
    case kStarPower:
        // The override stays at 0 after this, so slides started by snapshots cut in; kPlaying
        // lifts it.
        if (m)
            m->setBlendTimeOverride(kCutBlend);
        break;
    case kSongOver:
        if (m)
            m->setBlendTimeOverride(kCutBlend);
        // A result of 6 counts as 5 (the entry clamps it).
        playDatum(library().getSongOverAnimation(AnimationLibrary::resultEntry(_instrument, _result)), true);
        _pendingBase = nullptr;
        break;
    // kResultKnown ends up here: it plays nothing, but leaves the playing states, so update()
    // stops running the track.
    default:
        break;
    }
    _state = s;
}

void PerformerEntity::update()
{
    const bool hidden = sceneHidden();
    AnimatedModel* m = model();
    if (!hidden)
    {
        switch (_state)
        {
        case kIntro:
            if (_track)
                _track->update();
            if (m && m->isChannelDone(AnimatedModel::kBaseChannel))
                setState(kPlaying);
            break;
        case kPlaying:
            if (_track)
                _track->update();
            updateBaseLayer();
            updateFaceLayer();
            if (m && m->isChannelDone(ANIMLAYER_armL))
                playDatum(library().getNeckArmAnimation(), false);
            break;
        case kStarPowerIntro:
            if (_track)
                _track->update();
            if (m && m->isChannelDone(AnimatedModel::kBaseChannel))
            {
                // The state changes before the broadcast, so that a listener answering with
                // kSlideShowOver moves on from kStarPower and is not overwritten. receive() has no
                // branch for this value, so the performer's own copy does nothing.
                setState(kStarPower);
                ObjectMessenger::getInstance().broadcast({kGameplayEvents, kStarPowerIntroDone, nullptr});
            }
            break;
        case kStarPower:
            if (_track)
                _track->update();
            break;
        default:
            break;
        }
    }
    // A hidden scene freezes the model except for the song-over animation.
    if (!hidden || _state == kSongOver)
        ModelEntity::update();
}

void PerformerEntity::updateBaseLayer()
{
    AnimatedModel* m = model();
    // In slide-show mode a finished base is left alone, so the default does not replace the slide.
    if (m && m->isChannelDone(AnimatedModel::kBaseChannel) && !gameServices().render->isSlideShowMode())
        playDatum(library().getDefaultAnimation(tempoEntry()), false);
}

void PerformerEntity::updateFaceLayer()
{
    AnimatedModel* m = model();
    if (!m || !m->isChannelDone(ANIMLAYER_face))
        return;
    if (_pendingFace)
    {
        Core::kqSmartPointer<Data::AnimationDatum> face = _pendingFace.get();
        _pendingFace = nullptr;
        playDatum(face.get(), false);
    }
    else if (_rockMeter)
        playDatum(library().getRandomFacialAnimation(_rockMeter->zone), false);
}

void PerformerEntity::draw() const
{
    // Returns before the light is aimed, so a performer that is not drawn does not move it.
    if (!theDrawPerformer || (sceneHidden() && _state != kSongOver))
        return;
    if (const Math::kqMatrix44f* world = worldMatrix())
    {
        const float focus[3] = {world->m[12], world->m[13], world->m[14] + 1.0f};
        gameServices().render->setLightTargetPoint(focus);
    }
    ModelEntity::draw();
}

void PerformerEntity::receive(const ObjectMessage& message)
{
    AnimatedModel* m = model();
    switch (message.mType)
    {
    case kGameplayEvents:
        // Near the song's end only the star-power intro and the snapshots are held back; the end
        // of the slide show still returns to kPlaying.
        if (message.mValue == kSlideShowOver)
            setState(kPlaying);
        else if (message.mValue == kStarPowerOn && !isSongEnding())
            setState(kStarPowerIntro);
        else if (message.mValue == kSnapshot && !isSongEnding())
            playDatum(library().getStarPowerSlideAnimation(_instrument, message.number(), _tempo), false);
        break;
    case kRockMeterZone:
        if (message.mValue != 0)
            break;
        if (Data::AnimationDatum* d = library().getRandomFacialAnimation(message.number()))
        {
            // With looping off the current face can run out, and updateFaceLayer() then starts the
            // pending one. A newer zone replaces a face still waiting.
            if (m)
                m->setChannelParameter(false, ANIMLAYER_face);
            _pendingFace = d;
        }
        break;
    case kSongResult:
        // Only value 1 carries a result; other values leave _result alone but still change the
        // state.
        if (message.mValue == 1)
            _result = message.number();
        setState(kResultKnown);
        break;
    case kSongOverType:
        setState(kSongOver);
        break;
    case ChartMessages::kPerformerCueType: {
        // The payload depends on the cue: only the arm and finger cases use it as a beat, while a
        // timed event reads the same data as an animation.
        const auto* beat = message.data<const Data::Beat>();
        switch (message.mValue)
        {
        case ChartMessages::kTimedEvent: {
            const auto* datum = message.data<const Data::AnimationDatum>();
            if (!datum)
                break;
            // Outside kPlaying the cue is kept for setState(kPlaying), and a later cue replaces
            // it.
            if (_state == kPlaying)
                playDatum(datum, false);
            else
                _pendingBase = const_cast<Data::AnimationDatum*>(datum);
            break;
        }
        case ChartMessages::kCueArm:
            // _fretKey changes only with the finger cue, so the arm cue for a new chord has to
            // come first. With _fretKey at 3, an arm cue for 5 moves the arm, the finger cue plays
            // and stores 5, and a repeat of 5 does neither.
            if (beat && m && beat->mGems != _fretKey)
                m->setChannelFractionTarget(library().getFretPosition(beat->mGems), fretHandSpeed(), ANIMLAYER_armL);
            break;
        case ChartMessages::kCueFingers:
            if (beat && beat->mGems != _fretKey)
            {
                playDatum(library().getRandomFingerAnimation(beat->mGems), false);
                _fretKey = beat->mGems;
            }
            break;
        case ChartMessages::kCueStrum:
            // Not filtered by _fretKey, so a repeated chord is strummed each time.
            playDatum(library().getRandomStrumAnimation(_instrument), false);
            break;
        default:
            break;
        }
        break;
    }
    case kCameraChanged:
        if (m)
            m->pruneChannelStates(AnimatedModel::kBaseChannel);
        break;
    default:
        break;
    }
}

} // namespace Vyx::Game
