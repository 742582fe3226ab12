#pragma once
// The general statistics: 27 rows over the whole career (play sessions, time in the game and
// in each part of the menus, songs, challenges and avatar parts unlocked, brags, hit
// percentages by kind of note, star power), read once per view load. Main thread.
#include "interface/profile/stats/StatsRows.h"

namespace Vyx::Profile {

class GeneralStatsViewController : public StatsTableViewController
{
public:
    static constexpr int32_t kRowCount = 27;

    const char* className() const override { return "GeneralStatsViewController"; }
    void viewDidLoad() override;
    // The rows from the game's records as they are now, in display order.
    static Rows makeRows();
};

} // namespace Vyx::Profile
