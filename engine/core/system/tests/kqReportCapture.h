#pragma once
// Test helper: collects the text of every report between start() and stop().
#include <string>
#include <vector>

#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Core {

class kqReportCapture
{
public:
    static std::vector<std::string>& texts()
    {
        static std::vector<std::string> collected;
        return collected;
    }
    static void start()
    {
        texts().clear();
        kqReportHandler::setOutputFunction(&collect);
    }
    static void stop() { kqReportHandler::setOutputFunction(nullptr); }

private:
    static int collect(int, const char* text)
    {
        texts().push_back(text);
        return 0;
    }
};

} // namespace Vyx::Core
