#pragma once
// A test object that records the broadcasts of the message types it is given.
#include <cstdint>
#include <utility>
#include <vector>

#include "game/core/Object.h"
#include "game/core/ObjectMessenger.h"

namespace Vyx::Game::Testing {

struct MessageLog : Object
{
    explicit MessageLog(std::vector<int32_t> types) : _types(std::move(types))
    {
        for (int32_t t : _types)
            ObjectMessenger::getInstance().subscribe(this, t);
    }
    ~MessageLog() override
    {
        for (int32_t t : _types)
            ObjectMessenger::getInstance().unsubscribe(this, t);
    }
    void receive(const ObjectMessage& m) override { messages.push_back(m); }
    // {type, value} pairs of what arrived, in order.
    std::vector<std::pair<int32_t, int32_t>> kinds() const
    {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const ObjectMessage& m : messages)
            out.emplace_back(m.mType, m.mValue);
        return out;
    }
    int32_t count(int32_t type, int32_t value) const
    {
        int32_t n = 0;
        for (const ObjectMessage& m : messages)
            n += m.mType == type && m.mValue == value;
        return n;
    }
    std::vector<ObjectMessage> messages;
    std::vector<int32_t> _types;
};

} // namespace Vyx::Game::Testing
