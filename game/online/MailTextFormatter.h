#pragma once
// Turns a localised subject or body template of a mail into the text shown: the player's name
// and ranks, the sender's name and ranks and the header's six arguments replace their
// placeholders (placeholders()). The template is read once, left to right; a replacement's
// own text is never read for placeholders again, so a name or argument another player chose
// cannot pull in other values. Templates are looked up only among the "Localizable" strings,
// and only by a plain key; a sender rank outside its instrument's list reads "?".
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "game/online/MailBoxEntry.h"

namespace Vyx::Game {

// What the formatter reads of the game; tests and benchmarks give their own.
class MailTextSource
{
public:
    virtual ~MailTextSource() = default;
    // The localised "Anonymous Rocker" for an anonymous account, else the account name.
    virtual std::string playerName() const = 0;
    // The index of the player's current rock rank on the instrument (0 guitar, 1 bass).
    virtual uint32_t playerRankIndex(int32_t instrument) const = 0;
    // The rank at that index of the instrument's list: false when the list has none there.
    virtual bool rockRank(int32_t instrument, uint32_t index, int32_t& number, std::string& title) const = 0;
    // The localised text of a key; false when none is bound.
    virtual bool localized(std::string_view key, std::string& text) const = 0;
};

// The game's: the account credentials, the rock-rank manager and the "Localizable" handles.
class GameMailTextSource : public MailTextSource
{
public:
    static const GameMailTextSource& instance();
    std::string playerName() const override;
    uint32_t playerRankIndex(int32_t instrument) const override;
    bool rockRank(int32_t instrument, uint32_t index, int32_t& number, std::string& title) const override;
    bool localized(std::string_view key, std::string& text) const override;
};

class MailTextFormatter
{
public:
    static constexpr size_t kPlaceholderCount = 16;
    static constexpr const char* kAnonymousKey = "Anonymous Rocker";
    // In the order the replacements are defined: the player's name, guitar and bass ranks,
    // the sender's, then "%ARG.0" to "%ARG.5".
    static const std::array<std::string_view, kPlaceholderCount>& placeholders();

    // Null source: the game's.
    explicit MailTextFormatter(std::shared_ptr<MailBoxEntry> entry = {}, const MailTextSource* source = nullptr);

    const std::shared_ptr<MailBoxEntry>& entry() const { return _entry; }
    void setEntry(std::shared_ptr<MailBoxEntry> entry) { _entry = std::move(entry); }

    // The template with its placeholders replaced; none without an entry.
    std::optional<std::string> stringFromString(std::string_view text) const;
    std::optional<std::string> stringForObjectValue(std::string_view text) const { return stringFromString(text); }
    // The localised template of the header's body or subject key, formatted. None without an
    // entry or when the key is not plain; an unbound plain key stands for itself.
    std::optional<std::string> stringFromBody() const;
    std::optional<std::string> stringFromSubject() const;

    // A key the localisation may be asked for: 1 to 63 letters, digits and underscores.
    static bool isPlainKey(std::string_view key);
    // The localised text of a plain key (the key itself when unbound); none for another key.
    static std::optional<std::string> localizedKey(const MailTextSource& source, std::string_view key);

private:
    std::optional<std::string> formatKey(const std::string& key) const;
    std::string value(size_t placeholder, const MailHeader& header, const std::string& sender) const;

    std::shared_ptr<MailBoxEntry> _entry;
    const MailTextSource* _source;
};

} // namespace Vyx::Game
