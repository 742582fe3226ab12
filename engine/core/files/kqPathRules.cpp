/*
 * Walks a name part by part, splitting at either kind of slash, and refuses the whole name at the
 * first bad part.
 */
#include "engine/core/files/kqPathRules.h"

#include <cstring>

namespace Vyx::Core
{

bool kqIsConfinedRelativePath(const char* name)
{
    if (!name || !name[0] || name[0] == '/' || name[0] == '\\' || strchr(name, ':'))
        return false;
    for (const char* p = name; *p;)
    {
        const char* end = strpbrk(p, "/\\");
        size_t n = end ? size_t(end - p) : strlen(p);
        // Only a whole part of two dots counts, so "a..b/c" passes.
        if (n == 2 && p[0] == '.' && p[1] == '.')
            return false;
        for (size_t i = 0; i < n; ++i)
            if (static_cast<unsigned char>(p[i]) < 0x20)
                return false;
        p += n;
        if (*p)
            ++p;
    }
    return true;
}

} // namespace Vyx::Core
