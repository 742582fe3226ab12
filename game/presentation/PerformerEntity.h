#pragma once
// The player's avatar on stage during a song: a model entity whose channels follow the song's
// timed animations, the chart (fretting arm, fingers, strumming hand ahead of the notes), the
// rock meter (the face) and the game's events (star power, the result, the song's end).
#include <cstdint>
#include <string>

#include "game/data/AnimationData.h"
#include "game/presentation/ModelEntity.h"

namespace Vyx::Game {

struct ContentPack;
struct RockMeterState;
class TimedEventPlayer;

class PerformerEntity : public ModelEntity
{
public:
    enum State : int32_t
    {
        kIntro = 0,
        kPlaying = 1,
        kStarPowerIntro = 2,
        kStarPower = 3,
        kResultKnown = 4,
        kSongOver = 5,
    };
    static constexpr uint8_t kNoFretKey = 16;

    // gender 0 is male, any other female; the song's animation file is read from the pack.
    PerformerEntity(int32_t instrument, int32_t gender, int32_t tempo, const int32_t position[3],
                    const AnimatedModel::ModelInfo& info, RockMeterState* rockMeter, void* creationInfo,
                    const std::string& animationFile, int32_t option, const char* name, const ContentPack* pack);
    ~PerformerEntity() override;

    void setState(int32_t state);
    // Halts the datum's halt layers, plays its links and then its own file for the gender.
    // Links deeper than kLinkDepth (a datum linking itself) are not followed.
    static constexpr int32_t kLinkDepth = 8;
    void playDatum(const Data::AnimationDatum* datum, bool once, int32_t depth = 0);
    void update() override;
    // Nothing while the performer-drawing switch is off, nor while the scene is hidden (but
    // in the song-over state); else the rim-light focus point and the model.
    void draw() const override;
    void receive(const ObjectMessage& message) override;
    void updateBaseLayer();
    void updateFaceLayer();

    // The performer-drawing switch (on at start; the pause overlay's debug switch sets it).
    static void setDrawPerformer(bool on);
    static bool isDrawPerformer();

    int32_t state() const { return _state; }
    int32_t instrument() const { return _instrument; }
    bool isMale() const { return _male; }
    int32_t tempo() const { return _tempo; }
    int32_t result() const { return _result; }
    uint8_t fretKey() const { return _fretKey; }
    const Data::AnimationDatum* currentBase() const { return _currentBase.get(); }
    const Data::AnimationDatum* pendingBase() const { return _pendingBase.get(); }
    const Data::AnimationDatum* currentFace() const { return _currentFace.get(); }
    const Data::AnimationDatum* pendingFace() const { return _pendingFace.get(); }
    const TimedEventPlayer* track() const { return _track; }
    const std::string& name() const { return _name; }

private:
    void subscribe(bool on);
    int32_t tempoEntry() const;

    int32_t _instrument;
    bool _male;
    int32_t _tempo;
    int32_t _result = 0;
    TimedEventPlayer* _track = nullptr; // in the gameplay pool
    Core::kqSmartPointer<Data::AnimationDatum> _currentBase;
    Core::kqSmartPointer<Data::AnimationDatum> _pendingBase;
    Core::kqSmartPointer<Data::AnimationDatum> _currentFace;
    Core::kqSmartPointer<Data::AnimationDatum> _pendingFace;
    Core::kqSmartPointer<Data::AnimationDatum> _currentHand; // keeps channel 6's name alive
    uint8_t _fretKey = kNoFretKey;
    RockMeterState* _rockMeter;
    void* _creationInfo; // kept, not used
    int32_t _state = kIntro;
    bool _hidden;
    bool _subscribedAll = false;
    std::string _name;
};

} // namespace Vyx::Game
