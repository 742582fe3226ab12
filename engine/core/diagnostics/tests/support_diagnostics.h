#pragma once
// What the diagnostics tests share: the Core runs for the whole program, and files written
// through the file layer are read back whole.
#include <string>

namespace Vyx::Core::Test
{

std::string readWholeFile(const char* path);

} // namespace Vyx::Core::Test
