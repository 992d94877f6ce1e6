/* Machine, CPU-bus, cartridge and DMA entry points the bridge calls. */
#ifndef ORVANE_CORE_BRIDGE_MACHINE_LINK_H
#define ORVANE_CORE_BRIDGE_MACHINE_LINK_H

#include "core/cart/cartridge.h"
#include "core/cpu/cpu_state.h"
#include "core/dma/dma.h"
#include "core/machine/snes_machine.h"

#endif
