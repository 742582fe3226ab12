#pragma once
// Reads a text file with its #include "name" lines replaced by the named files, each name
// expanded once. Included names resolve only inside the top file's folder.
namespace Vyx::Core
{
class kqStringBuffer;
}

namespace Vyx::Utils
{

inline constexpr int kShaderPoolId = 26;

// out receives the expanded text (a buffer of the Shader pool). A file that cannot be opened
// contributes nothing; a name that would leave the top file's folder is reported and left out.
void readTextWithIncludes(Core::kqStringBuffer& out, const char* path);

} // namespace Vyx::Utils
