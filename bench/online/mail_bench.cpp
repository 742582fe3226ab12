// The mail formatter's speed goal: a brag body with every placeholder, formatted through
// MailTextFormatter, against the same replacements done with std::string find and replace in
// the placeholders' order (the plain way, which also re-reads replaced text).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/online/MailTextFormatter.h"
#include "game/online/tests/support_mail.h"

namespace {

using namespace Vyx::Game;

// Uses 16 different placeholders. %P.NAME, %S.NAME, %ARG.0 and %ARG.1 occur more than once, so a
// replacement has to go on past the first match.
const char* const kBody =
    "Hey %P.NAME (%P.RANKNAME.GUITAR, rank %P.RANK.GUITAR on guitar, %P.RANKNAME.BASS rank %P.RANK.BASS on bass)! "
    "%S.NAME, the %S.RANKNAME.GUITAR (rank %S.RANK.GUITAR) and %S.RANKNAME.BASS (%S.RANK.BASS) just scored %ARG.0 "
    "on %ARG.1 by %ARG.2 on %ARG.3 with %ARG.4 stars and a streak of %ARG.5. Can you beat %S.NAME's %ARG.0 on "
    "%ARG.1? Open the song list and show %S.NAME what %P.NAME can do.";

// One entry feeds both benchmarks, so they substitute the same sender, ranks and arguments. The
// body named in the header is not what gets formatted; both work on kBody.
std::shared_ptr<MailBoxEntry> benchEntry()
{
    MailHeader h = MailHeader::make(MAIL_HIGH_SCORE, "MailSubject_HighScore", "MailBody_HighScore");
    // Indexed by instrument, 0 for guitar and 1 for bass, as the rank lookups below use them.
    h.mSenderRanks[0] = 2;
    h.mSenderRanks[1] = 1;
    const char* const args[] = {"123,456", "Fret Runner", "The Open Strings", "Expert", "5", "412"};
    // The position in the array is the placeholder's number: args[4], "5", fills the stars at
    // %ARG.4 and args[5], "412", the streak at %ARG.5.
    for (int i = 0; i < 6; ++i)
        h.setArg(i, args[i]);
    auto e = std::make_shared<MailBoxEntry>();
    e->setHeader(h);
    e->setSender("RivalPlayer");
    return e;
}

void BM_MailFormat_Body(benchmark::State& state)
{
    mailtest::FakeMailText text;
    // Built once outside the loop, so only the formatting call is timed. It is given the address
    // of text, which is declared first and so outlives it.
    const MailTextFormatter formatter(benchEntry(), &text);
    for (auto _ : state)
        benchmark::DoNotOptimize(formatter.stringFromString(kBody));
}
BENCHMARK(BM_MailFormat_Body);

// The same values, taken from the same source and entry each time, replaced one placeholder
// after the other.
void BM_StdStringReplace_Body(benchmark::State& state)
{
    mailtest::FakeMailText text;
    const std::shared_ptr<MailBoxEntry> entry = benchEntry();
    // Gives either the rank's title or its number as text, both from one lookup, and "?" when the
    // lookup fails, so a missing rank still yields a value to insert.
    auto rank = [&](int instrument, uint32_t index, bool title) {
        int32_t number = 0;
        std::string name;
        if (!text.rockRank(instrument, index, number, name))
            return std::string("?");
        return title ? name : std::to_string(number);
    };
    for (auto _ : state)
    {
        const MailHeader h = entry->header();
        // Rebuilt in every iteration, so fetching the values is timed along with the replacing.
        // The order of the rows does not affect which placeholder matches: %P.RANK.GUITAR is no
        // prefix of %P.RANKNAME.GUITAR, since they differ right after RANK.
        const std::pair<const char*, std::string> values[] = {
            {"%P.NAME", text.playerName()},
            {"%P.RANK.GUITAR", rank(0, text.playerRankIndex(0), false)},
            {"%P.RANKNAME.GUITAR", rank(0, text.playerRankIndex(0), true)},
            {"%P.RANK.BASS", rank(1, text.playerRankIndex(1), false)},
            {"%P.RANKNAME.BASS", rank(1, text.playerRankIndex(1), true)},
            {"%S.NAME", entry->sender()},
            {"%S.RANK.GUITAR", rank(0, h.mSenderRanks[0], false)},
            {"%S.RANKNAME.GUITAR", rank(0, h.mSenderRanks[0], true)},
            {"%S.RANK.BASS", rank(1, h.mSenderRanks[1], false)},
            {"%S.RANKNAME.BASS", rank(1, h.mSenderRanks[1], true)},
            {"%ARG.0", h.arg(0)}, {"%ARG.1", h.arg(1)}, {"%ARG.2", h.arg(2)},
            {"%ARG.3", h.arg(3)}, {"%ARG.4", h.arg(4)}, {"%ARG.5", h.arg(5)},
        };
        // The replacements edit the string in place, so each iteration needs its own copy of the
        // template.
        std::string out = kBody;
        for (const auto& [key, value] : values)
        {
            const std::string placeholder = key;
            // The search resumes behind the inserted value: when "RivalPlayer" replaces %S.NAME,
            // it goes on 11 characters after the match. A value containing its own placeholder
            // therefore cannot loop forever, though later rows do scan the inserted text.
            for (size_t at = out.find(placeholder); at != std::string::npos; at = out.find(placeholder, at + value.size()))
                out.replace(at, placeholder.size(), value);
        }
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_StdStringReplace_Body);

} // namespace
