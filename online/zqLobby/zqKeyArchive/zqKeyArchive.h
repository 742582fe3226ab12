#pragma once
// The key archive (lobby service 15): 16-bit keys with 64-bit values per entity.
#include <cstdint>

#include "online/zqLobby/zqRemoteTaskManager/zqRemoteTaskManager.h"

inline constexpr uint8_t ZQ_SERVICE_KEY_ARCHIVE = 15;

class zqKeyValuePair : public zqResultRecord
{
public:
    zqKeyValuePair() = default;
    zqKeyValuePair(uint16_t key, int64_t value, uint8_t operation = 1) : m_operation(operation), m_key(key), m_value(value)
    {
    }
    bool deserialize(const zqReference<zqByteBuffer>& buffer) override;
    uint32_t sizeOf() const override { return uint32_t(sizeof(zqKeyValuePair)); }

    uint8_t m_operation = 1;
    uint16_t m_key = 0;
    int64_t m_value = 0;
};

class zqKeyArchive
{
public:
    ZQ_MEMORY_OPERATORS
    explicit zqKeyArchive(zqRemoteTaskManager* manager) : m_manager(manager) {}

    // Pairs of value 0 and operation 1 are left out (nothing to store).
    void write(zqReference<zqRemoteTask>& task, uint64_t entityID, bool flag, const zqKeyValuePair* pairs,
               uint32_t count);
    void read(zqReference<zqRemoteTask>& task, uint64_t entityID, bool flagA, bool flagB, zqKeyValuePair* pairs,
              uint32_t count);
    void readAll(zqReference<zqRemoteTask>& task, uint64_t entityID, bool flagA, bool flagB,
                 zqKeyValuePair* results, uint32_t capacity);

private:
    zqRemoteTaskManager* m_manager;
};
