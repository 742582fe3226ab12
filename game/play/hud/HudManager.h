#pragma once
// The gameplay HUD's manager: makes and drops its widgets by type on request (messages of
// type 2) and switches the whole layer on and off.
#include <array>
#include <cstdint>

#include "game/core/Object.h"
#include "game/play/PlayerState.h"

namespace Vyx::Game {

// The HUD manager: widgets by type 0-7, each made on its first request and dropped with its
// last release; drawn only while visible.
class HudManager : public ObjectManager
{
public:
    static constexpr int32_t kTypes = 8;
    static constexpr int32_t kListEnd = 8;
    // A request list longer than this is refused whole (it was never ended).
    static constexpr int32_t kMaxList = 32;

    explicit HudManager(PlayerState* state);
    ~HudManager() override;
    void receive(const ObjectMessage& m) override;
    void draw() const override;
    void setPlayerState(PlayerState* state) { _state = state; }

    Object* widget(int32_t type) const { return type >= 0 && type < kTypes ? _widgets[size_t(type)] : nullptr; }
    int32_t requests(int32_t type) const { return type >= 0 && type < kTypes ? _counts[size_t(type)] : 0; }
    bool visible() const { return _visible; }

private:
    Object* make(int32_t type);
    PlayerState* _state;
    std::array<Object*, kTypes> _widgets{};
    std::array<int32_t, kTypes> _counts{};
    bool _visible = true;
};

} // namespace Vyx::Game
