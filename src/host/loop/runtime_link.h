/* Runtime and desktop services the main loop and the video output call. */
#ifndef ORVANE_HOST_LOOP_RUNTIME_LINK_H
#define ORVANE_HOST_LOOP_RUNTIME_LINK_H

#include "core/runtime/game_info.h"
#include "host/app/desktop_services.h"

#endif
