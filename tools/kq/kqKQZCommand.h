#pragma once
// The platform object file in the kq tool: its layout for kq dump --layout, and its bytes
// for kq convert.
#include <cstdio>
#include <string>
#include <vector>

namespace Vyx::Core
{
class kqObjectDirectory;
}

namespace Vyx::Tools
{

// Prints the fixed header, sections, chunks and fix-up counts of a native .kqz file.
int kqDumpKqzLayout(const char* path, FILE* out, FILE* err);
// The directory as a whole .kqz file for this host, written as path (dependencies in its
// folder are named relative to it); false with the reason.
bool kqBuildKqz(Vyx::Core::kqObjectDirectory* directory, const char* path, std::vector<uint8_t>& bytes,
                std::string& error);

} // namespace Vyx::Tools
