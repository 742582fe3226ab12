#include <cstring>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/objectfiles/kqKQZFormat.h"
#include "engine/core/objectfiles/kqKQZSaver.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/system/kqCore.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/gfx/image/files/kqImageFiles.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImage.h"
#include "game/core/FileSystem.h"
#include "game/core/GameLog.h"
#include "game/core/GameServices.h"
#include "game/play/PlaySprite.h"
#include "game/ui2d/ExternalImageSystem.h"
#include "game/ui2d/Sprite.h"
#include "game/ui2d/SpriteAnimationSystem.h"
#include "game/ui2d/SpriteData.h"
#include "game/ui2d/SpriteRenderer.h"

using namespace Vyx;
using namespace Vyx::Game;
namespace fs = std::filesystem;

namespace
{

// An application folder of its own with the game's file system over it, a headless sprite
// renderer and an animation table of two sheets.
struct SpriteFiles : ::testing::Test
{
    fs::path root, app;
    std::vector<std::string> errors;
    GameLogSink previousSink;
    std::unique_ptr<SpriteRenderer> owned = std::make_unique<SpriteRenderer>();
    SpriteRenderer& renderer = *owned;
    SpriteRenderer* oldRenderer = nullptr;

    void SetUp() override
    {
        root = fs::temp_directory_path() / ("tunelark_sprites_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        app = root / "App";
        fs::create_directories(app / "Data");
        Core::kqFileContext::destroyInstance();
        Core::kqSetFileAppFolder(app.c_str());
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        Gfx::kqGfxRegister();
        registerSpriteDataClasses();
        FileSystem::getInstance().init();
        previousSink = setGameLogSink([this](const std::string& l) { errors.push_back(l); });
        oldRenderer = setSpriteBucketList(&renderer);
    }
    void TearDown() override
    {
        SpriteAnimationSystem::getInstance().clear();
        renderer.flush();
        renderer.flush();
        renderer.clear();
        setSpriteBucketList(oldRenderer);
        owned.reset(); // its buckets hold sheet images: before the Core goes
        FileSystem::getInstance().shutdown();
        setGameLogSink(previousSink);
        Core::kqCoreUnregister();
        Core::kqFileContext::destroyInstance();
        Core::kqSetFileAppFolder(nullptr);
        fs::remove_all(root);
    }
    void write(const fs::path& path, const std::string& text)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // A 4 x 4 picture saved as PNG at an engine path.
    // A 4 x 4 picture, transparent but for its top row (opaque red): the writer takes the
    // rows bottom first from memory, so the top row is the last one there.
    // In another form: its top row's pixel and the other rows' pixel, of that form's bytes.
    static void writePicture(const std::string& enginePath, const char* form = "r8g8b8a8",
                             const std::string& top = std::string("\xff\x00\x00\xff", 4),
                             const std::string& rest = std::string(4, '\0'))
    {
        Gfx::kqImage2* i = Gfx::kqImage2::instantiateFromPool(nullptr);
        const uint32_t size = i->configure(4, 4, 1, 1, 1, Gfx::kqMetaImage::findByName(form));
        ASSERT_NE(size, 0u);
        ASSERT_EQ(i->allocatePixelData(size), Core::kSuccess);
        Gfx::kqImageLevel b{}, e{};
        ASSERT_EQ(i->lock(&b, &e, true), Core::kSuccess);
        const size_t pixel = top.size();
        ASSERT_EQ(b.getLevelSize(), 16 * pixel);
        for (int p = 0; p < 16; ++p)
            std::memcpy(b.getLevelData() + pixel * p, (p >= 12 ? top : rest).data(), pixel);
        i->unlock();
        ASSERT_EQ(Gfx::kqSaveImageFile(enginePath.c_str(), i), Core::kSuccess);
        i->release();
    }
    // A texture file: one image in a platform file, "Textures/band/drum.kqz".
    void writeTexture()
    {
        Core::kqObjectDirectory* d = Core::kqObjectDirectory::instantiateFromPool();
        Gfx::kqImage2* i = Gfx::kqImage2::instantiateFromPool(nullptr);
        const uint32_t size = i->configure(4, 4, 1, 1, 1, Gfx::kqMetaImage::findByName("r8g8b8a8"));
        ASSERT_EQ(i->allocatePixelData(size), Core::kSuccess);
        d->appendNamedObject(i, Core::kqName("image"));
        i->release();
        fs::create_directories(app / "Data/Textures/band");
        std::string error;
        ASSERT_EQ(Core::kqKQZWriteFile(d, "Data/Textures/band/drum.kqz", Core::kqKQZ::kPlatformThis, {}, error),
                  Core::kSuccess)
            << error;
        d->release();
    }
    static std::string sheet(const char* name, int cells)
    {
        std::string x = "<kqx>\n\t<object refname=\"" + std::string(name) + "\" type=\"ZorvaSprite\" root=\"true\">\n"
                        "\t\t<var name=\"_cellList\" ref=\"this.cells\"/>\n\t\t<var name=\"_cellCount\" value=\"" +
                        std::to_string(cells) + "\"/>\n\t\t<var name=\"_loops\" value=\"true\"/>\n"
                        "\t\t<var name=\"_animName\" value=\"" + name + "\"/>\n\t</object>\n"
                        "\t<object refname=\"cells\" type=\"ZorvaSpriteCellList\" count=\"" + std::to_string(cells) + "\">\n";
        for (int i = 0; i < cells; ++i)
            x += "\t\t<listitem ref=\"this.c" + std::to_string(i) + "\"/>\n";
        x += "\t</object>\n";
        for (int i = 0; i < cells; ++i)
            x += "\t<object refname=\"c" + std::to_string(i) + "\" type=\"ZorvaSpriteCell\">\n"
                 "\t\t<var name=\"_width\" value=\"4\"/>\n\t\t<var name=\"_height\" value=\"4\"/>\n"
                 "\t\t<var name=\"_textureRight\" value=\"1\"/>\n\t\t<var name=\"_textureBottom\" value=\"1\"/>\n\t</object>\n";
        return x + "</kqx>\n";
    }
    // Lane 0's record: every two-look array normal "spark", star power "pad".
    static std::string laneLooks()
    {
        std::string x;
        for (const char* look : kLaneLooks)
            x += std::string("\t\t<var name=\"") + look +
                 "\">\n\t\t\t<arrayitem ref=\"this.spark\"/>\n\t\t\t<arrayitem ref=\"this.pad\"/>\n\t\t</var>\n";
        return x;
    }
    static constexpr const char* kLaneLooks[] = {"_normalGems",     "_hammerGems",     "_strummerLeftGems",
                                                 "_normalStarGems", "_hammerStarGems", "_strummerLeftStarGems",
                                                 "_strumLights"};
    // The table: "spark" in gems.kqx (group Gameplay) and "pad" in Hud/pad.kqx (group Hud),
    // lane 0's gem record over both, plus a file entry whose name leaves the data folder.
    void writeTable(const std::string& badName = "../secret.kqx")
    {
        write(app / "Data/Sprites/Animations_3gs.kqx",
              "<kqx>\n\t<object refname=\"table\" type=\"SpriteAnimations\" root=\"true\">\n"
              "\t\t<var name=\"_strumPad\" ref=\"this.pad\"/>\n\t\t<var name=\"_tracer\" ref=\"this.spark\"/>\n"
              "\t\t<var name=\"_gems\" count=\"1\">\n\t\t\t<vectoritem ref=\"this.lane0\"/>\n\t\t</var>\n\t</object>\n"
              "\t<object refname=\"lane0\" type=\"GemAnimation\">\n" + laneLooks() +
              "\t\t<var name=\"_holds\" ref=\"this.pad\"/>\n\t</object>\n"
              "\t<object refname=\"spark\" type=\"SpriteAnimation\" root=\"true\">\n"
              "\t\t<var name=\"_animationName\" value=\"spark\"/>\n\t\t<var name=\"_animationFile\" ref=\"this.gems\"/>\n\t</object>\n"
              "\t<object refname=\"pad\" type=\"SpriteAnimation\" root=\"true\">\n"
              "\t\t<var name=\"_animationName\" value=\"pad\"/>\n\t\t<var name=\"_animationFile\" ref=\"this.hud\"/>\n\t</object>\n"
              "\t<object refname=\"stolen\" type=\"SpriteAnimation\" root=\"true\">\n"
              "\t\t<var name=\"_animationName\" value=\"stolen\"/>\n\t\t<var name=\"_animationFile\" ref=\"this.bad\"/>\n\t</object>\n"
              "\t<object refname=\"gems\" type=\"SpriteAnimationFile\" root=\"true\">\n"
              "\t\t<var name=\"_filename\" value=\"gems.kqx\"/>\n\t\t<var name=\"_precache\" value=\"Gameplay\"/>\n\t</object>\n"
              "\t<object refname=\"hud\" type=\"SpriteAnimationFile\" root=\"true\">\n"
              "\t\t<var name=\"_filename\" value=\"Hud/pad.kqx\"/>\n\t\t<var name=\"_precache\" value=\"Hud\"/>\n\t</object>\n"
              "\t<object refname=\"bad\" type=\"SpriteAnimationFile\" root=\"true\">\n"
              "\t\t<var name=\"_filename\" value=\"" + badName + "\"/>\n\t\t<var name=\"_precache\" value=\"Hud\"/>\n\t</object>\n"
              "\t<object refname=\"notanimation\" type=\"ZorvaBox\" root=\"true\"/>\n"
              "</kqx>\n");
        write(app / "Data/Sprites/gems.kqx", sheet("spark", 3));
        write(app / "Data/Sprites/Hud/pad.kqx", sheet("pad", 1));
        write(app / "Data/secret.kqx", sheet("stolen", 2));
        write(app / "secret.kqx", sheet("stolen", 2));
        writePicture("Data/Sprites/gems.png");
    }
    // A renderer that keeps each image it is given and counts the textures made and let go.
    static void countRendering(ExternalImageSystem& images, int& registered, int& unregistered)
    {
        images.setRenderer({[&registered](Gfx::kqImage2* image, bool, Core::kqMemoryPool*) {
                                ++registered;
                                image->addRef();
                                return image;
                            },
                            [&unregistered](Gfx::kqImage2*) { ++unregistered; }, nullptr, nullptr});
    }
};

} // namespace

TEST_F(SpriteFiles, TheTableNamesAnimationsAndSheetsLoadOnFirstUse)
{
    writeTable();
    SpriteAnimationSystem& system = SpriteAnimationSystem::getInstance();
    ASSERT_TRUE(system.load(true));
    ASSERT_NE(system.getAnimations(), nullptr);
    SpriteAnimation* spark = system.findAnimation("spark");
    ASSERT_NE(spark, nullptr);
    EXPECT_EQ(system.getAnimations()->find("_tracer"), spark);
    EXPECT_EQ(system.getAnimations()->find("_gems", 0), spark);
    EXPECT_EQ(system.getAnimations()->find("_gems", 1), nullptr);
    EXPECT_EQ(system.getAnimations()->find("_nothing"), nullptr);
    EXPECT_EQ(system.findAnimation("notanimation"), nullptr);
    EXPECT_EQ(system.findAnimation("missing"), nullptr);
    EXPECT_EQ(system.getFiles().size(), 2u); // the unsafe one is left out, reported
    EXPECT_FALSE(errors.empty());

    EXPECT_TRUE(renderer.loadedSheets().empty());
    TextureSprite sprite(spark);
    ASSERT_NE(sprite.getSpriteData(), nullptr);
    EXPECT_EQ(sprite.getCellCount(), 3);
    EXPECT_TRUE(sprite.isLooping());
    ASSERT_EQ(renderer.loadedSheets().size(), 1u);
    // The sheet's picture stands in for the image the cells lack.
    ASSERT_NE(sprite.currentCell(), nullptr);
    EXPECT_NE(sprite.currentCell()->getImage(), nullptr);
    sprite.draw({100, 100}, 1, 1, 0, {});
    EXPECT_EQ(renderer.bucketsInUse().size(), 1u);
}

// The cells' texture coordinates count down from the sheet's top: the picture reaches the
// device top row first.
TEST_F(SpriteFiles, TheSheetPictureIsTopRowFirst)
{
    writeTable();
    ASSERT_TRUE(SpriteAnimationSystem::getInstance().load(true));
    TextureSprite sprite(SpriteAnimationSystem::getInstance().findAnimation("spark"));
    ASSERT_NE(sprite.currentCell(), nullptr);
    Gfx::kqImage2* picture = sprite.currentCell()->getImage();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->_format, Gfx::kqMetaImage::findByName("r8g8b8a8_zorva"));
    Gfx::kqImageLevel b{}, e{};
    ASSERT_EQ(picture->lock(&b, &e, true), Core::kSuccess);
    const uint8_t* p = b.getLevelData();
    EXPECT_EQ(std::vector<uint8_t>(p, p + 4), (std::vector<uint8_t>{255, 0, 0, 255})); // row 0: the top
    EXPECT_EQ(std::vector<uint8_t>(p + 48, p + 52), (std::vector<uint8_t>{0, 0, 0, 0}));
    picture->unlock(); // the cell's own reference: none taken here
}

