// tunelark classes: the classes the program links, listed as the engine tool lists them, with
// the game's own library after them; its messages and usage are tunelark's.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/Programs.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqCore.h"
#include "game/core/GameRegistration.h"
#include "game/data/GameEnums.h"
#include "tools/kq/kqCommands.h"

namespace Vyx::App {

namespace {

// The game's classes in catalogue order (their fields are listed with the tool's other
// registered classes) and its enumerations with their values.
void listGameLibrary(FILE* out)
{
    int32_t classCount = 0, enumCount = 0;
    const Game::GameClassGetter* classes = Game::getGameClassOrder(&classCount);
    const Core::kqMetaEnumGetter* enums = Game::Data::getGameEnumOrder(&enumCount);
    fprintf(out, "library Game: %d classes, %d enumerations\n", classCount, enumCount);
    for (int32_t i = 0; i < classCount; ++i)
        if (Core::kqMetaObject* meta = classes[i]())
            fprintf(out, "class %s : %s\n", meta->getName(), meta->_parent ? meta->_parent->getName() : "-");
    for (int32_t i = 0; i < enumCount; ++i)
        if (Core::kqMetaEnum* e = enums[i]())
        {
            fprintf(out, "enum %s", e->_name.c_str() ? e->_name.c_str() : "?");
            for (int32_t v = 0; v < e->getCount(); ++v)
            {
                const char* name = e->getValueName(v).c_str();
                fprintf(out, "%s%s=%d", v ? " " : ": ", name ? name : "?", e->getValue(v));
            }
            fprintf(out, "\n");
        }
}

// What the tool's command wrote to err, with tunelark's name in place of the tool's.
void passOnErrors(const std::string& text)
{
    const std::string tool = "kq classes:";
    size_t at = 0;
    while (at < text.size())
    {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(at, end - at);
        if (line.compare(0, tool.size(), tool) == 0)
            line = "tunelark classes:" + line.substr(tool.size());
        fputs(line.c_str(), stderr);
        at = end;
    }
}

} // namespace

int listClasses(int argc, char** argv)
{
    bool all = false;
    for (int i = 2; i < argc; ++i)
    {
        if (strcmp(argv[i], "--all") == 0)
            all = true;
        else if (argv[i][0] == '-' || !argv[i][0])
            return usageError(Command::kClasses, std::string(argv[i][0] ? "unknown option '" : "an empty name '") +
                                                     argv[i] + "'");
    }
    // The game's own classes join what the tool lists; with --all its enumerations follow.
    // They register inside a Core run, so their meta data goes with it.
    Core::kqCoreRegister(Core::kqCoreHeaderVersion);
    Game::registerGameClasses();
    std::vector<const char*> args{"kq"};
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    char* errors = nullptr;
    size_t size = 0;
    FILE* err = open_memstream(&errors, &size);
    int status = Tools::runKq(int(args.size()), args.data(), stdout, err ? err : stderr);
    if (err)
    {
        fclose(err);
        passOnErrors(std::string(errors ? errors : "", size));
        free(errors);
    }
    if (status == 0 && all && argc == 3)
        listGameLibrary(stdout);
    Core::kqCoreUnregister();
    return status;
}

} // namespace Vyx::App
