#pragma once
// The build's version record, read when graphics start: the object behind the handle
// "version.versionData" of "version.kqx".
#include <cstdint>

namespace Vyx::Game {

inline constexpr const char* kVersionFile = "version.kqx";
inline constexpr const char* kVersionHandle = "version.versionData";

// Keeps the record's _changelist when the file has one (else the stored value stays), then
// resets the frame statistics of the running game object. Answers whether it was read.
bool loadVersionData();
int32_t getVersionChangelist();

} // namespace Vyx::Game
