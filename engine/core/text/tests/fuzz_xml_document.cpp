// Feeds arbitrary text to the XML document and the registry merge: no crash, no leak, and
// whatever parses prints to text that parses again.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/core/system/kqReportHandler.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/core/text/kqXmlDocument.h"
#include "engine/core/text/kqXmlNode.h"
#include "engine/core/text/kqXmlOutput.h"


using namespace Vyx::Core;

namespace
{
int quiet(int, const char*)
{
    return 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kqReportHandler::setOutputFunction(&quiet);
    const char* text = reinterpret_cast<const char*>(data);

    kqXmlDocument document;
    // Refused text is a normal input, but it must leave an error line counted from 1 and no nodes
    // behind.
    if (document.readText(text, size, "fuzz") != kSuccess)
    {
        if (document.getParseError().line < 1 || document.getFirstNode())
            abort();
        return 0;
    }
    kqXmlMemoryOutput printed;
    if (document.printTo(printed) != kSuccess)
        abort();
    kqXmlDocument again;
    // Output that the parser refuses is a failure even though the first parse and the print
    // succeeded.
    if (again.readText(printed.getText(), printed.getSize(), "printed") != kSuccess)
        abort();

    kqRegistry registry;
    const char base[] = "<Quorin><Core a=\"1\"><Item/></Core></Quorin>";
    registry.loadText(base, strlen(base));
    registry.mergeDocument(document);
    // The name comes from the input itself, so flatten is asked about an element the merge was
    // just given. A document without a root or without element children skips this.
    if (kqXmlNode* root = document.getRootElement())
        if (kqXmlNode* first = kqXmlFindChildElement(root, nullptr))
            registry.flatten(first->name());
    kqXmlMemoryOutput merged;
    registry.getDocument()->printTo(merged);
    return 0;
}
