#pragma once
// The game library's reflected classes, registered in this order.
#include <cstdint>

namespace Vyx::Core {
class kqMetaObject;
}

namespace Vyx::Game {

using GameClassGetter = Core::kqMetaObject* (*)();
const GameClassGetter* getGameClassOrder(int32_t* count);
void registerGameClasses();

} // namespace Vyx::Game