// A sheet picture saved without alpha or in grey decodes to a form of its own: it reaches the
// device as 32-bit colour all the same, top row first (it was refused: "no 32-bit colour").
TEST_F(SpriteFiles, ASheetPictureWithoutAlphaOrInGreyIsTakenAs32BitColour)
{
    struct Case
    {
        const char* form;
        std::string top, rest;
        std::vector<uint8_t> wantTop, wantRest;
    } cases[] = {
        {"r8g8b8", std::string("\xff\x00\x00", 3), std::string("\x00\x00\xff", 3), {255, 0, 0, 255}, {0, 0, 255, 255}},
        {"l8", "\xc8", "\x0a", {200, 200, 200, 255}, {10, 10, 10, 255}},
    };
    writeTable();
    for (const Case& c : cases)
    {
        SpriteAnimationSystem::getInstance().clear();
        writePicture("Data/Sprites/gems.png", c.form, c.top, c.rest);
        ASSERT_TRUE(SpriteAnimationSystem::getInstance().load(true));
        errors.clear();
        TextureSprite sprite(SpriteAnimationSystem::getInstance().findAnimation("spark"));
        ASSERT_NE(sprite.currentCell(), nullptr) << c.form;
        Gfx::kqImage2* picture = sprite.currentCell()->getImage();
        ASSERT_NE(picture, nullptr) << c.form << ": " << (errors.empty() ? "" : errors.back());
        EXPECT_TRUE(errors.empty()) << c.form;
        EXPECT_EQ(picture->_format, Gfx::kqMetaImage::findByName("r8g8b8a8_zorva"));
        Gfx::kqImageLevel b{}, e{};
        ASSERT_EQ(picture->lock(&b, &e, true), Core::kSuccess);
        ASSERT_EQ(b.getLevelSize(), 64u);
        const uint8_t* p = b.getLevelData();
        EXPECT_EQ(std::vector<uint8_t>(p, p + 4), c.wantTop) << c.form;
        EXPECT_EQ(std::vector<uint8_t>(p + 60, p + 64), c.wantRest) << c.form;
        picture->unlock();
    }
}

