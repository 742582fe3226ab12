/*
 * Keeps one registered creator and makes game-info objects through it. The registration macro
 * hands a new creator to setClass on the singleton, which owns it from then on, so registration
 * has to come before the first create.
 */
#include "online/zqNet/zqLANDiscovery/zqGameInfoFactory.h"

#include "online/zqCore/zqMemory/zqSingleton.h"
#include "online/zqPlatform/zqPlatformLog.h"

namespace {
const char* const kChannel = "gameInfoFactory";
}

zqGameInfoFactoryImpl::~zqGameInfoFactoryImpl()
{
    delete m_creator;
}

void zqGameInfoFactoryImpl::setClass(zqGameInfoCreator* creator)
{
    if (m_creator)
    {
        ZQ_LOG_WARN(kChannel, "Game info class already set ,ZQ_REGISTER_GAME_INFO_CLASS should only be called once "
                              "otherwise memory is leaked.");
        // Either way the caller has given the pointer up and must not use it after the call.
        delete creator; // the first one stays; nothing leaks
        return;
    }
    m_creator = creator;
}

zqReference<zqGameInfo> zqGameInfoFactoryImpl::create() const
{
    // The assert yields its condition, so without a class the call ends in a null reference that
    // callers have to test for.
    if (!ZQ_ASSERT(m_creator != nullptr, "zqGameInfoFactoryImpl::create, must set a game info class with "
                                         "ZQ_REGISTER_GAME_INFO_CLASS before calling create."))
        return zqReference<zqGameInfo>();
    return zqReference<zqGameInfo>(m_creator->create());
}

zqGameInfoFactoryImpl* zqGameInfoFactory::getInstance()
{
    return zqSingleton<zqGameInfoFactoryImpl>::getInstance();
}
