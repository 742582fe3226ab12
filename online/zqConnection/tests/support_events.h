#pragma once
// Test support: a connection listener that spells what it is told, one letter an event.
#include <string>

#include "online/zqConnection/zqConnection.h"

namespace zqtest
{

struct ConnectionEvents : zqConnectionListener
{
    void onConnect(const zqReference<zqConnection>&) override { text += "c"; }
    void onConnectFailed(const zqReference<zqConnection>&) override { text += "f"; }
    void onDisconnect(const zqReference<zqConnection>&) override { text += "d"; }
    void onReconnect(const zqReference<zqConnection>&) override { text += "r"; }
    std::string text;
};

} // namespace zqtest
