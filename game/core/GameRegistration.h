#pragma once
// The game library's reflected classes, registered in this order.
#include <cstdint>

namespace Vyx::Core {
class kqMetaObject;
}

namespace Vyx::Game {

using GameClassGetter = Core::kqMetaObject* (*)();
const GameClassGetter* getGameClassOrder(int32_t* count);
// Rows 1 to 16 (the system classes), then the data classes, in catalogue order.
void registerGameSystemMetaObjects();
void registerGameDataMetaObjects();
// Both, in that order.
void registerGameClasses();

} // namespace Vyx::Game
