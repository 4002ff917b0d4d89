#pragma once
// An endpoint as the streaming library sees it: the owner's opaque address (compared by
// identity), the owner's send function and the id of the object at that address.

#include "ovo_stream.h"

namespace ovo {

struct endpoint
{
    void* address = nullptr;
    ovo_send_fn send_fn = nullptr;
    int32_t id = 0;

    endpoint() = default;
    endpoint(void* a, ovo_send_fn fn, int32_t i) : address(a), send_fn(fn), id(i) {}

    void send(const char* data, int32_t size) const
    {
        if (send_fn != nullptr && size > 0)
            send_fn(address, data, size);
    }
};

} // namespace ovo
