// kq convert IN OUT: reads an object file and writes it in the format OUT's extension names.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/objectfiles/kqKQXFile.h"
#include "engine/core/text/kqXmlOutput.h"
#include "tools/kq/kqCommandTable.h"
#include "tools/kq/kqCommands.h"
#include "tools/kq/kqObjectFileCommands.h"

namespace Vyx::Tools
{

using namespace Vyx::Core;

namespace
{

int commandConvert(int argc, const char* const* argv, FILE*, FILE* err)
{
    if (argc != 2)
    {
        fprintf(err, "kq convert: expected IN and OUT\n");
        return kqUsage(err);
    }
    const char* outPath = argv[1];
    kqObjectSaver* saver = kqObjectDirectory::findSaver(outPath);
    // Only the XML writer exists so far.
    if (!saver || strcmp(saver->getExtension(), "kqx") != 0)
    {
        fprintf(err, "kq convert: %s: no writer for this extension\n", outPath);
        return kExitFailure;
    }
    kqLoadedFile file(argv[0]);
    if (!file.directory())
    {
        fprintf(err, "kq convert: %s\n", file.error().c_str());
        return kExitFailure;
    }
    kqXmlMemoryOutput text;
    kqKQXFile* writer = kqKQXFile::instantiateFromPool();
    kqStartReportCapture();
    // Beside the input the output is named on the input's device, so dependencies beside
    // both are written relative to it.
    std::string outName = strrchr(outPath, '/') ? strrchr(outPath, '/') + 1 : outPath;
    std::string enginePath = file.sameFolder(outPath) ? "host:/" + outName : std::string(outPath);
    kqResult built = writer->writeText(enginePath.c_str(), file.directory(), text);
    std::string report = kqStopReportCapture();
    writer->release();
    if (built != kSuccess)
    {
        fprintf(err, "kq convert: %s\n", report.empty() ? "the document could not be built" : report.c_str());
        return kExitFailure;
    }
    FILE* out = fopen(outPath, "wb");
    bool written = out && fwrite(text.getText(), 1, text.getSize(), out) == text.getSize();
    if (out && fclose(out) != 0)
        written = false;
    if (!written)
    {
        fprintf(err, "kq convert: %s: cannot be written\n", outPath);
        return kExitFailure;
    }
    return kExitOk;
}

} // namespace

} // namespace Vyx::Tools

KQ_TOOL_COMMAND(convert, "convert", "convert IN OUT", "read an object file and write it as OUT's format",
                &Vyx::Tools::commandConvert)
