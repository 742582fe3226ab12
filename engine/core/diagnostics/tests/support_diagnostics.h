#pragma once
// What the diagnostics tests share: the Core runs for the whole program, and files written
// through the file layer are read back whole.
#include <string>

namespace Vyx::Core::Test
{

std::string readWholeFile(const char* path);

} // namespace Vyx::Core::Test

namespace Vyx::Core::Test
{

// Copies a fixture of the tests' folder into the memory device: its "ram:/" path.
std::string fixtureInRam(const char* name);
// The fixture's bytes.
std::string fixtureBytes(const char* name);
// The golden text of that name (VYX_UPDATE_GOLDEN=1 in the environment rewrites it first).
std::string goldenText(const char* name, const std::string& actual);
// Writes bytes to a path through the file layer.
bool writeWholeFile(const char* path, const std::string& bytes);

} // namespace Vyx::Core::Test
