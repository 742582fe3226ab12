/*
 * Creates, stores and looks up pairs of security ID and key, and writes the ID but not the key to
 * the log. initKey only fills in a pair; registerKey must follow before get or contains can find
 * it. Removal, one by one or through clear, tells the listener first, which lets the socket router
 * close the associations that use the ID.
 */
#include "online/zqSocket/zqSecurityKeyMap.h"

#include "online/zqCore/zqMemory/zqSingleton.h"
#include "online/zqCore/zqUtilities/zqRandom.h"
#include "online/zqPlatform/zqPlatformLog.h"

namespace {
const char* const kChannel = "zqCore/zqSocket/zqSecurityKeyMap";

// Formats an ID for one log statement: the temporary, and so its text, lives until the end of the
// full expression. An ID that cannot be formatted prints as an empty string.
struct IDText
{
    explicit IDText(const zqSecurityID& id)
    {
        if (!id.toString(text, sizeof text))
            text[0] = 0;
    }
    char text[24];
};
} // namespace

// On false, secID may already hold new bytes, so the caller must discard both outputs.
bool zqSecurityKeyMap::initKey(zqSecurityID& secID, zqSecurityKey& key)
{
    zqTrulyRandomImpl* random = zqSingleton<zqTrulyRandomImpl>::getInstance();
    // A pair made from a failed source would be guessable: refuse it.
    if (!random || !random->getRandomBytes(secID.getBytes(), ZQ_SECURITY_ID_SIZE) ||
        !random->getRandomBytes(key.getBytes(), ZQ_SECURITY_KEY_SIZE))
    {
        ZQ_LOG_ERR(kChannel, "Cannot create a security key: the random source failed.");
        return false;
    }
    ZQ_LOG_INFO(kChannel, "Created zqSecurityID: %s", IDText(secID).text);
    return true;
}

bool zqSecurityKeyMap::registerKey(const zqSecurityID& secID, const zqSecurityKey& key)
{
    ZQ_LOG_INFO(kChannel, "Putting zqSecurityID: %s", IDText(secID).text);
    if (m_map.contains(secID))
    {
        ZQ_LOG_INFO(kChannel, "zqSecurityID already present.");
        return false;
    }
    return m_map.put(secID, key);
}

bool zqSecurityKeyMap::unregisterKey(const zqSecurityID& secID)
{
    ZQ_LOG_INFO(kChannel, "Removing zqSecurityID: %s", IDText(secID).text);
    if (!m_map.contains(secID))
    {
        ZQ_LOG_INFO(kChannel, "zqSecurityID not present.");
        return false;
    }
    // The pair is still in the map during this call, so the listener can look up the key.
    if (m_listener)
        m_listener->onSecurityIDRemoved(secID);
    return m_map.remove(secID);
}

bool zqSecurityKeyMap::get(const zqSecurityID& secID, zqSecurityKey& key) const
{
    ZQ_LOG_INFO(kChannel, "Searching for zqSecurityID: %s", IDText(secID).text);
    if (m_map.get(secID, &key))
    {
        ZQ_LOG_INFO(kChannel, "Found the security key.");
        return true;
    }
    ZQ_LOG_INFO(kChannel, "zqSecurityID not present");
    return false;
}

bool zqSecurityKeyMap::contains(const zqSecurityID& secID) const
{
    const bool found = m_map.contains(secID);
    if (found)
        ZQ_LOG_INFO(kChannel, "Found zqSecurityID: %s", IDText(secID).text);
    else
        ZQ_LOG_INFO(kChannel, "zqSecurityID: %s not present.", IDText(secID).text);
    return found;
}

void zqSecurityKeyMap::registerListener(zqSecurityKeyMapListener* listener)
{
    // A listener can be replaced only by passing null first; registering over a set one is refused
    // and the old one stays.
    if (listener && !ZQ_ASSERT_TEXT(m_listener == nullptr, "m_listener == ZQ_NULL", "Only one listener is allowed at once."))
        return;
    m_listener = listener;
}

void zqSecurityKeyMap::clear()
{
    if (m_listener && m_map.getSize())
    {
        // The IDs are copied first: the listener may look into the map while it is told.
        zqArray<zqSecurityID> ids;
        m_map.forEach([&](const zqSecurityID& id, const zqSecurityKey&) { ids.pushBack(id); });
        for (uint32_t i = 0; i < ids.getSize(); ++i)
            m_listener->onSecurityIDRemoved(ids[i]);
    }
    m_map.clear();
}
