// kq scene FILE [--display-list] [--png OUT --size WxH]: one common traversal of the file's
// first scene node, then its sorted display list, one attribute a line (class, unit and the
// stored scalar fields), with no address in it, so runs and file formats compare as text.
#include <cstring>
#include <string>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/attrs/core/kqAttrLists.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/system/kqCore.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/sg/common/kqCommonTraversal.h"
#include "engine/sg/nodes/kqNode.h"
#include "tools/kq/kqCommandTable.h"
#include "tools/kq/kqCommands.h"
#include "tools/kq/kqObjectFileCommands.h"

namespace Vyx::Tools
{

using namespace Vyx::Core;

namespace
{

bool isScalarKind(const kqMetaField* field)
{
    return !dynamic_cast<const kqRefMetaField*>(field) && !dynamic_cast<const kqRawRefMetaField*>(field) &&
           !dynamic_cast<const kqMemoryRefMetaField*>(field) && !dynamic_cast<const kqStaticMetaField*>(field) &&
           !dynamic_cast<const kqStructMetaField*>(field) && !dynamic_cast<const kqCompoundMetaField*>(field);
}

std::string attributeLine(int32_t index, Attrs::kqAttr* attr, Sg::kqAttrStackManager* manager)
{
    kqMetaObject* meta = attr ? attr->getMeta() : nullptr;
    if (!meta)
        return std::to_string(index) + " (null)";
    const int32_t base = manager ? manager->getClassBase(meta->_id) : -1;
    const int32_t unit = base >= 0 && attr->_cachedUnitID >= 0 ? base + attr->_cachedUnitID : -1;
    std::string line = std::to_string(index) + " " + meta->getName() + " unit " + std::to_string(unit);
    for (int32_t f = 0; f < meta->getMetaFieldCount(); ++f)
    {
        kqMetaField* field = meta->getIndexedMetaField(f);
        if (!field->isPersistent() || field->getStatic() || !isScalarKind(field))
            continue;
        kqStringRef text = field->toTextInObject(attr, nullptr);
        line += std::string(" ") + (field->name() ? field->name() : "") + "=" +
                (text.c_str() ? kqEscaped(text.c_str()) : "");
    }
    return line;
}

Sg::kqNode* firstSceneNode(kqObjectDirectory* d)
{
    kqMetaObject* node = Sg::kqNode::getClassMetaSafe();
    for (int32_t i = 0; d && i < d->getObjectCount(); ++i)
        if (kqObject* o = d->getObject(i); o && o->getMeta() && o->getMeta()->isOfType(node))
            return static_cast<Sg::kqNode*>(o);
    return nullptr;
}

int runScene(const char* path, FILE* out, FILE* err)
{
    kqLoadedFile file(path);
    for (const std::string& warning : file.warnings())
        fprintf(err, "kq scene: %s\n", warning.c_str());
    if (!file.directory())
    {
        fprintf(err, "kq scene: %s\n", file.error().c_str());
        return kExitFailure;
    }
    Sg::kqNode* root = firstSceneNode(file.directory());
    if (!root)
    {
        fprintf(err, "kq scene: %s: no scene node in the file\n", kqEscaped(path).c_str());
        return kExitFailure;
    }
    Sg::kqCommonTraversal* traversal = Sg::kqCommonTraversal::instantiateFromPool(nullptr);
    if (!traversal)
    {
        fprintf(err, "kq scene: no common traversal could be made\n");
        return kExitFailure;
    }
    traversal->setVisualContext(nullptr);
    traversal->_userTimeState = true; // the same list every run
    traversal->_time = 0.0f;
    traversal->endFrame();
    traversal->apply(root);
    Attrs::kqDisplayListAttr* list = traversal->finishFrame();
    int result = kExitOk;
    if (traversal->_outOfMemory)
    {
        fprintf(err, "kq scene: %s: the traversal ran out of memory; its output was dropped\n",
                kqEscaped(path).c_str());
        result = kExitFailure;
    }
    else
    {
        const int32_t count = list && list->_contents ? list->_contents->getCount() : 0;
        fprintf(out, "display list: %d attributes\n", count);
        for (int32_t i = 0; i < count; ++i)
            fprintf(out, "%s\n", attributeLine(i, (*list->_contents)[i], traversal->_attrStackManager).c_str());
    }
    traversal->release();
    return result;
}

int commandScene(int argc, const char* const* argv, FILE* out, FILE* err)
{
    const char* path = nullptr;
    const char* png = nullptr;
    const char* size = nullptr;
    for (int i = 0; i < argc; ++i)
    {
        if (strcmp(argv[i], "--display-list") == 0)
            continue;
        if (strcmp(argv[i], "--png") == 0 || strcmp(argv[i], "--size") == 0)
        {
            if (i + 1 >= argc)
            {
                fprintf(err, "kq scene: %s needs a value\n", argv[i]);
                return kqUsage(err);
            }
            (strcmp(argv[i], "--png") == 0 ? png : size) = argv[i + 1];
            ++i;
            continue;
        }
        if (argv[i][0] == '-' && argv[i][1])
        {
            fprintf(err, "kq scene: unknown option '%s'\n", kqEscaped(argv[i]).c_str());
            return kqUsage(err);
        }
        if (path)
        {
            fprintf(err, "kq scene: unexpected argument '%s'\n", kqEscaped(argv[i]).c_str());
            return kqUsage(err);
        }
        path = argv[i];
    }
    if (!path)
    {
        fprintf(err, "kq scene: missing FILE\n");
        return kqUsage(err);
    }
    if (png || size)
    {
        // Headless rendering of a scene is not in this build.
        fprintf(err, "kq scene: --png is not available yet; use --display-list\n");
        return kExitFailure;
    }
    // The scene-graph and attribute classes must be known before the file is read.
    kqCoreRegister(kqCoreHeaderVersion);
    Attrs::kqAttrsRegisterMetaObjects();
    Sg::kqSgRegisterMetaObjects();
    const int result = runScene(path, out, err);
    kqCoreUnregister();
    return result;
}

} // namespace

} // namespace Vyx::Tools

KQ_TOOL_COMMAND(scene, "scene", "scene FILE [--display-list] [--png OUT --size WxH]",
                "one common traversal of the file's first scene node; its sorted display list",
                &Vyx::Tools::commandScene)
