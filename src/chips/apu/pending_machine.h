/* Machine record and recompiled-bus state the sound module reads. */
#ifndef ORVANE_CHIPS_APU_MACHINE_LINK_H
#define ORVANE_CHIPS_APU_MACHINE_LINK_H

#include "core/cpu/cpu_state.h"
#include "core/machine/machine_access.h"

#endif
