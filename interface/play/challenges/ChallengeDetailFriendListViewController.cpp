/*
 * Shows names in a table with a single section. viewDidLoad makes sure there is a table, loads the
 * header nib with the controller as owner, hangs header and footer on the table and ends with
 * loadFriends. That sorts the entries held by the base class and reloads the table. cellForRow
 * then goes the other way, from an index path to the sorted entry, and writes its name into the
 * cell the base class built.
 */
#include "interface/play/challenges/ChallengeDetailFriendListViewController.h"

#include "engine/core/system/kqReportHandler.h"
#include "interface/kit/foundation/Bundle.h"
#include "interface/kit/nib/Nib.h"
#include "interface/kit/control/ImageView.h"
#include "interface/kit/draw/KitImage.h"
#include "interface/kit/view/Label.h"
#include "interface/shell/widgets/ShellImages.h"

namespace Vyx::Play {

// std::string::compare promises no more than the sign of its result, so it is brought down to -1,
// 0 or 1.
int ChallengeDetailFriendEntry::compare(const ChallengeDetailFriendEntry& other) const
{
    const int c = _friendName.compare(other._friendName);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

void ChallengeDetailFriendListViewController::registerNibConnections(Kit::NibConnections& connections)
{
    VQTableViewController::registerNibConnections(connections);
    // The header's view arrives here while its nib loads, so _headerView may be null until that
    // load in viewDidLoad has run.
    connections.outlet("headerView", _headerView);
}

void ChallengeDetailFriendListViewController::viewDidLoad()
{
    VQTableViewController::viewDidLoad();
    // No screen nib of its own: without one the list fills the screen's view.
    if (!tableView() && view())
    {
        auto table = std::make_shared<Kit::TableView>(view()->bounds());
        view()->addSubview(table);
        setTableView(std::move(table));
    }
    rowNibName = kRowNib;
    setRowHeight(kRowHeight);
    showSidebar = false;
    showSectionHeaders = false;
    Kit::NibContents contents;
    std::string error;
    // A failed load is reported and the screen goes on without a header, which is why _headerView
    // is tested before each use below.
    if (!Kit::Nib::load(kHeaderNib, this, contents, error))
        Core::kqPrintf("ERROR:(%s) %s\n", className(), error.c_str());
    if (_headerView)
        translateView(&Kit::Bundle::main(), _headerView.get());
    if (const std::shared_ptr<Kit::TableView>& table = tableView())
    {
        table->setRowHeight(kRowHeight);
        if (_headerView)
            table->setTableHeaderView(_headerView);
        auto footer = std::make_shared<Kit::ImageView>();
        std::shared_ptr<const Kit::KitImage> image = Shell::imageNamed("ChallengeDetails_FriendsCell_Footer.png");
        // A picture that can't be found gives a footer of no size. The size has to be read before
        // the image is moved away.
        const Kit::Size size = image ? image->size() : Kit::Size{0, 0};
        footer->setFrame({0, 0, size.width, size.height});
        footer->setImage(std::move(image));
        table->setTableFooterView(footer);
    }
    loadFriends();
}

void ChallengeDetailFriendListViewController::viewDidUnload()
{
    VQTableViewController::viewDidUnload();
    _headerView.reset();
}

void ChallengeDetailFriendListViewController::loadFriends()
{
    auto before = [](const Shell::TableEntry& a, const Shell::TableEntry& b) {
        // The casts are unchecked, so each entry in this table must be a
        // ChallengeDetailFriendEntry. Equal names give false both ways, as a strict ordering
        // needs.
        return static_cast<const ChallengeDetailFriendEntry&>(a).compare(static_cast<const ChallengeDetailFriendEntry&>(b)) < 0;
    };
    // No key: one section, titled "#" by the collation.
    sortByKey(nullptr, before, before, true);
    showSidebar = false;
    showSectionHeaders = false;
    if (tableView())
        tableView()->reloadData();
}

std::shared_ptr<Kit::TableViewCell> ChallengeDetailFriendListViewController::cellForRow(Kit::TableView& table,
                                                                                        Kit::IndexPath path)
{
    std::shared_ptr<Kit::TableViewCell> cell = VQTableViewController::cellForRow(table, path);
    // A path without a global index gives a null entry, and the label then keeps what the base
    // class left in it.
    const std::optional<int32_t> index = indexPathToGlobalIndex(path);
    auto entry = std::dynamic_pointer_cast<const ChallengeDetailFriendEntry>(index ? getSortedEntryByGlobalIndex(*index) : nullptr);
    if (auto* label = dynamic_cast<Kit::Label*>(cell->viewWithTag(kNameTag)); label && entry)
        label->setText(entry->friendName());
    return cell;
}

} // namespace Vyx::Play
