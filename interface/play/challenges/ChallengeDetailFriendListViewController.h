#pragma once
// A plain table of friends' names for a challenge, under a header and above a footer picture:
// whatever entries it is given, by name. Nothing in the program opens it yet. Main thread.
#include <cstdint>
#include <memory>
#include <string>

#include "interface/shell/widgets/VQTableViewController.h"

namespace Vyx::Play {

class ChallengeDetailFriendEntry : public Shell::TableEntry
{
public:
    ChallengeDetailFriendEntry() = default;
    explicit ChallengeDetailFriendEntry(std::string name, int32_t rank = 0) : _friendName(std::move(name)), _rank(rank) {}

    const std::string& friendName() const { return _friendName; }
    void setFriendName(std::string name) { _friendName = std::move(name); }
    // Kept, never shown.
    int32_t rank() const { return _rank; }
    void setRank(int32_t rank) { _rank = rank; }
    // The plain string order of the names (byte-wise), negative, zero or positive.
    int compare(const ChallengeDetailFriendEntry& other) const;

private:
    std::string _friendName;
    int32_t _rank = 0;
};

class ChallengeDetailFriendListViewController : public Shell::VQTableViewController
{
public:
    static constexpr const char* kRowNib = "ChallengeDetailFriendTableCell";
    static constexpr const char* kHeaderNib = "ChallengeDetailFriendHeader";
    static constexpr float kRowHeight = 45;
    static constexpr int32_t kNameTag = 2;

    const char* className() const override { return "ChallengeDetailFriendListViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;
    void viewDidLoad() override;
    void viewDidUnload() override;

    // Sorts the entries given into one section by name.
    void loadFriends();
    std::shared_ptr<Kit::TableViewCell> cellForRow(Kit::TableView& table, Kit::IndexPath path) override;
    // Tapping a row does nothing.
    void didSelectRow(Kit::TableView& table, Kit::IndexPath path) override { (void)table, (void)path; }

    const std::shared_ptr<Kit::View>& headerView() const { return _headerView; }
    void setHeaderView(std::shared_ptr<Kit::View> view) { _headerView = std::move(view); }

private:
    std::shared_ptr<Kit::View> _headerView;
};

} // namespace Vyx::Play
