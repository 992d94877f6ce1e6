/* Frame-runner entry points the bridge calls. */
#ifndef ORVANE_CORE_BRIDGE_RUNTIME_LINK_H
#define ORVANE_CORE_BRIDGE_RUNTIME_LINK_H

#include "core/runtime/game_info.h"

#endif
