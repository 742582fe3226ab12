#pragma once
// The interface bundle of the data folder, "Data/Interface" (decision 1305): its interface
// files (nibs), string table, font table and domain list, checked; and the pictures its
// files name, drawn by the build as labelled shapes.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace Vyx::Core
{
class kqObject;
class kqObjectDirectory;
} // namespace Vyx::Core

namespace Vyx::Game::Content
{

inline constexpr const char* kInterfaceFolder = "Interface";

// The images one record of an interface file names, as data folder names ("Interface/...").
void interfaceImageNames(Core::kqObject* o, std::vector<std::string>& names);

// The problems of DATA/Interface as (file below Data, what); `load` reads a file below Data.
void checkInterface(const std::filesystem::path& data,
                    const std::function<Core::kqObjectDirectory*(const std::string&)>& load,
                    std::vector<std::pair<std::string, std::string>>& problems);

// Whether a data folder name is an interface picture; its picture: a shape of the size its
// name asks for with the name written across it. False with the reason.
bool isInterfaceImage(const std::string& name);
bool writeInterfaceImage(const std::string& path, const std::string& name, uint32_t seed, std::string* error);

} // namespace Vyx::Game::Content
