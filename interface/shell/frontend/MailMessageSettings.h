#pragma once
// What a mail message screen made by class name takes before its push: its inbox entry and
// whether it offers the delete button (the main menu's ticker; the online screens build it).
#include <memory>

namespace Vyx::Game {
class MailBoxEntry;
}

namespace Vyx::Shell {

class MailMessageSettings
{
public:
    virtual ~MailMessageSettings() = default;
    virtual void setEntry(std::shared_ptr<Game::MailBoxEntry> entry) = 0;
    virtual void setCanDelete(bool on) = 0;
};

} // namespace Vyx::Shell
