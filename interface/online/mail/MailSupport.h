#pragma once
// What the three mail screens share: the hand-over to the main thread, the filing of a mail
// type into its section, the sender's shown name and the profile's counters.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Vyx::Game {
class MailBoxEntry;
}

namespace Vyx::Online::Mail {

// Sections in the list's order before the empty ones go.
inline constexpr size_t kNewsSection = 0, kNewContentSection = 1, kMailSection = 2;
// Types 6 and 7 are new content; 0 to 4 personal mail; 5 and 8 and above news.
size_t sectionOfType(uint8_t type);
// "Tunelark" (localised) for news, else the entry's sender.
std::string senderText(const Game::MailBoxEntry& entry);
// Adds 1 to a general counter of the current profile (nothing without one).
void addToCounter(int32_t counter);
// The work on the main thread while the screen lives, waited for; a waiting game thread lets
// its pass go meanwhile.
void onMainAndWait(const std::shared_ptr<std::atomic<bool>>& alive, std::function<void()> work);

} // namespace Vyx::Online::Mail
