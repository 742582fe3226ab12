/*
 * Puts the engine over a scratch folder for one test and takes it down again. startLayer makes the
 * folder, points the engine's files at it, registers Core and then installs the kit on the chosen
 * sink. makeContext relies on that being done, and endLayer clears the kit first and deletes the
 * folder last. Kit, sink and folders are process-wide settings, so one such set-up can run at a
 * time.
 */
#include "engine/audio/layer/tests/support_layer.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "engine/audio/layer/kqLayerAudioKit.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Audio::LayerTest
{

std::string startLayer(const char* folderPattern, vxa::OutputType sink)
{
    std::string pattern = folderPattern;
    // mkdtemp writes the name it picks over the trailing Xs, so it needs a writable copy that ends
    // in a null.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data()))
        return std::string();
    std::string folder = name.data();
    Core::kqFileContext::destroyInstance();
    Core::kqSetFileAppFolder(folder.c_str());
    Core::kqSetFileWriteFolder(nullptr);
    Core::kqCoreRegister(Core::kqCoreHeaderVersion);
    kqSetLayerSink(sink);
    kqUseLayerAudioKit();
    return folder;
}

void endLayer(const std::string& folder)
{
    kqSetAudioKit(nullptr);
    kqSetLayerSink(vxa::OutputType::kAuto);
    Core::kqReportHandler::setOutputFunction(Core::kqReportHandler::getDefaultOutputFunction());
    Core::kqCoreUnregister();
    Core::kqFileContext::destroyInstance();
    Core::kqSetFileAppFolder(nullptr);
    std::error_code ignored;
    if (!folder.empty())
        std::filesystem::remove_all(folder, ignored);
}

kqAudioContext* makeContext(Core::kqResult* result)
{
    kqAudioContext* c = kqAudioContext::instantiateFromPool(nullptr);
    // Both sizes must be set before initialize(), which hands them to the kit.
    c->_dspBufferSize = 512;
    c->_dspBufferCount = 4;
    *result = c->initialize();
    return c;
}

} // namespace Vyx::Audio::LayerTest
