// The tutorial screens' list as the game uses it: filled, read by index, emptied, and made
// afresh after its release.
#include <gtest/gtest.h>

#include "engine/core/strings/kqHandle.h"
#include "game/data/TutorialData.h"
#include "game/data/tests/support_data_folder.h"

using Vyx::Game::Data::TutorialList;

namespace {

struct Tutorials : GameDataFolder
{
    bool fileLoaded(const char* record)
    {
        Vyx::Core::kqHandle h;
        h.setFromText(record);
        return h.getObject() != nullptr;
    }
};

TEST_F(Tutorials, IndexEdgesEmptyFilesAndAFreshInstance)
{
    struct Case
    {
        const char* file;
        int32_t count;
    };
    const Case cases[] = {
        {R"(<kqx><object refname="a" type="TutorialDefinition" root="true"><var name="_name" value="A"/></object>
<object refname="b" type="TutorialDefinition" root="true"><var name="_name" value="B"/></object>
<object refname="c" type="CreditDefinition" root="true"/></kqx>)",
         2},
        // No tutorial in it: the list stays empty, and unloading still lets the file go.
        {R"(<kqx><object refname="c" type="CreditDefinition" root="true"/></kqx>)", 0},
    };
    for (const Case& c : cases)
    {
        write("Kqx/Tutorials.kqx", c.file);
        TutorialList* list = TutorialList::getInstance();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->getTutorialCount(), 0);
        list->load();
        ASSERT_EQ(list->getTutorialCount(), c.count);
        if (c.count)
        {
            EXPECT_STREQ(list->getTutorial(0)->_name.c_str(), "A"); // file order
        }
        EXPECT_EQ(list->getTutorial(c.count), nullptr);
        EXPECT_EQ(list->getTutorial(-1), nullptr);
        EXPECT_TRUE(fileLoaded("Tutorials.c"));
        EXPECT_TRUE(list->unload());
        EXPECT_EQ(list->getTutorialCount(), 0);
        EXPECT_FALSE(fileLoaded("Tutorials.c"));
        EXPECT_TRUE(list->unload()); // nothing left: still answers true
        TutorialList::destroyInstance();
    }
    // The release clears the instance: the next one is made empty.
    TutorialList* fresh = TutorialList::getInstance();
    EXPECT_EQ(fresh->getTutorialCount(), 0);
    TutorialList::destroyInstance();
}

} // namespace
