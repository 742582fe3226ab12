#pragma once
// Test objects that write what happens to them into a shared trace.
#include <string>
#include <vector>

#include "game/core/Object.h"

namespace Vyx::Game::Testing {

using Trace = std::vector<std::string>;

class TraceObject : public Object
{
public:
    TraceObject(Trace& trace, std::string name) : _trace(trace), _name(std::move(name)) {}
    ~TraceObject() override { _trace.push_back(_name + ".destroyed"); }
    void update() override { _trace.push_back(_name + ".update"); }
    void updateSync() override { _trace.push_back(_name + ".updateSync"); }
    void draw() const override { _trace.push_back(_name + ".draw"); }
    void receive(const ObjectMessage& m) override
    {
        _trace.push_back(_name + ".receive " + std::to_string(m.mType) + "/" + std::to_string(m.mValue));
    }

    Trace& _trace;
    std::string _name;
};

} // namespace Vyx::Game::Testing
