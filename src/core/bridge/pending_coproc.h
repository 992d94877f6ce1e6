/* Coprocessor interrupt lines and the SDD-1 register read. */
#ifndef ORVANE_CORE_BRIDGE_COPROC_LINK_H
#define ORVANE_CORE_BRIDGE_COPROC_LINK_H

#include "core/cart/pending_coproc.h"

#endif
