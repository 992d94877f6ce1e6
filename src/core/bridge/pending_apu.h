/* Sound-module entry points the bridge calls. */
#ifndef ORVANE_CORE_BRIDGE_APU_LINK_H
#define ORVANE_CORE_BRIDGE_APU_LINK_H

#include "chips/apu/module/apu.h"

#endif
