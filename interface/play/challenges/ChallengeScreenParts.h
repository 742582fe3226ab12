#pragma once
// What the challenge screens share: the game messages they post, the bars and "done/total"
// labels of a share done, the tab sorts' opening and the blocks' slides. Main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "interface/shell/widgets/VQTableViewController.h"

namespace Vyx::Kit {
class Label;
class View;
} // namespace Vyx::Kit
namespace Vyx::Shell {
class UIVQProgressView;
}

namespace Vyx::Play::ChallengeParts {

// Through the base screen's messenger; nothing without one.
void post(int32_t type, int32_t value, intptr_t number = 0);

// done / total, and 0 for a total of 0 (a group or a song without challenges).
float share(int32_t done, int32_t total);
std::string ratio(int32_t done, int32_t total);

// The large bar ("ProgressBarLrg_*"), added to its holder when there is one.
std::shared_ptr<Shell::UIVQProgressView> addLargeBar(Kit::View* holder);
// The large bar's share at animation rate 1 with the counter loop, and the label's counts.
void showCounts(Shell::UIVQProgressView* bar, Kit::Label* label, int32_t done, int32_t total);
// The holder emptied and a new small bar ("ProgressBarSml_*") added at that share.
std::shared_ptr<Shell::UIVQProgressView> replaceSmallBar(Kit::View& holder, float progress);

// The start of a tab's sort: its select sound unless suppressed.
void tabSound(bool suppressed);
// The table's order from a row comparator (negative: before), the rows reached through rowOf.
template <class RowOf, class Row>
Shell::VQTableViewController::CompareMethod entryOrder(RowOf rowOf, int (Row::*compare)(const Row&) const)
{
    return [rowOf, compare](const Shell::TableEntry& a, const Shell::TableEntry& b) {
        return (rowOf(a).*compare)(rowOf(b)) < 0;
    };
}

// The view moved down by `by` (up when negative) in an animation beginning from where it is
// shown, with the default curve.
void slide(const std::shared_ptr<Kit::View>& view, float by, double seconds);

} // namespace Vyx::Play::ChallengeParts
