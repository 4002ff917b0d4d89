#pragma once
// The connection service's events: a base whose objects own what their record points to, and
// the queue that carries them from the thread that makes them to the owner's event thread.

#include "lockfree_queue.h"
#include "ovo_stream.h"

#include <cstdint>
#include <memory>

namespace ovo::net {

/** An event waiting in a queue; owns the texts (and addresses) its record points to. */
class ievent
{
public:
    virtual ~ievent() = default;
    ievent(const ievent&) = delete;
    ievent& operator=(const ievent&) = delete;
    /** The record, typed as the owner's callback sees it (first field: the type). */
    virtual const ovo_event* record() const = 0;

protected:
    ievent() = default;
};

/** Single-producer single-consumer queue of events with room for Capacity of them.
    Threads: push() on the producing thread (callers with several producers serialise it),
    drain() on the owner's event thread. */
template <int32_t Capacity>
class event_queue
{
public:
    event_queue() { events_.resize(Capacity, 1); }
    event_queue(const event_queue&) = delete;
    event_queue& operator=(const event_queue&) = delete;

    /** A full queue leaves the event in `e`, where it is destroyed unseen. */
    void push(std::unique_ptr<ievent> e)
    {
        if (e)
            events_.write(std::move(e));
    }

    int32_t size() const { return events_.read_available(); }

    /** Takes every queued event, hands their records to fn(user, records, count) in one call,
        then destroys them; returns the count (0 without a call when none was queued). */
    int32_t drain(ovo_eventhandler fn, void* user)
    {
        const int32_t n = events_.read_available();
        if (n <= 0)
            return 0;
        std::unique_ptr<ievent> taken[Capacity];
        const ovo_event* records[Capacity];
        int32_t count = 0;
        while (count < n && count < Capacity && events_.read(taken[count]))
        {
            records[count] = taken[count]->record();
            ++count;
        }
        if (fn != nullptr && count > 0)
            fn(user, records, count);
        return count;  // the events die with `taken`
    }

private:
    ovo::lockfree::queue<std::unique_ptr<ievent>> events_;
};

} // namespace ovo::net
