#pragma once
// A game world for the chart side's tests: a data folder of its own with chart files written
// as the test needs them, the default tuning values, the messenger, and game timer 0 on a
// virtual clock, so the song time is whatever the test sets.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/objectfiles/kqKQZFormat.h"
#include "engine/core/objectfiles/kqKQZSaver.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "game/core/GameTimer.h"
#include "game/core/ObjectMessenger.h"
#include "game/play/tests/support_messages.h"
#include "game/core/tests/support_virtual_clock.h"
#include "game/data/ChartData.h"
#include "game/data/SystemData.h"
#include "game/data/TextData.h"
#include "game/data/tests/support_data_folder.h"

namespace Vyx::Game::Testing {

struct NoteRow
{
    int32_t time;
    uint8_t gems;
    uint16_t flags = 0;
    uint16_t hold = 0;
};

struct PlayWorld : GameDataFolder
{
    void SetUp() override
    {
        GameDataFolder::SetUp();
        ObjectMessenger::getInstance().initialise();
        Data::SystemDataManager::get()->unload();
        Data::GameTime::getInstance()->reset();
        clock.set(1.0);
        timer = new GameTimer(0);
        timer->start();
        intro = Data::SystemDataManager::get()->getData()->_totalIntroTimeMs;
        at(-intro);
    }
    void TearDown() override
    {
        delete timer;
        timer = nullptr;
        GameDataFolder::TearDown();
    }
    Data::SystemData& tuningData() { return *Data::SystemDataManager::get()->getData(); }

    // Moves the virtual clock so that the song time reads songMs (timer 0 runs from 1 s).
    void at(int32_t songMs)
    {
        clock.set(1.0 + (double(songMs) + double(intro)) / 1000.0 + 0.0002); // a fifth of a millisecond in: float seconds truncate to the intended ms
        timer->update();
        Data::GameTime::getInstance()->update();
    }

    // Writes one list of records into a file under the data folder.
    template <class List, class Fill>
    void writeList(const std::string& gamePath, Fill fill)
    {
        using namespace Vyx::Core;
        kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
        ASSERT_NE(d, nullptr);
        List* list = List::instantiateFromPool(nullptr);
        d->appendNamedObject(list, kqName("list"));
        list->release();
        fill(list);
        std::filesystem::path path = app / "Data" / gamePath;
        std::filesystem::create_directories(path.parent_path());
        std::string error;
        std::string enginePath = "Data/" + gamePath;
        EXPECT_EQ(kqKQZWriteFile(d, enginePath.c_str(), kqKQZ::kPlatformThis, kqKQZSaveOptions{}, error), kSuccess)
            << error;
        d->release();
    }
    template <class Record, class List>
    static Record* append(List* list)
    {
        Record* r = Record::instantiateFromPool(nullptr);
        list->append(r);
        r->release();
        return r;
    }
    void writeNotes(const std::string& gamePath, const std::vector<NoteRow>& rows)
    {
        writeList<Data::BeatList>(gamePath, [&](Data::BeatList* list) {
            for (const NoteRow& n : rows)
            {
                Data::Beat* b = append<Data::Beat>(list);
                b->mTimestamp = n.time, b->mGems = n.gems, b->mFlags = n.flags, b->mHoldLength = n.hold;
            }
        });
    }
    void writeBeats(const std::string& gamePath, const std::vector<int32_t>& times)
    {
        writeList<Data::FretList>(gamePath, [&](Data::FretList* list) {
            for (int32_t t : times)
                append<Data::Fret>(list)->mTimestamp = t;
        });
    }
    void writeTimeSig(const std::string& gamePath, int32_t numerator)
    {
        writeList<Data::TimeSigList>(gamePath, [&](Data::TimeSigList* list) {
            Data::TimeSig* t = append<Data::TimeSig>(list);
            t->mNumerator = uint8_t(numerator), t->mDenominator = 4;
        });
    }
    void writeSections(const std::string& gamePath, const std::vector<std::pair<int32_t, std::string>>& markers)
    {
        writeList<Data::TimedSectionList>(gamePath, [&](Data::TimedSectionList* list) {
            for (const auto& [t, name] : markers)
            {
                Data::TimedSection* s = append<Data::TimedSection>(list);
                s->mTimestamp = t, s->mSectionName = Core::kqStringRef(name.c_str());
            }
        });
    }
    // A whole song: notes of one instrument and difficulty, beats every beatMs up to endMs, 4/4.
    void writeSong(const std::string& level, int32_t instrument, int32_t difficulty, const std::vector<NoteRow>& notes,
                   int32_t beatMs = 500, int32_t endMs = 10000)
    {
        writeNotes(Data::ChartFiles::gems(level.c_str(), instrument, difficulty), notes);
        std::vector<int32_t> beats;
        for (int32_t t = 0; t <= endMs; t += beatMs)
            beats.push_back(t);
        writeBeats(Data::ChartFiles::frets(level.c_str()), beats);
        writeTimeSig(Data::ChartFiles::timeSignature(level.c_str()), 4);
    }

    VirtualClock clock;
    GameTimer* timer = nullptr;
    int32_t intro = 0;
};

} // namespace Vyx::Game::Testing
