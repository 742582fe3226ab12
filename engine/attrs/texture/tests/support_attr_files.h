#pragma once
// Attributes written to and read back from .kqb bytes, and the reports made meanwhile.
#include <string>
#include <vector>

#include "engine/core/objectfiles/kqKQBFile.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Attrs::TestFiles
{

// The bytes of a file holding the objects under their names (empty when writing failed).
inline std::vector<uint8_t> writeObjects(std::initializer_list<std::pair<const char*, Core::kqObject*>> named)
{
    Core::kqObjectDirectory* directory = Core::kqObjectDirectory::instantiateFromPool();
    for (const auto& [name, object] : named)
        directory->appendNamedObject(object, Core::kqName(name));
    std::vector<uint8_t> bytes;
    std::string error;
    if (Core::kqKQBBuildFile(directory, {}, bytes, error) != Core::kSuccess)
        bytes.clear();
    directory->release();
    return bytes;
}

// The directories read so far: objects read in place live in their directory's block, so
// each is kept until releaseRead (the fixture's tear-down, after the objects went).
inline std::vector<Core::kqObjectDirectory*>& readDirectories()
{
    static std::vector<Core::kqObjectDirectory*> d;
    return d;
}
inline void releaseRead()
{
    for (Core::kqObjectDirectory* d : readDirectories())
        d->release();
    readDirectories().clear();
}

// The first object of a class read from the bytes, with one reference (null when none).
template <class T> T* readFirst(const std::vector<uint8_t>& bytes)
{
    Core::kqObjectDirectory* directory = Core::kqObjectDirectory::instantiateFromPool();
    std::string error;
    T* found = nullptr;
    if (Core::kqKQBReadBytes(bytes.data(), bytes.size(), "ram:/attrs.kqb", directory, {}, error) == Core::kSuccess)
        for (Core::kqObject* o : *directory)
            if (o && !found && o->isOfType(T::getClassMetaSafe()))
            {
                found = static_cast<T*>(o);
                found->addRef();
            }
    readDirectories().push_back(directory);
    return found;
}

// Collects the engine's reports while it lives.
class ReportLog
{
public:
    ReportLog() : _old(Core::kqReportHandler::getOutputFunction())
    {
        lines().clear();
        Core::kqReportHandler::setOutputFunction(&ReportLog::record);
    }
    ~ReportLog() { Core::kqReportHandler::setOutputFunction(_old); }
    ReportLog(const ReportLog&) = delete;
    ReportLog& operator=(const ReportLog&) = delete;
    static std::vector<std::string>& lines()
    {
        static std::vector<std::string> l;
        return l;
    }
    int32_t count(const char* part) const
    {
        int32_t n = 0;
        for (const std::string& l : lines())
            n += l.find(part) != std::string::npos;
        return n;
    }

private:
    static int record(int, const char* text)
    {
        lines().emplace_back(text ? text : "");
        return 0;
    }
    Core::kqReportHandler::OutputFunction _old;
};

} // namespace Vyx::Attrs::TestFiles
