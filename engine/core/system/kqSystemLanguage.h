#pragma once
// The language of the current locale (LC_ALL, then LC_MESSAGES, then LANG; "en" when none
// or for the C and POSIX locales) as a KQ_CORE_LANGUAGE value.
#include "engine/core/base/kqBase.h"

namespace Vyx::Core {

enum KQ_CORE_LANGUAGE : int
{
    KQ_CORE_LANGUAGE_ARABIC = 0,
    KQ_CORE_LANGUAGE_BULGARIAN,
    KQ_CORE_LANGUAGE_CHINESE,
    KQ_CORE_LANGUAGE_CZECH,
    KQ_CORE_LANGUAGE_DANISH,
    KQ_CORE_LANGUAGE_DUTCH,
    KQ_CORE_LANGUAGE_ENGLISH,
    KQ_CORE_LANGUAGE_FINNISH,
    KQ_CORE_LANGUAGE_FRENCH,
    KQ_CORE_LANGUAGE_GERMAN,
    KQ_CORE_LANGUAGE_GREEK,
    KQ_CORE_LANGUAGE_HEBREW,
    KQ_CORE_LANGUAGE_HINDI,
    KQ_CORE_LANGUAGE_HUNGARIAN,
    KQ_CORE_LANGUAGE_ITALIAN,
    KQ_CORE_LANGUAGE_JAPANESE,
    KQ_CORE_LANGUAGE_KOREAN,
    KQ_CORE_LANGUAGE_NORWEGIAN,
    KQ_CORE_LANGUAGE_POLISH,
    KQ_CORE_LANGUAGE_PORTUGUESE,
    KQ_CORE_LANGUAGE_RUSSIAN,
    KQ_CORE_LANGUAGE_SPANISH,
    KQ_CORE_LANGUAGE_SWEDISH,
};

KQ_CORE_LANGUAGE getSystemLanguage();
// The value of a two-letter code, compared exactly; any other code is English.
KQ_CORE_LANGUAGE kqLanguageFromCode(const char* code);

} // namespace Vyx::Core
