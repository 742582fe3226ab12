/*
 * Shows the inbox as a table of titled sections and opens a message when its row is tapped.
 * viewWillAppear and the inbox's refresh notification both lead to reloadInterface, which rebuilds
 * the sections through sortMessages and then has the table read them again through the callbacks
 * installed in viewDidLoad. _sections and _titles run in parallel, so one section index must mean
 * the same in both. The rows share ownership of their entries, which therefore live at least until
 * the next rebuild.
 */
#include "interface/online/mail/MailScreens.h"

#include "engine/core/system/kqReportHandler.h"
#include "game/online/InboxManager.h"
#include "game/online/MailBoxEntry.h"
#include "game/online/MailHeader.h"
#include "game/progress/PlayerProgress.h"
#include "interface/kit/control/ActivityIndicator.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/control/TableView.h"
#include "interface/kit/controller/NavigationController.h"
#include "interface/kit/foundation/NotificationCentre.h"
#include "interface/kit/nib/Nib.h"
#include "interface/kit/view/Label.h"
#include "interface/online/mail/MailSupport.h"
#include "interface/play/PostGameSupport.h"
#include "interface/play/SongSelectionViewController.h"
#include "interface/shell/Localization.h"

namespace Vyx::Online {

MailBoxViewController::MailBoxViewController() { setNibName(kNibName); }

MailBoxViewController::~MailBoxViewController()
{
    // Cleared before the observer is removed, so a reload handed over with this flag can tell that
    // the screen is going away.
    _alive->store(false);
    if (_observer)
        Kit::NotificationCentre::defaultCentre().removeObserver(_observer);
}

void MailBoxViewController::registerNibConnections(Kit::NibConnections& connections)
{
    VQViewController::registerNibConnections(connections);
    connections.outlet("messageTable", _messageTable);
    connections.outlet("tvCell", _tvCell);
    connections.outlet("activityIndicator", _activityIndicator);
}

void MailBoxViewController::viewDidLoad()
{
    VQViewController::viewDidLoad();
    setTitle(Shell::localizedString("Mailbox"));
    // Taps are ignored and the spinner turns from here until the first reloadInterface has filled
    // the sections.
    _tableIsSelectable = false;
    if (_activityIndicator)
        _activityIndicator->startAnimating();
    if (!_messageTable)
        return;
    // The screen owns the table and the table owns these callbacks, so capturing a strong pointer
    // would form a cycle that keeps both alive. Once the screen is gone, lock gives null and the
    // callbacks answer with no rows, an empty title or a bare cell.
    std::weak_ptr<Kit::ViewController> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<MailBoxViewController>(weak.lock()); };
    _messageTable->setRowHeight(kRowHeight);
    _messageTable->setSectionHeaderHeight(kHeaderHeight);
    Kit::TableViewDataSource& source = _messageTable->dataSource();
    source.numberOfSections = [self](Kit::TableView&) {
        auto s = self();
        return s ? int32_t(s->_sections.size()) : 0;
    };
    source.numberOfRows = [self](Kit::TableView&, int32_t section) {
        auto s = self();
        // The sign is tested before the cast, because -1 as size_t would become a huge index; a
        // section outside the vector has 0 rows.
        return s && section >= 0 && size_t(section) < s->_sections.size() ? int32_t(s->_sections[size_t(section)].size()) : 0;
    };
    source.cellForRow = [self](Kit::TableView& table, Kit::IndexPath path) -> std::shared_ptr<Kit::TableViewCell> {
        auto s = self();
        return s ? s->cellForRow(table, path) : std::make_shared<Kit::TableViewCell>(kCellNib);
    };
    source.titleForHeader = [self](Kit::TableView&, int32_t section) {
        auto s = self();
        return s && section >= 0 && size_t(section) < s->_titles.size() ? s->_titles[size_t(section)] : std::string();
    };
    Kit::TableViewDelegate& delegate = _messageTable->tableDelegate();
    delegate.heightForRow = [](Kit::TableView&, Kit::IndexPath) { return kRowHeight; };
    delegate.heightForHeader = [](Kit::TableView&, int32_t) { return kHeaderHeight; };
    delegate.viewForHeader = [self](Kit::TableView&, int32_t section) -> std::shared_ptr<Kit::View> {
        auto s = self();
        return s ? s->viewForHeader(section) : nullptr;
    };
    delegate.didSelectRow = [self](Kit::TableView& table, Kit::IndexPath path) {
        if (auto s = self())
            s->didSelectRow(table, path);
    };
}

