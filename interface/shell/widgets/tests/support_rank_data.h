/*
 * Stages rank data for widget tests in one object: the constructor writes a rank file into a
 * temporary folder, starts the game core on it and swaps the main bundle and named pictures, and
 * the destructor undoes this. The rank manager, the main bundle and the named pictures are shared
 * by the whole process, so two of these objects should not be alive together. The accessors fetch
 * the manager through its singleton on each call and hold no pointer to it.
 */
#pragma once
// A data folder of its own with guitar rock ranks at the given requirements (numbered from 1,
// titled as given) and one bass rank, the rank manager loaded from it with the player's
// experience; the main bundle is the source tree's interface folder (its nibs and fonts), the
// pictures flat labelled blocks put under their names.
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "engine/core/system/tests/support_source_path.h"
#include "game/core/tests/support_game_core.h"
#include "game/progress/RockRanks.h"
#include "interface/kit/draw/KitImage.h"
#include "interface/kit/foundation/Bundle.h"
#include "interface/shell/widgets/ShellImages.h"
#include "interface/shell/widgets/tests/support_block_image.h"

namespace Vyx::Shell::Test {

struct RankData
{
    std::filesystem::path root;
    // Four steps up from interface/shell/widgets/tests reach the source root, then
    // content/game/Interface is added; lexically_normal folds the dots as text, without asking the
    // disk.
    Kit::Bundle bundle{(std::filesystem::path(Core::Test::kqTestSourcePath(__FILE__)).parent_path() /
                        "../../../../content/game/Interface")
                           .lexically_normal()
                           .string()};
    // Read before the constructor body installs `bundle`, so it still points at the previous main
    // bundle.
    Kit::Bundle* before = &Kit::Bundle::main();

    // Ranks of (requirement, title); an empty list writes a guitar list of none.
    explicit RankData(const std::vector<std::pair<int32_t, std::string>>& guitar, const std::string& name)
    {
        namespace fs = std::filesystem;
        // The process id keeps test programs running side by side apart, and the name keeps cases
        // within one program apart.
        root = fs::temp_directory_path() / ("vq_ranks_" + std::to_string(::getpid()) + "_" + name);
        fs::remove_all(root);
        // An ofstream creates no folders, so the whole path has to exist before the rank file is
        // written.
        fs::create_directories(root / "App/Data/Kqx");
        Game::Test::startGameCore((root / "App").c_str());
        std::string items, ranks;
        for (size_t i = 0; i < guitar.size(); ++i)
        {
            // References count from 0 but rank numbers from 1: the second entry, say {100,
            // "Roadie"}, becomes g1 with _number 2 and its title in t1. Titles go in unescaped, so
            // they must be free of XML's special characters.
            const std::string n = std::to_string(i);
            items += "<listitem ref=\"this.g" + n + "\"/>";
            ranks += "<object refname=\"g" + n + "\" type=\"RockRank\"><var name=\"_xpRequired\" value=\"" +
                     std::to_string(guitar[i].first) + "\"/><var name=\"_number\" value=\"" + std::to_string(i + 1) +
                     "\"/><var name=\"_title\" ref=\"this.t" + n + "\"/></object><object refname=\"t" + n +
                     "\" type=\"LocalizedString\"><var name=\"_value\" value=\"" + guitar[i].second + "\"/></object>";
        }
        // The unnamed stream closes at the end of this statement, so the file is complete before
        // anything below can read it.
        std::ofstream(root / "App/Data/Kqx/RockRanks.kqx")
            << "<kqx><object refname=\"ranks\" type=\"RockRankInstrumentLists\" root=\"true\"><var name=\"_list\">"
               "<arrayitem ref=\"this.guitar\"/><arrayitem ref=\"this.bass\"/></var></object>"
               "<object refname=\"guitar\" type=\"RockRankList\" count=\"" +
                   std::to_string(guitar.size()) + "\">" + items +
                   "</object><object refname=\"bass\" type=\"RockRankList\" count=\"1\"><listitem ref=\"this.b0\"/>"
                   "</object><object refname=\"b0\" type=\"RockRank\"><var name=\"_xpRequired\" value=\"0\"/>"
                   "<var name=\"_number\" value=\"1\"/></object>" +
                   ranks + "</kqx>";
        // Drops a manager left from other data, which would otherwise keep its old ranks.
        Game::Progress::RockRankManager::destroyInstance();
        // The address of a member is installed, so this object must not be copied or moved.
        Kit::Bundle::installMain(&bundle);
        pictures();
    }
    ~RankData()
    {
        Game::Progress::RockRankManager::destroyInstance();
        forgetNamedImages();
        // Has to happen in the destructor body: `bundle` itself is destroyed right after it.
        Kit::Bundle::installMain(before);
        Game::Test::stopGameCore();
        std::filesystem::remove_all(root);
    }
    Game::Progress::RockRankManager& ranks() { return Game::Progress::RockRankManager::getInstance(); }
    // The pointer is dereferenced unchecked, so the index must name an existing rank.
    Game::Data::RockRank& rank(int32_t index) { return *ranks().getRockRank(0, index); }
    void setExperience(int32_t xp) { ranks().setExperience(0, xp); }

    static void pictures()
    {
        setNamedImage("LevelHolder.png", block(230, 30, 60, 40, 90));
        setNamedImage("LevelHolder_Lit.png", block(230, 30, 200, 120, 30));
        // Red runs 80, 120, 160, 200, so each blink step can be told apart and fits a byte.
        for (int i = 0; i < 4; ++i)
            setNamedImage("LevelUpBlink" + std::to_string(i) + ".png", block(230, 30, uint8_t(80 + 40 * i), 60, 60));
        setNamedImage("LevelUp_ProgressStart.png", block(6, 10, 40, 160, 40));
        setNamedImage("LevelUp_ProgressBar.png", block(150, 10, 60, 200, 60));
        setNamedImage("LevelUp_ProgressPoint.png", block(8, 16, 240, 240, 80));
        setNamedImage("LevelUp_GuitarIcon.png", block(40, 40, 180, 60, 40));
        setNamedImage("LevelUp_BassIcon.png", block(40, 40, 40, 60, 180));
        setNamedImage("ProgressBarLrg_LeftEnd.png", block(6, 14, 220, 90, 30));
        setNamedImage("ProgressBarLrg_RightEnd.png", block(6, 14, 30, 90, 220));
        setNamedImage("ProgressBarLrg_Mid.png", block(4, 14, 90, 200, 90));
    }
};

} // namespace Vyx::Shell::Test
