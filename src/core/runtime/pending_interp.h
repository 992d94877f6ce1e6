/* Dispatch and interpreter-only body entry points the runtime calls. */
#ifndef ORVANE_CORE_RUNTIME_INTERP_LINK_H
#define ORVANE_CORE_RUNTIME_INTERP_LINK_H

#include "core/aot/aot.h"
#include "core/bridge/interp_game.h"

#endif