void MailBoxViewController::viewDidUnload()
{
    // Emptying the callbacks before letting go of the table matters when something else still
    // holds it: it then has no way back into this screen.
    if (_messageTable)
    {
        _messageTable->dataSource() = {};
        _messageTable->tableDelegate() = {};
    }
    _messageTable.reset();
    _activityIndicator.reset();
    _tvCell.reset();
    VQViewController::viewDidUnload();
}

void MailBoxViewController::viewWillAppear(bool animated)
{
    VQViewController::viewWillAppear(animated);
    // No background support on this host: no foreground observer.
    if (!_observer)
        _observer = Kit::NotificationCentre::defaultCentre().addObserver(
            std::string(), [this](const Kit::Notification& n) { receiveMessage(n); });
    // Rebuilding on every appearance makes a message that was read in the pushed screen show its
    // new state on return.
    reloadInterface();
}

void MailBoxViewController::viewDidDisappear(bool animated)
{
    VQViewController::viewDidDisappear(animated);
    if (_observer)
        Kit::NotificationCentre::defaultCentre().removeObserver(_observer);
    _observer = 0;
}

void MailBoxViewController::receiveMessage(const Kit::Notification& n)
{
    // The handler filters by name itself, and the rebuild goes to the main thread because it
    // replaces vectors that the table callbacks read there.
    if (n.name == Game::InboxManager::kRefreshDisplay)
        Mail::onMainAndWait(_alive, [this] { reloadInterface(); });
}

void MailBoxViewController::reloadInterface()
{
    // Sorting comes first because reloadData makes the table ask for counts and cells, which are
    // read from _sections.
    sortMessages();
    if (_messageTable)
        _messageTable->reloadData();
    _tableIsSelectable = true;
    if (_activityIndicator)
        _activityIndicator->stopAnimating();
}

void MailBoxViewController::sortMessages()
{
    // All three slots must exist before filing, since the result of sectionOfType is used as an
    // index without a range check and so has to be 0, 1 or 2.
    _sections.assign(3, {});
    // The mended fault: the personal mail types (0 to 4, also an entry restored from the save
    // store before its mail arrives) were filed into a third section that was never made.
    _titles = {Shell::localizedString("NEWS"), Shell::localizedString("NEW CONTENT"), Shell::localizedString("MAIL")};
    Game::InboxManager* inbox = mailScreens().inbox ? mailScreens().inbox() : nullptr;
    const int32_t count = inbox ? inbox->getNumEntries() : 0;
    for (int32_t i = 0; i < count; ++i)
        if (std::shared_ptr<Game::MailBoxEntry> entry = inbox->getEntryAt(i))
            _sections[Mail::sectionOfType(entry->header().mType)].push_back(std::move(entry));
    // Going from the back keeps the indices still to be visited valid while slots are erased, and
    // erasing from both vectors keeps titles beside their rows. With 2, 0 and 1 entries, slot 2
    // stays, slot 1 goes, slot 0 stays, leaving NEWS at 0 and MAIL at 1. Testing before the
    // decrement ends the loop at 0 without wrapping the unsigned index.
    for (size_t i = _sections.size(); i-- > 0;)
        if (_sections[i].empty())
        {
            _sections.erase(_sections.begin() + std::ptrdiff_t(i));
            _titles.erase(_titles.begin() + std::ptrdiff_t(i));
        }
}

void MailBoxViewController::goBack()
{
    Play::playMenu().playBackSound();
    if (Kit::NavigationController* navigation = navigationController())
        navigation->popViewController(true);
}

std::shared_ptr<Game::MailBoxEntry> MailBoxViewController::entryAt(Kit::IndexPath path) const
{
    // A path that no longer fits the current sections, for example after a rebuild made them
    // shorter, gives null, and both callers check for it.
    if (path.section < 0 || size_t(path.section) >= _sections.size())
        return nullptr;
    const auto& rows = _sections[size_t(path.section)];
    return path.row >= 0 && size_t(path.row) < rows.size() ? rows[size_t(path.row)] : nullptr;
}

