#pragma once
// The catalogue of the avatar's character animations "Kqx/AnimationData.kqx": every named
// datum, and the sets the performer draws from (default, intro, star-power and song-over
// animations, the fretting hand's arm, finger and strum animations, faces by play level).
// It only describes animations; their files load into a model when asked. Game thread only.
#include <cstdint>

#include "engine/core/object/kqObject.h"
#include "game/core/Object.h"
#include "game/data/AnimationData.h"

namespace Vyx::Core {
class kqObjectDirectory;
}

namespace Vyx::Game {

class AnimatedModel;

class AnimationLibrary : public Object
{
public:
    static constexpr const char* kCatalogue = "Kqx/AnimationData.kqx";
    static constexpr uint32_t kCapacity = 20;
    static constexpr float kNoFretPosition = 0.5f;

    // Made and loaded on first use (in the permanent pool); destroyed at shut-down.
    static AnimationLibrary* getInstance();
    static AnimationLibrary* peekInstance();
    static void destroyInstance();

    AnimationLibrary();
    ~AnimationLibrary() override;
    AnimationLibrary(const AnimationLibrary&) = delete;
    AnimationLibrary& operator=(const AnimationLibrary&) = delete;

    // Entry instrument x 2 + tempo of a 4-entry array, -1 unless both are 0 or 1; entry
    // instrument x 6 + result of the 12-entry one, the result clamped to 0-5, -1 for another
    // instrument.
    static int32_t tempoEntry(int32_t instrument, int32_t tempo);
    static int32_t resultEntry(int32_t instrument, int32_t result);

    Data::AnimationDatum* findAnimation(const char* name) const;
    Data::AnimationDatum* findAnimationForInstrument(const char* name, int32_t instrument) const;

    // Loads the file for the gender of every datum of the instrument (or any) and the tempo
    // (or all) into the model, in table order.
    void preloadAnimations(AnimatedModel* model, int32_t instrument, bool male, int32_t tempo) const;
    void preloadDatum(AnimatedModel* model, const Data::AnimationDatum* datum, bool male) const;
    // The song-over row (row x 6 + 0 to 5, with their links) and default entry row x 2 + 1.
    void preloadSongOverAnimations(AnimatedModel* model, int32_t row, bool male) const;

    // The special set's entries; null for entries outside the arrays.
    Data::AnimationDatum* getDefaultAnimation(int32_t entry) const;
    Data::AnimationDatum* getIntroAnimation(int32_t entry) const;
    Data::AnimationDatum* getSongOverAnimation(int32_t entry) const;

    // Picks a star-power set at random and remembers it; its intro, or null without sets.
    Data::AnimationDatum* pickStarPowerIntro(int32_t instrument, int32_t tempo);
    // The n-th slide animation of the remembered set (set 0 before any pick); null when the
    // remembered set is not in the list.
    Data::AnimationDatum* getStarPowerSlideAnimation(int32_t instrument, int32_t n, int32_t tempo) const;
    int32_t getStarPowerSet() const { return _starPowerSet; }

    Data::AnimationDatum* getNeckArmAnimation() const;
    Data::AnimationDatum* getRandomStrumAnimation(int32_t instrument) const;
    Data::AnimationDatum* getRandomFacialAnimation(int32_t level) const;
    float getFretPosition(uint8_t fretKey) const;
    Data::AnimationDatum* getRandomFingerAnimation(uint8_t fretKey) const;

    // A timed song event's datum: a copy of the named one with the event's duration (the
    // library keeps the last one; a receiver that keeps it holds a reference). Null when the
    // library has no datum of that name.
    Data::AnimationDatum* makeEventDatum(const char* name, uint32_t scaledDuration);
    // Hands the timed-event player this library's event data (null: none).
    static void bindTimedEvents(AnimationLibrary* library);

    Data::SpecialAnimations* special() const { return _special.get(); }
    Data::FingerAnimations* fingers() const { return _fingers.get(); }
    Data::FacialAnimations* faces() const { return _faces.get(); }
    int32_t count() const { return _animations ? _animations->getCount() : 0; }

private:
    Core::kqSmartPointer<Data::AnimationDatumHashTable> _animations;
    Core::kqSmartPointer<Data::SpecialAnimations> _special;
    Core::kqSmartPointer<Data::FingerAnimations> _fingers;
    Core::kqSmartPointer<Data::FacialAnimations> _faces;
    int32_t _starPowerSet = 0;
    Core::kqSmartPointer<Data::AnimationDatum> _eventDatum;
    Core::kqObjectDirectory* _directory = nullptr;
    bool _loaded = false;
};

} // namespace Vyx::Game
