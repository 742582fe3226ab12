#pragma once
// The shared name of a remote host: an endpoint (common address and security ID), whether it
// has been found, and where. Every user of one endpoint holds the same handle (the address
// map hands them out), so all of them see one status.
#include <cstdint>

#include "online/zqCore/zqMemory/zqReferencable.h"
#include "online/zqCore/zqSocket/zqAddr.h"
#include "online/zqCore/zqSocket/zqEndpoint.h"

enum zqAddrStatus : uint32_t
{
    ZQ_ADDR_NOT_CONSTRUCTED = 0,
    ZQ_ADDR_NOT_RESOLVED = 1,
    ZQ_ADDR_ERROR = 2,
    ZQ_ADDR_RESOLVED = 3,
    ZQ_ADDR_UNREGISTERED = 4,
};

class zqAddrHandle : public zqReferencable
{
public:
    static constexpr uint32_t ZQ_ADDR_RESOLVED = ::ZQ_ADDR_RESOLVED;

    zqAddrHandle(const zqReference<zqCommonAddr>& commonAddr, const zqSecurityID& secID)
        : m_endpoint(commonAddr, secID)
    {
    }

    uint32_t getStatus() const { return m_status; }
    void setStatus(uint32_t status) { m_status = status; }
    // Sets the address and marks the handle resolved in one step.
    void setRealAddr(const zqAddr& addr)
    {
        m_realAddr = addr;
        m_status = ::ZQ_ADDR_RESOLVED;
    }
    zqAddr getRealAddr() const { return m_realAddr; }
    zqSecurityID getSecID() const { return m_endpoint.getSecID(); }
    const zqEndpoint& getEndpoint() const { return m_endpoint; }

    // The log form: the real address once resolved, else "loopback" or "not resolved"; a
    // null reference prints "Null addr handle ref". Cut to size - 1 and terminated; returns
    // the length of the whole text.
    static uint32_t toString(const zqReference<zqAddrHandle>& handle, char* buffer, uint32_t size);

private:
    zqEndpoint m_endpoint;
    uint32_t m_status = ZQ_ADDR_NOT_RESOLVED;
    zqAddr m_realAddr;
};

// A handle reference as a hash-map key: equal endpoints are equal keys.
class zqAddrHandleRefWrapper
{
public:
    ZQ_MEMORY_OPERATORS
    zqAddrHandleRefWrapper() = default;
    explicit zqAddrHandleRefWrapper(const zqReference<zqAddrHandle>& handle) : m_handle(handle) {}
    // False, with a warning, when either handle is null.
    bool operator==(const zqAddrHandleRefWrapper& o) const;
    uint32_t getHash() const;
    const zqReference<zqAddrHandle>& getHandle() const { return m_handle; }

private:
    zqReference<zqAddrHandle> m_handle;
};

struct zqAddrHandleRefWrapperHashingClass
{
    uint32_t getHash(const zqAddrHandleRefWrapper& w) const { return w.getHash(); }
    bool equals(const zqAddrHandleRefWrapper& a, const zqAddrHandleRefWrapper& b) const { return a == b; }
};
