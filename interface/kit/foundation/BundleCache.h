#pragma once
// What was read from bundles' files (parsed interface files, decoded pictures), kept by key
// and shared read-only until bundles' files may have changed: when Bundle::generation moves
// on, every entry goes at the next lookup. A failed read (null) is not kept. Any thread: a
// miss reads outside the lock, so two threads may read one file at once; the first kept wins
// and both answer it.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "interface/kit/foundation/Bundle.h"

namespace Vyx::Kit
{

template <class Value> class BundleCache
{
public:
    // `read()` gives a std::shared_ptr<const Value> (null: failed, nothing kept).
    template <class Read> std::shared_ptr<const Value> find(const std::string& key, Read&& read)
    {
        const uint64_t generation = Bundle::generation();
        {
            std::lock_guard<std::mutex> hold(_lock);
            if (generation > _generation)
                _entries.clear(), _generation = generation;
            if (generation == _generation)
                if (auto it = _entries.find(key); it != _entries.end())
                    return it->second;
        }
        std::shared_ptr<const Value> value = read();
        if (!value)
            return value;
        std::lock_guard<std::mutex> hold(_lock);
        // Kept only when nothing changed since the generation was read (else what was read
        // may be the older file's) and no newer lookup has moved the cache on.
        if (Bundle::generation() != generation || _generation != generation)
            return value;
        return _entries.try_emplace(key, std::move(value)).first->second;
    }
    void clear()
    {
        std::lock_guard<std::mutex> hold(_lock);
        _entries.clear();
    }
    size_t size() const
    {
        std::lock_guard<std::mutex> hold(_lock);
        return _entries.size();
    }

private:
    mutable std::mutex _lock;
    uint64_t _generation = 0;
    std::unordered_map<std::string, std::shared_ptr<const Value>> _entries;
};

} // namespace Vyx::Kit