// The highway and the strum pad ask for a lane's looks by its gem record's names, entry
// 2 x lane + look; a lane past the table, or a negative entry, is none.
TEST_F(SpriteFiles, ALanesLooksComeFromItsGemRecordByLook)
{
    writeTable();
    SpriteAnimationSystem& system = SpriteAnimationSystem::getInstance();
    ASSERT_TRUE(system.load(true));
    const SpriteAnimations* table = system.getAnimations();
    ASSERT_NE(table, nullptr);
    SpriteAnimation* spark = system.findAnimation("spark");
    SpriteAnimation* pad = system.findAnimation("pad");
    ASSERT_NE(table->lane(0), nullptr);
    EXPECT_EQ(table->lane(1), nullptr);
    for (const char* look : kLaneLooks)
    {
        EXPECT_EQ(table->find(look, 0), spark) << look;
        EXPECT_EQ(table->find(look, 1), pad) << look;
        EXPECT_EQ(table->find(look, 2), nullptr) << look;
        EXPECT_EQ(table->find(look, -1), nullptr) << look;
    }
    EXPECT_EQ(table->find("_holds", 0), pad);
    EXPECT_EQ(table->find("_holds", 1), nullptr);
    EXPECT_EQ(table->find("_holdCaps", 0), nullptr); // not in the record
}

