/* The interpreter bridge's inside-interpreter flag. */
#ifndef ORVANE_CHIPS_APU_INTERP_LINK_H
#define ORVANE_CHIPS_APU_INTERP_LINK_H

#include "core/machine/pending_interp.h"

#endif
