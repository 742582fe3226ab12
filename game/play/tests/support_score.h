/*
 * Runs gameplay tests against the tuning record and the messenger that the whole process shares,
 * so SetUp saves the star power values and TearDown writes them back. Notes made by note() and
 * logged error lines gather in the fixture, while send and sendNumber drive the code under test
 * through broadcasts. TearDown releases the notes while the Core is still registered.
 */
#pragma once
// Gameplay tests: a running Core with the game classes, the messenger open, notes made through
// their meta object, and a recorder of the messages of chosen types.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/system/kqCore.h"
#include "game/core/GameLog.h"
#include "game/core/GameRegistration.h"
#include "game/core/GameServices.h"
#include "game/core/ObjectMessenger.h"
#include "game/play/tests/support_messages.h"
#include "game/data/ChartData.h"
#include "game/data/SystemData.h"

namespace Vyx::Game::Testing {

using Recorder = MessageLog;

struct PlayFixture : ::testing::Test
{
    void SetUp() override
    {
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        registerGameClasses();
        resetGameServices();
        ObjectMessenger::getInstance().initialise();
        // The sink captures this fixture, so TearDown has to put the previous sink back before the
        // fixture is destroyed.
        previousSink = setGameLogSink([this](const std::string& l) { errors.push_back(l); });
        tuning = Data::SystemDataManager::get()->getData();
        // TearDown restores just these three fields; a test that changes another one has to undo
        // that itself.
        saved = {tuning->_starPowerFullDurationInMeasures, tuning->_starPowerAwardHoldMs,
                 tuning->_starPowerAwardWhammyMs};
    }
    void TearDown() override
    {
        tuning->_starPowerFullDurationInMeasures = saved.measures;
        tuning->_starPowerAwardHoldMs = saved.holdMs;
        tuning->_starPowerAwardWhammyMs = saved.whammyMs;
        for (Data::Beat* b : notes)
            b->release();
        setGameLogSink(previousSink);
        resetGameServices();
        Core::kqCoreUnregister();
    }
    // The fixture keeps the reference and releases it in TearDown, so the returned pointer stays
    // good for the whole test body and the test must not release it.
    Data::Beat* note(uint8_t gems, int32_t time = 0, uint16_t hold = 0, uint16_t flags = 0)
    {
        Data::Beat* b = Data::Beat::instantiateFromPool(nullptr);
        b->mGems = gems;
        b->mTimestamp = time;
        b->mHoldLength = hold;
        b->mFlags = flags;
        notes.push_back(b);
        return b;
    }
    static void send(int32_t type, int32_t value, void* data = nullptr)
    {
        ObjectMessenger::getInstance().broadcast({type, value, data});
    }
    static void sendNumber(int32_t type, int32_t value, intptr_t number)
    {
        ObjectMessenger::getInstance().broadcast(ObjectMessage::withNumber(type, value, number));
    }

    Data::SystemData* tuning = nullptr;
    struct Saved
    {
        float measures;
        int32_t holdMs, whammyMs;
    } saved{};
    std::vector<Data::Beat*> notes;
    std::vector<std::string> errors;
    GameLogSink previousSink;
};

} // namespace Vyx::Game::Testing
