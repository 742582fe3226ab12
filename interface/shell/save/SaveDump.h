#pragma once
// The store as JSON lines: one object per row, entities in model order, rows by key; bytes as
// lower-case hex. The file is opened read-only and never changed.
#include <string>

namespace Vyx::Shell::Save {

// DIR is the folder holding Documents/VQZorva.sqlite.
bool dumpStore(const std::string& dir, std::string& out, std::string& error);

} // namespace Vyx::Shell::Save
