// Texts that come from the provider: every fixed field is cut at its last
// byte before it is read, so a record filled to the brim stays a C string.
#pragma once

#include "launcher/netplay/netplay_provider.h"

#include <cstddef>
#include <cstdio>

template <size_t N>
inline void pvs_np_end(char (&field)[N])
{
    field[N - 1] = '\0';
}

inline void pvs_np_terminate(LobbyInfo &r)
{
    pvs_np_end(r.address);
    pvs_np_end(r.name);
    pvs_np_end(r.country);
}

inline void pvs_np_terminate(RoomMember &r)
{
    pvs_np_end(r.name);
    pvs_np_end(r.account_id);
    pvs_np_end(r.country);
    pvs_np_end(r.plan);
}

// Appends ", " (unless first) and the text to a fixed buffer, cut to fit.
template <size_t N>
inline void pvs_np_append_listed(char (&buffer)[N], bool first, const char *text)
{
    size_t used = 0;
    while (used < N && buffer[used])
        used++;
    if (used + 1 >= N)
        return;
    std::snprintf(buffer + used, N - used, "%s%s", first ? "" : ", ", text);
}
