/*
 * Maps the write and read sides onto one std::shared_mutex; each guard takes its side when
 * constructed.
 */
#include "data/shared_lock.h"

namespace tavrin {

void SharedLock::beginWrite() { mutex_.lock(); }
void SharedLock::endWrite() { mutex_.unlock(); }
void SharedLock::beginRead() { mutex_.lock_shared(); }
void SharedLock::endRead() { mutex_.unlock_shared(); }

// The destructor releases that same side, so every exit from the scope unlocks.
WriteGuard::WriteGuard(SharedLock& lock) : lock_(lock) { lock_.beginWrite(); }
WriteGuard::~WriteGuard() { lock_.endWrite(); }

ReadGuard::ReadGuard(SharedLock& lock) : lock_(lock) { lock_.beginRead(); }
ReadGuard::~ReadGuard() { lock_.endRead(); }

}  // namespace tavrin
