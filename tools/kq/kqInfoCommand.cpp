// kq info: register the engine Core, print what it has and unregister it.
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/core/text/kqRegistryList.h"
#include "tools/kq/kqCommandTable.h"
#include "tools/kq/kqCommands.h"
#include "tools/kq/kqObjectFileCommands.h"

namespace Vyx::Tools
{

using namespace Vyx::Core;

namespace
{

// Reports while the tool listens: the first error names a bad file, leak lines are kept.
struct Listener
{
    // The list is static because the output function is a plain function pointer that carries no
    // object. It outlives each Listener, so its lines stay until the next Listener clears them.
    static std::vector<std::string>& lines()
    {
        static std::vector<std::string> kept;
        return kept;
    }
    static int keep(int severity, const char* text)
    {
        // Lower numbers are graver, so warnings and errors are kept and the rest is dropped.
        if (severity <= kWarning)
            lines().push_back(text);
        return 0;
    }
    Listener()
    {
        // Cleared before the hook is set, so a scope sees just its own reports. Scopes must not
        // nest: the inner one would wipe the outer one's lines, and its end would remove the hook
        // for both.
        lines().clear();
        kqReportHandler::setOutputFunction(&keep);
    }
    ~Listener() { kqReportHandler::setOutputFunction(nullptr); }
};

// Only the end is stripped; newlines inside become spaces, so a report of several lines prints as
// one.
std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    for (char& c : text)
        if (c == '\n')
            c = ' ';
    return text;
}

// A report about the configuration as the user reads it: the severity the line already
// stands for is dropped and the file is named as given, not by its engine path.
std::string aboutConfiguration(std::string text, const std::string& enginePath, const char* path)
{
    text = trimmed(text);
    // At most one prefix goes, and only from the very start: "ERROR: WARNING: x" becomes "WARNING:
    // x".
    for (const char* severity : {"INTERNAL ERROR: ", "ERROR: ", "WARNING: "})
        if (text.rfind(severity, 0) == 0)
        {
            text.erase(0, strlen(severity));
            break;
        }
    // The search resumes after the inserted path. A given path that itself contains the engine
    // path would otherwise be matched again without end.
    for (size_t at = text.find(enginePath); at != std::string::npos; at = text.find(enginePath, at + strlen(path)))
        text.replace(at, enginePath.size(), path);
    return kqEscaped(text);
}

// A configuration file must read and parse before the Core starts over it.
bool checkConfiguration(const char* path, const char* enginePath, FILE* err)
{
    // Listening starts before the load because the first report kept becomes the reason. The probe
    // is dropped on return; the Core is later given the file's name, not this registry.
    Listener listener;
    kqRegistry probe;
    if (probe.load(enginePath) == kSuccess)
        return true;
    std::string reason =
        Listener::lines().empty() ? "cannot be read" : aboutConfiguration(Listener::lines().front(), enginePath, path);
    fprintf(err, "kq info: %s: %s\n", kqEscaped(path).c_str(), reason.c_str());
    return false;
}

void printBanner(FILE* out)
{
    const char* banner = kqCoreGetVersionBanner();
    while (*banner == '\n')
        ++banner;
    fprintf(out, "%s", banner);
}

void printPools(FILE* out)
{
    // Without a context only the heading is printed. Empty slots are skipped but still counted by
    // i, so the number shown is the pool's place in the table.
    kqMemoryContext* context = kqMemoryContext::get();
    fprintf(out, "memory pools:\n");
    for (int i = 0; context && i < context->getPoolTableSize(); ++i)
    {
        kqMemoryPool* pool = context->getMemoryPool(i);
        if (!pool)
            continue;
        const char* name = pool->getName();
        fprintf(out, "  [%d] %-12s %u block(s), %u bytes in use", i, name && *name ? name : "(unnamed)",
                pool->getBlocksAllocated(), pool->getTotalAllocated());
        if (pool->getSize())
            fprintf(out, " of %zu", pool->getSize());
        fprintf(out, "\n");
    }
}

void printDevices(FILE* out)
{
    kqFileContext* files = kqFileContext::getInstanceIfCreated();
    fprintf(out, "devices:\n");
    for (int i = 0; files && i < files->getDeviceCount(); ++i)
        if (kqStorageDevice* device = files->getDevice(i))
            fprintf(out, "  %-10s %s\n", device->getName(), device->getNativePath());
}

void printSettings(FILE* out)
{
    kqRegistry* registry = kqCoreGetRegistry();
    fprintf(out, "settings:\n");
    if (!registry)
        return;
    for (const char* section : {"Core", "Core/VirtualDevices"})
    {
        kqInterimStringList names;
        registry->getStringList(section, names);
        for (const kqStringRef& name : names)
        {
            // A name N under Core/VirtualDevices gives "Core/VirtualDevices/@N", cut if it would
            // pass the buffer. The value starts empty, so it prints as blank when the lookup
            // writes nothing.
            char path[kqRegistry::kPathCapacity];
            snprintf(path, sizeof path, "%s/@%s", section, name.c_str());
            char value[kqRegistry::kPathCapacity] = "";
            registry->getValueText(path, value, sizeof value);
            fprintf(out, "  %s = %s\n", path, value);
        }
    }
}

int commandInfo(int argc, const char* const* argv, FILE* out, FILE* err)
{
    const char* config = nullptr;
    for (int i = 0; i < argc; ++i)
    {
        const char* problem = nullptr;
        if (strcmp(argv[i], "--config") == 0)
        {
            if (config)
                problem = "--config given twice";
            else if (i + 1 == argc)
                problem = "--config needs FILE";
            else
            {
                // Steps over FILE as well: with "--config a.ini", i goes from 0 to 1 here and the
                // loop ends at 2. FILE is taken as it stands, even if it begins with a dash.
                config = argv[++i];
                continue;
            }
            fprintf(err, "kq info: %s\n", problem);
        }
        else
            fprintf(err, "kq info: %s '%s'\n", argv[i][0] == '-' ? "unknown option" : "unexpected argument",
                    kqEscaped(argv[i]).c_str());
        return kqUsage(err);
    }
    // The engine reads files under its device roots: the configuration's folder serves as
    // the application folder and the file is named through the host device.
    std::string enginePath;
    if (config)
    {
        std::string folder, name;
        // The first reason found wins. kqWhyNotAFile returns empty for a file that does not exist,
        // hence the access test further down; the split also fills folder and name for the steps
        // after it.
        std::string why = kqWhyNotAFile(config);
        if (why.empty() && !kqSplitNativePath(config, folder, name))
            why = "not a file name";
        if (why.empty() && access(config, F_OK) != 0)
            why = "no such file";
        if (!why.empty())
        {
            fprintf(err, "kq info: %s: %s\n", kqEscaped(config).c_str(), why.c_str());
            return kExitFailure;
        }
        kqFileContext::destroyInstance();
        kqSetFileAppFolder(folder.c_str());
        // For /etc/kq/a.ini the application folder is /etc/kq and the engine path is
        // "host:/a.ini".
        enginePath = "host:/" + name;
        if (!checkConfiguration(config, enginePath.c_str(), err))
        {
            // The Core is not registered yet, so only the file context and the folder are undone.
            kqFileContext::destroyInstance();
            kqSetFileAppFolder(nullptr);
            return kExitFailure;
        }
    }

    // The Core is handed a pointer into enginePath, so that string must stay unchanged until the
    // pointer is reset to null, which both later exits do after unregistering.
    kqGetCoreStartupInputs().configurationFile = config ? enginePath.c_str() : nullptr;
    std::string notTaken;
    {
        // The Core only warns when it cannot take the configuration or part of it (too large
        // for its pool, a device no one serves): for the tool that is the failure it was
        // asked to show.
        Listener listener;
        kqCoreRegister(kqCoreHeaderVersion);
        // With a configuration, a warning or error kept during startup fails the command. The
        // first line gives the reason, but a later one quoting the engine path replaces it: a
        // device warning followed by a line with "host:/a.ini" in quotes ends as "the
        // configuration was not read".
        for (const std::string& line : config ? Listener::lines() : std::vector<std::string>{})
            if (notTaken.empty() || line.find("\"" + enginePath + "\"") != std::string::npos)
                notTaken = line.find("\"" + enginePath + "\"") != std::string::npos
                               ? "the configuration was not read"
                               : aboutConfiguration(line, enginePath, config);
        // Without a configuration the same reports are only passed on to err, and the command
        // continues.
        if (!config)
            for (const std::string& line : Listener::lines())
                fprintf(err, "kq info: %s\n", kqEscaped(trimmed(line)).c_str());
    }
    if (!notTaken.empty())
    {
        kqCoreUnregister();
        kqGetCoreStartupInputs().configurationFile = nullptr;
        kqFileContext::destroyInstance();
        kqSetFileAppFolder(nullptr);
        fprintf(err, "kq info: %s: %s\n", kqEscaped(config).c_str(), notTaken.c_str());
        return kExitFailure;
    }
    // Everything printed from here reads live engine state, so it has to come before
    // kqCoreUnregister.
    printBanner(out);
    fprintf(out, "classes: %d\n", kqCoreGetMetaObjectCount());
    printPools(out);
    printDevices(out);
    printSettings(out);
    {
        // The memory context's leak report comes while the Core goes.
        Listener listener;
        kqCoreUnregister();
        kqGetCoreStartupInputs().configurationFile = nullptr;
        if (config)
        {
            kqFileContext::destroyInstance();
            kqSetFileAppFolder(nullptr);
        }
        int leaks = 0;
        // Each kept line is printed with its own line ending, but only those containing "still
        // allocated" count as leaks. Another warning can therefore appear above "leaks: none", and
        // leaks do not change the exit code.
        for (const std::string& line : Listener::lines())
        {
            fprintf(out, "%s", line.c_str());
            leaks += line.find("still allocated") != std::string::npos;
        }
        if (leaks == 0)
            fprintf(out, "leaks: none\n");
    }
    return kExitOk;
}

} // namespace

} // namespace Vyx::Tools

// Placed outside the namespaces, so the function is named in full; its unnamed namespace needs no
// mention in that name.
KQ_TOOL_COMMAND(info, "info", "info [--config FILE]",
                "register the engine Core, print what it has and unregister it", &Vyx::Tools::commandInfo)
