/*
 * Follows venue entities from type names and file records to placed objects. Records are built in
 * a directory, read back as placement infos, then written to a file from which placeEntities()
 * creates objects through a factory. The factory here makes plain objects that keep their info, so
 * the test can tell which record each came from.
 */
#include <gtest/gtest.h>

#include "game/data/VenueData.h"
#include "game/play/EntityPlacement.h"
#include "game/play/tests/support_chart.h"

using namespace Vyx::Game;
using namespace Vyx::Game::Testing;

using Vyx::Game::Data::EntityInfo;

namespace {

struct Made : Object
{
    explicit Made(EntityPlacementInfo i) : info(std::move(i)) {}
    EntityPlacementInfo info;
};

// Makes an object for whatever kind it is asked for, so the count of placed entities depends on
// placeEntities() alone.
struct Factory : EntityFactory
{
    Object* createEntity(const EntityPlacementInfo& info, const Vyx::Game::Data::SongDefinition*,
                         const ContentPack*) override
    {
        return new Made(info);
    }
    void setCurrentPlayerEntity(Object* entity) override { current = entity; }
    Object* current = nullptr;
};

using EntityTest = PlayWorld;

} // namespace

TEST(EntityKinds, OnlyTheFourTypesAreKnown)
{
    // Matching is exact, case included: "LightCone" is unknown. "none" is a known kind of its own,
    // distinct from the unknown that empty and null give.
    struct Case
    {
        const char* type;
        EntityKind kind;
    } cases[] = {{"none", kEntityNone},           {"avatarSpawner", kEntityAvatarSpawner},
                 {"playerSpawner", kEntityPlayerSpawner}, {"lightCone", kEntityLightCone},
                 {"LightCone", kEntityUnknown},   {"", kEntityUnknown}, {nullptr, kEntityUnknown}};
    for (const Case& c : cases)
        EXPECT_EQ(entityKindOf(c.type), c.kind) << (c.type ? c.type : "null");
}

TEST_F(EntityTest, RecordsBecomeEntitiesWhereTheFilesPutThem)
{
    using Vyx::Core::kqStringRef;
    EntityInfo::getClassMetaSafe();
    struct Row
    {
        const char* type;
        float x, y, z;
        int32_t number;
    } rows[] = {{"none", 0, 0, 0, 0}, {"lightCone", 1.5f, -2.0f, 0.25f, 3}, {"avatarSpawner", 0, 1, 0, 1},
                {"somethingElse", 9, 9, 9, 9}};
    Vyx::Core::kqObjectDirectory* d = Vyx::Core::kqObjectDirectory::instantiateFromPool();
    int32_t i = 0;
    for (const Row& r : rows)
    {
        EntityInfo* e = EntityInfo::instantiateFromPool(nullptr);
        e->_position = {r.x, r.y, r.z};
        e->_entityType = kqStringRef(r.type);
        e->_hardText = kqStringRef("cone");
        e->_number = r.number;
        d->appendNamedObject(e, Vyx::Core::kqName(("e" + std::to_string(i++)).c_str()));
        // Drops only this loop's reference; the directory keeps the record for the reads below.
        e->release();
    }
    std::vector<EntityPlacementInfo> infos = readEntityInfos(d);
    ASSERT_EQ(infos.size(), 4u);
    EXPECT_EQ(infos[1].kind, kEntityLightCone);
    EXPECT_EQ(infos[1].number, 3);
    EXPECT_EQ(infos[1].hardText, "cone");
    // Positions become fixed point with 4096 to the unit: 1.5 gives 6144, -2.0 gives -8192 and
    // 0.25 gives 1024.
    EXPECT_EQ(infos[1].fixedPosition[0], 6144);
    EXPECT_EQ(infos[1].fixedPosition[1], -8192);
    EXPECT_EQ(infos[1].fixedPosition[2], 1024);
    EXPECT_EQ(infos[3].kind, kEntityUnknown);
    std::string error;
    std::filesystem::create_directories(app / "Data" / "Venues");
    ASSERT_EQ(Vyx::Core::kqKQZWriteFile(d, "Data/Venues/stage_entities.kqz", Vyx::Core::kqKQZ::kPlatformThis,
                                        Vyx::Core::kqKQZSaveOptions{}, error),
              Vyx::Core::kSuccess)
        << error;
    d->release();

    ObjectManager mode;
    Factory factory;
    // Of the four records only the light cone and the avatar spawner are placed; "none" and the
    // unknown type are passed over, and the missing file does not stop the rest.
    EXPECT_EQ(placeEntities(mode, {"Venues/stage_entities.kqz", "Venues/missing.kqz"}, nullptr, nullptr, factory), 2);
    EXPECT_EQ(mode.getCount(), 2);
    ASSERT_NE(factory.current, nullptr);
    // The avatar spawner, not the light cone placed before it, is handed over as the current
    // player entity.
    EXPECT_EQ(static_cast<Made*>(factory.current)->info.kind, kEntityAvatarSpawner);
    mode.removeAll();
    // Called once the entities are gone; the list again names the file that never loaded.
    unloadEntityFiles({"Venues/stage_entities.kqz", "Venues/missing.kqz"});
}
