/*
 * Looks texts up in a bundle and puts one localised argument into a localised format. The
 * overloads without a bundle pass the main one on. localizedFormat fetches both texts, lets
 * expandOneArgument scan the format once, and falls back to the raw format when that fails.
 */
#include "interface/shell/Localization.h"

#include "engine/core/system/kqReportHandler.h"
#include "interface/kit/foundation/Bundle.h"
#include "interface/kit/foundation/UserDefaults.h"

namespace Vyx::Shell {

std::string localizedString(Kit::Bundle& bundle, const std::string& key) { return bundle.localizedString(key); }

std::string localizedString(const std::string& key) { return localizedString(Kit::Bundle::main(), key); }

bool expandOneArgument(const std::string& format, const std::string& argument, std::string& out)
{
    std::string result;
    int used = 0;
    for (size_t i = 0; i < format.size(); ++i)
    {
        if (format[i] != '%')
        {
            result += format[i];
            continue;
        }
        // A lone % at the end yields '\0', which matches no case and fails. "%@: 100%%" with
        // "Gold" gives "Gold: 100%".
        const char next = i + 1 < format.size() ? format[i + 1] : '\0';
        if (next == '%')
            result += '%';
        else if ((next == '@' || next == 's') && used++ == 0)
            result += argument;
        else
            return false;
        // Steps over the conversion's second character; the loop steps over the %.
        ++i;
    }
    // Written only on success, so a failure leaves the caller's string untouched.
    out = std::move(result);
    return true;
}

std::string localizedFormat(Kit::Bundle& bundle, const std::string& formatKey, const std::string& argumentKey)
{
    const std::string format = bundle.localizedString(formatKey);
    std::string out;
    if (expandOneArgument(format, bundle.localizedString(argumentKey), out))
        return out;
    Core::kqPrintf("ERROR:(Localization) the format of \"%s\" takes not one %%@ or %%s: \"%s\"\n", formatKey.c_str(),
                   format.c_str());
    return format;
}

std::string localizedFormat(const std::string& formatKey, const std::string& argumentKey)
{
    return localizedFormat(Kit::Bundle::main(), formatKey, argumentKey);
}

std::string preferredLanguage(const Kit::UserDefaults& defaults)
{
    const std::vector<std::string> languages = defaults.list("AppleLanguages");
    return languages.empty() ? std::string("en") : languages.front();
}

} // namespace Vyx::Shell
