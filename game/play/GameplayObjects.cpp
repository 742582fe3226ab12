/*
 * Keeps at most one gameplay object per type alive, counted by requests. Messages of type 3 arrive
 * in receive, which passes lists to request and release or flips the drawing and player flags.
 * Objects live both in the typed slots, which decide their lifetime, and in the ObjectArray base,
 * so each change must keep the two in step.
 */
#include "game/play/GameplayObjects.h"

#include "game/play/hud/Hud.h"

#include "game/core/ObjectMessenger.h"
#include "game/play/RockMeter.h"
#include "game/play/Scoring.h"

namespace Vyx::Game {

namespace {
// Stands in for the crowd-and-track effect and the HUD message selector until theirs exist.
class NullGameplayObject : public Object
{
};
} // namespace

GameplayObjectManager::GameplayObjectManager(PlayerState* player, int32_t baseScore, GamePool* pool)
    : ObjectArray(kTypeCount, pool), _player(player), _baseScore(baseScore), _pool(pool)
{
    ObjectMessenger::getInstance().subscribe(this, kMessageType);
}

GameplayObjectManager::~GameplayObjectManager()
{
    // Unsubscribing comes first so that no request arrives during the teardown. The array is then
    // emptied before the objects it listed are destroyed.
    ObjectMessenger::getInstance().unsubscribe(this, kMessageType);
    clear();
    for (int32_t type = kTypeCount - 1; type >= 0; --type)
        gameDestroy(_objects[size_t(type)], _pool);
}

// Types 0 to 2 are given pointers into the player's state, so the player must be set before they
// are requested.
Object* GameplayObjectManager::make(int32_t type)
{
    switch (type)
    {
    case kRockMeter:
        return gameCreate<RockMeter>(_pool, &_player->rockMeter, &_player->starPower, _player->song);
    case kStarPowerMeter:
        return gameCreate<StarPowerMeter>(_pool, &_player->starPower);
    case kScoreKeeper:
        return gameCreate<ScoreKeeper>(_pool, &_player->score, &_player->starPower, _baseScore, false);
    case kHudMessageSelector:
        return gameCreate<HudMessageSelector>(_pool, _player);
    default:
        return gameCreate<NullGameplayObject>(_pool);
    }
}

void GameplayObjectManager::request(const int32_t* types)
{
    for (int32_t i = 0; types && i < kTypeCount && types[i] != kListEnd; ++i)
    {
        int32_t type = types[i];
        if (type < 0 || type >= kTypeCount)
            continue;
        // Only the first request makes the object; two requests for one type need two releases
        // before it goes.
        if (_counts[size_t(type)]++ == 0)
        {
            _objects[size_t(type)] = make(type);
            if (_objects[size_t(type)])
                add(_objects[size_t(type)]);
        }
    }
}

void GameplayObjectManager::release(const int32_t* types)
{
    for (int32_t i = 0; types && i < kTypeCount && types[i] != kListEnd; ++i)
    {
        int32_t type = types[i];
        // A release without a matching request is ignored, so a count never drops below zero.
        if (type < 0 || type >= kTypeCount || _counts[size_t(type)] == 0)
            continue;
        if (--_counts[size_t(type)] == 0)
        {
            // Requests arrive as type 3 broadcasts, which none of these objects is inside.
            remove(_objects[size_t(type)]);
            gameDestroy(_objects[size_t(type)], _pool);
            // The slot is emptied so that get answers null and the destructor does not meet the
            // destroyed object again.
            _objects[size_t(type)] = nullptr;
        }
    }
}

void GameplayObjectManager::draw() const
{
    if (_drawing)
        ObjectArray::draw();
}

void GameplayObjectManager::receive(const ObjectMessage& message)
{
    if (message.mType != kMessageType)
        return;
    switch (message.mValue)
    {
    case 0:
        // The message data is a type list only for values 0 and 1; a null list does nothing.
        request(message.data<const int32_t>());
        break;
    case 1:
        release(message.data<const int32_t>());
        break;
    case 2:
        _drawing = true;
        break;
    case 3:
        _drawing = false;
        break;
    case 4:
        _player->enabled = false;
        break;
    case 5:
        _player->enabled = true;
        break;
    default:
        break;
    }
}

} // namespace Vyx::Game
