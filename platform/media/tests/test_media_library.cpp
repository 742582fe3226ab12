// The music library of this host: the folder's setting, the tag fields a play count and a
// date are read from, and the folder's files as items.
#include <gtest/gtest.h>

#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/popularimeterframe.h>
#include <taglib/unknownframe.h>

#include <fstream>

#include "platform/media/tests/support_ogg.h"
#include "platform/media/vxm.h"

namespace
{

namespace fs = std::filesystem;

// A fresh folder for one test, deleted with all its contents when the test ends. Declare it before
// anything that uses the folder, so that it is destroyed last.
struct TempDir
{
    TempDir()
    {
        char pattern[] = "/tmp/vxm_test_XXXXXX";
        // mkdtemp fills in the X's of the local array, and the member keeps a copy of the result.
        path = ::mkdtemp(pattern);
    }
    ~TempDir() { fs::remove_all(path); }
    std::string path;
};

// Sets an environment variable for the length of a block, or unsets it when the value is null,
// then restores what was there. Scopes on the same name may nest, because they are undone in
// reverse order. The name is kept as a pointer, so it has to outlive the scope; the tests pass
// literals.
struct EnvScope
{
    EnvScope(const char* name, const char* value) : _name(name)
    {
        const char* old = std::getenv(name);
        _had = old != nullptr;
        if (old)
            _old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvScope()
    {
        if (_had)
            ::setenv(_name, _old.c_str(), 1);
        else
            ::unsetenv(_name);
    }
    const char* _name;
    bool _had = false;
    std::string _old;
};

// Goes down the order of choice by taking away one source at a time: the argument, the variable,
// the user-dirs file, and last the Music folder under HOME.
TEST(MusicFolder, TheSettingThenXdgMusicDirThenTheUserDirsFileThenHomeMusic)
{
    TempDir config;
    {
        std::ofstream dirs(config.path + "/user-dirs.dirs");
        // The comment and the desktop entry have to be passed over, and $HOME has to be expanded:
        // with HOME as "/home/player" the music entry reads as "/home/player/Tunes".
        dirs << "# written by the test\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_MUSIC_DIR=\"$HOME/Tunes\"\n";
    }
    EnvScope home("HOME", "/home/player");
    EnvScope configHome("XDG_CONFIG_HOME", config.path.c_str());
    {
        EnvScope music("XDG_MUSIC_DIR", "/media/songs");
        // The variable is set here as well, so this shows that the argument wins over it.
        EXPECT_EQ(vxm::musicFolder("/opt/chosen"), "/opt/chosen");
        EXPECT_EQ(vxm::musicFolder(), "/media/songs");
    }
    // Unset rather than left alone, since a value from the host would hide the user-dirs file.
    EnvScope noMusic("XDG_MUSIC_DIR", nullptr);
    EXPECT_EQ(vxm::musicFolder(), "/home/player/Tunes");
    // Points at a folder without a user-dirs file, which leaves only HOME to go by.
    EnvScope noConfig("XDG_CONFIG_HOME", "/nonexistent-config");
    EXPECT_EQ(vxm::musicFolder(), "/home/player/Music");
}

TEST(MediaFields, PlayCountsAndDatesAreReadStrictly)
{
    // A fraction is cut off, so "7.25" gives 7, and a number too large for 32 bits gives
    // UINT32_MAX instead of failing. A sign, an exponent or trailing letters make the whole text
    // fail.
    struct CountRow
    {
        const char* text;
        bool ok;
        uint32_t count;
    } counts[] = {{"12", true, 12}, {"3.0", true, 3}, {"7.25", true, 7}, {"99999999999", true, UINT32_MAX},
                  {"", false, 0},   {"-1", false, 0},  {"1e3", false, 0}, {"twelve", false, 0}, {"4.x", false, 0}};
    for (const CountRow& row : counts)
    {
        SCOPED_TRACE(row.text);
        uint32_t count = 0;
        EXPECT_EQ(vxm::parsePlayCount(row.text, &count), row.ok);
        // The count is compared only on success, so the test asks nothing of the output after a
        // failure.
        if (row.ok)
        {
            EXPECT_EQ(count, row.count);
        }
    }
    // Dates without a zone are read as UTC, with missing parts as zero. 22:13:20 is 80000 seconds
    // into the day, so the bare date gives 1700000000 - 80000 = 1699920000, and leaving off the
    // seconds gives 20 less than the full time. Month 13 and hour 25 are refused, not carried
    // over.
    struct DateRow
    {
        const char* text;
        bool ok;
        int64_t seconds;
    } dates[] = {{"1700000000", true, 1700000000},
                 {"2023-11-14T22:13:20", true, 1700000000},
                 {"2023-11-14T22:13:20Z", true, 1700000000},
                 {"2023-11-14 22:13", true, 1700000000 - 20},
                 {"2023-11-14", true, 1699920000},
                 {"1970-01-01", true, 0},
                 {"2023-13-01", false, 0},
                 {"2023-11-14T25:00", false, 0},
                 {"yesterday", false, 0},
                 {"", false, 0}};
    for (const DateRow& row : dates)
    {
        SCOPED_TRACE(row.text);
        int64_t seconds = 0;
        EXPECT_EQ(vxm::parseDate(row.text, &seconds), row.ok);
        if (row.ok)
        {
            EXPECT_EQ(seconds, row.seconds);
        }
    }
}

TEST(MediaItems, OggCommentsGiveArtistPlayCountAndLastPlayed)
{
    TempDir dir;
    const std::vector<uint8_t> ogg = mediatest::silentOgg();
    ASSERT_FALSE(ogg.empty());
    // One file per row. "Both Kinds" shows that PLAYCOUNT wins over FMPS_PLAYCOUNT, 2 and not 40.
    // "Bad Fields" shows that unreadable values leave the count at 0 and the date unset while the
    // file itself still reads.
    struct Row
    {
        const char* artist;
        std::map<std::string, std::string> fields;
        uint32_t count;
        bool dated;
        int64_t date;
    } rows[] = {
        {"Plain Count", {{"PLAYCOUNT", "5"}, {"LASTPLAYED", "1700000000"}}, 5, true, 1700000000},
        {"Free Player", {{"FMPS_PLAYCOUNT", "9.0"}, {"LASTPLAYED", "2023-11-14T22:13:20"}}, 9, true, 1700000000},
        {"Both Kinds", {{"PLAYCOUNT", "2"}, {"FMPS_PLAYCOUNT", "40.0"}}, 2, false, 0},
        {"Never Played", {}, 0, false, 0},
        {"Bad Fields", {{"PLAYCOUNT", "lots"}, {"LASTPLAYED", "soon"}}, 0, false, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.artist);
        const std::string path = dir.path + "/" + row.artist + ".ogg";
        ASSERT_TRUE(mediatest::writeTaggedOgg(path, ogg, row.artist, row.fields));
        vxm::MediaItem item;
        ASSERT_TRUE(vxm::readItem(path, &item));
        EXPECT_EQ(item.artist, row.artist);
        EXPECT_EQ(item.playCount, row.count);
        EXPECT_EQ(item.hasLastPlayed, row.dated);
        // Without a date the value of lastPlayed has no meaning the test relies on, so only the
        // flag is checked.
        if (row.dated)
        {
            EXPECT_EQ(item.lastPlayed, row.date);
        }
    }
}

// A few MPEG frames of silence (128 kbit/s, 44.1 kHz: 417 bytes each), for an ID3v2 tag to sit on.
std::vector<char> mpegFrames()
{
    std::vector<char> bytes;
    for (int f = 0; f < 8; ++f)
    {
        const char header[4] = {char(0xFF), char(0xFB), char(0x90), char(0x00)};
        bytes.insert(bytes.end(), header, header + 4);
        // The 417 bytes include the 4 of the header, so 413 zeros follow; 8 frames make 3336
        // bytes.
        bytes.insert(bytes.end(), 417 - 4, '\0');
    }
    return bytes;
}

// Writes the same frames with either counter, both or neither. With both, the PCNT value 42 has to
// win over the 17 in POPM; with neither, the count is 0.
TEST(MediaItems, Id3v2CountersPcntThenPopm)
{
    TempDir dir;
    struct Row
    {
        const char* name;
        bool pcnt;
        bool popm;
        uint32_t count;
    } rows[] = {{"pcnt", true, false, 42}, {"popm", false, true, 17}, {"both", true, true, 42}, {"none", false, false, 0}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string path = dir.path + "/" + row.name + ".mp3";
        {
            // The inner block closes the stream, so the frames are on disk before TagLib opens the
            // file.
            std::ofstream out(path, std::ios::binary);
            const std::vector<char> frames = mpegFrames();
            out.write(frames.data(), std::streamsize(frames.size()));
        }
        {
            // This block ends before readItem, so the file is saved and closed by the time it is
            // read back.
            TagLib::MPEG::File file(path.c_str(), false);
            ASSERT_TRUE(file.isValid());
            // The frames carry no tag yet; true makes TagLib create one instead of returning null.
            TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
            tag->setArtist("Counter Band");
            if (row.pcnt)
            {
                // PCNT: "PCNT", a synchsafe size of 4, no flags, the count big-endian.
                const char raw[14] = {'P', 'C', 'N', 'T', 0, 0, 0, 4, 0, 0, 0, 0, 0, 42};
                // The tag takes ownership of the frame, so it must not be deleted here. The 14
                // bytes are 4 of name, 4 of size, 2 of flags and 4 of count.
                tag->addFrame(new TagLib::ID3v2::UnknownFrame(TagLib::ByteVector(raw, sizeof raw)));
            }
            if (row.popm)
            {
                auto* popm = new TagLib::ID3v2::PopularimeterFrame();
                popm->setEmail("player@example.invalid");
                popm->setCounter(17);
                tag->addFrame(popm);
            }
            ASSERT_TRUE(file.save(TagLib::MPEG::File::ID3v2));
        }
        vxm::MediaItem item;
        ASSERT_TRUE(vxm::readItem(path, &item));
        EXPECT_EQ(item.artist, "Counter Band");
        EXPECT_EQ(item.playCount, row.count);
    }
}

TEST(MediaLibrary, TheFolderGivesEveryMediaFileBelowItInPathOrder)
{
    TempDir dir;
    const std::vector<uint8_t> ogg = mediatest::silentOgg();
    fs::create_directories(dir.path + "/b/deeper");
    ASSERT_TRUE(mediatest::writeTaggedOgg(dir.path + "/b/deeper/two.ogg", ogg, "Second", {{"PLAYCOUNT", "2"}}));
    // Written after the deeper file, so an order by creation would put "Second" first and fail.
    ASSERT_TRUE(mediatest::writeTaggedOgg(dir.path + "/a.ogg", ogg, "First", {{"PLAYCOUNT", "1"}}));
    {
        std::ofstream notes(dir.path + "/notes.txt");
        notes << "not media";
    }
    vxm::FolderLibrary library(dir.path);
    const std::vector<vxm::MediaItem> items = library.artistsQuery();
    // Stops the test on a wrong count, since the lines below index into the items. Two also means
    // that notes.txt was left out.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].artist, "First");
    EXPECT_EQ(items[1].artist, "Second");
    // A folder that does not exist gives an empty list, not an exception.
    EXPECT_TRUE(vxm::FolderLibrary(dir.path + "/missing").artistsQuery().empty());
}

TEST(MediaLibrary, AnEntryThatCannotBeReadEndsNoWalk)
{
    TempDir dir;
    const std::vector<uint8_t> ogg = mediatest::silentOgg();
    // Dangling links sorted before, among and after the files, in each folder.
    for (const char* folder : {"", "/a", "/a/b", "/c"})
    {
        fs::create_directories(dir.path + folder);
        // The "nowhere" folder is never created, so these links have no target. Their names end in
        // ".ogg", so the extension alone does not rule them out.
        for (const char* name : {"/0-gone.ogg", "/m-gone.ogg", "/z-gone.ogg"})
            fs::create_symlink(dir.path + "/nowhere" + name, dir.path + folder + name);
    }
    // Listed in the expected path order, as the loop at the end compares by position. Each file's
    // own relative path is its artist, so a mismatch names the file that is missing or out of
    // place.
    const char* const files[] = {"/1.ogg", "/a/1.ogg", "/a/b/1.ogg", "/a/b/n.ogg", "/c/1.ogg", "/y.ogg"};
    for (const char* file : files)
        ASSERT_TRUE(mediatest::writeTaggedOgg(dir.path + file, ogg, file, {}));
    const std::vector<vxm::MediaItem> items = vxm::FolderLibrary(dir.path).artistsQuery();
    // Six files have to come back and none of the twelve links. A walk that stopped at its first
    // bad entry would return fewer.
    ASSERT_EQ(items.size(), std::size(files));
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i].artist, files[i]);
}

} // namespace
