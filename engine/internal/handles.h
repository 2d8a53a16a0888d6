// Internal to the engine layer: handles of the objects the callers see as
// pointer types (lists, toolbars). A handle is a number dressed as the
// pointer type, never the object's address: numbers are never reused, so a
// handle kept after its object was discarded is refused even when a new
// object now lives at the old address.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

namespace engine {

template <typename T>
class HandleTable {
public:
    // The object a handle names; nullptr for a null, stale or foreign handle.
    T *Find(const T *handle) const
    {
        auto it = objects_.find(reinterpret_cast<uintptr_t>(handle));
        return it == objects_.end() ? nullptr : it->second.get();
    }
    // Takes the object and gives its new handle.
    T *Add(std::unique_ptr<T> object)
    {
        uintptr_t number = next_++;
        objects_.emplace(number, std::move(object));
        return reinterpret_cast<T *>(number);
    }
    // Takes the object out of the table (nullptr when there is none).
    std::unique_ptr<T> Remove(const T *handle)
    {
        auto it = objects_.find(reinterpret_cast<uintptr_t>(handle));
        if (it == objects_.end()) {
            return nullptr;
        }
        std::unique_ptr<T> object = std::move(it->second);
        objects_.erase(it);
        return object;
    }
    // Objects in the order they were made.
    template <typename F>
    void ForEach(F visit) const
    {
        for (const auto &entry : objects_) {
            visit(*entry.second);
        }
    }
    // Drops every object; numbers go on from where they were.
    void Clear() { objects_.clear(); }

private:
    std::map<uintptr_t, std::unique_ptr<T>> objects_;
    uintptr_t next_ = 1;
};

}  // namespace engine
