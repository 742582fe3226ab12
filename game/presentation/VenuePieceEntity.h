#pragma once
// The pieces of the current venue, each an animated model, and the venue's event animations
// played on their channel 1: "Intro" then "Idle" when built, "StarRankGain" when the star
// rating changes, and any event a venue message names. A looping animation is replaced at
// once; a one-shot finishes first and what was queued follows, one a frame.
#include <cstdint>
#include <string>

#include "engine/core/object/kqObject.h"
#include "game/core/Object.h"
#include "game/data/AnimationData.h"
#include "game/data/VenueData.h"

namespace Vyx::Core {
class kqObjectDirectory;
}

namespace Vyx::Game {

class AnimatedModel;

class VenuePieceEntity : public Object
{
public:
    static constexpr int32_t kMemoryWarning = 1;
    static constexpr int32_t kScore = 15;
    static constexpr int32_t kStarRatingChanged = 4;
    static constexpr int32_t kVenueEvent = 31;
    static constexpr const char* kIntro = "Intro";
    static constexpr const char* kIdle = "Idle";
    static constexpr const char* kStarRankGain = "StarRankGain";

    // The directory the venue came from names the pieces that have no handle.
    explicit VenuePieceEntity(const Data::Venue* venue, const Core::kqObjectDirectory* names = nullptr);
    ~VenuePieceEntity() override;
    VenuePieceEntity(const VenuePieceEntity&) = delete;
    VenuePieceEntity& operator=(const VenuePieceEntity&) = delete;

    void playEvent(const char* name);
    // Each piece's model, then the first queued animation of a piece whose channel 1 is done.
    void update() override;
    // The pieces while the venue-drawing switch is on.
    void draw() const override;
    void receive(const ObjectMessage& message) override;

    // The key of a piece: the case-insensitive name hash of its handle's name, else of its
    // name in the directory; 0 when it has neither.
    static uint32_t pieceKey(Core::kqObject* piece, const Core::kqObjectDirectory* names);
    Data::VenuePieceHashTable* pieces() const { return _pieces; }
    // The piece whose name hashes to the name's hash, or null.
    AnimatedModel* findPiece(const char* name) const;
    int32_t queuedCount(const char* name) const;
    bool hasEvents() const { return _events != nullptr; }

    // The venue-drawing switch (the pause overlay's); on at program start.
    static void setDrawVenue(bool on);
    static bool isDrawVenue();

private:
    void loadPieces(const Data::VenuePieceList* list, const Core::kqObjectDirectory* names);
    void loadAnimations(const char* file);
    Data::VenuePieceWrapper* findWrapper(uint32_t key) const;
    static void start(AnimatedModel* model, const Data::ModelAnimation& animation);
    static void destroyWrapper(Data::VenuePieceWrapper* wrapper);

    Core::kqSmartPointer<Data::VenuePieceHashTable> _pieces;
    Core::kqSmartPointer<Data::ModelAnimationEventHashTable> _events;
    std::string _animationFile; // loaded, unloaded at the end; empty when none
};

} // namespace Vyx::Game
