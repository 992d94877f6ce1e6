/* Machine, CPU and controller-port entry points the runtime calls. */
#ifndef ORVANE_CORE_RUNTIME_MACHINE_LINK_H
#define ORVANE_CORE_RUNTIME_MACHINE_LINK_H

#include "core/build/machine_build.h"
#include "core/cpu/cpu_state.h"
#include "core/joypad/joypad.h"
#include "core/cart/cartridge.h"
#include "core/machine/machine_access.h"
#include "core/machine/snes_machine.h"
#include "core/dma/dma.h"

#endif
