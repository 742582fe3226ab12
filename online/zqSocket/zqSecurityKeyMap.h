#pragma once
// Pre-shared pairs of a security ID (public, it travels in handshakes) and a security key
// (secret, mixed into each association's key and never sent or logged). Both hosts must have
// registered the same pair before they can open an association.
#include <cstdint>

#include "online/zqCore/zqContainers/zqHashMap.h"
#include "online/zqCore/zqSocket/zqEndpoint.h"

class zqSecurityKeyMapListener
{
public:
    // Called before the pair leaves the map.
    virtual void onSecurityIDRemoved(const zqSecurityID& secID) = 0;
    virtual ~zqSecurityKeyMapListener() = default;
};

struct zqSecurityIDHashingClass
{
    uint32_t getHash(const zqSecurityID& id) const
    {
        uint32_t h = 0;
        for (uint32_t i = 0; i < ZQ_SECURITY_ID_SIZE; ++i)
            h = h * 31u + id.getBytes()[i];
        return h;
    }
    bool equals(const zqSecurityID& a, const zqSecurityID& b) const { return a == b; }
};

class zqSecurityKeyMap
{
public:
    ZQ_MEMORY_OPERATORS
    zqSecurityKeyMap() : m_map(4, 0.75f) {}
    ~zqSecurityKeyMap() = default;
    zqSecurityKeyMap(const zqSecurityKeyMap&) = delete;
    zqSecurityKeyMap& operator=(const zqSecurityKeyMap&) = delete;

    // A new random pair from the system's random source. False when the source failed.
    static bool initKey(zqSecurityID& secID, zqSecurityKey& key);
    // A present ID keeps its key (false).
    bool registerKey(const zqSecurityID& secID, const zqSecurityKey& key);
    bool unregisterKey(const zqSecurityID& secID);
    bool get(const zqSecurityID& secID, zqSecurityKey& key) const;
    bool contains(const zqSecurityID& secID) const;
    // One listener at a time; null removes it.
    void registerListener(zqSecurityKeyMapListener* listener);
    void clear();
    uint32_t getSize() const { return m_map.getSize(); }

private:
    zqSecurityKeyMapListener* m_listener = nullptr;
    zqHashMap<zqSecurityID, zqSecurityKey, zqSecurityIDHashingClass> m_map;
};