TEST_F(SpriteFiles, PrecacheByGroupIgnoresCaseAndUnknownGroupsLoadNothing)
{
    writeTable();
    SpriteAnimationSystem& system = SpriteAnimationSystem::getInstance();
    ASSERT_TRUE(system.load(true));
    EXPECT_EQ(system.precache("nogroup"), 0);
    EXPECT_TRUE(renderer.loadedSheets().empty());
    EXPECT_EQ(system.precache("hUD"), 1);
    EXPECT_EQ(renderer.loadedSheets().size(), 1u);
    EXPECT_EQ(system.unprecache("hud"), 1);
    EXPECT_TRUE(renderer.loadedSheets().empty());
}

// Sheet names come from data: a name leaving the data folder loads nothing, whatever the
// file names.
TEST_F(SpriteFiles, ASheetNameOutsideTheDataFolderIsRefused)
{
    writeTable();
    for (const char* bad : {"../secret.kqx", "../../secret.kqx", "/etc/passwd", "host:/secret.kqx", ""})
    {
        SpriteAnimationFile* file = static_cast<SpriteAnimationFile*>(SpriteAnimationFile::instantiateFromPool());
        file->_filename = Core::kqStringRef(bad);
        errors.clear();
        EXPECT_EQ(renderer.loadSheet(file), nullptr) << bad;
        EXPECT_FALSE(errors.empty()) << bad;
        file->release();
    }
    EXPECT_TRUE(renderer.loadedSheets().empty());
}

