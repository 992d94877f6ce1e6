/* Interpreter bridge and call-stack values the machine reads. */
#ifndef ORVANE_CORE_MACHINE_INTERP_LINK_H
#define ORVANE_CORE_MACHINE_INTERP_LINK_H

#include "core/aot/aot.h"
#include "core/bridge/bridge.h"

#endif
