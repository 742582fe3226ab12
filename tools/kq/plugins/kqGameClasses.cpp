// The game's classes as a class plug-in of the engine tool: kq dump and kq convert read the
// game's tables, charts, challenges and shader libraries in a build that has the game.
#include "game/core/GameRegistration.h"
#include "game/core/ShaderManager.h"
#include "tools/kq/kqCommandTable.h"

namespace Vyx::Tools
{

namespace
{

void registerGame()
{
    Game::registerGameClasses();
    Game::ShaderManager::registerLibraryClasses();
}

} // namespace

KQ_TOOL_CLASSES(game, "Game", &registerGame)

} // namespace Vyx::Tools
