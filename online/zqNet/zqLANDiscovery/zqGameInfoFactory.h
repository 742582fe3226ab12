#pragma once
// The one place that makes game-info objects of the title's registered class.
#include "online/zqNet/zqLANDiscovery/zqGameInfo.h"

class zqGameInfoCreator
{
public:
    ZQ_MEMORY_OPERATORS
    virtual ~zqGameInfoCreator() = default;
    virtual zqGameInfo* create() const = 0;
};

template <typename T> class zqGameInfoCreatorOf : public zqGameInfoCreator
{
public:
    zqGameInfo* create() const override { return new T(); }
};

class zqGameInfoFactoryImpl
{
public:
    ZQ_MEMORY_OPERATORS
    virtual ~zqGameInfoFactoryImpl();
    // Keeps the first creator; a later one is deleted.
    void setClass(zqGameInfoCreator* creator);
    // Null (reported) when no class was registered.
    zqReference<zqGameInfo> create() const;
    bool hasClass() const { return m_creator != nullptr; }

private:
    zqGameInfoCreator* m_creator = nullptr;
};

namespace zqGameInfoFactory {
zqGameInfoFactoryImpl* getInstance();
}

#define ZQ_REGISTER_GAME_INFO_CLASS(T) zqGameInfoFactory::getInstance()->setClass(new zqGameInfoCreatorOf<T>())
