#include "tools/kq/kqCommands.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/kq/kqCommandTable.h"
#include "tools/kq/kqObjectFileCommands.h"

namespace Vyx::Tools {

namespace {

kqCommandEntry*& head()
{
    static kqCommandEntry* first = nullptr;
    return first;
}

} // namespace

int kqAddCommand(kqCommandEntry* entry)
{
    // Sorted insertion keeps the usage text stable whatever the link order.
    kqCommandEntry** at = &head();
    while (*at && strcmp((*at)->name, entry->name) < 0)
        at = &(*at)->next;
    entry->next = *at;
    *at = entry;
    return 0;
}

int kqUsage(FILE* err)
{
    fputs("usage: kq <command> [options]\ncommands:\n", err);
    // The summaries start in one column past the longest synopsis.
    int width = 0;
    for (kqCommandEntry* e = head(); e; e = e->next)
        width = std::max(width, int(strlen(e->synopsis)));
    for (kqCommandEntry* e = head(); e; e = e->next)
        fprintf(err, "  %-*s  %s\n", width, e->synopsis, e->summary);
    return kExitUsage;
}

namespace {

int runCommand(int argc, const char* const* argv, FILE* out, FILE* err)
{
    if (argc < 2)
        return kqUsage(err);
    const char* command = argv[1];
    for (kqCommandEntry* e = head(); e; e = e->next)
        if (strcmp(command, e->name) == 0)
            return e->run(argc - 2, argv + 2, out, err);
    if (strcmp(command, "--help") == 0 || strcmp(command, "-h") == 0)
    {
        kqUsage(out);
        return kExitOk;
    }
    fprintf(err, "kq: unknown command '%s'\n", kqEscaped(command).c_str());
    return kqUsage(err);
}

} // namespace

int runKq(int argc, const char* const* argv, FILE* out, FILE* err)
{
    int code = runCommand(argc, argv, out, err);
    // What was printed but never reached its reader (a full disk, a closed pipe) is a failure.
    if (fflush(out) != 0 || ferror(out))
    {
        fprintf(err, "kq: standard output cannot be written: %s\n", strerror(errno));
        return kExitFailure;
    }
    return code;
}

} // namespace Vyx::Tools
