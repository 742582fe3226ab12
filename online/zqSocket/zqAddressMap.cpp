/*
 * Looks up, creates and drops address handles in one linear list, m_handles, searched by endpoint,
 * that is by common address plus security ID. getAddrHandle searches before it adds, which keeps
 * an endpoint from being listed twice; lookup and removal still count duplicates and log them.
 * Ending the use of a handle works through its status: an association holding the same handle
 * object reads the mark later and closes.
 */
#include "online/zqSocket/zqAddressMap.h"

#include "online/zqPlatform/zqPlatformLog.h"

namespace {
const char* const kChannel = "zqSocket/addrmap";
}

bool zqAddressMap::getAddrHandle(const zqReference<zqCommonAddr>& commonAddr, const zqSecurityID& secID,
                                 zqReference<zqAddrHandle>& handle)
{
    if (findAddrHandle(commonAddr, secID, handle))
        return true;
    if (m_handles.getSize() >= kMaxHandles)
    {
        ZQ_LOG_WARN(kChannel, "Cannot add an address handle: %u are listed.", m_handles.getSize());
        handle = nullptr;
        return false;
    }
    zqReference<zqAddrHandle> created(new zqAddrHandle(commonAddr, secID));
    // The add counts as done when pushBack returns something other than the size before it;
    // otherwise the caller gets a null handle and false.
    const uint32_t before = m_handles.getSize();
    if (m_handles.pushBack(created) == before)
    {
        handle = nullptr;
        return false;
    }
    handle = created;
    return true;
}

bool zqAddressMap::findAddrHandle(const zqReference<zqCommonAddr>& commonAddr, const zqSecurityID& secID,
                                  zqReference<zqAddrHandle>& handle) const
{
    if (!commonAddr)
    {
        ZQ_LOG_ERR(kChannel, "Invalid common addr reference.");
        return false;
    }
    const zqEndpoint wanted(commonAddr, secID);
    uint32_t matches = 0;
    // The loop runs on after a hit so that duplicates can be counted; the first one listed is the
    // one returned. Without a match the output handle is left as it was.
    for (uint32_t i = 0; i < m_handles.getSize(); ++i)
    {
        if (m_handles[i]->getEndpoint() == wanted)
        {
            if (matches++ == 0)
                handle = m_handles[i];
        }
    }
    if (matches > 1)
        ZQ_LOG_WARN(kChannel, "Found %u matching address handles, expected 0 or 1.", matches);
    return matches > 0;
}

bool zqAddressMap::addrToCommonAddr(const zqReference<zqAddrHandle>& handle, zqReference<zqCommonAddr>& commonAddr,
                                    zqSecurityID& secID) const
{
    if (!handle)
    {
        ZQ_LOG_ERR(kChannel, "A invalid addr handle ref cannot be used.");
        return false;
    }
    // A missing common address brings a warning but still true, so the caller has to test
    // commonAddr as well as the result.
    commonAddr = handle->getEndpoint().getCommonAddr();
    secID = handle->getSecID();
    if (!commonAddr)
        ZQ_LOG_WARN(kChannel, "Addr handle ref has invalid common addr.");
    return true;
}

bool zqAddressMap::commonAddrToAddr(const zqReference<zqCommonAddr>& commonAddr, const zqSecurityID& secID,
                                    zqReference<zqAddrHandle>& handle)
{
    ZQ_LOG_WARN(kChannel, "This function is deprecated, use getAddrHandle instead. ");
    return getAddrHandle(commonAddr, secID, handle);
}

bool zqAddressMap::unregisterAddr(const zqReference<zqAddrHandle>& handle)
{
    if (!handle)
    {
        ZQ_LOG_ERR(kChannel, "A invalid addr handle ref cannot be unregistered.");
        return false;
    }
    // The handle is kept alive by the caller's reference while the list lets go of it.
    const zqEndpoint endpoint = handle->getEndpoint();
    uint32_t removed = 0;
    // The index stays put after a removal because the next entry moves into the freed slot: with
    // matches at 2 and 3, removing 2 brings the other one to 2, where it is checked next.
    for (uint32_t i = 0; i < m_handles.getSize();)
    {
        if (m_handles[i]->getEndpoint() == endpoint)
        {
            m_handles.removeAt(i);
            ++removed;
        }
        else
            ++i;
    }
    if (removed > 1)
        ZQ_LOG_WARN(kChannel, "Found %u matching address handles, expected 0 or 1.", removed);
    else if (removed == 0)
        ZQ_LOG_WARN(kChannel, "Failed to remove addr handle from address map.");
    // The mark is set even when nothing was listed, so other holders of the handle see it although
    // the result is false.
    handle->setStatus(ZQ_ADDR_UNREGISTERED);
    return removed > 0;
}

bool zqAddressMap::unregisterRealAddr(const zqAddr& addr)
{
    uint32_t matched = 0;
    for (uint32_t i = 0; i < m_handles.getSize(); ++i)
    {
        if (m_handles[i]->getRealAddr() == addr)
        {
            // The entry stays in the list, so findAddrHandle can still return it with this mark.
            // Handles with different security IDs may share one real address, hence no stop at the
            // first match.
            m_handles[i]->setStatus(ZQ_ADDR_UNREGISTERED);
            ++matched;
        }
    }
    if (matched == 0)
    {
        char text[32];
        if (!addr.toString(text, sizeof text))
            text[0] = 0;
        ZQ_LOG_WARN(kChannel, "No address handles found matching the real address %s.", text);
    }
    return matched > 0;
}
