/*
 * Finds HUD strings by key and writes numbers or text through them. Each of the two writing
 * functions passes its format through hudFormatAccepts first; one that fails is reported by refuse
 * and replaced by the caller's fallback, which must itself hold the expected conversions.
 */
#include "game/play/HudText.h"

#include <cstdio>
#include <cstring>
#include <set>

#include "engine/core/strings/kqHandle.h"
#include "game/core/GameLog.h"
#include "game/data/TextData.h"

namespace Vyx::Game {

const char* hudLocalizedString(const char* key)
{
    if (!key || !*key)
        return nullptr;
    Core::kqHandle h(Core::kqHandleName(Core::kqName("Localizable"), Core::kqName(key)));
    Core::kqObject* o = h.getObject();
    if (!o || !o->isOfType(Data::LocalizedString::getClassMetaSafe()))
        return nullptr;
    // The text belongs to the string object, so the pointer is good only while that object lives
    // and its _value stays unchanged.
    return static_cast<Data::LocalizedString*>(o)->_value.c_str();
}

bool hudFormatAccepts(const char* format, const char* conversions)
{
    if (!format || !conversions)
        return false;
    const char* want = conversions;
    for (const char* p = format; *p; ++p)
    {
        if (*p != '%')
            continue;
        // After a lone % at the end, p stands on the terminator; the test below rejects it before
        // the loop can step past the end.
        ++p;
        if (*p == '%')
            continue;
        // Only the bare conversions: no flags, widths, precisions, lengths or positions.
        if ((*p != 'd' && *p != 's') || *want != *p)
            return false;
        ++want;
    }
    // For "dd", "%d/%d" uses up both letters and passes, while a single %d leaves one over and
    // fails.
    return *want == '\0';
}

namespace {

void refuse(const char* key, const char* format, const char* conversions)
{
    static std::set<std::string> told;
    const std::string k = key ? key : "";
    if (told.insert(k).second)
        VQ_ERROR("HUD", "the localised format of '%s' (\"%.60s\") does not hold exactly the conversions %s; the "
                        "built-in text stands in",
                 k.c_str(), format ? format : "", conversions);
}

} // namespace

void hudFormatInts(char* out, size_t size, const char* format, const char* fallback, int32_t a, int32_t b,
                   const char* key)
{
    if (!out || size == 0)
        return;
    if (!hudFormatAccepts(format, "dd"))
    {
        // A null format only means that no text was found, so the fallback is used without a
        // report.
        if (format)
            refuse(key, format, "%d %d");
        format = fallback;
    }
    std::snprintf(out, size, format, int(a), int(b));
}

void hudFormatText(char* out, size_t size, const char* format, const char* fallback, const char* text,
                   const char* key)
{
    if (!out || size == 0)
        return;
    if (!hudFormatAccepts(format, "s"))
    {
        if (format)
            refuse(key, format, "%s");
        format = fallback;
    }
    std::snprintf(out, size, format, text ? text : "");
}

} // namespace Vyx::Game
