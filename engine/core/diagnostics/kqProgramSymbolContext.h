#pragma once
// The program's symbol context: the one place code addresses are turned into names. The
// engine's class answers every question with failure; the platform class its meta object
// makes (kqOsxSymbolContext here) answers what the platform can.
//
// kqExceptionContext stands for a hardware-exception handler: this platform has none to
// install, so activating and deactivating it always fail.
#include "engine/core/containers/kqDataList.h"
#include "engine/core/containers/kqStringRefList.h"
#include "engine/core/object/kqSingleton.h"

namespace Vyx::Core
{

class kqProgramSymbolContext : public kqSingleton
{
    KQ_DECLARE_CLASS(kqProgramSymbolContext, kqSingleton)
public:
    // Made on first use in the Static pool, as the platform class.
    static kqProgramSymbolContext* getInstance();

    // The first context made while there is none becomes the singleton.
    void userInstantiate(bool fromFile) override;
    // Deactivates the context and, when it is the singleton, forgets it.
    void userRelease() override;

    virtual kqResult activate() { return kFailure; }
    virtual kqResult deactivate() { return kFailure; }
    virtual kqResult getSymbolName(uintptr_t address, char* buffer, int32_t size);
    virtual kqResult getSourceLocation(uintptr_t address, char* fileName, int32_t size, int32_t* line);
    // Any list may be null; the lists are filled in step. Addresses are full code addresses.
    virtual kqResult getSymbols(kqStringRefList* names, kqUnsignedLongList* addresses,
                                kqUnsignedIntList* sizes);

    bool _active;
};

class kqExceptionContext : public kqSingleton
{
    KQ_DECLARE_CLASS(kqExceptionContext, kqSingleton)
public:
    virtual kqResult activate() { return kFailure; }
    virtual kqResult deactivate() { return kFailure; }

    bool _checkDivByZero;
    bool _handlingException;
    bool _active;
};

} // namespace Vyx::Core