std::shared_ptr<Kit::TableViewCell> MailBoxViewController::cellForRow(Kit::TableView& table, Kit::IndexPath path)
{
    std::shared_ptr<Kit::TableViewCell> cell = table.dequeueReusableCell(kCellNib);
    // Loading the nib with this screen as owner fills the _tvCell outlet; its tagged views are
    // then moved into a new SongSelectionCell. If the load fails, the error is printed and the row
    // stays without those views, and the tag lookups further down skip what they do not find.
    if (!cell)
    {
        Kit::NibContents contents;
        std::string error;
        if (!Kit::Nib::load(kCellNib, this, contents, error))
            Core::kqPrintf("ERROR:(%s) %s\n", className(), error.c_str());
        auto row = std::make_shared<Play::SongSelectionCell>(kCellNib);
        if (_tvCell)
        {
            row->setFrame(_tvCell->frame());
            for (int32_t tag : {kSenderTag, kSubjectTag, kDateTag, kUnreadTag})
                if (Kit::View* tagged = _tvCell->viewWithTag(tag))
                {
                    // The old parent may hold the only other reference, so this one keeps the view
                    // alive between leaving _tvCell and joining the row.
                    std::shared_ptr<Kit::View> moved = tagged->shared_from_this();
                    moved->removeFromSuperview();
                    row->addSubview(moved);
                }
        }
        row->selectedBackgroundColour = Kit::Colour::clear();
        // The template has lost its tagged views by now; the next new row gets a fresh one from
        // its own nib load.
        _tvCell.reset();
        cell = row;
    }
    const std::shared_ptr<Game::MailBoxEntry> entry = entryAt(path);
    if (!entry)
        return cell;
    auto text = [&cell](int32_t tag, const std::string& value) {
        if (auto* label = dynamic_cast<Kit::Label*>(cell->viewWithTag(tag)))
            label->setText(value);
    };
    text(kSenderTag, Mail::senderText(*entry));
    text(kSubjectTag, entry->subjectText());
    text(kDateTag, entry->date());
    if (auto* unread = dynamic_cast<Kit::Control*>(cell->viewWithTag(kUnreadTag)))
        unread->setEnabled(!entry->wasRead());
    return cell;
}

std::shared_ptr<Kit::View> MailBoxViewController::viewForHeader(int32_t section)
{
    if (section < 0 || size_t(section) >= _titles.size())
        return nullptr;
    Kit::NibContents contents;
    std::string error;
    if (!Kit::Nib::load(kHeaderNib, nullptr, contents, error) || contents.views.empty())
    {
        Core::kqPrintf("ERROR:(%s) %s\n", className(), error.c_str());
        return nullptr;
    }
    std::shared_ptr<Kit::View> header = contents.views.front();
    if (auto* label = dynamic_cast<Kit::Label*>(header->viewWithTag(1)))
    {
        label->setText(_titles[size_t(section)]);
        Kit::Rect frame = label->frame();
        // The huge width leaves the text unconstrained while measuring, and 4 is added as slack: a
        // title measuring 60 gets a label 64 wide. Origin and height stay as the nib set them.
        frame.size.width = label->sizeThatFits({99999, frame.size.height}).width + 4;
        label->setFrame(frame);
    }
    return header;
}

void MailBoxViewController::didSelectRow(Kit::TableView& table, Kit::IndexPath path)
{
    if (!_tableIsSelectable)
        return;
    Play::playMenu().playSelectSound();
    table.deselectRow(path, true);
    const std::shared_ptr<Game::MailBoxEntry> entry = entryAt(path);
    if (!entry)
        return;
    // Taken before the push, because the message screen marks the entry as read when it appears;
    // asked afterwards, a new message could already look read and would not be counted.
    const bool wasRead = entry->wasRead();
    auto message = std::make_shared<MailBoxViewMessageViewController>();
    message->setNibName(MailBoxViewMessageViewController::kNibName);
    message->setEntry(entry);
    // Has to be set before the push, since the message screen decides on its delete button while
    // loading its view.
    message->setCanDelete(!entry->isNews());
    if (Kit::NavigationController* navigation = navigationController())
        navigation->pushViewController(message, true);
    if (!wasRead)
        Mail::addToCounter(kMailReadCounter);
}

} // namespace Vyx::Online
