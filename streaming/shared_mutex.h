#pragma once
// A read/write lock over the system rwlock. It never allocates once constructed, so the
// audio thread may try it (it must never wait on it).

#include <pthread.h>

namespace ovo {

class shared_mutex
{
public:
    shared_mutex() { pthread_rwlock_init(&lock_, nullptr); }
    ~shared_mutex() { pthread_rwlock_destroy(&lock_); }
    shared_mutex(const shared_mutex&) = delete;
    shared_mutex& operator=(const shared_mutex&) = delete;

    void lock() { pthread_rwlock_wrlock(&lock_); }
    bool try_lock() { return pthread_rwlock_trywrlock(&lock_) == 0; }
    void unlock() { pthread_rwlock_unlock(&lock_); }

    void lock_shared() { pthread_rwlock_rdlock(&lock_); }
    bool try_lock_shared() { return pthread_rwlock_tryrdlock(&lock_) == 0; }
    void unlock_shared() { pthread_rwlock_unlock(&lock_); }

private:
    pthread_rwlock_t lock_;
};

} // namespace ovo