TEST_F(SpriteFiles, AMissingTableLoadsNothing)
{
    EXPECT_FALSE(SpriteAnimationSystem::getInstance().load(true));
    EXPECT_FALSE(SpriteAnimationSystem::getInstance().isLoaded());
    TextureSprite sprite(SpriteAnimationSystem::getInstance().findAnimation("spark"));
    EXPECT_EQ(sprite.getSpriteData(), nullptr);
}

TEST(ExternalImagePools, ThresholdAndPaths)
{
    EXPECT_EQ(ExternalImageSystem::filePoolKind(false, 1 << 30), 0);
    EXPECT_EQ(ExternalImageSystem::filePoolKind(true, 614400), 1);
    EXPECT_EQ(ExternalImageSystem::filePoolKind(true, 614401), 2);
    EXPECT_EQ(ExternalImageSystem::texturePath("band/drum"), "Textures/band/drum.kqz");
    EXPECT_EQ(ExternalImageSystem::texturePath("../drum"), "");
    EXPECT_EQ(ExternalImageSystem::texturePath("/drum"), "");
}

TEST_F(SpriteFiles, TwoRecordsOfOnePathShareOneTexture)
{
    writeTexture();
    ExternalImageSystem& images = ExternalImageSystem::getInstance();
    int registered = 0, unregistered = 0;
    countRendering(images, registered, unregistered);
    images.init("Data/NoSuchArchive.kqa"); // the hooks go in; the textures come from the data folder
    auto* a = static_cast<ExternalImageInfo*>(ExternalImageInfo::instantiateFromPool());
    auto* b = static_cast<ExternalImageInfo*>(ExternalImageInfo::instantiateFromPool());
    a->_imagePath = b->_imagePath = Core::kqStringRef("band/drum");
    b->_poolName = Core::kqStringRef("GRAPHICS2D");
    images.loadImage(a);
    images.loadImage(b);
    EXPECT_EQ(registered, 1);
    ASSERT_NE(a->_image, nullptr);
    EXPECT_EQ(a->_image, b->_image);
    images.unloadImage(a);
    EXPECT_EQ(unregistered, 0);
    EXPECT_NE(images.find("band/drum"), nullptr);
    images.unloadImage(b);
    EXPECT_EQ(unregistered, 1);
    EXPECT_EQ(images.find("band/drum"), nullptr);
    a->release();
    b->release();
    images.setRenderer({});
    images.shutdown();
}

