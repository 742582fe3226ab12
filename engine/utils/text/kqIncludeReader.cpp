/*
 * Expands include lines depth first into one string buffer. readTextWithIncludes compiles the
 * pattern and sets the top path once; expand then calls itself for nested files, with an Expansion
 * carrying the buffer, the pattern, the path and the names already taken. Other lines are copied
 * as read. A file that cannot be opened adds no text and raises no warning here.
 */
#include "engine/utils/text/kqIncludeReader.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/files/kqFile.h"
#include "engine/core/files/kqFilePath.h"
#include "engine/core/files/kqPathRules.h"
#include "engine/core/object/kqObjectMemory.h"
#include "engine/core/strings/kqStringBuffer.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/text/kqRegularExpression.h"

namespace Vyx::Utils
{

using namespace Core;

namespace
{

// Two buffers of this size sit on the stack per nesting level; depths 0 to 64 make up to 65
// levels, about 266 KB.
constexpr int kLineCapacity = 2048;
constexpr int kInitialCapacity = 32768;
// Deeper nesting than this is a loop of distinct names or a hostile file.
constexpr int kMaxDepth = 64;

struct Expansion
{
    kqStringBuffer& out;
    kqRegularExpression* pattern;
    kqFilePath* top; // the top file's device and folder
    std::vector<std::string> included;
};

// The caller releases the returned file. Nested names replace the file name in the shared top
// path, so they do not resolve beside their includer.
kqFile* openInclude(Expansion& e, const char* name, bool isTop)
{
    kqMemoryPool* temporary = kqObjectPoolById(kqPoolId::kTemporary);
    kqFile* file = kqFile::instantiateFromPool(temporary);
    if (!file)
        return nullptr;
    if (isTop)
    {
        if (file->open(name, kqFile::kModeReadText) == kSuccess)
            return file;
    }
    else if (e.top->setFileName(name) == kSuccess &&
             file->open(e.top->getFullPath(), kqFile::kModeReadText) == kSuccess)
        return file;
    file->release();
    return nullptr;
}

void expand(Expansion& e, const char* name, bool isTop, int depth)
{
    kqFile* file = openInclude(e, name, isTop);
    if (!file)
        return;
    char line[kLineCapacity];
    char included[kLineCapacity];
    while (file->gets(line, sizeof(line)) > 0)
    {
        if (!e.pattern->match(line) || e.pattern->getMatchCount() != 1)
        {
            e.out.append(line);
            continue;
        }
        e.pattern->getSubmatch(included, line, sizeof(included), 0, 0); // the first group
        bool seen = false;
        for (const std::string& done : e.included)
            seen = seen || done == included;
        // A repeated include line vanishes whole, without the line end added below.
        if (seen)
            continue;
        // Recorded before the checks and the recursion, so a file including itself stops and a
        // refused name is reported once.
        e.included.emplace_back(included);
        if (!kqIsConfinedRelativePath(included))
            kqReportHandler::reportWarning("Include \"%s\" in '%s' leaves its folder: left out", included,
                                           file->getName() ? file->getName() : "");
        else if (depth >= kMaxDepth)
            kqReportHandler::reportWarning("Include \"%s\" in '%s' is nested too deeply: left out", included,
                                           file->getName() ? file->getName() : "");
        else
            expand(e, included, false, depth + 1);
        // Stands in for the include line's own line end, also after a refused or missing file:
        // "x\n" becomes "x\n\r\n".
        e.out.append("\r\n");
    }
    file->release();
}

} // namespace

void readTextWithIncludes(kqStringBuffer& out, const char* path)
{
    // Comes before the null check, so a null path still leaves an initialised buffer.
    out.initWithPool(kqObjectPoolById(kShaderPoolId), kInitialCapacity);
    if (!path)
        return;
    kqMemoryPool* temporary = kqObjectPoolById(kqPoolId::kTemporary);
    kqRegularExpression* pattern = kqRegularExpression::instantiateFromPool(temporary);
    kqFilePath* top = kqFilePath::instantiateFromPool(temporary);
    if (pattern && top && pattern->compile("[ \t]*#include[ \t]+\\\"(.+)\\\"") && top->setPath(path) == kSuccess)
    {
        Expansion e{out, pattern, top, {}};
        expand(e, path, true, 0);
    }
    if (pattern)
        pattern->release();
    if (top)
        top->release();
}

} // namespace Vyx::Utils
