/*
 * Writes small data files into a temporary data folder, loads them through FileSystem and checks
 * the records that come back: charts, time signatures, sounds, the store catalogue, tutorials and
 * print switches. Other tests create records from the pool to check their defaults, or write them
 * out as text to see which fields are stored. Directories are reference counted, so a test that
 * loads one releases it and then unloads the file by the same path. Tests that replace a game
 * service put the defaults back before their local objects go away.
 */
#include <gtest/gtest.h>

#include "engine/core/objectfiles/kqKQXFile.h"
#include "engine/core/objectfiles/kqKQZFormat.h"
#include "engine/core/objectfiles/kqKQZSaver.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/strings/kqHandle.h"
#include "game/core/FileSystem.h"
#include "engine/core/text/kqXmlOutput.h"
#include "game/data/ChallengeData.h"
#include "game/data/ChartData.h"
#include "game/data/SoundData.h"
#include "game/data/StoreData.h"
#include "game/data/TextData.h"
#include "game/data/TutorialData.h"
#include "support_data_folder.h"

using namespace Vyx::Game::Data;
using Vyx::Game::FileSystem;

namespace {
struct Records : GameDataFolder
{
    Vyx::Core::kqObjectDirectory* load(const std::string& path)
    {
        // The path is relative to the data folder. The caller owes a release on the result and
        // then an unloadFile with the same path.
        return FileSystem::getInstance().loadFile(path, nullptr, FileSystem::kPlain);
    }
};
std::string beat(int time, int hold, int flags, int gems)
{
    // The refname drops the minus sign, so times 500 and -500 would both be called "b500"; the
    // times in one file must differ in size as well as in sign. The list items refer to the beats
    // by this same name.
    return "\t<object refname=\"b" + std::to_string(time < 0 ? -time : time) + "\" type=\"Beat\">\n"
           "\t\t<var name=\"mTimestamp\" value=\"" + std::to_string(time) + "\"/>\n"
           "\t\t<var name=\"mHoldLength\" value=\"" + std::to_string(hold) + "\"/>\n"
           "\t\t<var name=\"mFlags\" value=\"" + std::to_string(flags) + "\"/>\n"
           "\t\t<var name=\"mGems\" value=\"" + std::to_string(gems) + "\"/>\n\t</object>\n";
}
} // namespace

TEST_F(Records, AChartWrittenAsKqzReadsBackItsBeats)
{
    // The three beats cover different cases: a plain strum, a held two-lane chord (gems 6 is 4 |
    // 2) and a muted single note (0x10 | 2 is 18).
    struct B { int time, hold, flags, gems; } beats[] = {{500, 0, STRUM_left, 1}, {1000, 250, STAR_beat | HAMMER_on, 6},
                                                      {1500, 0, 0, 0x10 | 2}};
    // The count attribute is fixed at 3 and has to follow the number of beats. The beat objects
    // gather in a second string because they go after the list's closing tag; the list refers to
    // them ahead of their definition.
    std::string text = "<kqx>\n\t<object refname=\"list\" type=\"BeatList\" root=\"true\" count=\"3\">\n";
    std::string objects;
    for (const B& b : beats)
    {
        text += "\t\t<listitem ref=\"this.b" + std::to_string(b.time) + "\"/>\n";
        objects += beat(b.time, b.hold, b.flags, b.gems);
    }
    write("Audio/KQZ/source.kqx", text + "\t</object>\n" + objects + "</kqx>\n");
    Vyx::Core::kqObjectDirectory* source = load("Audio/KQZ/source.kqx");
    ASSERT_NE(source, nullptr);
    std::string error;
    std::string chart = ChartFiles::gems("tune", 1, 3);
    EXPECT_EQ(chart, "Audio/KQZ/tune_gems_bass_expert.kqz");
    // The writer takes a full path, so the relative chart name goes through dataPath; load further
    // down takes the relative name itself.
    ASSERT_EQ(Vyx::Core::kqKQZWriteFile(source, FileSystem::dataPath(chart).c_str(), Vyx::Core::kqKQZ::kPlatformThis,
                                        Vyx::Core::kqKQZSaveOptions{}, error),
              Vyx::Core::kSuccess)
        << error;
    // The source is released and unloaded before the chart is loaded, so the beats compared below
    // can only come from the written KQZ.
    source->release();
    FileSystem::getInstance().unloadFile("Audio/KQZ/source.kqx");

    Vyx::Core::kqObjectDirectory* read = load(chart);
    ASSERT_NE(read, nullptr);
    BeatList* list = findFirst<BeatList>(read);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 3);
    for (int32_t i = 0; i < 3; ++i)
    {
        Beat* b = (*list)[i];
        EXPECT_EQ(b->mTimestamp, beats[i].time);
        EXPECT_EQ(b->mHoldLength, beats[i].hold);
        EXPECT_EQ(b->mFlags, beats[i].flags);
        EXPECT_EQ(b->mGems, beats[i].gems);
    }
    // Each predicate reads one field of the table above: STRUM_left makes a strum, a hold of 250 a
    // sustain, the 0x10 bit in the gems a mute, and a hold of 0 is no sustain.
    EXPECT_TRUE((*list)[0]->isStrum());
    EXPECT_TRUE((*list)[1]->isSustain());
    EXPECT_TRUE((*list)[2]->isMuted());
    EXPECT_FALSE((*list)[0]->isSustain());
    read->release();
    FileSystem::getInstance().unloadFile(chart);
}

