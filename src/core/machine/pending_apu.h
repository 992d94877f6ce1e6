/* Sound-module entry points the machine calls. */
#ifndef ORVANE_CORE_MACHINE_APU_LINK_H
#define ORVANE_CORE_MACHINE_APU_LINK_H

#include "chips/apu/module/apu.h"

#endif
