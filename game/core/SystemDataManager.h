#pragma once
// Keeps the game's tuning record (the data model's SystemData class) loaded from its file.
// Every reader gets a record: the defaults of the class when the file is missing or holds
// none, so no caller meets a null record.
#include <string>

namespace Vyx::Core {
class kqObject;
class kqObjectDirectory;
} // namespace Vyx::Core

namespace Vyx::Game {

class SystemDataManager
{
public:
    static constexpr const char* kDefaultFileName = "Kqx/SystemData.kqx";
    static constexpr const char* kRecordClass = "SystemData";

    static SystemDataManager& getInstance();

    void setFileName(std::string name) { _fileName = std::move(name); }
    const std::string& getFileName() const { return _fileName; }
    // The registered class the record is (its name); subclasses count.
    void setRecordClassName(std::string name) { _className = std::move(name); }

    // True when the file held a record; otherwise the defaults stand in and it is reported.
    bool load();
    void unload();
    // The loaded record, else one of the class's defaults; null only while the class is not
    // registered at all.
    Core::kqObject* get();
    bool isLoadedFromFile() const { return _fromFile; }

private:
    SystemDataManager() = default;
    void keep(Core::kqObject* record, bool fromFile);

    std::string _fileName = kDefaultFileName;
    std::string _className = kRecordClass;
    Core::kqObject* _record = nullptr;
    Core::kqObjectDirectory* _directory = nullptr;
    bool _fromFile = false;
};

} // namespace Vyx::Game
