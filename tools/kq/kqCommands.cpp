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

namespace {

// The command being run: its usage is what a mistake in its arguments prints.
kqCommandEntry* gRunning = nullptr;

void listCommands(FILE* to)
{
    fputs("usage: kq <command> [options]\ncommands:\n", to);
    // The summaries start in one column past the longest synopsis.
    int width = 0;
    for (kqCommandEntry* e = head(); e; e = e->next)
        width = std::max(width, int(strlen(e->synopsis)));
    for (kqCommandEntry* e = head(); e; e = e->next)
        fprintf(to, "  %-*s  %s\n", width, e->synopsis, e->summary);
}

void commandUsage(FILE* to, const kqCommandEntry* e)
{
    fprintf(to, "usage: kq %s\n", e->synopsis);
}

} // namespace

int kqUsage(FILE* err)
{
    if (gRunning)
        commandUsage(err, gRunning);
    else
        fputs("usage: kq <command> [options] ('kq --help' lists the commands)\n", err);
    return kExitUsage;
}

namespace {

bool isHelp(const char* arg)
{
    return strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0;
}

int runCommand(int argc, const char* const* argv, FILE* out, FILE* err)
{
    if (argc < 2)
    {
        listCommands(err);
        return kExitUsage;
    }
    const char* command = argv[1];
    if (isHelp(command))
    {
        listCommands(out);
        return kExitOk;
    }
    for (kqCommandEntry* e = head(); e; e = e->next)
        if (strcmp(command, e->name) == 0)
        {
            // "kq COMMAND --help" anywhere among its arguments: that command's usage and summary.
            for (int i = 2; i < argc; ++i)
                if (isHelp(argv[i]))
                {
                    commandUsage(out, e);
                    fprintf(out, "  %s\n", e->summary);
                    return kExitOk;
                }
            gRunning = e;
            int code = e->run(argc - 2, argv + 2, out, err);
            gRunning = nullptr;
            return code;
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
