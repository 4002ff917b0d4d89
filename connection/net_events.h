#pragma once
// The event records of the connection service, as its owners see them.
//
// The client and the server hand their events to the owner's `ovo_eventhandler` as pointers
// typed `const ovo_event*`, like the streaming library's events: every record below starts
// with an int32 type code, so the owner reads `event->type` first and then casts the pointer
// to the record of that type. Texts and addresses point into the event object that carries
// the record and are valid only during the callback.

#include "ovo_stream.h"

#include <cstdint>

extern "C" {

/** Type codes of the connection service's events: 2 to 11 from the client, 1004 to 1009 from
    the server. They share no number with the streaming library's events (0 to 11 come from
    sources and sinks, but an owner never mixes the two kinds in one batch). */
enum ovonet_event_type : int32_t
{
    ovonet_event_connect = 2,            // ovonet_event: connect or login finished
    ovonet_event_disconnect = 3,         // ovonet_event: disconnected
    ovonet_event_group_join = 4,         // ovonet_group_event: join answered
    ovonet_event_group_leave = 5,        // ovonet_group_event: leave answered
    ovonet_event_public_group_add = 6,   // ovonet_group_event: result = member count
    ovonet_event_public_group_del = 7,   // ovonet_group_event
    ovonet_event_peer_pending = 8,       // ovonet_peer_event: known, not reached yet
    ovonet_event_peer_join = 9,          // ovonet_peer_event: reached by UDP
    ovonet_event_peer_timeout = 10,      // ovonet_peer_event: not reached in time
    ovonet_event_peer_leave = 11,        // ovonet_peer_event

    ovonet_server_event_user_login = 1004,   // ovonet_server_user_event
    ovonet_server_event_user_logout = 1005,  // ovonet_server_user_event
    ovonet_server_event_group_join = 1008,   // ovonet_server_group_event
    ovonet_server_event_group_leave = 1009   // ovonet_server_group_event
};

/** Client events 2 and 3. */
struct ovonet_event
{
    int32_t type;
    int32_t result;        // 1 success, else 0 or the server's failure code
    const char* errormsg;  // null on success
};

/** Client events 4 to 7. */
struct ovonet_group_event
{
    int32_t type;
    int32_t result;
    const char* errormsg;
    const char* group_name;
};

/** Client events 8 to 11. `address` is an IPv4 socket address (sockaddr_in) or null. */
struct ovonet_peer_event
{
    int32_t type;
    int32_t result;
    const char* errormsg;
    const char* group_name;
    const char* user_name;
    const void* address;
    int32_t address_length;
};

/** Server events 1004 (logged in) and 1005 (logged out). */
struct ovonet_server_user_event
{
    int32_t type;
    const char* user_name;
};

/** Server events 1008 (joined a group) and 1009 (left a group). */
struct ovonet_server_group_event
{
    int32_t type;
    const char* group_name;
    const char* user_name;
};

} // extern "C"
