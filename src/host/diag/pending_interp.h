/* Interpreter bridge and call-stack values the diagnostics read. */
#ifndef ORVANE_HOST_DIAG_INTERP_LINK_H
#define ORVANE_HOST_DIAG_INTERP_LINK_H

#include "core/aot/aot.h"
#include "core/bridge/bridge.h"

#endif
