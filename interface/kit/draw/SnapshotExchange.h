#pragma once
// The hand-over of snapshots from the main thread to the render thread: the main thread
// publishes each pass's list, the render thread takes the newest whenever it draws (the same
// one again when nothing newer came, none before the first). A published list is never
// changed again, so the render thread reads it without a lock while the main thread builds
// the next. Any thread.
#include <cstdint>
#include <memory>
#include <mutex>

#include "interface/kit/draw/DisplayList.h"

namespace Vyx::Kit
{

class SnapshotExchange
{
public:
    void publish(std::shared_ptr<const DisplayList> list)
    {
        std::lock_guard<std::mutex> hold(_lock);
        _newest = std::move(list);
        ++_published;
    }
    // The newest list and its number (1 for the first published, 0 for none).
    std::shared_ptr<const DisplayList> take(uint64_t* number = nullptr) const
    {
        std::lock_guard<std::mutex> hold(_lock);
        if (number)
            *number = _published;
        return _newest;
    }

private:
    mutable std::mutex _lock;
    std::shared_ptr<const DisplayList> _newest;
    uint64_t _published = 0;
};

} // namespace Vyx::Kit
