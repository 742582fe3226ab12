/*
 * Loads the game's tuning record through SystemDataManager and checks which values stand
 * afterwards: the built-in defaults when the file or a fitting record is missing, and otherwise
 * the first record of the file laid over those defaults. The manager holds a usable record before
 * any load, and the result of load() tells only whether the file supplied one. Tests that need a
 * file write it before they call load().
 */
#include <gtest/gtest.h>

#include "engine/core/object/kqSingleton.h"
#include "game/data/SystemData.h"
#include "support_data_folder.h"

using namespace Vyx::Game::Data;

namespace {
// Fixture with two text builders: var() makes one field line, and record() wraps such lines in a
// root SystemData object. Values are passed as text and inserted unescaped.
struct Tuning : GameDataFolder
{
    std::string record(const std::string& refname, const std::string& vars)
    {
        return "\t<object refname=\"" + refname + "\" type=\"SystemData\" root=\"true\">\n" + vars + "\t</object>\n";
    }
    static std::string var(const std::string& name, const std::string& value)
    {
        return "\t\t<var name=\"" + name + "\" value=\"" + value + "\"/>\n";
    }
};
} // namespace

TEST_F(Tuning, WithoutTheFileTheDefaultsStand)
{
    SystemDataManager* manager = SystemDataManager::get();
    ASSERT_NE(manager, nullptr);
    // false is not fatal here: the manager goes on serving its default record, which the rest of
    // the test reads.
    EXPECT_FALSE(manager->load());
    SystemData* d = manager->getData();
    ASSERT_NE(d, nullptr);
    for (int32_t difficulty = 0; difficulty < 4; ++difficulty)
        for (bool strum : {false, true})
        {
            EXPECT_EQ(d->getEarlyWindowMs(difficulty, strum), 130);
            EXPECT_EQ(d->getLateWindowMs(difficulty, strum), 145);
        }
    // Difficulties run from 0 to 3; the first value past either end gives -1 instead of a window.
    EXPECT_EQ(d->getEarlyWindowMs(4, false), -1);
    EXPECT_EQ(d->getLateWindowMs(-1, true), -1);
    const float thresholds[] = {0.3f, 0.7f, 1.3f, 2.0f, 2.8f};
    // Ranks count from 1 while the array counts from 0, so rank 3 is checked against
    // thresholds[2], which is 1.3.
    for (int32_t rank = 1; rank <= 5; ++rank)
        EXPECT_FLOAT_EQ(d->getStarThreshold(rank), thresholds[rank - 1]);
    EXPECT_EQ(d->_windowsUnknownMemoryLimit, 0);
    EXPECT_EQ(d->_iphoneUnknownMemoryLimit, 0);
    for (bool on : {d->_drawScreenLog, d->_drawFPS, d->_drawSongTime, d->_drawAnimName, d->_drawCameraName,
                    d->_drawMood, d->_drawGraphics2d, d->_useVibrations, d->_useContentPackArchives})
        EXPECT_TRUE(on);
    EXPECT_EQ(d->_overrideVenue, -1);
    // The string may hold a null pointer, and building a std::string from null is undefined, so
    // null is turned into an empty text before comparing.
    EXPECT_EQ(d->_overrideCamera.c_str() ? std::string(d->_overrideCamera.c_str()) : "", "");
    EXPECT_FLOAT_EQ(d->_inactivityTimeoutMs, 30000.0f);
    EXPECT_FLOAT_EQ(d->_songCompletionMultipliers[3], 1.0f);
    EXPECT_FLOAT_EQ(d->_highwayTopRight.x, 236.0f);
    EXPECT_FLOAT_EQ(d->_newspaperFactor.w, 1.0f);
    EXPECT_EQ(d->_tapZoneHeight, 100);
    EXPECT_STREQ(manager->_systemDataFilename.c_str(), "Kqx/SystemData.kqx");
}

TEST_F(Tuning, TheFirstRecordOfTheFileWins)
{
    // Both records set the same window, 90 in the first and 10 in the second, so the value read
    // back tells which one was used.
    write("Kqx/SystemData.kqx", "<kqx>\n" + record("first", var("_tapWindowEarlyMSHard", "90") + var("_clearSavedData", "true") + var("_overrideVenue", "3")) +
                                    record("second", var("_tapWindowEarlyMSHard", "10")) + "</kqx>\n");
    SystemDataManager* manager = SystemDataManager::get();
    ASSERT_TRUE(manager->load());
    SystemData* d = manager->getData();
    EXPECT_EQ(d->getEarlyWindowMs(2, false), 90);
    // The strummed window is a field of its own that the file does not mention, so it keeps the
    // default of 130.
    EXPECT_EQ(d->getEarlyWindowMs(2, true), 130);
    // Debugging aids come from the file only in a debug build.
    EXPECT_EQ(d->_clearSavedData, kDebugBuild);
    EXPECT_EQ(d->_overrideVenue, kDebugBuild ? 3 : -1);
}

TEST_F(Tuning, AFileWithoutARecordKeepsTheDefaults)
{
    write("Kqx/SystemData.kqx", "<kqx>\n\t<object refname=\"x\" type=\"LocalizedString\" root=\"true\"/>\n</kqx>\n");
    SystemDataManager* manager = SystemDataManager::get();
    // Taken before the load, so the comparison below notices a record that was swapped for another
    // one with equal values.
    SystemData* before = manager->getData();
    EXPECT_FALSE(manager->load());
    EXPECT_EQ(manager->getData(), before);
    EXPECT_EQ(before->_maxAudioDriftMs, 50);
}
