#pragma once
// The socket router's registry of address handles: one handle per endpoint, in the order
// they were first asked for. The map holds a reference to each listed handle; leaving the
// map does not end a handle, it only marks it unregistered.
#include <cstdint>

#include "online/zqCore/zqContainers/zqArray.h"
#include "online/zqSocket/zqAddrHandle.h"

class zqAddressMap
{
public:
    ZQ_MEMORY_OPERATORS
    // Peers are outside input: an endpoint costs a handle, so the list is bounded.
    static constexpr uint32_t kMaxHandles = 256;

    // The listed handle of the endpoint, or a new one (status 1). False (logged) only when
    // the list is full.
    bool getAddrHandle(const zqReference<zqCommonAddr>& commonAddr, const zqSecurityID& secID,
                       zqReference<zqAddrHandle>& handle);
    bool findAddrHandle(const zqReference<zqCommonAddr>& commonAddr, const zqSecurityID& secID,
                        zqReference<zqAddrHandle>& handle) const;
    bool addrToCommonAddr(const zqReference<zqAddrHandle>& handle, zqReference<zqCommonAddr>& commonAddr,
                          zqSecurityID& secID) const;
    bool commonAddrToAddr(const zqReference<zqCommonAddr>& commonAddr, const zqSecurityID& secID,
                          zqReference<zqAddrHandle>& handle);
    // Removes every handle of the endpoint and marks the given handle unregistered.
    bool unregisterAddr(const zqReference<zqAddrHandle>& handle);
    // Marks every handle found at this address unregistered (they stay listed).
    bool unregisterRealAddr(const zqAddr& addr);

    uint32_t getSize() const { return m_handles.getSize(); }

private:
    zqArray<zqReference<zqAddrHandle>> m_handles;
};
