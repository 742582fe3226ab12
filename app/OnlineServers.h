#pragma once
// The server file tunelark reads (zqserver prints it): the SDK's auth, lobby and discovery
// addresses and the store's, shared by `tunelark online` and the shell's --servers.
#include <string>

#include "online/zqCore/zqSettings.h"

namespace Vyx::App {

// Errors go to stderr as one line starting with PROGRAM and naming the file and the line.
bool readServers(const char* program, const char* path, zqSettings& settings, std::string& storeURL);

} // namespace Vyx::App
