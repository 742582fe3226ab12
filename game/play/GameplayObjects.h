#pragma once
// The 3D mode's gameplay objects, made on request through message type 3: {3, 0, list}
// requests, {3, 1, list} releases (lists of types ended by 5), {3, 2}/{3, 3} switch their
// drawing on/off, {3, 4}/{3, 5} set the player's enabled flag to false/true.
#include <array>
#include <cstdint>

#include "game/core/GameAlloc.h"
#include "game/core/Object.h"
#include "game/play/PlayerState.h"

namespace Vyx::Game {

class GameplayObjectManager : public ObjectArray
{
public:
    enum Type : int32_t
    {
        kRockMeter = 0,
        kStarPowerMeter = 1,
        kScoreKeeper = 2,
        kCrowdAndTrackEffect = 3, // the audio layer's; a null object until it exists
        kHudMessageSelector = 4,  // the HUD's banner selector
        kTypeCount = 5,
        kListEnd = 5,
    };
    static constexpr int32_t kMessageType = 3;

    // baseScore: the song's for the player's instrument and difficulty (0: none).
    GameplayObjectManager(PlayerState* player, int32_t baseScore, GamePool* pool);
    ~GameplayObjectManager() override;

    void draw() const override;
    void receive(const ObjectMessage& message) override;

    // Lists end with kListEnd (at most kTypeCount entries are read).
    void request(const int32_t* types);
    void release(const int32_t* types);
    Object* get(int32_t type) const { return type >= 0 && type < kTypeCount ? _objects[size_t(type)] : nullptr; }
    int32_t getRequestCount(int32_t type) const { return type >= 0 && type < kTypeCount ? _counts[size_t(type)] : 0; }
    bool isDrawing() const { return _drawing; }

private:
    Object* make(int32_t type);

    PlayerState* _player;
    int32_t _baseScore;
    GamePool* _pool;
    std::array<Object*, kTypeCount> _objects{};
    std::array<int32_t, kTypeCount> _counts{};
    bool _drawing = true;
};

} // namespace Vyx::Game
