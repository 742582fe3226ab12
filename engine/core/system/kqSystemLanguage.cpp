/*
 * Reads the locale variables in order, cuts the language part off the first one that is set and
 * looks it up in a table indexed by enum value.
 */
#include "engine/core/system/kqSystemLanguage.h"

#include <cstdlib>
#include <cstring>

namespace Vyx::Core {

namespace {
// The index becomes the enum value, so the order must follow KQ_CORE_LANGUAGE; the assertion
// checks the count alone.
const char* const kCodes[] = {"ar", "bg", "zh", "cs", "da", "nl", "en", "fi", "fr", "de", "el", "he",
                              "hi", "hu", "it", "ja", "ko", "no", "pl", "pt", "ru", "es", "sv"};
static_assert(KQ_ARRAY_COUNT(kCodes) == KQ_CORE_LANGUAGE_SWEDISH + 1, "one code per language");
} // namespace

KQ_CORE_LANGUAGE kqLanguageFromCode(const char* code)
{
    for (int i = 0; code && i < int(KQ_ARRAY_COUNT(kCodes)); ++i)
        if (strcmp(code, kCodes[i]) == 0)
            return KQ_CORE_LANGUAGE(i);
    return KQ_CORE_LANGUAGE_ENGLISH;
}

KQ_CORE_LANGUAGE getSystemLanguage()
{
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    const char* locale = nullptr;
    for (const char* name : names)
    {
        const char* value = getenv(name);
        // An empty variable counts as unset and the next name is tried.
        if (value && *value)
        {
            locale = value;
            break;
        }
    }
    if (!locale)
        return KQ_CORE_LANGUAGE_ENGLISH;
    // "pt_BR.UTF-8" -> "pt"; "C" and "POSIX" are English.
    char code[16];
    size_t n = strcspn(locale, "_.@");
    // One byte stays free for the terminator, so 15 characters is the limit.
    if (n >= sizeof code)
        return KQ_CORE_LANGUAGE_ENGLISH;
    memcpy(code, locale, n);
    code[n] = '\0';
    return kqLanguageFromCode(code);
}

} // namespace Vyx::Core