TEST(ChartNames, NamesFromSongDataArePlainRelativeNames)
{
    // An empty result means the name was refused. That covers a step to the parent folder, a
    // leading slash, a colon, an empty name and a null one, so a caller can test for empty()
    // before it loads anything.
    struct Case { const char* level; std::string expected; } cases[] = {
        {"tune", "Audio/KQZ/tune_frets.kqz"}, {"../tune", ""}, {"/etc/tune", ""}, {"pack:tune", ""}, {"", ""},
        {nullptr, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChartFiles::frets(c.level), c.expected) << (c.level ? c.level : "(null)");
    // Instrument 2 and difficulty -1 lie outside their ranges (0 to 1 and 0 to 3), and the answer
    // is an empty name, not a read past a table.
    EXPECT_EQ(ChartFiles::gems("tune", 2, 0), "");
    EXPECT_EQ(ChartFiles::gems("tune", 0, -1), "");
    EXPECT_EQ(ChartFiles::gemsSuffix(0, 1), std::string("med"));
    // The second argument is checked too: a plain level name does not help a suffix that holds a
    // path.
    EXPECT_EQ(ChartFiles::camera("tune", "../x"), "");
    // The suffix joins the name as it stands, so it has to bring its own underscore.
    EXPECT_EQ(ChartFiles::lightShow("tune", "_b"), "Audio/KQZ/tune_lightshow_b.kqz");
}

TEST_F(Records, OnlyASingleEntryTimeSignatureCounts)
{
    // The two-entry list stands first and begins with 3/4. A search that took the first list, or
    // the first entry it met, would answer 3/4; getting 6/8 shows that the list with two entries
    // was passed over.
    write("Audio/KQZ/t_timesig.kqx", R"(<kqx>
	<object refname="two" type="TimeSigList" root="true" count="2"><listitem ref="this.a"/><listitem ref="this.b"/></object>
	<object refname="one" type="TimeSigList" root="true" count="1"><listitem ref="this.b"/></object>
	<object refname="a" type="TimeSig"><var name="mNumerator" value="3"/><var name="mDenominator" value="4"/></object>
	<object refname="b" type="TimeSig"><var name="mNumerator" value="6"/><var name="mDenominator" value="8"/></object>
</kqx>
)");
    Vyx::Core::kqObjectDirectory* d = load("Audio/KQZ/t_timesig.kqx");
    ASSERT_NE(d, nullptr);
    TimeSig* sig = findTimeSignature(d);
    ASSERT_NE(sig, nullptr);
    EXPECT_EQ(sig->mNumerator, 6);
    EXPECT_EQ(sig->mDenominator, 8);
    d->release();
    FileSystem::getInstance().unloadFile("Audio/KQZ/t_timesig.kqx");
}

TEST_F(Records, SoundsArePreparedAndSortedByHash)
{
    // Five sounds, each for one rule: a plain one that the global record refers to, a stereo pair,
    // one without files, one with a file name that leaves the data folder, and one with its own
    // pan.
    write("Audio/sound_global.kqx", R"(<kqx>
	<object refname="global" type="GlobalSounds" root="true"><var name="_missNote" ref="this.miss"/></object>
	<object refname="miss" type="Sound" root="true"><var name="_name" value="MissNote"/>
		<var name="_filenames" count="1"><vectoritem value="Audio/miss.wav"/></var></object>
	<object refname="crowd" type="Sound" root="true"><var name="_name" value="Crowd"/><var name="_multiMode" value="MODE_PlayStereo"/>
		<var name="_filenames" count="2"><vectoritem value="Audio/crowd_l.wav"/><vectoritem value="Audio/crowd_r.wav"/></var></object>
	<object refname="silent" type="Sound" root="true"><var name="_name" value="Silent"/></object>
	<object refname="escape" type="Sound" root="true"><var name="_name" value="Escape"/>
		<var name="_filenames" count="2"><vectoritem value="../../etc/passwd"/><vectoritem value="Audio/ok.wav"/></var></object>
	<object refname="click" type="Sound" root="true"><var name="_name" value="Click"/><var name="_pan" value="0.5"/>
		<var name="_filenames" count="1"><vectoritem value="Audio/click.wav"/></var></object>
</kqx>
)");
    Vyx::Core::kqObjectDirectory* d = load("Audio/sound_global.kqx");
    ASSERT_NE(d, nullptr);
    {
        // The inner scope destroys the set before the directory that filled it is released.
        SoundSet set;
        set.take(d);
        ASSERT_NE(set.global, nullptr);
        ASSERT_EQ(set.sounds.size(), 4u); // the sound without files is not kept
        // Strictly ascending: the four kept names also have four different hashes.
        for (size_t i = 1; i < set.sounds.size(); ++i)
            EXPECT_LT(set.sounds[i - 1]->_sortHash, set.sounds[i]->_sortHash);
        Sound* crowd = set.find("Crowd");
        ASSERT_NE(crowd, nullptr);
        ASSERT_EQ(crowd->getDefinitionCount(), 2);
        // Stereo mode makes one definition for each file and pans them by position in the list:
        // the first file to -1 (left), the second to 1 (right).
        EXPECT_EQ(crowd->getDefinition(0)->_pan, -1.0f);
        EXPECT_EQ(crowd->getDefinition(1)->_pan, 1.0f);
        // Each definition points back to the sound it was made from.
        EXPECT_EQ(crowd->getDefinition(0)->_waveParams, crowd);
        Sound* click = set.find("Click");
        ASSERT_NE(click, nullptr);
        // With one file and no stereo mode, the sound's own _pan is carried into the definition.
        EXPECT_EQ(click->getDefinition(0)->_pan, 0.5f);
        EXPECT_STREQ(click->getDefinition(0)->_waveFileName.c_str(), "Audio/click.wav");
        // The global record refers to the very object that the set finds by name, not to a copy.
        EXPECT_EQ(set.global->_missNote, set.find("MissNote"));
        EXPECT_EQ(set.find("Silent"), nullptr);
        Sound* escape = set.find("Escape"); // a name that leaves the data folder is dropped
        ASSERT_NE(escape, nullptr);
        ASSERT_EQ(escape->getDefinitionCount(), 1);
        EXPECT_STREQ(escape->getDefinition(0)->_waveFileName.c_str(), "Audio/ok.wav");
    }
    d->release();
    FileSystem::getInstance().unloadFile("Audio/sound_global.kqx");
}

TEST_F(Records, NewSoundsAndPacksCarryTheirDefaults)
{
    Sound* s = Sound::instantiateFromPool(nullptr);
    EXPECT_EQ(s->_volume, 1.0f);
    EXPECT_EQ(s->_speed, 16000.0f);
    EXPECT_EQ(s->_priority, 1);
    EXPECT_EQ(s->_category, SC_Fx);
    EXPECT_TRUE(s->_allowSpeedModifier);
    // The five switches are joined into one check, so a failure tells that one of them is on but
    // not which.
    EXPECT_FALSE(s->_loadInGame || s->_loadInMenus || s->_loadInStore || s->_loadInDuroRuredo || s->_loadInPostGame);
    s->release();
    ContentPackInfo* info = ContentPackInfo::instantiateFromPool(nullptr);
    // A new pack has -1 as its id until somebody gives it one.
    EXPECT_EQ(info->_id, -1);
    info->release();
    EXPECT_EQ(Vyx::Core::kqTSingleton<ContentPackManager>::getInstance()->_maxContentPacks, 500);
}

TEST_F(Records, TheCatalogueIsPopulatedOnlyWhenWhole)
{
    StoreManager* store = Vyx::Core::kqTSingleton<StoreManager>::getInstance();
    ASSERT_NE(store, nullptr);
    HostedContentPackList* packs = HostedContentPackList::instantiateFromPool(nullptr);
    StoreSettings* settings = StoreSettings::instantiateFromPool(nullptr);
    // Five of the six parts of a catalogue; the settings are held back. The test owns one
    // reference to each object, which it gives back at the end.
    Vyx::Core::kqObject* five[] = {packs, FeaturedArtistList::instantiateFromPool(nullptr),
                                   PopularArtistList::instantiateFromPool(nullptr),
                                   SongListBannerList::instantiateFromPool(nullptr),
                                   StorefrontBannerList::instantiateFromPool(nullptr)};
    // False as long as a part is missing. The parts taken here are remembered, so the next call
    // succeeds with the settings alone.
    EXPECT_FALSE(store->takeCatalogue(five, 5));
    Vyx::Core::kqObject* last[] = {settings};
    EXPECT_TRUE(store->takeCatalogue(last, 1));
    for (Vyx::Core::kqObject* o : five)
        o->release();
    settings->release();
}

TEST_F(Records, TutorialsAndCreditsLoadOnRequest)
{
    // The file also holds a credit record, which must not be counted as a tutorial. The file is
    // written before the list is created, though it is only read when load is called.
    write("Kqx/Tutorials.kqx", R"(<kqx>
	<object refname="t1" type="TutorialDefinition" root="true"><var name="_name" value="Strumming"/>
		<var name="_titles" count="2"><vectoritem value="One"/><vectoritem value="Two"/></var></object>
	<object refname="c1" type="CreditDefinition" root="true"/>
</kqx>
)");
    TutorialList* tutorials = TutorialList::getInstance();
    ASSERT_NE(tutorials, nullptr);
    EXPECT_EQ(tutorials->getTutorialCount(), 0);
    tutorials->load();
    ASSERT_EQ(tutorials->getTutorialCount(), 1);
    EXPECT_STREQ(tutorials->getTutorial(0)->_name.c_str(), "Strumming");
    EXPECT_STREQ(stringAt(tutorials->getTutorial(0)->_titles, 1), "Two");
    // The index is checked against the count: with two titles, 1 is the last valid index and 2
    // gives null. getTutorial treats -1 and the count itself the same way.
    EXPECT_EQ(stringAt(tutorials->getTutorial(0)->_titles, 2), nullptr);
    EXPECT_EQ(tutorials->getTutorial(-1), nullptr);
    EXPECT_EQ(tutorials->getTutorial(1), nullptr);
    tutorials->load();
    EXPECT_EQ(tutorials->getTutorialCount(), 2); // loading twice lists every record twice
    EXPECT_TRUE(tutorials->unload());
    EXPECT_EQ(tutorials->getTutorialCount(), 0);
    CreditList* credits = CreditList::getInstance();
    credits->load(); // no credits file: nothing
    EXPECT_EQ(credits->getCreditCount(), 0);
    TutorialList::destroyInstance();
    CreditList::destroyInstance();

    // Copying a shot onto itself must return that same object and leave its values alone; b keeps
    // the values from before for the comparison.
    AvatarShot a{1, 2, 3, 4, 5}, b = a;
    EXPECT_EQ(&copyPhotoSetting(a, a), &a);
    EXPECT_EQ(a, b);
    b.mHeadshotY = 6;
    EXPECT_NE(a, b);
    EXPECT_EQ(copyPhotoSetting(a, b), b);
}

namespace {
// Each switch of the load fades, with whether the tutorial file was still loaded then.
struct FadeRecorder : Vyx::Game::RenderSystem
{
    void setLoadFadeEnabled(bool on) override
    {
        // A new handle is resolved on every call, so getObject tells whether the record exists at
        // this moment. The name is made of the file's name without extension and the object's
        // refname.
        Vyx::Core::kqHandle record;
        record.setFromText("Tutorials.t1");
        switches.push_back({on, record.getObject() != nullptr});
        // Passed on to the base class, so that isLoadFadeEnabled still reports the true state.
        RenderSystem::setLoadFadeEnabled(on);
    }
    std::vector<std::pair<bool, bool>> switches;
};
} // namespace

TEST_F(Records, UnloadingTheTutorialsSwitchesTheLoadFadesOffAroundIt)
{
    write("Kqx/Tutorials.kqx", R"(<kqx>
	<object refname="t1" type="TutorialDefinition" root="true"><var name="_name" value="Strumming"/></object>
</kqx>
)");
    FadeRecorder render;
    // The service is a pointer to a local object. It must be in place before the list unloads, and
    // be taken out again before the test returns.
    Vyx::Game::gameServices().render = &render;
    TutorialList* tutorials = TutorialList::getInstance();
    tutorials->load();
    ASSERT_EQ(tutorials->getTutorialCount(), 1);
    EXPECT_TRUE(render.switches.empty()); // loading leaves them alone
    EXPECT_TRUE(tutorials->unload());
    using Switches = std::vector<std::pair<bool, bool>>;
    // Each pair is the switch and whether the record was still there: fades go off while the
    // tutorial is loaded and come back on once it is gone.
    EXPECT_EQ(render.switches, (Switches{{false, true}, {true, false}}));
    EXPECT_TRUE(render.isLoadFadeEnabled());

    // Destroying the list unloads it the same way.
    render.switches.clear();
    tutorials->load();
    TutorialList::destroyInstance();
    EXPECT_EQ(render.switches, (Switches{{false, true}, {true, false}}));
    // Done after destroyInstance, which still needs the recorder, and before the recorder itself
    // is destroyed.
    Vyx::Game::resetGameServices();
}

TEST_F(Records, PrintSwitchesFollowTheFirstEntryOfAKey)
{
    // No load call follows: the handler has read its switches by the time getInstance returns, so
    // the file has to exist first. The entry for Camera--Status appears twice with opposite values
    // to show which one counts.
    write("Kqx/PrintChannelConfig.kqx", R"(<kqx>
	<object refname="config" type="ConfigFile" root="true"><var name="_entryList" ref="this.entries"/></object>
	<object refname="entries" type="ConfigEntryList" count="5">
		<listitem ref="this.a"/><listitem ref="this.b"/><listitem ref="this.c"/><listitem ref="this.d"/><listitem ref="this.e"/>
	</object>
	<object refname="a" type="ConfigEntry"><var name="_configField" value="Memory"/><var name="_configValue" value="on"/></object>
	<object refname="b" type="ConfigEntry"><var name="_configField" value="UI"/><var name="_configValue" value="On"/></object>
	<object refname="c" type="ConfigEntry"><var name="_configField" value="Orbweave--Keys"/><var name="_configValue" value="on"/></object>
	<object refname="d" type="ConfigEntry"><var name="_configField" value="Camera--Status"/><var name="_configValue" value="off"/></object>
	<object refname="e" type="ConfigEntry"><var name="_configField" value="Camera--Status"/><var name="_configValue" value="on"/></object>
</kqx>
)");
    PrintHandler* p = Vyx::Core::kqTSingleton<PrintHandler>::getInstance();
    ASSERT_NE(p, nullptr);
    // 0x7ff is eleven set bits, one for each element of mPrintSubchannels.
    EXPECT_EQ(p->mPrintChannels, 0x7ffu);
    // A key that names a channel alone turns on all of its subchannels at once.
    EXPECT_EQ(p->mPrintSubchannels[Vyx::Game::ePC_Memory], uint32_t(Vyx::Game::ePHC_AllChannels));
    EXPECT_EQ(p->mPrintSubchannels[Vyx::Game::ePC_UI], 1u);            // "On" is not "on"
    // A key of the form channel--subchannel adds one bit to the bit 0 that is already set: 1 << 6
    // is 64, so the mask becomes 65.
    EXPECT_EQ(p->mPrintSubchannels[Vyx::Game::ePC_Orbweave], 1u | 64u); // Keys is value 6
    EXPECT_EQ(p->mPrintSubchannels[Vyx::Game::ePC_Camera], 1u);        // the first entry said off
    // The key used in the file is the enumerator's name without its ePC_ prefix.
    EXPECT_EQ(PrintHandler::channelKey(Vyx::Game::ePC_ContentPack), "ContentPack");
    GameTime* clocks = Vyx::Core::kqTSingleton<GameTime>::getInstance();
    ASSERT_NE(clocks, nullptr);
    EXPECT_NE(clocks->_appTime, nullptr);
    // The application and the game have separate clock objects, so one can be changed without the
    // other.
    EXPECT_NE(clocks->_gameTime, clocks->_appTime);
}

namespace {
std::string asText(Vyx::Core::kqObjectDirectory* d)
{
    Vyx::Core::kqKQXFile* file = Vyx::Core::kqKQXFile::instantiateFromPool();
    Vyx::Core::kqXmlMemoryOutput out;
    // EXPECT, because gtest's ASSERT macros need a function that returns void. After a failure the
    // text written so far is still returned, and the caller's searches run on it.
    EXPECT_EQ(file->writeText("ram:/written.kqx", d, out), Vyx::Core::kSuccess);
    file->release();
    // The text is copied by pointer and length before the memory output that owns it goes out of
    // scope.
    return std::string(out.getText(), out.getSize());
}
} // namespace

// The print switches register the signed kinds of the catalogue (the masks stay unsigned
// in memory), and the store's pending task is a 4-byte structure of 4-byte alignment.
TEST_F(Records, PrintSwitchesAndTheStoreTaskRegisterTheirCatalogueKinds)
{
    Vyx::Core::kqMetaObject* print = PrintHandler::getClassMetaSafe();
    struct Case
    {
        Vyx::Core::kqMetaObject* meta;
        const char *field, *kind;
        uint32_t size, alignment;
    } cases[] = {
        {print, "mPrintChannels", "kqIntMetaField", 4, 4},
        {print, "mPrintSubchannels", "kqIntArrayMetaField", 44, 4},
        {StoreManager::getClassMetaSafe(), "_currentTaskId", "kqStructMetaField", 4, 4},
    };
    for (const Case& c : cases)
    {
        Vyx::Core::kqMetaField* f = c.meta->getField(c.field);
        ASSERT_NE(f, nullptr) << c.field;
        EXPECT_STREQ(f->getMeta()->getName(), c.kind) << c.field;
        // The array's size is that of the whole field, not of one element: eleven 4-byte masks
        // make 44 bytes.
        EXPECT_EQ(f->getSize(), c.size) << c.field;
        EXPECT_EQ(f->getRequiredAlignment(), c.alignment) << c.field;
    }
}

TEST_F(Records, RunTimeFieldsAreNeverWritten)
{
    Vyx::Core::kqObjectDirectory* d = Vyx::Core::kqObjectDirectory::instantiateFromPool();
    ContentPackInfo* info = ContentPackInfo::instantiateFromPool(nullptr);
    info->_id = 7, info->_version = 2.5f;
    info->_title = Vyx::Core::kqStringRef("Seven");
    info->_archiveName = Vyx::Core::kqStringRef("ContentPack0007");
    ChallengeDesc* challenge = ChallengeDesc::instantiateFromPool(nullptr);
    challenge->_contentPack = info;
    // This reference stands for the pointer just stored in the challenge. The loop below gives
    // back only the one that instantiateFromPool returned.
    info->addRef();
    Sound* sound = Sound::instantiateFromPool(nullptr);
    sound->_name = Vyx::Core::kqStringRef("Click");
    // Run before writing, as is bindFunction on the reward, so that fields computed at run time
    // have been set up and the writer has something to leave out.
    sound->prepare();
    StatReward* reward = StatReward::instantiateFromPool(nullptr);
    reward->bindFunction();
    for (Vyx::Core::kqObject* o : std::initializer_list<Vyx::Core::kqObject*>{info, challenge, sound, reward})
    {
        // The directory has to hold its own reference, since the test's is dropped on the next
        // line and the objects are written afterwards. Class names serve as object names; the four
        // classes differ, so the names do too.
        d->appendNamedObject(o, Vyx::Core::kqName(o->getMeta()->getName()));
        o->release();
    }
    std::string text = asText(d);
    for (const char* stored : {"_version", "_title", "_canBeSuggested", "_filenames", "_statAmount"})
        EXPECT_NE(text.find(stored), std::string::npos) << stored;
    // The closing quote ends the field name in the match. Without it "_filename" would be found
    // inside "_filenames", which is expected in the text, and "_archive" inside "_archiveName".
    for (const char* runTime : {"_id\"", "_archiveName", "_filename\"", "_archive\"", "_contentPack", "_definitions",
                                "_sortHash", "_rewardStatFunction"})
        EXPECT_EQ(text.find(runTime), std::string::npos) << runTime;
    d->release();
}

TEST_F(Records, AReleasedSingletonComesBackWithItsDefaults)
{
    ContentPackManager* first = Vyx::Core::kqTSingleton<ContentPackManager>::getInstance();
    ASSERT_NE(first, nullptr);
    // A value that differs from the default marks the first object. Comparing pointers would prove
    // little, because a new object may get the same address.
    first->_maxContentPacks = 3;
    first->release(); // the Core's list held the one reference
    ContentPackManager* again = Vyx::Core::kqTSingleton<ContentPackManager>::getInstance();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->_maxContentPacks, 500);
}
