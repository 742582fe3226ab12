/*
 * Gives a play test a registered Core, a tuning record of its own and an empty note list, which
 * setNotes fills from plain rows. A Recorder made in the test body subscribes itself and copies
 * what it needs from a message during delivery, so its entries can be checked later. Objects come
 * from the pools after the Core and the game classes are registered, and go back before the Core
 * is unregistered.
 */
#pragma once
// A running Core with the game classes, default tuning, and a recorder of the messages the
// resolver sends, for the play tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/system/kqCore.h"
#include "game/core/GameRegistration.h"
#include "game/core/ObjectMessenger.h"
#include "game/data/ChartData.h"
#include "game/data/SystemData.h"
#include "game/play/NoteEvents.h"

namespace Vyx::Game::Test {

struct NoteRow
{
    int32_t time;
    uint16_t hold;
    uint16_t flags;
    uint8_t gems;
};

// Every message of types 10, 11 and 13 as it arrives.
struct Recorder : Object
{
    struct Entry
    {
        int32_t type;
        int32_t subtype;
        const void* data;
        int32_t number;
        int32_t timestamp; // of the note carried, else 0
        uint16_t hold;
    };
    Recorder()
    {
        for (int32_t type : {MessageType::kTouchTrail, MessageType::kNoteEvent, MessageType::kGameplayEvent})
            ObjectMessenger::getInstance().subscribe(this, type);
    }
    ~Recorder() override { ObjectMessenger::getInstance().unsubscribeAll(this); }
    void receive(const ObjectMessage& m) override
    {
        Entry e{m.mType, m.mValue, m.mpData, m.number(), 0, 0};
        // The payload is read as a Beat just for note events and completed phrases. For other
        // messages the pointer is stored unread, and timestamp and hold stay 0.
        if (m.mpData && (m.mType == MessageType::kNoteEvent ||
                          (m.mType == MessageType::kGameplayEvent && m.mValue == GAMEPLAY_PhraseCompleted)))
        {
            e.timestamp = m.data<Data::Beat>()->mTimestamp;
            e.hold = m.data<Data::Beat>()->mHoldLength;
        }
        entries.push_back(e);
    }
    std::vector<Entry> entries;
};

struct PlayTest : ::testing::Test
{
    void SetUp() override
    {
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        registerGameClasses();
        tuning = Data::SystemData::instantiateFromPool(nullptr);
        list = Data::BeatList::instantiateFromPool(nullptr);
    }
    void TearDown() override
    {
        list->release();
        tuning->release();
        Core::kqCoreUnregister();
    }
    // Appends the rows in the order given, neither sorting nor clearing, so a second call adds to
    // the first.
    void setNotes(const std::vector<NoteRow>& rows)
    {
        for (const NoteRow& r : rows)
        {
            Data::Beat* b = Data::Beat::instantiateFromPool(nullptr);
            b->mTimestamp = r.time;
            b->mHoldLength = r.hold;
            b->mFlags = r.flags;
            b->mGems = r.gems;
            list->append(b);
            // The list keeps the note from here on; this gives up the reference that
            // instantiateFromPool returned.
            b->release();
        }
    }

    Data::SystemData* tuning = nullptr;
    Data::BeatList* list = nullptr;
};

} // namespace Vyx::Game::Test