// A highway object's sprite shows its frame through the table's animation: the table entry
// picks the animation, the frame is held inside the cells.
TEST_F(SpriteFiles, AHighwaySpriteDrawsItsTableEntrysCell)
{
    writeTable();
    ASSERT_TRUE(SpriteAnimationSystem::getInstance().load(true));
    PlaySprite s;
    s.setAnimation("_gems", PlaySprite::kOnce, 1); // no second lane: nothing
    s.x = 50, s.y = 60;
    s.draw();
    EXPECT_TRUE(renderer.bucketsInUse().empty());
    s.setAnimation("_gems", PlaySprite::kOnce, 0);
    for (int i = 0; i < 9; ++i)
        s.update();
    EXPECT_EQ(s.frame, 9);
    s.layer = 2;
    s.draw();
    ASSERT_EQ(renderer.bucketsInUse().size(), 1u);
    const SpriteBucket* b = renderer.bucketsInUse()[0];
    EXPECT_EQ(b->_primitiveCounts[2], 2);
    s.visible = false;
    s.draw();
    EXPECT_EQ(b->_primitiveCounts[2], 2);
}

// A data file's records ask for their textures as the file loads and give them back as it
// goes: two records of one path, one texture.
TEST_F(SpriteFiles, RecordsInADataFileLoadAndReleaseTheirTexture)
{
    writeTexture();
    write(app / "Data/Kqx/Pictures.kqx",
          "<kqx>\n\t<object refname=\"a\" type=\"ExternalImageInfo\" root=\"true\">\n"
          "\t\t<var name=\"_imagePath\" value=\"band/drum\"/>\n\t</object>\n"
          "\t<object refname=\"b\" type=\"ExternalImageInfo\" root=\"true\">\n"
          "\t\t<var name=\"_imagePath\" value=\"band/drum\"/>\n\t\t<var name=\"_poolName\" value=\"Graphics2d\"/>\n"
          "\t</object>\n</kqx>\n");
    ExternalImageSystem& images = ExternalImageSystem::getInstance();
    int registered = 0, unregistered = 0;
    countRendering(images, registered, unregistered);
    images.init(nullptr);
    Core::kqObjectDirectory* d = FileSystem::getInstance().loadFile("Kqx/Pictures.kqx", nullptr, FileSystem::kPlain);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(registered, 1);
    const ExternalImageSystem::LoadedImage* entry = images.find("band/drum");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->_loadCount, 2);
    d->release();
    FileSystem::getInstance().unloadFile("Kqx/Pictures.kqx");
    EXPECT_EQ(unregistered, 1);
    EXPECT_EQ(images.find("band/drum"), nullptr);
    images.setRenderer({});
    images.shutdown();
}

// A device that goes takes its textures' records, and with them the uploaded pixels of a
// discarded texture: the images stayed loaded with no texture on the next device, and were
// drawn with nothing. They are registered again, a discarded one from its file.
TEST_F(SpriteFiles, ImagesWhoseDeviceWentAreRegisteredAgain)
{
    writeTexture();
    ExternalImageSystem& images = ExternalImageSystem::getInstance();
    // As the render system does: the image gets a texture, a discarded one loses its pixels.
    std::vector<bool> hadPixels;
    images.setRenderer({[&hadPixels](Gfx::kqImage2* image, bool discard, Core::kqMemoryPool*) {
                            hadPixels.push_back(image->hasPixelData());
                            image->_texHandle = 3;
                            if (discard)
                                image->takePixelData().releaseMemory();
                            image->addRef();
                            return image;
                        },
                        [](Gfx::kqImage2* image) { image->_texHandle = -1; }, nullptr, nullptr});
    images.init(nullptr);
    for (const bool discard : {true, false})
    {
        hadPixels.clear();
        auto* info = static_cast<ExternalImageInfo*>(ExternalImageInfo::instantiateFromPool());
        info->_imagePath = Core::kqStringRef("band/drum");
        info->_discardOriginal = discard;
        images.loadImage(info);
        ASSERT_NE(info->_image, nullptr);
        Gfx::kqImage2* image = info->_image;
        EXPECT_EQ(images.registerAgain(), 0) << "every image has its texture";
        image->_texHandle = -1; // the device went
        EXPECT_EQ(images.registerAgain(), 1) << discard;
        EXPECT_EQ(image->_texHandle, 3) << discard;
        EXPECT_EQ(info->_image, image) << "the records keep their image";
        EXPECT_EQ(hadPixels, (std::vector<bool>{true, true}))
            << "discard " << discard << ": nothing to upload";
        EXPECT_EQ(image->hasPixelData(), !discard);
        images.unloadImage(info);
        EXPECT_EQ(images.find("band/drum"), nullptr);
        info->release();
    }
    images.setRenderer({});
    images.shutdown();
}
