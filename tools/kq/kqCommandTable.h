#pragma once
// One entry per kq command. Each command lives in its own kq*Command.cpp and adds its
// entry with KQ_TOOL_COMMAND; the dispatcher lists them sorted by name.
#include <cstdio>

namespace Vyx::Tools {

using kqCommandFunction = int (*)(int argc, const char* const* argv, FILE* out, FILE* err);

struct kqCommandEntry
{
    const char* name;
    const char* synopsis; // "info [--config FILE]"
    const char* summary;  // one line for the usage text
    kqCommandFunction run;
    kqCommandEntry* next;
};

// Adds an entry at static initialisation; returns a value only so it can initialise a static.
int kqAddCommand(kqCommandEntry* entry);

// Prints the running command's usage line (else the tool's) to err and returns kExitUsage.
int kqUsage(FILE* err);

// A plug-in's classes: a library linked into the tool after the engine's (the game's) adds
// its registration with KQ_TOOL_CLASSES, and files that name its classes can be read.
struct kqClassLibraryEntry
{
    const char* name;
    void (*registerAll)();
    kqClassLibraryEntry* next;
};

int kqAddClassLibrary(kqClassLibraryEntry* entry);

} // namespace Vyx::Tools

#define KQ_TOOL_CLASSES(ID, NAME, FN)                                                                         \
    namespace {                                                                                              \
    ::Vyx::Tools::kqClassLibraryEntry ID##Classes{NAME, FN, nullptr};                                        \
    [[maybe_unused]] const int ID##ClassesAdded = ::Vyx::Tools::kqAddClassLibrary(&ID##Classes);             \
    }

#define KQ_TOOL_COMMAND(ID, NAME, SYNOPSIS, SUMMARY, FN)                                                     \
    namespace {                                                                                              \
    ::Vyx::Tools::kqCommandEntry ID##Entry{NAME, SYNOPSIS, SUMMARY, FN, nullptr};                            \
    [[maybe_unused]] const int ID##Added = ::Vyx::Tools::kqAddCommand(&ID##Entry);                           \
    }
