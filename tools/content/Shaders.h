#pragma once
// The game's shader libraries, written by the build: "ShaderLibrary/Avatar.kqz", "Slide.kqz"
// and "Venue.kqz" (GLSL ES programs reading the game's vq_* constants and the device's kq_*
// ones) and their "_fixedFunction" variants (the fixed-function looks by name). Each file
// holds a shader-buffer description per shader, named as its handle's second part
// ("Avatar.avatarVS"), then the program descriptions whose shaders name those handles.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Vyx::Game::Content {

struct ShaderSource
{
    const char* name; // the buffer's name in its library
    int32_t type;     // 0 pixel, 1 vertex
    const char* text; // GLSL ES, or the fixed-function look's entry line
};

struct ShaderProgramSource
{
    const char* name;
    const char* vertex; // a buffer of the same library, or null (fixed function)
    const char* pixel;
};

struct ShaderLibrarySource
{
    const char* library;
    bool fixedFunction;
    std::vector<ShaderSource> shaders;
    std::vector<ShaderProgramSource> programs;
};

// The six libraries, as written.
const std::vector<ShaderLibrarySource>& shaderLibrarySources();

// Writes them under dataRoot (OUT/Data) inside the build's session; false with the reason.
bool writeShaderLibraries(const std::filesystem::path& dataRoot, const std::filesystem::path& appFolder,
                          std::string* error);

} // namespace Vyx::Game::Content
