// Recursive thread locks addressed by handle. Handles are never reused; a
// stale handle gives a negative code.
#include "utility.h"
#include "userint.h"
#include "internal/services.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// depth counts nested acquisitions by the owner thread, and 0 means the lock is free. discarded
// lets a thread waiting in CmtGetLock wake and fail instead of waiting on a lock nobody can
// release any more.
struct Lock {
    std::mutex mutex;
    std::condition_variable released;
    std::thread::id owner;
    int depth = 0;
    bool discarded = false;
};

// The mutex guards both the map and nextHandle. Entries are shared pointers so that a thread still
// inside CmtGetLock or CmtReleaseLock keeps its Lock alive after the entry has been erased.
struct LockTable {
    std::mutex mutex;
    std::map<int, std::shared_ptr<Lock>> locks;
    int nextHandle = 1;
};

LockTable &Table()
{
    static LockTable table;
    return table;
}

std::shared_ptr<Lock> Find(int handle)
{
    LockTable &t = Table();
    std::lock_guard<std::mutex> guard(t.mutex);
    auto it = t.locks.find(handle);
    // A shared copy is returned so the caller can use the Lock after the table mutex is released,
    // even if it is discarded in the meantime.
    return it == t.locks.end() ? nullptr : it->second;
}

// Each lock is marked and its waiters are woken before the map is cleared, so threads blocked in
// CmtGetLock return UIE_InvalidArgument. The table mutex is taken before each lock's mutex, the
// same order CmtDiscardLock uses.
void DiscardAll()
{
    LockTable &t = Table();
    std::lock_guard<std::mutex> guard(t.mutex);
    for (auto &entry : t.locks) {
        std::lock_guard<std::mutex> g(entry.second->mutex);
        entry.second->discarded = true;
        entry.second->released.notify_all();
    }
    t.locks.clear();
}

const bool registered = (engine::RegisterResetHandler(&DiscardAll), true);

}  // namespace

int CmtNewLock(const char *, unsigned, int *lockHandle)
{
    if (!lockHandle) {
        return UIE_InvalidArgument;
    }
    LockTable &t = Table();
    std::lock_guard<std::mutex> guard(t.mutex);
    // Handles only grow, so a discarded handle is never given to a new lock.
    int handle = t.nextHandle++;
    t.locks.emplace(handle, std::make_shared<Lock>());
    *lockHandle = handle;
    return 0;
}

int CmtGetLock(int lockHandle)
{
    std::shared_ptr<Lock> lock = Find(lockHandle);
    if (!lock) {
        return UIE_InvalidArgument;
    }
    std::unique_lock<std::mutex> guard(lock->mutex);
    std::thread::id self = std::this_thread::get_id();
    // The wait ends when the lock is free, when this thread already owns it (a nested
    // acquisition), or when it has been discarded.
    lock->released.wait(guard, [&] { return lock->discarded || lock->depth == 0 || lock->owner == self; });
    if (lock->discarded) {
        return UIE_InvalidArgument;
    }
    lock->owner = self;
    ++lock->depth;
    return 0;
}

int CmtReleaseLock(int lockHandle)
{
    std::shared_ptr<Lock> lock = Find(lockHandle);
    if (!lock) {
        return UIE_InvalidArgument;
    }
    std::lock_guard<std::mutex> guard(lock->mutex);
    if (lock->depth == 0 || lock->owner != std::this_thread::get_id()) {
        return UIE_InvalidValue;   // not held by this thread
    }
    // Only the outermost release frees the lock. For example, after two gets, the first release
    // leaves depth 1 and wakes no one.
    if (--lock->depth == 0) {
        lock->owner = std::thread::id();
        lock->released.notify_all();
    }
    return 0;
}

int CmtDiscardLock(int lockHandle)
{
    LockTable &t = Table();
    std::lock_guard<std::mutex> guard(t.mutex);
    auto it = t.locks.find(lockHandle);
    if (it == t.locks.end()) {
        return UIE_InvalidArgument;
    }
    std::shared_ptr<Lock> lock = it->second;
    std::lock_guard<std::mutex> g(lock->mutex);
    // The owning thread may discard a lock it still holds at any depth. An unheld lock may be
    // discarded by any thread.
    if (lock->depth > 0 && lock->owner != std::this_thread::get_id()) {
        return UIE_InvalidValue;   // another thread holds it
    }
    lock->discarded = true;
    lock->released.notify_all();
    t.locks.erase(it);
    return 0;
}
