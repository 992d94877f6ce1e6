/* Desktop services the settings and ROM code call. */
#ifndef ORVANE_HOST_CONFIG_DESKTOP_LINK_H
#define ORVANE_HOST_CONFIG_DESKTOP_LINK_H

#include "core/runtime/game_info.h"
#include "host/app/desktop_services.h"
#include "host/crash/host_log.h"
#include "platform/posix/exe_paths.h"

#endif
